// The connection classes the registration enters, one row a class; each connector adds its row.
#include "connectors/hive/HortonWorksConnection.h"
#include "connectors/hive/MapRConnection.h"
#include "connectors/hive/SparkConnection.h"
#include "connectors/infrastructure/AWSEMRProvider.h"
#include "connectors/infrastructure/AsterNClusterProvider.h"
#include "connectors/infrastructure/AthenaProvider.h"
#include "connectors/infrastructure/BigSQLProvider.h"
#include "connectors/infrastructure/CompositeProvider.h"
#include "connectors/infrastructure/DB2Provider.h"
#include "connectors/infrastructure/DataStaxProvider.h"
#include "connectors/infrastructure/DrillProvider.h"
#include "connectors/infrastructure/EXASolutionProvider.h"
#include "connectors/infrastructure/GreenplumProvider.h"
#include "connectors/infrastructure/HanaProvider.h"
#include "connectors/infrastructure/HiveProvider.h"
#include "connectors/infrastructure/HortonWorksProvider.h"
#include "connectors/infrastructure/InformaticaProvider.h"
#include "connectors/infrastructure/KognitioProvider.h"
#include "connectors/infrastructure/LayeredProviders.h"
#include "connectors/infrastructure/MapRProvider.h"
#include "connectors/infrastructure/MarkLogicProvider.h"
#include "connectors/infrastructure/MonetDBProvider.h"
#include "connectors/infrastructure/MySQLProviders.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/OracleProvider.h"
#include "connectors/infrastructure/ParAccelProvider.h"
#include "connectors/infrastructure/PostgreSQLProvider.h"
#include "connectors/infrastructure/PrestoProvider.h"
#include "connectors/infrastructure/ProConnectorRow.h"
#include "connectors/infrastructure/ProgressOpenEdgeProvider.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/RedShiftProvider.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/infrastructure/SQLServerProvider.h"
#include "connectors/infrastructure/SharepointListsProvider.h"
#include "connectors/infrastructure/SnowflakeProvider.h"
#include "connectors/infrastructure/SparkProvider.h"
#include "connectors/infrastructure/SplunkProvider.h"
#include "connectors/infrastructure/SybaseASEProvider.h"
#include "connectors/infrastructure/SybaseIQProvider.h"
#include "connectors/infrastructure/VerticaProvider.h"
#include "connectors/presto/PrestoConnection.h"
#include "platform/cordata/ZombieProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cormixins/ODBOProtocol.h"
#include "platform/cormixins/ProgressOpenEdgeODBCProtocol.h"

#include <iterator>

namespace {

namespace rowfactories = Connect::factories;

// A MySQL-family connector of one dialect that connects once.
template<typename Connection, typename Protocol, typename Provider, typename Config>
constexpr ProConnectorRow MySQLFamilyRow(const char16_t *className, bool withDatabase)
{
    // Each builder copies the row it is called on, changes its own fields and returns the copy, so
    // the chain yields one finished constant and the order of the calls doesn't matter. Inside
    // this function Protocol is the template parameter, not the platform's Protocol class that the
    // header uses. The driver list and the keychain extractor are the family's shared ones, so a
    // connector that needs its own must have a written-out row. No feature is passed, which leaves
    // both feature fields at 0, and the null third argument means no full dialect. The parser,
    // validator and authentication entries also stay unset.
    const ProConnectorRow row =
        ProConnectorRow(className)
            .Implementation(&rowfactories::CreateConnection<Connection>, &Connection::GetDialectForVersion, nullptr)
            .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&Protocol::NewProtocol>,
                &Protocol::NormalizeConnectionInfo, &Protocol::DetectDriverBitness,
                &SQLODBCProtocol::MatchesConnectionAttr)
            .DriverList(&MySQLFamily::EnumerateSupportedDrivers)
            .Keychain(&MySQLBaseConnection::ExtractUnknownKeychainAttributes)
            .Formatters(&RegisterProDataServer::RegisterClassFormatters<Provider>)
            .Configuration(&rowfactories::CreateConnectionConfig<Config>);
    // Database() works on a copy, so row itself is unchanged and both branches give a complete
    // ProConnectorRow. With true, as the Aurora and MemSQL rows pass, the creator, destroyer and
    // operation are filled in together. With false, as the GoogleCloudSQL row passes, database
    // keeps its empty {} initializer and the class has no entry for that phase. The destroyer is
    // taken from MySQLBaseODBCProtocol and the operation from ProtocolBase, not from the Protocol
    // template parameter, so a connector that drops databases in its own way can't use this
    // helper, as the written-out MySQL row shows with MySQLODBCProtocol::DropDatabase.
    return withDatabase ? row.Database(&Connect::mysqlfamily::CreateDatabase, &MySQLBaseODBCProtocol::DropDatabase,
                              &ProtocolBase::ConfigureDatabase)
                        : row;
}

