/*
 * Answers the platform's questions about desktop connectors with fixed values and creates their
 * protocol. Of these answers only Describe depends on the instance, through the display name given
 * at construction. A hook returned as null means there is nothing to call, so a caller has to test
 * it first. The other hooks lead to ProtocolBase, ValidatingConnector and
 * DesktopConnectorProtocol::Construct, the last being the way from a connection's attributes to a
 * protocol object.
 */
#include "platform/cormixins/DesktopConnectorProvider.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/ProtocolBase.h"

namespace Connect {

namespace {

// GetSupportedAuthOptions returns a reference, so the empty map has to outlive the call. A
// function-local static does, and the language makes its initialisation thread-safe.
const AuthOptionMap &NoAuthOptions()
{
    static const AuthOptionMap none;
    return none;
}

} // namespace

DesktopConnectorProvider::DesktopConnectorProvider(TString displayName) : m_displayName(std::move(displayName))
{ }

DesktopConnectorProvider::~DesktopConnectorProvider() = default;

bool DesktopConnectorProvider::CanInstantiateProtocol() const
{
    return true;
}

bool DesktopConnectorProvider::CanParticipateInFederatedConnection() const
{
    return false;
}

DSConnectionConfig::ConnectionType DesktopConnectorProvider::GetConnectionType() const
{
    return DSConnectionConfig::ConnectionTypeServer;
}

// The port is text, so having no default shows as an empty string and not as 0.
TString DesktopConnectorProvider::GetDefaultPortNumber() const
{
    return TString();
}

std::vector<TString> DesktopConnectorProvider::GetShortCode() const
{
    return {};
}

UIGroup DesktopConnectorProvider::GetUIGroupPreference() const
{
    return UIGroupOther;
}

UISort DesktopConnectorProvider::GetUISortPreference() const
{
    return UISortByName;
}

Provider::SimpleDialectFunc DesktopConnectorProvider::GetSimpleDialectFunc() const
{
    return nullptr;
}

Provider::FullDialectFunc DesktopConnectorProvider::GetFullDialectFunc() const
{
    return nullptr;
}

Provider::DataConnectionConstructor DesktopConnectorProvider::GetDataConnectionConstructor() const
{
    return nullptr;
}

// With the display name "Sales", an empty argument gives just "Sales"; any other argument is
// combined with the name by QualifiedDisplayText.
TString DesktopConnectorProvider::Describe(const TString &argument) const
{
    return argument.empty() ? m_displayName : QualifiedDisplayText(m_displayName, argument);
}

Provider::DriverEnumerator DesktopConnectorProvider::GetDriverEnumerator() const
{
    return nullptr;
}

Provider::ParserFunc DesktopConnectorProvider::GetParserFunc() const
{
    return nullptr;
}

Provider::DataUploaderFactory DesktopConnectorProvider::GetDataUploader() const
{
    return nullptr;
}

Provider::DataUploaderFactory DesktopConnectorProvider::GetDataDownloader() const
{
    return nullptr;
}

Provider::ConnectionConfigFactory DesktopConnectorProvider::GetConnectionConfigFactory() const
{
    return ConnectionConfigFactory();
}

Provider::BitnessDetector DesktopConnectorProvider::GetBitnessDetector() const
{
    return nullptr;
}

Provider::CollationConstructor DesktopConnectorProvider::GetCollationConstructor() const
{
    return nullptr;
}

// Connections are compared by the shared function of ProtocolBase, so a change to that function
// also changes how desktop connectors are matched.
Provider::ConnectionMatcher DesktopConnectorProvider::GetConnectionMatcher() const
{
    return &ProtocolBase::MatchesConnectionAttr;
}

Provider::ConnectionNormalizer DesktopConnectorProvider::GetConnectionNormalizer() const
{
    return nullptr;
}

Provider::DatabaseConstructor DesktopConnectorProvider::GetDatabaseConstructor() const
{
    return nullptr;
}

Provider::DatabaseOperator DesktopConnectorProvider::GetDatabaseOperator() const
{
    return nullptr;
}

Provider::DatabaseOperator DesktopConnectorProvider::GetDatabaseDestructor() const
{
    return nullptr;
}

Provider::ExtDestructor DesktopConnectorProvider::GetExtDestructor() const
{
    return nullptr;
}

// Construct is static, so the function handed out holds no reference to this provider and stays
// callable after the provider is gone.
Provider::ProtocolConstructor DesktopConnectorProvider::GetProtocolConstructor() const
{
    return &DesktopConnectorProtocol::Construct;
}

// The same default that GenericODBCFormatter::ValidateConnectionImpl forwards to, so a change to
// it reaches both.
Provider::ConnectionValidator DesktopConnectorProvider::GetConnectionValidator() const
{
    return &ValidatingConnector::ValidateConnectionDefault;
}

Provider::KeychainAttributeExtractor DesktopConnectorProvider::GetKeychainAttributeExtractor() const
{
    return &ValidatingConnector::ExtractUnknownKeychainAttributes;
}

Provider::ExtractValidator DesktopConnectorProvider::GetExtractValidator() const
{
    return nullptr;
}

Provider::DataPropertyFormatter DesktopConnectorProvider::GetDataPropertyFormatter() const
{
    return nullptr;
}

Provider::TableNameFormatter DesktopConnectorProvider::GetTableNameFormatter() const
{
    return nullptr;
}

Provider::ConnectionGetFiles DesktopConnectorProvider::GetConnectionGetFiles() const
{
    return nullptr;
}

Provider::ConnectionFormatter DesktopConnectorProvider::GetConnectionFormatter() const
{
    return nullptr;
}

Provider::ResolveConnectionFunc DesktopConnectorProvider::GetResolveConnectionFunc() const
{
    return nullptr;
}

Provider::NormaliseConnectionFunc DesktopConnectorProvider::GetNormaliseConnectionFunc() const
{
    return nullptr;
}

Provider::MigrationQuery DesktopConnectorProvider::GetMigrationQuery() const
{
    return nullptr;
}

Provider::MigratorFunction DesktopConnectorProvider::GetMigratorFunction() const
{
    return nullptr;
}

Provider::AttributeTranslator DesktopConnectorProvider::GetAttributeTranslator() const
{
    return nullptr;
}

// Empty for each option, so this is no inverse of GetAuthOption: AuthDatabase gives an empty
// string here.
TString DesktopConnectorProvider::GetAuthAttribute(AuthenticationEnums::AuthOption) const
{
    return TString();
}

// The argument is ignored: any text, even an empty one, yields AuthDatabase. That option is not in
// the map of GetSupportedAuthOptions, which is empty, so code that looks it up there must handle a
// miss.
AuthenticationEnums::AuthOption DesktopConnectorProvider::GetAuthOption(const TString &) const
{
    return AuthenticationEnums::AuthDatabase;
}

const AuthOptionMap &DesktopConnectorProvider::GetSupportedAuthOptions() const
{
    return NoAuthOptions();
}

TString DesktopConnectorProvider::IntegratedAuthAttr() const
{
    return TString();
}

Provider::MustImpersonateValidator DesktopConnectorProvider::GetMustImpersonateValidator() const
{
    return nullptr;
}

Provider::TempDatabaseGenerator DesktopConnectorProvider::GetTempDatabaseGenerator() const
{
    return nullptr;
}

bool DesktopConnectorProvider::IsExtractOnly() const
{
    return false;
}

bool DesktopConnectorProvider::SupportsAuxiliaryFeature() const
{
    return false;
}

bool DesktopConnectorProvider::IsRelational() const
{
    return true;
}

// The executable type is not looked at; the answer is the same for each kind.
bool DesktopConnectorProvider::IsExternalProtocolSupported(ExecutableType) const
{
    return false;
}

bool DesktopConnectorProvider::MayNeedAuth() const
{
    return false;
}

// The data source is not looked at, so a null one gives true as well.
bool DesktopConnectorProvider::ShouldBuildPresModel(RefCntPtr<const DataSource>) const
{
    return true;
}

bool DesktopConnectorProvider::SupportsInitialSQL() const
{
    return false;
}

// True although MayNeedAuth answers false: the two answers are independent, and neither can be
// derived from the other.
bool DesktopConnectorProvider::SupportsTabbedAuthDialog() const
{
    return true;
}

// The family is what sets this protocol apart from ExcelProtocol, which passes its own family to
// the same base.
DesktopConnectorProtocol::DesktopConnectorProtocol(const AttributeMap &attributes)
    : UnavailableProtocol(ProtocolFamily::DesktopConnector, attributes)
{ }

// The returned RefCntPtr takes ownership of the new object; no raw pointer is kept. The signature
// has to fit Provider::ProtocolConstructor, since GetProtocolConstructor hands out this function.
RefCntPtr<IProtocol> DesktopConnectorProtocol::Construct(const AttributeMap &attributes)
{
    return new DesktopConnectorProtocol(attributes);
}

} // namespace Connect
