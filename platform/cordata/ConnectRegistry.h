#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/AuthenticationEnums.h"
#include "platform/cordata/ConnectionFormatterRegistries.h"
#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <map>
#include <mutex>
#include <vector>

class BaseDialect;
class Collation;
class DataConnection;
class DataSource;
class DataUploader;
class DOMElement;
class IProtocol;
class VersionNumber;

namespace Connect {

// Where a connector's entry sits in the connection dialogs: 0 other, 1 files, 2 servers.
enum UIGroup : int { UIGroupOther = 0, UIGroupFile = 1, UIGroupServer = 2 };
// How an entry is placed within its group: 0 ahead of the others, 1 by name.
enum UISort : int { UISortFirst = 0, UISortByName = 1 };
// The kinds of program that may run a connector's protocol outside the process.
enum ExecutableType : int {
    ExecutableDesktop = 0,
    ExecutableServer = 1,
    ExecutableDataServer = 2,
    ExecutableSyncClient = 3
};

// A connector's description to the platform (its factories, dialects, drivers, display names).
// The operations, in the order of the virtual table, are the connector catalogue's interface.
// Function answers are plain functions the platform calls later; a null one means the connector
// has none. Providers are made once at start-up and never change; any thread may ask them.
class Provider : public RefCntObject
{
public:
    using SimpleDialectFunc = const BaseDialect *(*)(const VersionNumber &serverVersion);
    using FullDialectFunc = const BaseDialect *(*)(const AttributeMap &attributes, const VersionNumber &serverVersion,
        const VersionNumber *driverVersion);
    using DataConnectionConstructor = RefCntPtr<DataConnection> (*)(const AttributeMap &attributes);
    using DriverEnumerator = DataConnectionDiagnostics::DriverEnumerator;
    using ParserFunc = void (*)(const DOMElement &connectionElement, DataConnection &connection);
    using DataUploaderFactory = RefCntPtr<DataUploader> (*)(const AttributeMap &attributes);
    using ConnectionConfigFactory = DSConnectionConfig::Factory;
    using BitnessDetector = DriverBitness (*)(const AttributeMap &attributes);
    using CollationConstructor = Collation (*)(const TString &name, const std::vector<Collation> &collations);
    using ConnectionMatcher = bool (*)(const AttributeMap &left, const AttributeMap &right);
    using ConnectionNormalizer = void (*)(AttributeMap &attributes);
    using DatabaseConstructor = void (*)(const AttributeMap &attributes, const Collation &collation);
    using DatabaseOperator = void (*)(const AttributeMap &attributes);
    using ExtDestructor = void (*)();
    using ProtocolConstructor = RefCntPtr<IProtocol> (*)(const AttributeMap &attributes);
    using ConnectionValidator = ValidatingConnector::ValidationMethod;
    using KeychainAttributeExtractor = ValidatingConnector::KeychainExtractor;
    using ExtractValidator = ValidatingConnector::ExtractValidator;
    using DataPropertyFormatter = ConnectionPropertyFormatter::DataFormatter;
    using TableNameFormatter = ConnectionPropertyFormatter::TableNameFormatter;
    using ConnectionGetFiles = DataConnectionFormatter::ConnectionFilesGetter;
    using ConnectionFormatter = DataConnectionFormatter::Formatter;
    using ResolveConnectionFunc = void (*)(DOMElement &connectionElement);
    using NormaliseConnectionFunc = DataSourceDOMCompare::Normaliser;
    using MigrationQuery = bool (*)(RefCntPtr<DataSource> dataSource);
    using MigratorFunction = void (*)(RefCntPtr<DataSource> dataSource);
    using AttributeTranslator = void (*)(const AttributeMap &attributes, AttributeMap &translated);
    using MustImpersonateValidator = bool (*)(const AttributeMap &attributes);
    using TempDatabaseGenerator = AttributeMap (*)(const TString &name);

