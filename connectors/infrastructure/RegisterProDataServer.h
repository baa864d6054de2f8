#pragma once

#include "platform/cordata/DataConnectionOption.h"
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
    // The connectors' named options: what their drivers can do and their process-wide switches.
    static void RegisterDriverOptions();
    // Enters one option (a null setter makes it read-only). A name entered before is replaced and a
    // warning logged, as for every option on a second Install.
    static void RegisterOption(
        const TString &name, DataConnectionOption::Setter setter, DataConnectionOption::Getter getter);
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
