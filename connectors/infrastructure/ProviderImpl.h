#pragma once

#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderRow.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ConnectRegistry.h"

#include <cstdint>
#include <type_traits>

namespace boost {
class any;
} // namespace boost

namespace Connect {

namespace impl {

// Stands for a template argument the connector does not have.
struct Empty
{ };

// The sign-in option caches: a cell holds a pointer to a map made once through InitOnce and kept
// until the process ends.
// The extractor every cell shares: the map held by the std::shared_ptr<AuthOptionMap> made.
void *ExtractAuthOptionMap(boost::any *made);
// The builder's map, built on the first call for the cell.
const AuthOptionMap &AuthOptionsOnce(void **cell, AuthOptionBuilder build);
// A copy of the provider's GetSupportedAuthOptions(), asked virtually, made on the first call.
const AuthOptionMap &AuthOptionCopyOnce(void **cell, const Provider &provider);
// The attribute value of the option; empty when the map does not offer it.
TString AuthAttributeOf(const AuthOptionMap &options, AuthenticationEnums::AuthOption option);
// The first option in ascending order whose attribute value is the whole value; option 0 when none.
AuthenticationEnums::AuthOption AuthOptionOf(const AuthOptionMap &options, const TString &value);

UIGroup UIGroupForConnectionType(DSConnectionConfig::ConnectionType type);
// A row's text column: empty when the row states none.
inline TString TextOrEmpty(const char16_t *text)
{
    return text ? TString(text) : TString();
}
bool MayNeedAuthForConnectionType(DSConnectionConfig::ConnectionType type);

template<typename T, typename = void>
struct ListsDrivers : std::false_type
{ };
template<typename T>
struct ListsDrivers<T, std::void_t<decltype(&T::EnumerateSupportedDrivers)>> : std::true_type
{ };

template<typename T, typename = void>
struct ExtractsKeychain : std::false_type
{ };
template<typename T>
struct ExtractsKeychain<T, std::void_t<decltype(&T::ExtractKeychainAttributes)>> : std::true_type
{ };

} // namespace impl

// The provider of one connector, built from the connector's classes: Connection gives the dialect
// function, the keychain extractor and the connection factory; Protocol the driver list, bitness
// detector, matcher, normaliser, database operator and protocol constructor; Formatter the
// connection-element functions and the validator; Parser the parse function. The instance's row
// (ProviderRowOf) holds the connector's own answers where it departs from these; an answer worked
// out on each call is a specialised operation. Every other answer is fixed per class; the only
// state is the class's two sign-in option cells.
template<uint32_t nameId, int type, typename Connection, typename Config, typename Protocol, typename Formatter,
    typename Parser>
class ProviderImpl : public Provider
{
    // Read in constant expressions, so that a column the row states never instantiates the
    // template's answer (a class without the static it names).
    static constexpr const ProviderRow &kRow = ProviderRowOf<ProviderImpl>::kRow;

public:
    bool CanInstantiateProtocol() const override { return true; }
    bool CanParticipateInFederatedConnection() const override { return kRow.federated.Or(IsRelational()); }
    DSConnectionConfig::ConnectionType GetConnectionType() const override
    {
        return static_cast<DSConnectionConfig::ConnectionType>(type);
    }
    TString GetDefaultPortNumber() const override { return impl::TextOrEmpty(kRow.defaultPort); }
    std::vector<TString> GetShortCode() const override
    {
        if constexpr (kRow.shortCode != nullptr)
            return {TString(kRow.shortCode)};
        else
            return {};
    }
    UIGroup GetUIGroupPreference() const override
    {
        return kRow.uiGroup.Or(impl::UIGroupForConnectionType(GetConnectionType()));
    }
    UISort GetUISortPreference() const override { return UISortByName; }
    SimpleDialectFunc GetSimpleDialectFunc() const override
    {
        if constexpr (kRow.simpleDialect.stated)
            return kRow.simpleDialect.answer;
        else
            return &Connection::GetDialectForVersion;
    }
    FullDialectFunc GetFullDialectFunc() const override { return kRow.fullDialect; }
    DataConnectionConstructor GetDataConnectionConstructor() const override
    {
        return &factories::CreateConnection<Connection>;
    }
    TString Describe(const TString &argument) const override
    {
        return argument.empty() ? LookupTStr(nameId) : LookupTStr(nameId, argument);
    }
    DriverEnumerator GetDriverEnumerator() const override
    {
        if constexpr (kRow.driverList.stated)
            return kRow.driverList.answer;
        else if constexpr (impl::ListsDrivers<Protocol>::value)
            return &Protocol::EnumerateSupportedDrivers;
        else
            return nullptr;
    }
    ParserFunc GetParserFunc() const override
    {
        if constexpr (kRow.parser.stated)
            return kRow.parser.answer;
        else if constexpr (std::is_same_v<Parser, impl::Empty>)
            return nullptr;
        else
            return &Parser::ParseConnection;
    }
    DataUploaderFactory GetDataUploader() const override { return nullptr; }
    DataUploaderFactory GetDataDownloader() const override { return nullptr; }
    ConnectionConfigFactory GetConnectionConfigFactory() const override
    {
        if constexpr (std::is_same_v<Config, impl::Empty>)
            return ConnectionConfigFactory();
        else
            return &factories::CreateConnectionConfig<Config>;
    }
    BitnessDetector GetBitnessDetector() const override { return &Protocol::DetectDriverBitness; }
    CollationConstructor GetCollationConstructor() const override { return nullptr; }
    ConnectionMatcher GetConnectionMatcher() const override { return &Protocol::MatchesConnectionAttr; }
    ConnectionNormalizer GetConnectionNormalizer() const override { return &Protocol::NormalizeConnectionInfo; }
    DatabaseConstructor GetDatabaseConstructor() const override { return kRow.databaseConstructor; }
    DatabaseOperator GetDatabaseOperator() const override
    {
        if constexpr (kRow.databaseOperator.stated)
            return kRow.databaseOperator.answer;
        else
            return &Protocol::ConfigureDatabase;
    }
    DatabaseOperator GetDatabaseDestructor() const override { return kRow.databaseDestructor; }
    ExtDestructor GetExtDestructor() const override { return kRow.extDestructor; }
    // The protocol factory of the family, unless the row names the connector's constructor (a
    // protocol's own NewProtocol, a dispatcher's).
    ProtocolConstructor GetProtocolConstructor() const override
    {
        if constexpr (kRow.protocolConstructor.stated)
            return kRow.protocolConstructor.answer;
        else
            return &factories::ConstructProtocolWith<&factories::CreateProtocol<Protocol>>;
    }
    ConnectionValidator GetConnectionValidator() const override
    {
        if constexpr (kRow.validator.stated)
            return kRow.validator.answer;
        else
            return &Formatter::ValidateConnectionImpl;
    }
    KeychainAttributeExtractor GetKeychainAttributeExtractor() const override
    {
        if constexpr (kRow.keychain.stated)
            return kRow.keychain.answer;
        else if constexpr (impl::ExtractsKeychain<Connection>::value)
            return &Connection::ExtractKeychainAttributes;
        else
            return nullptr;
    }
    ExtractValidator GetExtractValidator() const override { return kRow.extractValidator; }
    DataPropertyFormatter GetDataPropertyFormatter() const override { return &Formatter::FormatProperties; }
    TableNameFormatter GetTableNameFormatter() const override { return &Formatter::FormatTableName; }
    ConnectionGetFiles GetConnectionGetFiles() const override { return &Formatter::GetConnectionFiles; }
    ConnectionFormatter GetConnectionFormatter() const override { return &Formatter::OutputConnection; }
    ResolveConnectionFunc GetResolveConnectionFunc() const override { return &Formatter::ResolveConnection; }
    NormaliseConnectionFunc GetNormaliseConnectionFunc() const override { return &Formatter::NormaliseConnection; }
    MigrationQuery GetMigrationQuery() const override { return nullptr; }
    MigratorFunction GetMigratorFunction() const override { return nullptr; }
    AttributeTranslator GetAttributeTranslator() const override { return nullptr; }
    TString GetAuthAttribute(AuthenticationEnums::AuthOption option) const override
    {
        return impl::AuthAttributeOf(impl::AuthOptionCopyOnce(&s_copyCell, *this), option);
    }
    AuthenticationEnums::AuthOption GetAuthOption(const TString &value) const override
    {
        return impl::AuthOptionOf(impl::AuthOptionCopyOnce(&s_copyCell, *this), value);
    }
    // The row's built options, made once in the option cell; else the class's own empty map.
    const AuthOptionMap &GetSupportedAuthOptions() const override
    {
        if constexpr (kRow.authOptions != nullptr) {
            return impl::AuthOptionsOnce(&s_optionCell, kRow.authOptions);
        } else {
            static const AuthOptionMap none;
            return none;
        }
    }
    TString IntegratedAuthAttr() const override { return impl::TextOrEmpty(kRow.integratedAuth); }
    MustImpersonateValidator GetMustImpersonateValidator() const override { return kRow.mustImpersonate; }
    TempDatabaseGenerator GetTempDatabaseGenerator() const override { return nullptr; }
    bool IsExtractOnly() const override { return kRow.extractOnly.Or(false); }
    bool SupportsAuxiliaryFeature() const override { return kRow.auxiliaryFeature.Or(true); }
    bool IsRelational() const override { return kRow.relational.Or(true); }
    bool IsExternalProtocolSupported(ExecutableType) const override { return kRow.externalProtocol.Or(IsRelational()); }
    bool MayNeedAuth() const override
    {
        return kRow.mayNeedAuth.Or(impl::MayNeedAuthForConnectionType(GetConnectionType()));
    }
    bool ShouldBuildPresModel(RefCntPtr<const DataSource>) const override { return CanInstantiateProtocol(); }
    bool SupportsInitialSQL() const override { return kRow.initialSQL.Or(true); }
    bool SupportsTabbedAuthDialog() const override { return kRow.tabbedAuthDialog.Or(true); }

protected:
    // The class's sign-in option cells: the built options, and the copy the look-ups read.
    inline static void *s_optionCell = nullptr;
    inline static void *s_copyCell = nullptr;
};

} // namespace Connect
