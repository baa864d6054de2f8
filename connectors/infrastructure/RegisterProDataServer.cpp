/*
 * Ties the connectors into the platform's registration. Install publishes the process's one
 * registrar through RegisterDataSources::extraDataSources; RegisterProviders then fills the
 * registry it is given, and RegisterConnections sends the connection classes through the phases of
 * ProConnectorPhases. RegisterFormatterSet copies a provider's formatter functions into static
 * registries keyed by the connection class.
 */
#include "connectors/infrastructure/RegisterProDataServer.h"

#include "connectors/infrastructure/LayeredProviders.h"
#include "connectors/infrastructure/ProConnectorRow.h"
#include "connectors/infrastructure/RegisterProProviders.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/ConnectRegistry.h"

#include <atomic>

namespace {

// Atomic, so that the count can be read while another thread is registering.
std::atomic<int> s_registrationCount{0};

} // namespace

void RegisterProDataServer::Install()
{
    // A function-local static is built once even when threads race here, and it lives until the
    // statics are destroyed at exit, which keeps the raw pointer stored below valid.
    static RegisterProDataServer registrar;
    RegisterDataSources::extraDataSources = &registrar;
    RegisterDriverOptions();
}

int RegisterProDataServer::GetRegistrationCount()
{
    return s_registrationCount.load();
}

void RegisterProDataServer::RegisterProviders(Connect::IRegistry &registry)
{
    Connect::RegisterProProviders(registry, FeatureFlags::Get().IsOn(FeatureIds::kLayeredProviders));
    // Asked again: the flag may have changed while the providers were entered.
    if (FeatureFlags::Get().IsOn(FeatureIds::kLayeredProviders))
        Connect::RegisterLayeredProviders(registry);
}

void RegisterProDataServer::RegisterConnections(RegisterDataSources &registrar)
{
    RegisterProConnectors(registrar);

    // The layered class last, in its own order.
    const ProConnectorRow &layered = GetLayeredConnectorRow();
    ProConnectorPhases::RegisterImplementation(layered, registrar, *this);
    ProConnectorPhases::RegisterProtocol(layered);
    ProConnectorPhases::RegisterKeychain(layered);
    ProConnectorPhases::RegisterFormatters(layered);
    ProConnectorPhases::RegisterParser(layered);
    ProConnectorPhases::RegisterValidation(layered, registrar);
    // Counted last, so a phase that throws leaves the number unchanged.
    ++s_registrationCount;
}

void RegisterProDataServer::RegisterProConnectors(RegisterDataSources &registrar)
{
    ProConnectorPhases::RegisterAll(GetProConnectorRows(), registrar, *this);
}

void RegisterProDataServer::RegisterFormatterSet(const TString &key, const Connect::Provider &provider)
{
    // A call made before the class is registered is dropped without a message, so the connection
    // class has to be registered first.
    if (!DataConnection::DataConnectionRegistered(key))
        return;
    ConnectionPropertyFormatter::sDataFormatters.Register(key, provider.GetDataPropertyFormatter());
    ConnectionPropertyFormatter::sTableNameFormatters.Register(key, provider.GetTableNameFormatter());
    DataConnectionFormatter::sGetConnectionFiles.Register(key, provider.GetConnectionGetFiles());
    DataConnectionFormatter::sFormatters.Register(key, provider.GetConnectionFormatter());
    DataSourceParserUtils::sResolveConnectionRegistry.Register(key, provider.GetResolveConnectionFunc());
    DataSourceDOMCompare::sNormaliseConnectionRegistry.Register(key, provider.GetNormaliseConnectionFunc());
}