// Being constexpr, the table is built at compile time and doesn't depend on the order in which
// other globals are initialized. Within a row the builder order has no effect: the SybaseIQ row
// sets Keychain before IntegratedAuth, the Hana row the other way round, and each fills only its
// own field. A feature has to be given twice, since Implementation and ProtocolFunctions store
// separate guards: the Presto and MariaDB rows pass theirs to both, and leaving one out would set
// that guard to 0, meaning always. A row may be sparse, such as the AnalysisServices one, which
// carries database functions and nothing else.
constexpr ProConnectorRow kProConnectorRows[] = {
    ProConnectorRow(ProgressOpenEdgeConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<ProgressOpenEdgeConnection>,
            &ProgressOpenEdgeConnection::GetBaseDialect, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<
                               rowfactories::CreateNativeChoiceProtocol<&rowfactories::CreateGenericOLEDBProtocol,
                                   &rowfactories::CreateProtocol<ProgressOpenEdgeODBCProtocol>>>,
            &ProgressOpenEdgeODBCProtocol::NormalizeConnectionInfo, &ProgressOpenEdgeODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&ProgressOpenEdgeODBCProtocol::EnumerateSupportedDrivers)
        .Keychain(&ProgressOpenEdgeConnection::ExtractKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::ProgressOpenEdgeProvider>)
        .Validation(&ProgressOpenEdgeFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<ProgressOpenEdgeConnectionConfig>),
    ProConnectorRow(PostgreSQLConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<PostgreSQLConnection>, &PostgreSQLConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(Connect::kPostgreSQLProtocolConstructor,
            &PostgresProtocolDispatcher::NormalizeConnectionInfo, &PostgresProtocolDispatcher::DetectDriverBitness,
            &PostgresProtocolDispatcher::MatchesConnectionAttr)
        .DriverList(&PostgresProtocolDispatcher::EnumerateSupportedDrivers)
        .Keychain(&PostgreSQLConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::PostgreSQLProvider>)
        .Validation(&PostgreSQLFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<PostgreSQLConnectionConfig>),
    ProConnectorRow(EXASolutionConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<EXASolutionConnection>,
            &EXASolutionConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<EXASolutionProtocol>>,
            &EXASolutionProtocol::NormalizeConnectionInfo, &EXASolutionProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::EXASolutionProvider>)
        .Validation(&EXASolutionFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<EXASolutionConnectionConfig>),
    ProConnectorRow(InformaticaConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<InformaticaConnection>,
            &InformaticaConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<InformaticaProtocol>>,
            &InformaticaProtocol::NormalizeConnectionInfo, &InformaticaProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::InformaticaProvider>)
        .Validation(&InformaticaFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<InformaticaConnectionConfig>),
    ProConnectorRow(KognitioConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<KognitioConnection>, &KognitioConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<KognitioODBCProtocol>>,
            &KognitioODBCProtocol::NormalizeConnectionInfo, &KognitioODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&KognitioODBCProtocol::EnumerateSupportedDrivers)
        .Keychain(&KognitioConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::KognitioProvider>)
        .Validation(&KognitioFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<KognitioConnectionConfig>),
    ProConnectorRow(MonetDBConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<MonetDBConnection>, &MonetDBConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<MonetDBODBCProtocol>>,
            &MonetDBODBCProtocol::NormalizeConnectionInfo, &MonetDBODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&MonetDBODBCProtocol::EnumerateSupportedDrivers)
        .Keychain(&MonetDBConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::MonetDBProvider>)
        .Validation(&MonetDBFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<MonetDBConnectionConfig>),
    ProConnectorRow(GreenplumConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<GreenplumConnection>, &GreenplumConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<rowfactories::CreateNativeChoiceProtocol<
                               &rowfactories::CreateGenericOLEDBProtocol, &GreenplumODBCProtocol::NewProtocol>>,
            &GreenplumODBCProtocol::NormalizeConnectionInfo, &GreenplumODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&GreenplumODBCProtocol::EnumerateSupportedDrivers)
        .Keychain(&GreenplumConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::GreenplumProvider>)
        .Validation(&GreenplumFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<GreenplumConnectionConfig>),
    ProConnectorRow(MarkLogicConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<MarkLogicConnection>, &MarkLogicConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<MarkLogicODBCProtocol>>,
            &MarkLogicODBCProtocol::NormalizeConnectionInfo, &MarkLogicODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&MarkLogicODBCProtocol::EnumerateSupportedDrivers)
        .Keychain(&MarkLogicConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::MarkLogicProvider>)
        .Validation(&MarkLogicFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<MarkLogicConnectionConfig>),
    ProConnectorRow(ParAccelConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<ParAccelConnection>, &ParAccelConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<rowfactories::CreateNativeChoiceProtocol<
                               &rowfactories::CreateGenericOLEDBProtocol, &ParAccelODBCProtocol::NewProtocol>>,
            &ParAccelODBCProtocol::NormalizeConnectionInfo, &ParAccelODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&ParAccelODBCProtocol::EnumerateSupportedDrivers)
        .Keychain(&ParAccelConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::ParAccelProvider>)
        .Validation(&ParAccelFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<ParAccelConnectionConfig>),
    ProConnectorRow(SnowflakeConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<SnowflakeConnection>, &SnowflakeConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<SnowflakeProtocol>>,
            &SnowflakeProtocol::NormalizeConnectionInfo, &SnowflakeProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Keychain(&SnowflakeConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::SnowflakeProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<SnowflakeConnectionConfig>),
    ProConnectorRow(SybaseASEConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<SybaseASEConnection>, &SybaseASEConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<SybaseASEProtocol>>,
            &SybaseASEProtocol::NormalizeConnectionInfo, &SybaseASEProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Impersonation(&SybaseASEProtocol::MustImpersonate)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::SybaseASEProvider>)
        .Validation(&SybaseASEFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<SybaseASEConnectionConfig>),
    ProConnectorRow(SplunkConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<SplunkConnection>, &SplunkConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<SplunkProtocol>>,
            &SplunkProtocol::NormalizeConnectionInfo, &SplunkProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::SplunkProvider>)
        .Validation(&SplunkFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<SplunkConnectionConfig>),
    ProConnectorRow(HortonWorksConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<HortonWorksConnection>, &HiveConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<HortonWorksProtocol>>,
            &HortonWorksProtocol::NormalizeConnectionInfo, &HortonWorksProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Authentication(ProConnectorRow::AuthRequired::Yes)
        .IntegratedAuth(HiveConstants::valueAuthKerberos)
        .Parser(&HiveParser::ParseConnection)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::HortonWorksProvider>)
        .Validation(&HortonWorksFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<HortonWorksConnectionConfig>),
    ProConnectorRow(DataStaxConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<DataStaxConnection>, &HiveConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<DataStaxProtocol>>,
            &DataStaxProtocol::NormalizeConnectionInfo, &DataStaxProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::DataStaxProvider>)
        .Validation(&DataStaxFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<DataStaxConnectionConfig>),
    ProConnectorRow(MapRConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<MapRConnection>, &HiveConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<MapRProtocol>>,
            &MapRProtocol::NormalizeConnectionInfo, &MapRProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Authentication(ProConnectorRow::AuthRequired::Yes)
        .IntegratedAuth(HiveConstants::valueAuthKerberos)
        .Parser(&HiveParser::ParseConnection)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::MapRProvider>)
        .Validation(&MapRFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<MapRConnectionConfig>),
    // Presto only under its feature.
    ProConnectorRow(PrestoConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<PrestoConnection>, &PrestoConnection::GetDialectForVersion,
            nullptr, FeatureIds::kPrestoProvider)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&PrestoDriverResolver::NewProtocol>,
            &PrestoProtocol::NormalizeConnectionInfo, &PrestoProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr, FeatureIds::kPrestoProvider)
        .Authentication(ProConnectorRow::AuthRequired::Yes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::PrestoProvider>)
        .Validation(&PrestoFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<PrestoConnectionConfig>),
    ProConnectorRow(SparkConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<SparkConnection>, &SparkConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&SparkDriverResolver::NewProtocol>,
            &SparkProtocol::NormalizeConnectionInfo, &SparkProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Authentication(ProConnectorRow::AuthRequired::Yes)
        .IntegratedAuth(SparkConstants::valueAuthKerberos)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::SparkProvider>)
        .Validation(&SparkFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<SparkConnectionConfig>),
    ProConnectorRow(SQLServerConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<SQLServerConnection>, &SQLServerConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(Connect::kSQLServerProtocolConstructor,
            &SQLServerProtocolDispatcher::NormalizeConnectionInfo, &SQLServerProtocolDispatcher::DetectDriverBitness,
            &SQLServerProtocolDispatcher::MatchesConnectionAttr)
        .DriverList(&SQLServerProtocolDispatcher::EnumerateSupportedDrivers)
        .Keychain(&SQLServerConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::SQLServerProvider>)
        .Validation(&SQLServerFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<SQLServerConnectionConfig>),
    ProConnectorRow(MySQLConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<MySQLConnection>, &MySQLConnection::GetDialectForVersion,
            &MySQLConnection::GetFullDialect)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&MySQLODBCProtocol::NewProtocol>,
            &MySQLODBCProtocol::NormalizeConnectionInfo, &MySQLODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&MySQLODBCProtocol::EnumerateSupportedDrivers)
        .Keychain(&MySQLBaseConnection::ExtractUnknownKeychainAttributes)
        .Database(
            &Connect::mysqlfamily::CreateDatabase, &MySQLODBCProtocol::DropDatabase, &ProtocolBase::ConfigureDatabase)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::MySQLProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<MySQLConnectionConfig>),
    ProConnectorRow(MariaDBConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<MariaDBConnection>, &MariaDBConnection::GetDialectForVersion,
            nullptr, FeatureIds::kMariaDBProvider)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&MariaDBProtocol::NewProtocol>,
            &MariaDBProtocol::NormalizeConnectionInfo, &MariaDBProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr, FeatureIds::kMariaDBProvider)
        .DriverList(&MySQLFamily::EnumerateSupportedDrivers)
        .Keychain(&MySQLBaseConnection::ExtractUnknownKeychainAttributes)
        .Database(&Connect::mysqlfamily::CreateDatabase, &MySQLBaseODBCProtocol::DropDatabase,
            &ProtocolBase::ConfigureDatabase)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::MariaDBProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<MariaDBConnectionConfig>),
    MySQLFamilyRow<AuroraConnection, AuroraODBCProtocol, Connect::AuroraProvider, AuroraConnectionConfig>(
        AuroraConstants::valueClassAttr, true),
    MySQLFamilyRow<MemSQLConnection, MemSQLODBCProtocol, Connect::MemSQLProvider, MemSQLConnectionConfig>(
        MemSQLConstants::valueClassAttr, true),
    MySQLFamilyRow<GoogleCloudSQLConnection, GoogleCloudSQLODBCProtocol, Connect::GoogleCloudSQLProvider,
        GoogleCloudSQLConnectionConfig>(GoogleCloudSQLConstants::valueClassAttr, false),
    ProConnectorRow(RedShiftConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<RedShiftConnection>, &RedShiftConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&RedShiftProtocol::NewProtocol>,
            &RedShiftProtocol::NormalizeConnectionInfo, &RedShiftProtocol::DetectDriverBitness,
            &RedShiftProtocol::MatchesConnectionAttr)
        .Keychain(&RedShiftConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::RedShiftProvider>)
        .Validation(&RedShiftFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<RedShiftConnectionConfig>),
    ProConnectorRow(CompositeConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<CompositeConnection>, &CompositeConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<CompositeProtocol>>,
            &CompositeProtocol::NormalizeConnectionInfo, &CompositeProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&CompositeProtocol::EnumerateSupportedDrivers)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::CompositeProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<CompositeConnectionConfig>),
    ProConnectorRow(OracleConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<OracleConnection>, &OracleConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<OCIProtocol>>,
            &OCIProtocol::NormalizeConnectionInfo, &OCIProtocol::DetectDriverBitness,
            &OCIProtocol::MatchesConnectionAttr)
        .DriverList(&OCIProtocol::EnumerateSupportedDrivers)
        .IntegratedAuth(OracleConstants::valueAuthIntegrated)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::OracleProvider>)
        .Validation(&OracleFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<OracleConnectionConfig>),
    ProConnectorRow(HanaConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<HanaConnection>, &HanaConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&HanaProtocolDispatcher::NewProtocol>,
            &HanaProtocolDispatcher::NormalizeConnectionInfo, &HanaProtocolDispatcher::DetectDriverBitness,
            &HanaProtocolDispatcher::MatchesConnectionAttr)
        .DriverList(&HanaProtocolDispatcher::EnumerateSupportedDrivers)
        .IntegratedAuth(HanaConstants::valueAuthIntegrated)
        .Keychain(&HanaConnection::ExtractUnknownKeychainAttributes)
        .Parser(&HanaParser::ParseConnection)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::HanaProvider>)
        .Validation(&HanaFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<HanaConnectionConfig>),
    ProConnectorRow(DB2Constants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<DB2Connection>, &DB2Connection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<DB2ODBCProtocol>>,
            &DB2ODBCProtocol::NormalizeConnectionInfo, &DB2ODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Keychain(&DB2Connection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::DB2Provider>)
        .Configuration(&rowfactories::CreateConnectionConfig<DB2ConnectionConfig>),
    ProConnectorRow(AsterNClusterConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<AsterNClusterConnection>,
            &AsterNClusterConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&AsterNClusterODBCProtocol::NewProtocol>,
            &AsterNClusterODBCProtocol::NormalizeConnectionInfo, &AsterNClusterODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&AsterNClusterODBCProtocol::EnumerateSupportedDrivers)
        .Keychain(&AsterNClusterConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::AsterNClusterProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<AsterNClusterConnectionConfig>),
    ProConnectorRow(BigSQLConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<BigSQLConnection>, &BigSQLConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<BigSQLProtocol>>,
            &BigSQLProtocol::NormalizeConnectionInfo, &BigSQLProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Keychain(&DB2Connection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::BigSQLProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<BigSQLConnectionConfig>),
    ProConnectorRow(DrillConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<DrillConnection>, &DrillConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<DrillProtocol>>,
            &DrillProtocol::NormalizeConnectionInfo, &DrillProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Keychain(&DrillConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::DrillProvider>)
        .Validation(&DrillConnection::ValidateConnection)
        .Configuration(&rowfactories::CreateConnectionConfig<DrillConnectionConfig>),
    ProConnectorRow(SharepointListsConstants::valueClassAttr)
        .Implementation(&rowfactories::CreateConnection<SharepointListsConnection>,
            &SharepointListsConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(
            &rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<SharepointListsODBCProtocol>>,
            &SharepointListsODBCProtocol::NormalizeConnectionInfo, &SharepointListsODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Keychain(&SharepointListsConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::SharepointListsProvider>)
        .Validation(&SharepointListsConnection::ValidateConnection)
        .Configuration(&rowfactories::CreateConnectionConfig<SharepointListsConnectionConfig>),
    ProConnectorRow(AthenaConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<AthenaConnection>, &PrestoConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<AthenaJDBCProtocol>>,
            &AthenaJDBCProtocol::NormalizeConnectionInfo, &JDBCProtocol::DetectDriverBitness,
            &JDBCProtocol::MatchesConnectionAttr)
        .DriverList(&JDBCProtocol::EnumerateSupportedDrivers)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::AthenaProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<AthenaConnectionConfig>),
    ProConnectorRow(AWSEMRConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<AWSEMRConnection>, &AWSEMRConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<AWSEMRProtocol>>,
            &AWSEMRProtocol::NormalizeConnectionInfo, &AWSEMRProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Authentication(ProConnectorRow::AuthRequired::Yes)
        .IntegratedAuth(HiveConstants::valueAuthKerberos)
        .Parser(&HiveParser::ParseConnection)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::AWSEMRProvider>)
        .Validation(&AWSEMRFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<AWSEMRConnectionConfig>),
    // The Hive class is Cloudera's connector.
    ProConnectorRow(HiveConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<ClouderaHiveConnection>, &HiveConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<ClouderaHiveProtocol>>,
            &ClouderaHiveProtocol::NormalizeConnectionInfo, &ClouderaHiveProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Authentication(ProConnectorRow::AuthRequired::Yes)
        .IntegratedAuth(HiveConstants::valueAuthKerberos)
        .Parser(&HiveParser::ParseConnection)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::HiveProvider>)
        .Validation(&HiveFormatter::ValidateConnectionImpl)
        .Configuration(&rowfactories::CreateConnectionConfig<ClouderaConnectionConfig>),
    ProConnectorRow(SybaseIQConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<SybaseIQConnection>, &SybaseIQConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<Connect::kSybaseIQProtocolCreator>,
            &SybaseIQODBCProtocol::NormalizeConnectionInfo, &SybaseIQODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&SybaseIQODBCProtocol::EnumerateSupportedDrivers)
        .Keychain(&SybaseIQConnection::ExtractUnknownKeychainAttributes)
        .IntegratedAuth(SybaseIQConstants::valueIntegratedAuth)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::SybaseIQProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<SybaseIQConnectionConfig>),
    ProConnectorRow(VerticaConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<VerticaConnection>, &VerticaConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<Connect::kVerticaProtocolCreator>,
            &VerticaODBCProtocol::NormalizeConnectionInfo, &VerticaODBCProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .Keychain(&VerticaConnection::ExtractUnknownKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::VerticaProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<VerticaConnectionConfig>),
    ProConnectorRow(AnalysisServicesConstants::valueClassAttr)
        .Database(&ODBOProtocol::CreateDatabase, &ODBOProtocol::DeleteDatabase, &ProtocolBase::ConfigureDatabase),
    // Pools and retry rules are exercised against it; a user never meets it.
    ProConnectorRow(ZombieProtocol::valueClassAttr)
        .OnlyInTestMode()
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<ZombieProtocol>>,
            &NullProtocol::NormalizeConnectionInfo, &NullProtocol::DetectDriverBitness,
            &ProtocolBase::MatchesConnectionAttr),
    // The layered class's other entries come after the connectors' (kLayeredConnectorRow).
    ProConnectorRow(SQLLayeredConstants::valueClassAttr)
        .Configuration(&rowfactories::CreateConnectionConfig<CorvaneServerConnectionConfig>),
};

// This row has the same key as the last row of the table above, and the two complement each other:
// that one holds only the configuration factory, this one the remaining entries, with
// configFactory left null here. Moving an entry from one to the other changes when it is
// registered, and putting it in both would present it twice for one class. The dialect, bitness
// and validation functions come from the Connect namespace instead of the connection, protocol or
// formatter classes, and matching uses ProtocolBase's function where most connectors use
// SQLODBCProtocol's. Driver list, authentication and database entries are unset.
constexpr ProConnectorRow kLayeredConnectorRow =
    ProConnectorRow(SQLLayeredConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<SQLLayeredConnection>, &Connect::LayeredNoDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<LayeredProtocol>>,
            &LayeredProtocol::NormalizeConnectionAttributes, &Connect::LayeredDriverBitness,
            &ProtocolBase::MatchesConnectionAttr)
        .Keychain(&SQLLayeredConnection::ExtractKeychainAttributes)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::SQLLayeredProvider>)
        .Parser(&SQLLayeredParser::ParseConnection)
        .Validation(&Connect::ValidateLayeredConnection);

} // namespace

