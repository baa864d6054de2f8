// The connection classes the registration enters, one row a class; each connector adds its row.
#include "connectors/infrastructure/AsterNClusterProvider.h"
#include "connectors/infrastructure/BigSQLProvider.h"
#include "connectors/infrastructure/CompositeProvider.h"
#include "connectors/infrastructure/DB2Provider.h"
#include "connectors/infrastructure/LayeredProviders.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/PostgreSQLProvider.h"
#include "connectors/infrastructure/ProConnectorRow.h"
#include "connectors/infrastructure/ProgressOpenEdgeProvider.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/cordata/ZombieProtocol.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cormixins/ODBOProtocol.h"
#include "platform/cormixins/ProgressOpenEdgeODBCProtocol.h"

#include <iterator>

namespace {

namespace rowfactories = Connect::factories;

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
    ProConnectorRow(CompositeConstants::valueClassAttr)
        .Implementation(
            &rowfactories::CreateConnection<CompositeConnection>, &CompositeConnection::GetDialectForVersion, nullptr)
        .ProtocolFunctions(&rowfactories::ConstructProtocolWith<&rowfactories::CreateProtocol<CompositeProtocol>>,
            &CompositeProtocol::NormalizeConnectionInfo, &CompositeProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr)
        .DriverList(&CompositeProtocol::EnumerateSupportedDrivers)
        .Formatters(&RegisterProDataServer::RegisterClassFormatters<Connect::CompositeProvider>)
        .Configuration(&rowfactories::CreateConnectionConfig<CompositeConnectionConfig>),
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

ProConnectorRows GetProConnectorRows()
{
    return {kProConnectorRows, std::size(kProConnectorRows)};
}

const ProConnectorRow &GetLayeredConnectorRow()
{
    return kLayeredConnectorRow;
}
