#pragma once

#include "platform/cormixins/RegisterProDataSources.h"

namespace Connect {
class Provider;
} // namespace Connect

// The registrar of the connectors compiled into the program: one instance for the process,
// installed as the platform's extra data sources, so that every platform registration that runs
// after it registers the connectors' providers and connection classes too.
class RegisterProDataServer : public RegisterProDataSources
{
public:
    // Makes the instance on the first call; every call names it as the platform's extra data
    // sources again and registers the drivers' capability options again.
    static void Install();
    // The capability options of the drivers the program's connectors use.
    static void RegisterDriverOptions();
    // How often the program's connection classes have been registered with the platform
    // (diagnostics).
    static int GetRegistrationCount();

    // The connectors' providers (feature 945637208 decides whether all of them, and the layered
    // ones).
    void RegisterProviders(Connect::IRegistry &registry) override;
    // Every connector's connection class, then the layered class.
    void RegisterConnections(RegisterDataSources &registrar) override;

    // The connection classes of the connectors, phase by phase (ProConnectorTable.cpp).
    void RegisterProConnectors(RegisterDataSources &registrar);

    // The class's six formatter functions, as its provider answers them, when the class is known;
    // nothing otherwise.
    template<typename ProviderClass>
    static void RegisterClassFormatters(const TString &key)
    {
        RegisterFormatterSet(key, ProviderClass());
    }
    static void RegisterFormatterSet(const TString &key, const Connect::Provider &provider);

private:
    RegisterProDataServer() = default;
};
