#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <memory>

namespace VizoRuze {

class ClientLoginInformation;
class HttpRequestBuilder;
class HttpResponse;

// Sends the sync engine's REST calls to the hosted service.
class IHttpRequestHandler
{
public:
    // Sends one request (verb numbers: HttpVerb) signed with the login information's authorization
    // (none without one); an empty body sends none. The reply always has a success status: every
    // other outcome is an exception.
    virtual std::shared_ptr<HttpResponse> SendRequest(const TString &url, uint32_t verb,
        std::shared_ptr<ClientLoginInformation> loginInformation, const TString &body) = 0;
    virtual ~IHttpRequestHandler() = default;

protected:
    // The transport: sends what the builder describes and returns the reply, whatever its status.
    virtual std::shared_ptr<HttpResponse> Execute(const HttpRequestBuilder &builder) = 0;
};

} // namespace VizoRuze
