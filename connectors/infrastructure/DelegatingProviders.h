/*
 * Adapts the platform's own providers for Essbase, Firebird, Netezza and Salesforce by wrapping
 * them in ProviderDelegate subclasses. A shared template overrides the answers they have in
 * common, and each class adds just the ones particular to its connector. The classes inherit their
 * constructors, so they are built with the same arguments as ProviderDelegate.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "platform/cormixins/ProviderDelegate.h"

namespace Connect {

namespace impl {

// What every provider that wraps the platform's own answers itself: its short code, its
// configuration factory and two fixed answers. Derived names its short code (kShortCode).
template<typename Derived, typename Config>
class DelegatingProvider : public ProviderDelegate
{
public:
    using ProviderDelegate::ProviderDelegate;

    // Derived is still incomplete while this base class is instantiated; its constant can be used
    // here because a member body is instantiated later.
    std::vector<TString> GetShortCode() const override { return {TString(Derived::kShortCode)}; }
    ConnectionConfigFactory GetConnectionConfigFactory() const override
    {
        // Hands out the address of the instantiated factory; no configuration is created until the
        // caller calls it.
        return &factories::CreateConnectionConfig<Config>;
    }
    bool SupportsAuxiliaryFeature() const override { return true; }
    bool HasReservedTrait() const override { return false; }
};

} // namespace impl

class EssbaseProvider : public impl::DelegatingProvider<EssbaseProvider, EssbaseConnectionConfig>
{
public:
    using DelegatingProvider::DelegatingProvider;
    // Must be accessible to the base, which reads it through Derived.
    static constexpr const char16_t *kShortCode = u"ESSB";
};

class FirebirdProvider : public impl::DelegatingProvider<FirebirdProvider, FirebirdConnectionConfig>
{
public:
    using DelegatingProvider::DelegatingProvider;
    static constexpr const char16_t *kShortCode = u"FBRD";

    UIGroup GetUIGroupPreference() const override { return UIGroupServer; }
    bool MayNeedAuth() const override { return true; }
    bool SupportsTabbedAuthDialog() const override { return true; }
};

class NetezzaProvider : public impl::DelegatingProvider<NetezzaProvider, NetezzaConnectionConfig>
{
public:
    using DelegatingProvider::DelegatingProvider;
    static constexpr const char16_t *kShortCode = u"NTZA";

    TString GetDefaultPortNumber() const override { return TString(NetezzaConstants::valueDefaultPort); }
    bool SupportsInitialSQL() const override { return true; }
};

class SalesforceProvider : public impl::DelegatingProvider<SalesforceProvider, SalesforceConnectionConfig>
{
public:
    using DelegatingProvider::DelegatingProvider;
    static constexpr const char16_t *kShortCode = u"SFDC";

    // Defined in the source file, which keeps the feature flag header out of this one.
    bool CanParticipateInFederatedConnection() const override;
    bool SupportsTabbedAuthDialog() const override { return false; }
};

} // namespace Connect
