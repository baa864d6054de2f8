#pragma once

#include "connectors/infrastructure/ConnectionConfigBases.h"
#include "connectors/infrastructure/ConnectionConfigTable.h"
#include "connectors/infrastructure/TableConnectionConfig.h"
#include "connectors/infrastructure/TableCubeConnectionConfig.h"
#include "platform/cordata/ICorvaneServerConnectionConfig.h"

#include <map>
#include <memory>
#include <vector>

class DOM;

// The configurations of the catalogue's connection classes. Each builds the configuration of one
// connection of a data source and answers the connection dialog's questions; the classes whose
// answers are constants are their rows of the configuration table (ConnectionConfigTable.h). A new
// row's class is one line here: a final class on TableConnectionConfig of its row, taking the
// template's constructor, with the operations its answers need worked out on each call.

// The layered and remote-domain classes': a published data source (type 4). Feature 460078004
// lets it stand as a relational configuration and as a leaf.
class CorvaneServerConnectionConfig final : public ICorvaneServerConnectionConfig
{
public:
    CorvaneServerConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);

    TString GetConnectionClass() const override;
    // The server name without its http or https scheme and "://".
    TString DefaultDataSourceCaption() const override;
    // The logic exception "!GetDataSource()" when the configuration has one already.
    RefCntPtr<DataSource> CreateDataSource(NamespaceEditor &editor) override;
    bool CanAnalyzeData() const override;
    bool CanRetrieveRowLevelData() const override { return true; }
    bool IsRelationalConfig() const override;
    RelationalDSConnectionConfig *AsRelationalConfig() override;
    const RelationalDSConnectionConfig *AsRelationalConfig() const override;
    bool IsLeafConfig() const override;
    bool CanAddTable() const override;
    void SetName(const TString &name) override { AssignName(name); }
    TString GetDatabaseName() const override;
    TString GenerateUniqueConnectionName() const override;
    void RefreshConnectedState() override;
};

// The cube configurations (rows of the configuration table on the cube base). Each lists the ways
// of reaching its server anew on every call, from the attributes given.

// The server's name, typed.
class EssbaseConnectionConfig final : public Connect::TableCubeConnectionConfig<Connect::configrows::kEssbase>
{
public:
    using TableCubeConnectionConfig::TableCubeConnectionConfig;

    void GetConnectionOptions(
        std::vector<ConnectionSpecificationOption> &options, const AttributeMap &attributes) override;
};

// A workbook on SharePoint, by its address or its UNC path, or one open in the local Excel.
class PowerPivotConnectionConfig final : public Connect::TableCubeConnectionConfig<Connect::configrows::kPowerPivot>
{
public:
    static constexpr const char16_t *kSharePointURLOption = u"sharepointURL";
    static constexpr const char16_t *kSharePointUNCOption = u"sharepointUNC";
    static constexpr const char16_t *kLocalExcelOption = u"localExcel";

    using TableCubeConnectionConfig::TableCubeConnectionConfig;

    // The three ways, the one the attributes take selected and holding their value.
    void GetConnectionOptions(
        std::vector<ConnectionSpecificationOption> &options, const AttributeMap &attributes) override;
    // Signs in as the Windows user whatever the choice; a key of none of the three still marks the
    // workbook as one on SharePoint with the value as its path, and changes nothing more.
    void ApplyConnectionOption(AttributeMap &attributes, const TString &key, const TString &value) override;
};

// One of the connections the SAP GUI defines, or a server typed.
class SapBWConnectionConfig final : public Connect::TableCubeConnectionConfig<Connect::configrows::kSapBW>
{
public:
    using TableCubeConnectionConfig::TableCubeConnectionConfig;

    // Integrated, then user name and password, with feature 1229060063 on (read on each call);
    // user name and password alone with it off.
    std::vector<AuthenticationEnums::AuthOption> GetAuthenticationOptions() const override;
    AuthenticationEnums::AuthOption GetDefaultAuthenticationOption() const override;
    void GetConnectionOptions(
        std::vector<ConnectionSpecificationOption> &options, const AttributeMap &attributes) override;
};

// One of the machine's ODBC data sources of the Teradata driver, or a server typed.
class TeradataOLAPConnectionConfig final : public Connect::TableCubeConnectionConfig<Connect::configrows::kTeradataOLAP>
{
public:
    using TableCubeConnectionConfig::TableCubeConnectionConfig;

    void GetConnectionOptions(
        std::vector<ConnectionSpecificationOption> &options, const AttributeMap &attributes) override;
};

class AsterNClusterConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kAsterNCluster>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class AthenaConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kAthena>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class BigSQLConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kBigSQL>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class DB2ConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kDB2>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class DataStaxConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kDataStax>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

