#pragma once

#include "connectors/infrastructure/ProviderFactories.h"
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
using AuthOptionBuilder = AuthOptionMap *(*)();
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
// connection-element functions and the validator; Parser the parse function. A connector departs
// from an answer by specialising the operation for its instance. Every answer is fixed per class;
// the only state is the class's two sign-in option cells.
template<uint32_t nameId, int type, typename Connection, typename Config, typename Protocol, typename Formatter,
    typename Parser>
class ProviderImpl : public Provider
{
public:
    bool CanInstantiateProtocol() const override { return true; }
    bool CanParticipateInFederatedConnection() const override { return IsRelational(); }
    DSConnectionConfig::ConnectionType GetConnectionType() const override
    {
        return static_cast<DSConnectionConfig::ConnectionType>(type);
    }
    TString GetDefaultPortNumber() const override { return TString(); }
    std::vector<TString> GetShortCode() const override { return {}; }
    UIGroup GetUIGroupPreference() const override { return impl::UIGroupForConnectionType(GetConnectionType()); }
    UISort GetUISortPreference() const override { return UISortByName; }
    SimpleDialectFunc GetSimpleDialectFunc() const override { return &Connection::GetDialectForVersion; }
    FullDialectFunc GetFullDialectFunc() const override { return nullptr; }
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
        if constexpr (impl::ListsDrivers<Protocol>::value)
            return &Protocol::EnumerateSupportedDrivers;
        else
            return nullptr;
    }
    ParserFunc GetParserFunc() const override
    {
        if constexpr (std::is_same_v<Parser, impl::Empty>)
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
    DatabaseConstructor GetDatabaseConstructor() const override { return nullptr; }
    DatabaseOperator GetDatabaseOperator() const override { return &Protocol::ConfigureDatabase; }
    DatabaseOperator GetDatabaseDestructor() const override { return nullptr; }
    ExtDestructor GetExtDestructor() const override { return nullptr; }
    ProtocolConstructor GetProtocolConstructor() const override
    {
        return &factories::ConstructProtocolWith<&factories::CreateProtocol<Protocol>>;
    }
    ConnectionValidator GetConnectionValidator() const override { return &Formatter::ValidateConnectionImpl; }
    KeychainAttributeExtractor GetKeychainAttributeExtractor() const override
    {
        if constexpr (impl::ExtractsKeychain<Connection>::value)
            return &Connection::ExtractKeychainAttributes;
        else
            return nullptr;
    }
    ExtractValidator GetExtractValidator() const override { return nullptr; }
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
    // The class's own empty map; connectors with options specialise this to AuthOptionsOnce on the
    // option cell.
    const AuthOptionMap &GetSupportedAuthOptions() const override
    {
        static const AuthOptionMap none;
        return none;
    }
    TString IntegratedAuthAttr() const override { return TString(); }
    MustImpersonateValidator GetMustImpersonateValidator() const override { return nullptr; }
    TempDatabaseGenerator GetTempDatabaseGenerator() const override { return nullptr; }
    bool IsExtractOnly() const override { return false; }
    bool SupportsAuxiliaryFeature() const override { return true; }
    bool IsRelational() const override { return true; }
    bool IsExternalProtocolSupported(ExecutableType) const override { return IsRelational(); }
    bool MayNeedAuth() const override { return impl::MayNeedAuthForConnectionType(GetConnectionType()); }
    bool ShouldBuildPresModel() const override { return CanInstantiateProtocol(); }
    bool SupportsInitialSQL() const override { return true; }
    bool SupportsTabbedAuthDialog() const override { return true; }

protected:
    // The class's sign-in option cells: the built options, and the copy the look-ups read.
    inline static void *s_optionCell = nullptr;
    inline static void *s_copyCell = nullptr;
};

} // namespace Connect
