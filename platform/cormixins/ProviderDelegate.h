/*
 * Lets a connector provider be built on an existing one by restating just the answers that differ.
 * Forwarding works from the outside only: when the wrapped provider calls one of its own
 * operations, it reaches its own version and not an override in a class derived from this one. An
 * operation added to Provider needs a forwarding override here as well, or the delegate will not
 * pass it on.
 */
#pragma once

#include "platform/cordata/ConnectRegistry.h"

namespace Connect {

// A provider that answers for another one: every operation is the wrapped provider's, unless a
// derived provider answers it itself. It keeps its reference to the wrapped provider for its life.
class ProviderDelegate : public Provider
{
public:
    // The provider must not be null; the constructor checks this once, and the other methods
    // depend on it.
    explicit ProviderDelegate(RefCntPtr<Provider> provider);
    ~ProviderDelegate() override;

    bool CanInstantiateProtocol() const override;
    bool CanParticipateInFederatedConnection() const override;
    DSConnectionConfig::ConnectionType GetConnectionType() const override;
    TString GetDefaultPortNumber() const override;
    std::vector<TString> GetShortCode() const override;
    UIGroup GetUIGroupPreference() const override;
    UISort GetUISortPreference() const override;
    // The operations returning a function hand over the wrapped provider's own. To change what
    // such a function does, override the getter and return another function.
    SimpleDialectFunc GetSimpleDialectFunc() const override;
    FullDialectFunc GetFullDialectFunc() const override;
    DataConnectionConstructor GetDataConnectionConstructor() const override;
    TString Describe(const TString &argument) const override;
    DriverEnumerator GetDriverEnumerator() const override;
    ParserFunc GetParserFunc() const override;
    DataUploaderFactory GetDataUploader() const override;
    DataUploaderFactory GetDataDownloader() const override;
    ConnectionConfigFactory GetConnectionConfigFactory() const override;
    BitnessDetector GetBitnessDetector() const override;
    CollationConstructor GetCollationConstructor() const override;
    ConnectionMatcher GetConnectionMatcher() const override;
    ConnectionNormalizer GetConnectionNormalizer() const override;
    DatabaseConstructor GetDatabaseConstructor() const override;
    DatabaseOperator GetDatabaseOperator() const override;
    DatabaseOperator GetDatabaseDestructor() const override;
    ExtDestructor GetExtDestructor() const override;
    ProtocolConstructor GetProtocolConstructor() const override;
    ConnectionValidator GetConnectionValidator() const override;
    KeychainAttributeExtractor GetKeychainAttributeExtractor() const override;
    ExtractValidator GetExtractValidator() const override;
    DataPropertyFormatter GetDataPropertyFormatter() const override;
    TableNameFormatter GetTableNameFormatter() const override;
    ConnectionGetFiles GetConnectionGetFiles() const override;
    ConnectionFormatter GetConnectionFormatter() const override;
    ResolveConnectionFunc GetResolveConnectionFunc() const override;
    NormaliseConnectionFunc GetNormaliseConnectionFunc() const override;
    MigrationQuery GetMigrationQuery() const override;
    MigratorFunction GetMigratorFunction() const override;
    AttributeTranslator GetAttributeTranslator() const override;
    TString GetAuthAttribute(AuthenticationEnums::AuthOption option) const override;
    AuthenticationEnums::AuthOption GetAuthOption(const TString &value) const override;
    // The reference leads to the wrapped provider's map; an override must likewise return a map
    // that outlives the call, not a local one.
    const AuthOptionMap &GetSupportedAuthOptions() const override;
    TString IntegratedAuthAttr() const override;
    MustImpersonateValidator GetMustImpersonateValidator() const override;
    TempDatabaseGenerator GetTempDatabaseGenerator() const override;
    bool IsExtractOnly() const override;
    bool SupportsAuxiliaryFeature() const override;
    bool IsRelational() const override;
    bool IsExternalProtocolSupported(ExecutableType executable) const override;
    bool HasReservedTrait() const override;
    bool MayNeedAuth() const override;
    bool ShouldBuildPresModel(RefCntPtr<const DataSource> dataSource) const override;
    bool SupportsInitialSQL() const override;
    bool SupportsTabbedAuthDialog() const override;

    // Lets an override ask the original provider first and adjust its answer. The reference is to
    // the member, so copy the pointer if it has to outlive the delegate.
    const RefCntPtr<Provider> &GetWrappedProvider() const { return m_provider; }

private:
    // Set in the constructor and not changed by the methods here. It is private, so derived
    // classes reach it through GetWrappedProvider and cannot replace it.
    RefCntPtr<Provider> m_provider;
};

} // namespace Connect
