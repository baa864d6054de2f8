#pragma once

namespace VizoRuze {

// What the client hub asks of the engine's registration of this machine with the hosted service.
// The sign-in and registration operations join it with the registration handler.
class IClientRegistrationHandler
{
public:
    virtual bool IsClientRegistered() = 0;
    virtual ~IClientRegistrationHandler() = default;
};

} // namespace VizoRuze