// Basic authentication asks for the credentials again on reconnect; the dialog offers the two ways
// of reaching Drill its connection string knows.
class DrillConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kDrill>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
    AuthenticationEnums::ReconnectMode GetReconnectAuthMode() const override;
    std::vector<RelationalDSConnectionConfigElements::ConnectionSettingsOption> GetConnectionOptions() const override;
};

class EXASolutionConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kEXASolution>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class FirebirdConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kFirebird>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class GreenplumConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kGreenplum>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class InformaticaConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kInformatica>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class KognitioConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kKognitio>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class MarkLogicConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kMarkLogic>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class MonetDBConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kMonetDB>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class NetezzaConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kNetezza>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class OracleConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kOracle>
{
public:
    using TableConnectionConfig::TableConnectionConfig;

    // When schemas can be listed now or are listed already and none is chosen: the first schema
    // that is the user's name, ignoring case, goes into the data connection's attributes.
    void SetDefaultSchemaName() override;
};

class ParAccelConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kParAccel>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

// Its authentication and SSL answers follow the road the process takes.
class PostgreSQLConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kPostgreSQL>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
    AuthenticationEnums::Mode GetAuthenticationMode() const override;
    bool ShowSSLCheckbox() const override;
};

// Its SSL answer follows the road the process takes; integrated sign-in reconnects asking nothing.
class SQLServerConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kSQLServer>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
    bool ShowSSLCheckbox() const override;
    AuthenticationEnums::ReconnectMode GetReconnectAuthMode() const override;
    AttributeMap GetReconnectAuthParams() const override;
};

class ProgressOpenEdgeConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kProgressOpenEdge>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class RedShiftConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kRedShift>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

// The platform's standard connections, read once, are offered in place of databases; each is made
// into a relation on a copy of the data source's connection the first time it is asked for, and
// kept (a name that is none is kept as such). OAuth sign-in is offered under feature 1275828663,
// read once.
class SalesforceConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kSalesforce>
{
public:
    SalesforceConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);
    ~SalesforceConnectionConfig() override;

    // A connection that names no version of the web interface is given the default one.
    void Init(RefCntPtr<DSConnectorParams> params) override;
    AuthenticationEnums::Mode GetAuthenticationMode() const override;
    std::vector<AuthenticationEnums::AuthOption> GetAuthenticationOptions() const override;
    AuthenticationEnums::AuthOption GetDefaultAuthenticationOption() const override;
    // The first refresh is incremental.
    AttributeMap GetInitialRefreshAttributes() const override;
    // A connection signed in through OAuth signs in again with its token, asking nothing.
    AuthenticationEnums::ReconnectMode GetReconnectAuthMode() const override;
    AttributeMap GetReconnectAuthParams() const override;
    bool ShouldEnumerateStandardConnections() const override { return !m_standardConnections.empty(); }
    ErrorCode EnumerateStandardConnections(std::vector<TString> &names) override;
    // Null without the data source's connection, or when it is no SQL connection (nothing kept).
    RefCntPtr<SQLRelation> GetStandardConnectionSQLRelation(const DataSource *dataSource, const TString &name) override;

private:
    std::map<TString, RefCntPtr<SQLRelation>> m_relations;
    std::vector<TString> m_standardConnections;
    std::unique_ptr<DOM> m_standardConnectionsDOM;
    bool m_oauthEnabled = false;
};

// Only a user name and password sign-in reconnects, with the base's parameters; every other one
// hands none.
class SharepointListsConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kSharepointLists>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
    AuthenticationEnums::ReconnectMode GetReconnectAuthMode() const override;
    AttributeMap GetReconnectAuthParams() const override;
};

class SybaseASEConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kSybaseASE>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class SybaseIQConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kSybaseIQ>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class VectorWiseConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kVectorWise>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class VerticaConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kVertica>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

// The Hive family's configurations.
class AWSEMRConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kAWSEMR, HiveConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class ClouderaConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kCloudera, HiveConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class HortonWorksConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kHortonWorks, HiveConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class MapRConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kMapR, HiveConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class PrestoConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kPresto, HiveConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class SparkConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kSpark, HiveConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

// The MySQL family's configurations.
class AuroraConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kAurora, MySQLBaseConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class GoogleCloudSQLConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kGoogleCloudSQL, MySQLBaseConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class MariaDBConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kMariaDB, MySQLBaseConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class MemSQLConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kMemSQL, MySQLBaseConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};

class MySQLConnectionConfig final
    : public Connect::TableConnectionConfig<Connect::configrows::kMySQL, MySQLBaseConnectionConfig>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
};
