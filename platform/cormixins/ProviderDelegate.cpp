/*
 * Forwards each provider operation to a wrapped provider and returns its answer unchanged. Nothing
 * is cached, so a wrapped provider whose answer changes is followed at the next call. Many
 * operations return a function rather than do the work; the caller then runs the wrapped
 * provider's function directly, and the delegate has no part in that later call. A derived
 * provider alters behaviour by overriding single operations, while the rest keep coming through
 * here.
 */
#include "platform/cormixins/ProviderDelegate.h"

#include "platform/cordata/DataSource.h"

namespace Connect {

// The argument is moved into the member, so the check has to look at m_provider: the parameter no
// longer holds the reference by then. The forwarding methods dereference m_provider without a test
// of their own and rely on this check.
ProviderDelegate::ProviderDelegate(RefCntPtr<Provider> provider) : m_provider(std::move(provider))
{
    COR_CHECK(m_provider);
}

// Destroying the delegate drops its one reference; the wrapped provider lives on if others still
// hold it.
ProviderDelegate::~ProviderDelegate() = default;

bool ProviderDelegate::CanInstantiateProtocol() const
{
    return m_provider->CanInstantiateProtocol();
}

bool ProviderDelegate::CanParticipateInFederatedConnection() const
{
    return m_provider->CanParticipateInFederatedConnection();
}

DSConnectionConfig::ConnectionType ProviderDelegate::GetConnectionType() const
{
    return m_provider->GetConnectionType();
}

TString ProviderDelegate::GetDefaultPortNumber() const
{
    return m_provider->GetDefaultPortNumber();
}

std::vector<TString> ProviderDelegate::GetShortCode() const
{
    return m_provider->GetShortCode();
}

UIGroup ProviderDelegate::GetUIGroupPreference() const
{
    return m_provider->GetUIGroupPreference();
}

UISort ProviderDelegate::GetUISortPreference() const
{
    return m_provider->GetUISortPreference();
}

// The simple and the full dialect function are forwarded separately, so a derived provider that
// replaces one of them still hands out the wrapped provider's other one.
Provider::SimpleDialectFunc ProviderDelegate::GetSimpleDialectFunc() const
{
    return m_provider->GetSimpleDialectFunc();
}

Provider::FullDialectFunc ProviderDelegate::GetFullDialectFunc() const
{
    return m_provider->GetFullDialectFunc();
}

// The constructor function handed out is the wrapped provider's, so connections made with it are
// the ones that provider would make, with no trace of the delegate.
Provider::DataConnectionConstructor ProviderDelegate::GetDataConnectionConstructor() const
{
    return m_provider->GetDataConnectionConstructor();
}

TString ProviderDelegate::Describe(const TString &argument) const
{
    return m_provider->Describe(argument);
}

Provider::DriverEnumerator ProviderDelegate::GetDriverEnumerator() const
{
    return m_provider->GetDriverEnumerator();
}

Provider::ParserFunc ProviderDelegate::GetParserFunc() const
{
    return m_provider->GetParserFunc();
}

Provider::DataUploaderFactory ProviderDelegate::GetDataUploader() const
{
    return m_provider->GetDataUploader();
}

// Uploader and downloader share one factory type, so the compiler would not notice if the two
// calls were swapped.
Provider::DataUploaderFactory ProviderDelegate::GetDataDownloader() const
{
    return m_provider->GetDataDownloader();
}

Provider::ConnectionConfigFactory ProviderDelegate::GetConnectionConfigFactory() const
{
    return m_provider->GetConnectionConfigFactory();
}

Provider::BitnessDetector ProviderDelegate::GetBitnessDetector() const
{
    return m_provider->GetBitnessDetector();
}

Provider::CollationConstructor ProviderDelegate::GetCollationConstructor() const
{
    return m_provider->GetCollationConstructor();
}

Provider::ConnectionMatcher ProviderDelegate::GetConnectionMatcher() const
{
    return m_provider->GetConnectionMatcher();
}

Provider::ConnectionNormalizer ProviderDelegate::GetConnectionNormalizer() const
{
    return m_provider->GetConnectionNormalizer();
}

Provider::DatabaseConstructor ProviderDelegate::GetDatabaseConstructor() const
{
    return m_provider->GetDatabaseConstructor();
}

Provider::DatabaseOperator ProviderDelegate::GetDatabaseOperator() const
{
    return m_provider->GetDatabaseOperator();
}

// Has the same return type as GetDatabaseOperator, so take care to forward to the operation of the
// same name.
Provider::DatabaseOperator ProviderDelegate::GetDatabaseDestructor() const
{
    return m_provider->GetDatabaseDestructor();
}

Provider::ExtDestructor ProviderDelegate::GetExtDestructor() const
{
    return m_provider->GetExtDestructor();
}

Provider::ProtocolConstructor ProviderDelegate::GetProtocolConstructor() const
{
    return m_provider->GetProtocolConstructor();
}

Provider::ConnectionValidator ProviderDelegate::GetConnectionValidator() const
{
    return m_provider->GetConnectionValidator();
}

Provider::KeychainAttributeExtractor ProviderDelegate::GetKeychainAttributeExtractor() const
{
    return m_provider->GetKeychainAttributeExtractor();
}

Provider::ExtractValidator ProviderDelegate::GetExtractValidator() const
{
    return m_provider->GetExtractValidator();
}

Provider::DataPropertyFormatter ProviderDelegate::GetDataPropertyFormatter() const
{
    return m_provider->GetDataPropertyFormatter();
}

Provider::TableNameFormatter ProviderDelegate::GetTableNameFormatter() const
{
    return m_provider->GetTableNameFormatter();
}

Provider::ConnectionGetFiles ProviderDelegate::GetConnectionGetFiles() const
{
    return m_provider->GetConnectionGetFiles();
}

Provider::ConnectionFormatter ProviderDelegate::GetConnectionFormatter() const
{
    return m_provider->GetConnectionFormatter();
}

Provider::ResolveConnectionFunc ProviderDelegate::GetResolveConnectionFunc() const
{
    return m_provider->GetResolveConnectionFunc();
}

Provider::NormaliseConnectionFunc ProviderDelegate::GetNormaliseConnectionFunc() const
{
    return m_provider->GetNormaliseConnectionFunc();
}

Provider::MigrationQuery ProviderDelegate::GetMigrationQuery() const
{
    return m_provider->GetMigrationQuery();
}

Provider::MigratorFunction ProviderDelegate::GetMigratorFunction() const
{
    return m_provider->GetMigratorFunction();
}

Provider::AttributeTranslator ProviderDelegate::GetAttributeTranslator() const
{
    return m_provider->GetAttributeTranslator();
}

// This and GetAuthOption translate between options and attribute values in opposite directions. A
// derived provider that overrides one should look at the other and at GetSupportedAuthOptions,
// since each is forwarded on its own and would still give the wrapped provider's view.
TString ProviderDelegate::GetAuthAttribute(AuthenticationEnums::AuthOption option) const
{
    return m_provider->GetAuthAttribute(option);
}

AuthenticationEnums::AuthOption ProviderDelegate::GetAuthOption(const TString &value) const
{
    return m_provider->GetAuthOption(value);
}

// The map is passed on by reference and not copied here, so how long it stays valid is up to the
// wrapped provider.
const AuthOptionMap &ProviderDelegate::GetSupportedAuthOptions() const
{
    return m_provider->GetSupportedAuthOptions();
}

TString ProviderDelegate::IntegratedAuthAttr() const
{
    return m_provider->IntegratedAuthAttr();
}

Provider::MustImpersonateValidator ProviderDelegate::GetMustImpersonateValidator() const
{
    return m_provider->GetMustImpersonateValidator();
}

Provider::TempDatabaseGenerator ProviderDelegate::GetTempDatabaseGenerator() const
{
    return m_provider->GetTempDatabaseGenerator();
}

bool ProviderDelegate::IsExtractOnly() const
{
    return m_provider->IsExtractOnly();
}

bool ProviderDelegate::SupportsAuxiliaryFeature() const
{
    return m_provider->SupportsAuxiliaryFeature();
}

bool ProviderDelegate::IsRelational() const
{
    return m_provider->IsRelational();
}

// The answer may differ from one executable type to another, so the argument must be passed on as
// it came.
bool ProviderDelegate::IsExternalProtocolSupported(ExecutableType executable) const
{
    return m_provider->IsExternalProtocolSupported(executable);
}

bool ProviderDelegate::HasReservedTrait() const
{
    return m_provider->HasReservedTrait();
}

bool ProviderDelegate::MayNeedAuth() const
{
    return m_provider->MayNeedAuth();
}

bool ProviderDelegate::ShouldBuildPresModel(RefCntPtr<const DataSource> dataSource) const
{
    // The parameter is this method's own reference, so it is moved on, which spares a second
    // change of the reference count.
    return m_provider->ShouldBuildPresModel(std::move(dataSource));
}

bool ProviderDelegate::SupportsInitialSQL() const
{
    return m_provider->SupportsInitialSQL();
}

bool ProviderDelegate::SupportsTabbedAuthDialog() const
{
    return m_provider->SupportsTabbedAuthDialog();
}

} // namespace Connect
