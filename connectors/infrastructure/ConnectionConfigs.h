#pragma once

#include "connectors/infrastructure/ConnectionConfigTable.h"
#include "connectors/infrastructure/TableConnectionConfig.h"
#include "platform/cordata/HierarchicalDSConnectionConfig.h"
#include "platform/cordata/ICorvaneServerConnectionConfig.h"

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

// Completed by the cube configurations: server-based (type 2).
class EssbaseConnectionConfig : public HierarchicalDSConnectionConfig
{
public:
    EssbaseConnectionConfig(RefCntPtr<const DataSource> dataSource,
        std::shared_ptr<const DataSourceInfoProvider> infoProvider, const TString &name);

    TString GetConnectionClass() const override;
};

class AsterNClusterConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kAsterNCluster>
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

class SalesforceConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kSalesforce>
{
public:
    using TableConnectionConfig::TableConnectionConfig;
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
