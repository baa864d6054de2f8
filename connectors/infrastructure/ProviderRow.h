#pragma once

#include "connectors/infrastructure/TableColumns.h"
#include "platform/cordata/ConnectRegistry.h"

namespace Connect {

namespace impl {

// Builds a connector's sign-in options; the caller owns the map.
using AuthOptionBuilder = AuthOptionMap *(*)();

} // namespace impl

// One connector's row of the connector table: its short code, default port and sign-in options,
// and every answer in which its provider departs from the template's. A column left out keeps the
// template's answer (for a function, the argument class's static); a function stated as null is
// the connector's "none". An answer that must be worked out on each call is no column: the
// connector specialises that operation of its instance instead.
struct ProviderRow
{
    const char16_t *shortCode = nullptr;
    const char16_t *defaultPort = nullptr;
    impl::Stated<Provider::SimpleDialectFunc> simpleDialect;
    Provider::FullDialectFunc fullDialect = nullptr;
    impl::Stated<Provider::DriverEnumerator> driverList;
    impl::Stated<Provider::ParserFunc> parser;
    Provider::DatabaseConstructor databaseConstructor = nullptr;
    Provider::DatabaseOperator databaseDestructor = nullptr;
    impl::Stated<Provider::DatabaseOperator> databaseOperator;
    Provider::ExtDestructor extDestructor = nullptr;
    impl::Stated<Provider::ProtocolConstructor> protocolConstructor;
    impl::Stated<Provider::ConnectionValidator> validator;
    impl::Stated<Provider::KeychainAttributeExtractor> keychain;
    Provider::ExtractValidator extractValidator = nullptr;
    Provider::MustImpersonateValidator mustImpersonate = nullptr;
    // The built options; null for the class's empty map.
    impl::AuthOptionBuilder authOptions = nullptr;
    const char16_t *integratedAuth = nullptr;
    impl::Stated<bool> mayNeedAuth;
    impl::Stated<bool> federated;
    impl::Stated<UIGroup> uiGroup;
    impl::Stated<bool> extractOnly;
    impl::Stated<bool> auxiliaryFeature;
    impl::Stated<bool> relational;
    impl::Stated<bool> externalProtocol;
    impl::Stated<bool> initialSQL;
    impl::Stated<bool> tabbedAuthDialog;

    constexpr ProviderRow() = default;
    constexpr explicit ProviderRow(const char16_t *code) : shortCode(code) { }

    constexpr ProviderRow DefaultPort(const char16_t *port) const
    {
        return impl::WithColumn<&ProviderRow::defaultPort>(*this, port);
    }
    constexpr ProviderRow SimpleDialect(Provider::SimpleDialectFunc function) const
    {
        return impl::WithColumn<&ProviderRow::simpleDialect>(*this, impl::State(function));
    }
    constexpr ProviderRow FullDialect(Provider::FullDialectFunc function) const
    {
        return impl::WithColumn<&ProviderRow::fullDialect>(*this, function);
    }
    constexpr ProviderRow DriverList(Provider::DriverEnumerator enumerator) const
    {
        return impl::WithColumn<&ProviderRow::driverList>(*this, impl::State(enumerator));
    }
    constexpr ProviderRow Parser(Provider::ParserFunc function) const
    {
        return impl::WithColumn<&ProviderRow::parser>(*this, impl::State(function));
    }
    constexpr ProviderRow Database(Provider::DatabaseConstructor creator, Provider::DatabaseOperator destroyer) const
    {
        return impl::WithColumn<&ProviderRow::databaseDestructor>(
            impl::WithColumn<&ProviderRow::databaseConstructor>(*this, creator), destroyer);
    }
    constexpr ProviderRow DatabaseOperation(Provider::DatabaseOperator operation) const
    {
        return impl::WithColumn<&ProviderRow::databaseOperator>(*this, impl::State(operation));
    }
    constexpr ProviderRow CleanUp(Provider::ExtDestructor destructor) const
    {
        return impl::WithColumn<&ProviderRow::extDestructor>(*this, destructor);
    }
    constexpr ProviderRow ProtocolConstructor(Provider::ProtocolConstructor constructor) const
    {
        return impl::WithColumn<&ProviderRow::protocolConstructor>(*this, impl::State(constructor));
    }
    constexpr ProviderRow Validator(Provider::ConnectionValidator validation) const
    {
        return impl::WithColumn<&ProviderRow::validator>(*this, impl::State(validation));
    }
    constexpr ProviderRow Keychain(Provider::KeychainAttributeExtractor extractor) const
    {
        return impl::WithColumn<&ProviderRow::keychain>(*this, impl::State(extractor));
    }
    constexpr ProviderRow ExtractValidation(Provider::ExtractValidator validation) const
    {
        return impl::WithColumn<&ProviderRow::extractValidator>(*this, validation);
    }
    constexpr ProviderRow Impersonation(Provider::MustImpersonateValidator validation) const
    {
        return impl::WithColumn<&ProviderRow::mustImpersonate>(*this, validation);
    }
    constexpr ProviderRow AuthOptions(impl::AuthOptionBuilder build) const
    {
        return impl::WithColumn<&ProviderRow::authOptions>(*this, build);
    }
    constexpr ProviderRow IntegratedAuth(const char16_t *value) const
    {
        return impl::WithColumn<&ProviderRow::integratedAuth>(*this, value);
    }
    constexpr ProviderRow MayNeedAuth(bool answer) const
    {
        return impl::WithColumn<&ProviderRow::mayNeedAuth>(*this, impl::State(answer));
    }
    constexpr ProviderRow Federated(bool answer) const
    {
        return impl::WithColumn<&ProviderRow::federated>(*this, impl::State(answer));
    }
    constexpr ProviderRow Group(UIGroup group) const
    {
        return impl::WithColumn<&ProviderRow::uiGroup>(*this, impl::State(group));
    }
    constexpr ProviderRow ExtractOnly(bool answer) const
    {
        return impl::WithColumn<&ProviderRow::extractOnly>(*this, impl::State(answer));
    }
    constexpr ProviderRow AuxiliaryFeature(bool answer) const
    {
        return impl::WithColumn<&ProviderRow::auxiliaryFeature>(*this, impl::State(answer));
    }
    constexpr ProviderRow Relational(bool answer) const
    {
        return impl::WithColumn<&ProviderRow::relational>(*this, impl::State(answer));
    }
    constexpr ProviderRow ExternalProtocol(bool answer) const
    {
        return impl::WithColumn<&ProviderRow::externalProtocol>(*this, impl::State(answer));
    }
    constexpr ProviderRow InitialSQL(bool answer) const
    {
        return impl::WithColumn<&ProviderRow::initialSQL>(*this, impl::State(answer));
    }
    constexpr ProviderRow TabbedAuthDialog(bool answer) const
    {
        return impl::WithColumn<&ProviderRow::tabbedAuthDialog>(*this, impl::State(answer));
    }
};

// The row of one template instance. This one states nothing: the template's answers. A connector
// specialises it right after naming its instance, before anything uses the instance, so that
// every file sees the same row.
template<typename Instance>
struct ProviderRowOf
{
    static constexpr ProviderRow kRow{};
};

} // namespace Connect