// Gives code outside this source its access to the table, which has internal linkage through the
// unnamed namespace. The result is a small view, a pointer and a count, returned by value without
// copying any row. The table has static storage duration, so the pointer stays valid for the whole
// run and the caller must not free it. The rows are const and can't be adjusted through the view;
// a caller wanting a variant has to take a copy with one of the builders. The layered class's full
// row is not reached this way, only its configuration row.
ProConnectorRows GetProConnectorRows()
{
    // The braces fill rows first and count second, following the member order in ProConnectorRows.
    // std::size takes the element count from the array's type, so a connector added to or removed
    // from the table is counted without a second edit. It needs the real array: applied to a plain
    // pointer it would not compile. As a worked case, rows[0] is the ProgressOpenEdge row,
    // rows[count - 1] is the layered class's configuration row, and rows[count] is already past
    // the end, as there is no null row to mark where the table stops.
    return {kProConnectorRows, std::size(kProConnectorRows)};
}

// Kept apart from GetProConnectorRows so that the caller decides when the layered class's entries
// are made, after those of the connectors. A reference is returned, so there is no null case to
// test, though single fields of the row can still be null or unset and have to be checked before
// use, just as with a table row. Whoever walks only the table gets this class's configuration
// factory but neither its connection factory nor its protocol functions.
const ProConnectorRow &GetLayeredConnectorRow()
{
    // The reference binds to a namespace-scope constant, so it outlives the call and repeated
    // calls give the same object. Building the row inside this function as an ordinary local and
    // returning a reference to it would leave the caller with a dangling one.
    return kLayeredConnectorRow;
}
