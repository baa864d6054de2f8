#include "connectors/infrastructure/RegisterProProviders.h"

#include "connectors/infrastructure/DelegatingProviders.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordatamodel/ConnectorConstants.h"

namespace Connect {

namespace {

// The connectors compiled in; each connector adds its row.
struct ProviderRow
{
    const char16_t *connectionClass;
    // Makes the provider; a wrapping one gets the platform's provider of the class, others null.
    RefCntPtr<Provider> (*make)(RefCntPtr<Provider> platformProvider);
    // Wraps the provider the platform registered for the class.
    bool wrapsPlatformProvider;
    // Also registered when not all are (SAP HANA, SharePoint Lists).
    bool alwaysRegistered;
    // Registered only while this feature is on; 0 for none.
    FeatureId feature;
};

// A second run finds its own provider of the class and wraps the platform's again, not the wrap.
template<typename DelegatingProviderClass>
RefCntPtr<Provider> MakeDelegatingProvider(RefCntPtr<Provider> platformProvider)
{
    if (const auto *registered = dynamic_cast<const DelegatingProviderClass *>(platformProvider.get()))
        platformProvider = registered->GetWrappedProvider();
    return RefCntPtr<Provider>(new DelegatingProviderClass(std::move(platformProvider)));
}

const ProviderRow kProviderRows[] = {
    {EssbaseConstants::valueClassAttr, &MakeDelegatingProvider<EssbaseProvider>, true, false, 0},
    {FirebirdConstants::valueClassAttr, &MakeDelegatingProvider<FirebirdProvider>, true, false, 0},
    {NetezzaConstants::valueClassAttr, &MakeDelegatingProvider<NetezzaProvider>, true, false, 0},
    {SalesforceConstants::valueClassAttr, &MakeDelegatingProvider<SalesforceProvider>, true, false, 0},
};

} // namespace

void RegisterProProviders(IRegistry &registry, bool all)
{
    for (const ProviderRow &row : kProviderRows) {
        if (!all && !row.alwaysRegistered)
            continue;
        if (row.feature != 0 && !FeatureFlags::Get().IsOn(row.feature))
            continue;
        const TString connectionClass(row.connectionClass);
        RefCntPtr<Provider> platformProvider;
        if (row.wrapsPlatformProvider) {
            platformProvider = registry.FindProvider(connectionClass);
            if (!platformProvider)
                ThrowLogicException(TString(__FILE__), __LINE__, TString(u"platformProvider != nullptr"));
        }
        registry.RegisterProvider(connectionClass, row.make(std::move(platformProvider)));
    }
}

} // namespace Connect