    ~Provider() override;
    virtual bool CanInstantiateProtocol() const = 0;
    virtual bool CanParticipateInFederatedConnection() const = 0;
    virtual DSConnectionConfig::ConnectionType GetConnectionType() const = 0;
    virtual TString GetDefaultPortNumber() const = 0;
    virtual std::vector<TString> GetShortCode() const = 0;
    virtual UIGroup GetUIGroupPreference() const = 0;
    virtual UISort GetUISortPreference() const = 0;
    virtual SimpleDialectFunc GetSimpleDialectFunc() const = 0;
    virtual FullDialectFunc GetFullDialectFunc() const = 0;
    virtual DataConnectionConstructor GetDataConnectionConstructor() const = 0;
    virtual TString Describe(const TString &argument) const = 0;
    virtual DriverEnumerator GetDriverEnumerator() const = 0;
    virtual ParserFunc GetParserFunc() const = 0;
    virtual DataUploaderFactory GetDataUploader() const = 0;
    virtual DataUploaderFactory GetDataDownloader() const = 0;
    virtual ConnectionConfigFactory GetConnectionConfigFactory() const = 0;
    virtual BitnessDetector GetBitnessDetector() const = 0;
    virtual CollationConstructor GetCollationConstructor() const = 0;
    virtual ConnectionMatcher GetConnectionMatcher() const = 0;
    virtual ConnectionNormalizer GetConnectionNormalizer() const = 0;
    virtual DatabaseConstructor GetDatabaseConstructor() const = 0;
    virtual DatabaseOperator GetDatabaseOperator() const = 0;
    virtual DatabaseOperator GetDatabaseDestructor() const = 0;
    virtual ExtDestructor GetExtDestructor() const = 0;
    virtual ProtocolConstructor GetProtocolConstructor() const = 0;
    virtual ConnectionValidator GetConnectionValidator() const = 0;
    virtual KeychainAttributeExtractor GetKeychainAttributeExtractor() const = 0;
    virtual ExtractValidator GetExtractValidator() const = 0;
    virtual DataPropertyFormatter GetDataPropertyFormatter() const = 0;
    virtual TableNameFormatter GetTableNameFormatter() const = 0;
    virtual ConnectionGetFiles GetConnectionGetFiles() const = 0;
    virtual ConnectionFormatter GetConnectionFormatter() const = 0;
    virtual ResolveConnectionFunc GetResolveConnectionFunc() const = 0;
    virtual NormaliseConnectionFunc GetNormaliseConnectionFunc() const = 0;
    virtual MigrationQuery GetMigrationQuery() const = 0;
    virtual MigratorFunction GetMigratorFunction() const = 0;
    virtual AttributeTranslator GetAttributeTranslator() const = 0;
    // The attribute value that selects the option; empty when the connector does not offer it.
    virtual TString GetAuthAttribute(AuthenticationEnums::AuthOption option) const = 0;
    // The option the attribute value selects; option 0 when none does.
    virtual AuthenticationEnums::AuthOption GetAuthOption(const TString &value) const = 0;
    // Valid for the rest of the process.
    virtual const AuthOptionMap &GetSupportedAuthOptions() const = 0;
    virtual TString IntegratedAuthAttr() const = 0;
    virtual MustImpersonateValidator GetMustImpersonateValidator() const = 0;
    virtual TempDatabaseGenerator GetTempDatabaseGenerator() const = 0;
    virtual bool IsExtractOnly() const = 0;
    virtual bool SupportsAuxiliaryFeature() const = 0;
    virtual bool IsRelational() const = 0;
    virtual bool IsExternalProtocolSupported(ExecutableType executable) const = 0;
    // No provider has the trait.
    virtual bool HasReservedTrait() const;
    virtual bool MayNeedAuth() const = 0;
    // The data source is released unread.
    virtual bool ShouldBuildPresModel(RefCntPtr<const DataSource> dataSource) const = 0;
    virtual bool SupportsInitialSQL() const = 0;
    virtual bool SupportsTabbedAuthDialog() const = 0;
};

// Where connectors enter their providers, keyed by connection class.
class IRegistry
{
public:
    virtual ~IRegistry() = default;
    // A later provider for a class replaces the earlier one.
    virtual void RegisterProvider(const TString &connectionClass, RefCntPtr<Provider> provider) = 0;
    // Null when the class has no provider.
    virtual RefCntPtr<Provider> FindProvider(const TString &connectionClass) const = 0;
};

// The platform's connector registry.
class Registry : public IRegistry
{
public:
    static Registry &Instance();

    void RegisterProvider(const TString &connectionClass, RefCntPtr<Provider> provider) override;
    RefCntPtr<Provider> FindProvider(const TString &connectionClass) const override;
    std::vector<TString> GetConnectionClasses() const;
    // Only for a registration run that starts over (tests).
    void Clear();

    // The class joins other connections (the federated root class).
    static bool IsFederatedConnection(const TString &connectionClass);
    // The class of the federated root connection (FederatedConstants::valueClassAttr).
    static TString GetClassForFederatedConnection();

private:
    mutable std::mutex m_mutex;
    std::map<TString, RefCntPtr<Provider>> m_providers;
};

} // namespace Connect
