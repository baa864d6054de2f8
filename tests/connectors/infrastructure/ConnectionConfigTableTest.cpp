// Every configuration class with constant answers, made by its factory as the providers hand it
// out, answers the dialog as the configuration tables say: class, type, structure flags, port,
// dialog switches, sign-in, prompts and the join views' properties. Where a class states nothing,
// its answer is exactly the platform base's, read from a plain relational configuration of the
// same class.
#include "connectors/infrastructure/BigQueryConnectionConfig.h"
#include "connectors/infrastructure/CompositeConnectionConfig.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/HanaConnectionConfig.h"
#include "connectors/infrastructure/MySQLProviders.h"
#include "connectors/infrastructure/ProConnectorRow.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/SnowflakeConnectionConfig.h"
#include "connectors/infrastructure/SplunkConnectionConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/JoinDescription.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/ScopedFeature.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace connection_config_table_test {

using ConfigFactory = RefCntPtr<DSConnectionConfig> (*)(
    RefCntPtr<const DataSource>, std::shared_ptr<const DataSourceInfoProvider>, const TString &);

// The platform base's answers for a class.
class PlainRelationalConfig final : public RelationalDSConnectionConfig
{
public:
    // The data source is optional because the table checks only need answers given without a
    // connection. The failed-connect test passes a real one, since Connect() has to have something
    // to open. The info provider stays null and the leaf name is fixed.
    explicit PlainRelationalConfig(const TString &connectionClass, RefCntPtr<const DataSource> dataSource = nullptr)
        : RelationalDSConnectionConfig(std::move(dataSource), nullptr, TString(u"leaf")), m_class(connectionClass)
    { }
    // The class name is the one answer this type gives itself. Every other answer falls through to
    // RelationalDSConnectionConfig, which is what makes it usable as the yardstick. Overriding
    // anything else here would quietly change what rows with empty cells expect.
    TString GetConnectionClass() const override { return m_class; }

private:
    TString m_class;
};

// One bit for each yes-or-no answer of the dialog, so that a row can state all of them in a single
// number. For example kServer | kPort | kSSL is 1 + 2 + 256 = 259. A bit left out of a row is a
// claim too: the test then expects that answer to be false, not the base's.
enum Switch : unsigned {
    kServer = 1u << 0,
    kPort = 1u << 1,
    kDBName = 1u << 2,
    kDBBrowse = 1u << 3,
    kService = 1u << 4,
    kServiceOptional = 1u << 5,
    kDatabaseOptional = 1u << 6,
    kUncommitted = 1u << 7,
    kSSL = 1u << 8,
    kImportSSLCert = 1u << 9,
    kSSLCertificate = 1u << 10,
    kSchemaOptional = 1u << 11,
    kEnumerateDatabases = 1u << 12,
    kCustomDatabase = 1u << 13,
    kCustomSchema = 1u << 14,
    kDBWHName = 1u << 15,
    kConnection = 1u << 16,
};

// Ties each Switch bit to the method that answers it and to the name printed on a failure. The
// lambdas capture nothing, so they convert to plain function pointers, and they call through a
// base reference, so the class's own override answers. A new bit needs an entry here as well,
// otherwise rows may set it and nothing compares it.
const struct
{
    Switch which;
    const char *name;
    bool (*answer)(const RelationalDSConnectionConfig &config);
} kSwitches[] = {
    {kServer, "ShowServerPrompt", [](const RelationalDSConnectionConfig &c) { return c.ShowServerPrompt(); }},
    {kPort, "ShowPortPrompt", [](const RelationalDSConnectionConfig &c) { return c.ShowPortPrompt(); }},
    {kDBName, "ShowDBNamePrompt", [](const RelationalDSConnectionConfig &c) { return c.ShowDBNamePrompt(); }},
    {kDBBrowse, "ShowDBBrowseButton", [](const RelationalDSConnectionConfig &c) { return c.ShowDBBrowseButton(); }},
    {kService, "ShowServicePrompt", [](const RelationalDSConnectionConfig &c) { return c.ShowServicePrompt(); }},
    {kServiceOptional, "ServiceNameOptional",
        [](const RelationalDSConnectionConfig &c) { return c.ServiceNameOptional(); }},
    {kDatabaseOptional, "DatabaseNameOptional",
        [](const RelationalDSConnectionConfig &c) { return c.DatabaseNameOptional(); }},
    {kUncommitted, "ShowUncommittedDataCheckbox",
        [](const RelationalDSConnectionConfig &c) { return c.ShowUncommittedDataCheckbox(); }},
    {kSSL, "ShowSSLCheckbox", [](const RelationalDSConnectionConfig &c) { return c.ShowSSLCheckbox(); }},
    {kImportSSLCert, "ShowImportSSLCertLabel",
        [](const RelationalDSConnectionConfig &c) { return c.ShowImportSSLCertLabel(); }},
    {kSSLCertificate, "SSLRequiresCertificate",
        [](const RelationalDSConnectionConfig &c) { return c.SSLRequiresCertificate(); }},
    {kSchemaOptional, "IsSchemaOptional", [](const RelationalDSConnectionConfig &c) { return c.IsSchemaOptional(); }},
    // Before connecting: only a class that answers it itself says yes.
    {kEnumerateDatabases, "ShouldEnumerateDatabases",
        [](const RelationalDSConnectionConfig &c) { return c.ShouldEnumerateDatabases(); }},
    {kCustomDatabase, "AllowCustomDatabase",
        [](const RelationalDSConnectionConfig &c) { return c.AllowCustomDatabase(); }},
    {kCustomSchema, "AllowCustomSchema", [](const RelationalDSConnectionConfig &c) { return c.AllowCustomSchema(); }},
    {kDBWHName, "ShowDBWHNamePrompt", [](const RelationalDSConnectionConfig &c) { return c.ShowDBWHNamePrompt(); }},
    {kConnection, "ShowConnectionPrompt",
        [](const RelationalDSConnectionConfig &c) { return c.ShowConnectionPrompt(); }},
};

// The structure flags a row expects. These are compared outright and never fall back to the base,
// so the defaults below are expectations in their own right: Structure{} means a class with
// databases and tables and nothing else, as the SQLServer and MySQL rows use it.
struct Structure
{
    // Some rows fill these members by position, for instance Snowflake with {true, true, true,
    // true, false, true}. Reordering them, or inserting one in the middle, would change the
    // meaning of those rows without a compile error, as every member is a bool.
    bool databases = true;
    bool schemas = false;
    bool preConnect = false;
    bool warehouses = false;
    bool standardConnections = false;
    bool tables = true;
};

// A property of the join views for which the class has a text of its own. The text is held as a
// string table id and looked up at comparison time. The property must also be listed in
// kProperties, because only the names there are asked for.
struct PropertyText
{
    const char16_t *property;
    uint32_t stringId;
};

// A row of the tables: what the Part names for the class; an empty optional or 0 is "the base's".
struct Expected
{
    // Shown in the failure trace only; no answer is compared with it. The rows fill these members
    // by position, so a new member belongs at the end with a default value, or every row has to be
    // edited.
    const char *name;
    // The factory under test. It is called with a null data source and a null info provider, so a
    // row describes the class before any connection exists.
    ConfigFactory make;
    const char16_t *connectionClass;
    Structure structure;
    // An empty optional and an empty text differ here. VectorWise leaves the port out and is held
    // to the base's answer, while Oracle states u"" and must answer with an empty port whatever
    // the base says.
    std::optional<const char16_t *> port;
    // The switches that answer true; ShowServerPrompt is the base's true for every class.
    unsigned switches;
    // Optional because 0 is a real mode: DataStax states 0, which must not be read as "the
    // base's".
    std::optional<int> mode;
    // Compared in order as well as in content, so {10, 0} and {0, 10} are different expectations.
    std::optional<std::vector<int>> options;
    std::optional<int> defaultOption;
    // A stated 0 says that the class itself answers 0, as in the Hive rows. An empty optional
    // compares with the base's mode instead.
    std::optional<int> reconnect;
    // The text expected for the ConnectionTypeLabel property. It is separate from typeLabel
    // further down, which is for the method of the same name; the SharepointLists row has 0 here
    // and a text there.
    uint32_t label;
    // Three states: stated yes, stated no, and empty for the base's answer. A stated false
    // therefore still has to be checked against the "no" text.
    std::optional<bool> cross;
    std::vector<PropertyText> texts;
    // From here on the members have defaults, so a row can stop as soon as it has nothing more to
    // state. A row that needs a later one must spell out those before it: Athena writes 0, 0, 0,
    // nullptr, 0 to reach its dbwhNamePrompt.
    uint32_t serverPrompt = 0;
    uint32_t dbNamePrompt = 0;
    uint32_t servicePrompt = 0;
    const char16_t *defaultServer = nullptr;
    // The ConnectionTypeLabel operation's text, where the dialog asks the class directly.
    uint32_t typeLabel = 0;
    uint32_t dbwhNamePrompt = 0;
    // Compared directly, with no fallback to the base. Athena is the one row that departs from the
    // default.
    DSConnectionConfig::ConnectionType type = DSConnectionConfig::ConnectionTypeServer;
};

// Gives the address of the factory instantiated for one configuration class. Having a single
// function pointer type for all classes lets the rows, the family lists and the case tables below
// store them side by side and call them alike.
template<typename Config>
constexpr ConfigFactory Make = &Connect::factories::CreateConnectionConfig<Config>;

// Covers the rows that differ only in the first three flags. Warehouses and standard connections
// stay false and tables stays true, so Flags(false, true, false) describes a class with schemas
// and tables. Rows that need the other flags write out the whole Structure.
Structure Flags(bool databases, bool schemas, bool preConnect)
{
    Structure structure;
    structure.databases = databases;
    structure.schemas = schemas;
    structure.preConnect = preConnect;
    return structure;
}

const std::vector<Expected> &Rows()
{
    // Built on the first call and then shared by the tests that walk it, so nothing may depend on
    // changing a row. To read one, take DataStax: schemas but no databases, its constant port,
    // server and port prompts only, mode 0, the base's options and default option, reconnect mode
    // 0, its label, and then the base's cross-database answer and texts.
    static const std::vector<Expected> rows = {
        {"AsterNCluster", Make<AsterNClusterConnectionConfig>, AsterNClusterConstants::valueClassAttr,
            Flags(true, true, true), AsterNClusterConstants::valueDefaultPort, kServer | kPort | kDBName, {}, {}, {},
            {}, 1044683182, false, {}},
        {"BigSQL", Make<BigSQLConnectionConfig>, BigSQLConstants::valueClassAttr, Flags(true, true, true),
            BigSQLConstants::valueDefaultPort, kServer | kPort | kDBName, {}, {}, {}, {}, 1072129900, false, {}},
        {"DB2", Make<DB2ConnectionConfig>, DB2Constants::valueClassAttr, Flags(true, true, true),
            DB2Constants::valueDefaultPort, kServer | kPort | kDBName, 2, {}, {}, {}, 770432746, false, {}},
        {"DataStax", Make<DataStaxConnectionConfig>, DataStaxConstants::valueClassAttr, Flags(false, true, false),
            DataStaxConstants::valueDefaultPort, kServer | kPort, 0, {}, {}, 0, 469226323, {}, {}},
        {"EXASolution", Make<EXASolutionConnectionConfig>, EXASolutionConstants::valueClassAttr,
            Flags(false, true, false), EXASolutionConstants::valueDefaultPort, kServer | kPort, {}, {}, {}, {},
            839011219, true, {}},
        {"Firebird", Make<FirebirdConnectionConfig>, FirebirdConstants::valueClassAttr, Flags(true, false, true),
            FirebirdConstants::valueDefaultPort, kServer | kPort | kDBName | kDBBrowse, {}, {}, {}, {}, 2108743943, {},
            {}},
        {"Greenplum", Make<GreenplumConnectionConfig>, GreenplumConstants::valueClassAttr, Flags(true, false, true),
            GreenplumConstants::valueDefaultPort, kServer | kPort | kDBName, {}, {}, {}, {}, 1840725206, false, {}},
        {"Informatica", Make<InformaticaConnectionConfig>, InformaticaConstants::valueClassAttr,
            Flags(false, true, false), InformaticaConstants::valueDefaultPort, kServer | kPort | kDBName | kService, 1,
            std::vector<int>{0}, 0, {}, 1037735182, {}, {}, 0, 1434821048, 969051155},
        {"Kognitio", Make<KognitioConnectionConfig>, KognitioConstants::valueClassAttr, Flags(false, true, false),
            KognitioConstants::valueDefaultPort, kServer | kPort | kSSL, {}, {}, {}, {}, 1703872503, true, {}},
        {"MarkLogic", Make<MarkLogicConnectionConfig>, MarkLogicConstants::valueClassAttr, Flags(false, true, false),
            MarkLogicConstants::valueDefaultPort, kServer | kPort, {}, {}, {}, {}, 1612327718, {}, {}},
        {"MonetDB", Make<MonetDBConnectionConfig>, MonetDBConstants::valueClassAttr, Flags(true, true, true), u"50000",
            kServer | kPort | kDBName, {}, {}, {}, {}, 1070720588, false, {}},
        {"Netezza", Make<NetezzaConnectionConfig>, NetezzaConstants::valueClassAttr, Flags(true, false, true),
            NetezzaConstants::valueDefaultPort, kServer | kPort | kDBName | kSSL, {}, {}, {}, {}, 1941606161, false,
            {}},
        {"Oracle", Make<OracleConnectionConfig>, OracleConstants::valueClassAttr, Flags(false, true, false), u"",
            kServer | kPort | kService | kServiceOptional, 4, std::vector<int>{10, 0}, 0, {}, 1983196528, true, {}},
        {"ParAccel", Make<ParAccelConnectionConfig>, ParAccelConstants::valueClassAttr, Flags(true, true, true),
            ParAccelConstants::valueDefaultPort, kServer | kPort | kDBName, {}, {}, {}, {}, 494625337, false, {}},
        // Without an option asking for JDBC: the ODBC road's sign-in and SSL checkbox.
        {"PostgreSQL", Make<PostgreSQLConnectionConfig>, PostgreSQLConstants::valueClassAttr, Flags(true, false, true),
            PostgreSQLConstants::valueDefaultPort, kServer | kPort | kDBName | kSSL, 7, std::vector<int>{10, 12}, 12,
            {}, 507705223, false, {}},
        {"ProgressOpenEdge", Make<ProgressOpenEdgeConnectionConfig>, ProgressOpenEdgeConstants::valueClassAttr,
            Flags(true, false, true), ProgressOpenEdgeConstants::valueDefaultPort, kServer | kPort | kDBName, 2, {}, {},
            {}, 1142413802, false, {}},
        {"RedShift", Make<RedShiftConnectionConfig>, RedShiftConstants::valueClassAttr, Flags(true, true, true),
            RedShiftConstants::valueDefaultPort, kServer | kPort | kDBName | kSSL, {}, {}, {}, {}, 735624517, true, {}},
        {"SQLServer", Make<SQLServerConnectionConfig>, SQLServerConstants::valueClassAttr, Structure{}, {},
            kServer | kDBName | kDatabaseOptional | kUncommitted | kSSL, 4, std::vector<int>{3, 0}, 3, 1, 635764906,
            false, {}},
        {"SybaseASE", Make<SybaseASEConnectionConfig>, SybaseASEConstants::valueClassAttr, Flags(true, true, false),
            SybaseASEConstants::valueDefaultPort, kServer | kPort, {}, {}, {}, {}, 402984835, true, {}},
        {"SybaseIQ", Make<SybaseIQConnectionConfig>, SybaseIQConstants::valueClassAttr, Flags(true, true, true),
            SybaseIQConstants::valueDefaultPort, kServer | kPort | kDBName, 4, std::vector<int>{2, 0}, 0, {},
            1366093691, true,
            {{JoinDescription::ConnectionDescriptionHeaderLabel, 1333806835},
                {JoinDescription::DatabaseHeaderLabel, 1836470464}, {JoinDescription::SchemaHeaderLabel, 1613084860},
                {JoinDescription::SchemaComboFallbackText, 118786444}},
            1564856900, 1999974405},
        {"VectorWise", Make<VectorWiseConnectionConfig>, VectorWiseConstants::valueClassAttr, Flags(true, true, true),
            {}, kServer | kDBName, 4, std::vector<int>{6, 0}, 6, {}, 1242141827, false, {}, 2127304098},
        {"Vertica", Make<VerticaConnectionConfig>, VerticaConstants::valueClassAttr, Flags(true, true, true),
            VerticaConstants::valueDefaultPort, kServer | kPort | kDBName, {}, {}, {}, {}, 595633044, true, {}},
        // The classes with lists and answers of their own keep the same rules for their constants.
        {"Composite", Make<CompositeConnectionConfig>, CompositeConstants::valueClassAttr, Flags(true, true, true),
            CompositeConstants::valueDefaultPort,
            kServer | kPort | kDBName | kService | kServiceOptional | kEnumerateDatabases | kSchemaOptional, 4,
            std::vector<int>{5, 0}, 0, {}, 1984733581, false,
            {{JoinDescription::DatabaseHeaderLabel, 1534650429},
                {JoinDescription::DatabaseComboFallbackText, 193308127}},
            0, 1011774257, 1467339697},
        {"Snowflake", Make<SnowflakeConnectionConfig>, SnowflakeConstants::valueClassAttr,
            {true, true, true, true, false, true}, {},
            kServer | kService | kServiceOptional | kEnumerateDatabases | kSchemaOptional, {}, {}, {}, {}, 1831764079,
            true, {}, 0, 0, 567490099},
        {"Hana", Make<HanaConnectionConfig>, HanaConstants::valueClassAttr, Flags(false, true, false),
            HanaConstants::valueDefaultPort, kServer | kPort | kSSL, 4, std::vector<int>{2, 0}, 0, {}, 1889960138, true,
            {}},
        {"Splunk", Make<SplunkConnectionConfig>, SplunkConstants::valueClassAttr,
            {false, false, false, false, true, false}, SplunkConstants::valueDefaultPort, kServer | kPort, {}, {}, {},
            {}, 828397259, {}, {{JoinDescription::StandardConnectionHeaderLabel, 605294329}}, 0, 0, 0,
            SplunkConstants::valueDefaultProtocol},
        {"BigQuery", Make<BigQueryConnectionConfig>, BigQueryConstants::valueClassAttr,
            {true, true, false, true, false, true}, {}, kServer | kCustomDatabase | kCustomSchema, {}, {}, {}, {},
            14387141, {},
            {{JoinDescription::DatabaseHeaderLabel, 1631196975}, {JoinDescription::SchemaHeaderLabel, 2054127045},
                {JoinDescription::DatabaseComboFallbackText, 1478947944},
                {JoinDescription::SchemaComboFallbackText, 204669326},
                {JoinDescription::WarehouseHeaderLabel, 1329266159},
                {JoinDescription::WarehouseComboFallbackText, 1294959910}}},
        // Its sign-in as it stands with its feature off.
        {"Salesforce", Make<SalesforceConnectionConfig>, SalesforceConstants::valueClassAttr,
            {false, false, false, false, true, true}, {}, kServer, 1, std::vector<int>{12}, 12, 1, 193079436, false,
            {{JoinDescription::DatabaseHeaderLabel, 1577911848}}, 0, 0, 0, SalesforceConstants::valueDefaultServer},
        // The Hive family on its base, with the Hive feature off: the SSL check box only where the
        // class states it.
        {"AWSEMR", Make<AWSEMRConnectionConfig>, AWSEMRConstants::valueClassAttr, Flags(false, true, false),
            AWSEMRConstants::valueDefaultPort, kServer | kPort, 8, {}, {}, 0, 1483023837, {}, {}},
        {"Cloudera", Make<ClouderaConnectionConfig>, HiveConstants::valueClassAttr, Flags(false, true, false),
            HiveConstants::valueDefaultPort, kServer | kPort, 8, {}, {}, 0, 785740815, true, {}},
        {"HortonWorks", Make<HortonWorksConnectionConfig>, HortonWorksConstants::valueClassAttr,
            Flags(false, true, false), HiveConstants::valueDefaultPort, kServer | kPort | kSSL | kImportSSLCert, 8, {},
            {}, 0, 1233173127, {}, {}},
        {"MapR", Make<MapRConnectionConfig>, MapRConstants::valueClassAttr, Flags(false, true, false),
            HiveConstants::valueDefaultPort, kServer | kPort, 8, {}, {}, 0, 1991513701, {}, {}},
        {"Presto", Make<PrestoConnectionConfig>, PrestoConstants::valueClassAttr, Flags(false, true, false),
            PrestoConstants::valueDefaultPort, kServer | kPort | kDBName, 3, {}, {}, 0, 1713691641, true, {}, 0,
            1919954644},
        {"Spark", Make<SparkConnectionConfig>, SparkConstants::valueClassAttr, Flags(false, true, false),
            HiveConstants::valueDefaultPort, kServer | kPort, 8, {}, {}, 0, 400838066, {}, {}},
        // The MySQL family on its base: never joins across databases.
        {"Aurora", Make<AuroraConnectionConfig>, AuroraConstants::valueClassAttr, Structure{},
            AuroraConstants::valueDefaultPort, kServer | kPort | kSSL | kImportSSLCert | kSSLCertificate, 2, {}, {}, {},
            2027567753, false, {}},
        {"GoogleCloudSQL", Make<GoogleCloudSQLConnectionConfig>, GoogleCloudSQLConstants::valueClassAttr, Structure{},
            GoogleCloudSQLConstants::valueDefaultPort, kServer | kPort | kSSL | kImportSSLCert | kSSLCertificate, 2, {},
            {}, {}, 1620046050, false, {}},
        {"MariaDB", Make<MariaDBConnectionConfig>, MariaDBConstants::valueClassAttr, Structure{},
            MariaDBConstants::valueDefaultPort, kServer | kPort | kSSL | kImportSSLCert | kSSLCertificate, 2, {}, {},
            {}, 1313690876, false, {}},
        {"MemSQL", Make<MemSQLConnectionConfig>, MemSQLConstants::valueClassAttr, Structure{},
            MemSQLConstants::valueDefaultPort, kServer | kPort | kSSL | kImportSSLCert | kSSLCertificate, 2, {}, {}, {},
            1864691109, false, {}},
        {"MySQL", Make<MySQLConnectionConfig>, MySQLConstants::valueClassAttr, Structure{},
            MySQLConstants::valueDefaultPort, kServer | kPort | kSSL | kImportSSLCert | kSSLCertificate, 2, {}, {}, {},
            110913119, false, {}},
        // Athena keeps the base's connection type; its reconnect is the base's, as SharePoint's
        // sign-in without a user name and password is (their own tests).
        {"Athena", Make<AthenaConnectionConfig>, AthenaConstants::valueClassAttr, Flags(true, true, false),
            AthenaConstants::valueDefaultPort, kServer | kPort | kDBWHName, {}, {}, {}, {}, 802192736, true, {}, 0, 0,
            0, nullptr, 0, 1384163396, DSConnectionConfig::ConnectionTypeUnknown},
        {"Drill", Make<DrillConnectionConfig>, DrillConstants::valueClassAttr, Flags(false, true, false), u"31010",
            kServer | kPort | kService | kConnection, 7, std::vector<int>{8, 12}, 8, 0, 922922914, true, {}, 0, 0,
            2120532638},
        {"SharepointLists", Make<SharepointListsConnectionConfig>, SharepointListsConstants::valueClassAttr,
            Flags(false, false, false), {}, kServer, 10, std::vector<int>{8, 10, 12, 21, 22}, 12, 0, 0, {}, {},
            184501846, 0, 0, u"http://", 228877368},
    };
    return rows;
}

// Every class is asked for each of these, including those its row says nothing about, so an
// override that is missing from the row shows up as a difference from the base. The last name is
// unknown on purpose: a class must treat such a name just as the base does.
const char16_t *const kProperties[] = {JoinDescription::ConnectionTypeLabel, JoinDescription::AllowCrossDatabaseJoin,
    JoinDescription::DatabaseHeaderLabel, JoinDescription::SchemaHeaderLabel,
    JoinDescription::DatabaseComboFallbackText, JoinDescription::SchemaComboFallbackText,
    JoinDescription::WarehouseHeaderLabel, JoinDescription::WarehouseComboFallbackText,
    JoinDescription::StandardConnectionHeaderLabel, JoinDescription::ConnectionDescriptionHeaderLabel,
    JoinDescription::HasTableEditingCommand, u"no-such-property"};

// Turns the options into plain ints, keeping their order, so that they compare directly with the
// numbers written in the rows.
std::vector<int> Numbers(const std::vector<AuthenticationEnums::AuthOption> &options)
{
    return std::vector<int>(options.begin(), options.end());
}

// Compares each class with its row and, wherever the row is silent, with a plain base
// configuration of the same class name. Expected values are worked out inside the loop, so a
// change of the base's answer moves both sides together; the next test pins some of the base's
// answers themselves.
TEST(ConnectionConfigTable, EveryClassAnswersItsRowAndTheBaseWhereItStatesNothing)
{
    for (const Expected &row : Rows()) {
        SCOPED_TRACE(row.name);
        const RefCntPtr<DSConnectionConfig> made = row.make(nullptr, nullptr, TString(u"leaf"));
        // The factory hands back the general configuration type, while the prompts and switches
        // belong to the relational one. The cast pointer only borrows the object, which lives as
        // long as made does.
        auto *config = dynamic_cast<RelationalDSConnectionConfig *>(made.get());
        // ASSERT leaves the whole test function, not just this pass of the loop. A class that is
        // not relational therefore ends the run here, and the rows after it are not checked.
        ASSERT_NE(config, nullptr);
        // Carries the row's class name, so any answer the base derives from the class is derived
        // for the same one on both sides.
        const PlainRelationalConfig base{TString(row.connectionClass)};

        EXPECT_EQ(config->GetConnectionClass(), TString(row.connectionClass));
        EXPECT_EQ(config->GetConnectionType(), row.type);
        EXPECT_TRUE(config->IsRelationalConfig());
        EXPECT_EQ(config->HasDatabases(), row.structure.databases);
        EXPECT_EQ(config->HasSchemas(), row.structure.schemas);
        EXPECT_EQ(config->HasPreConnectDatabase(), row.structure.preConnect);
        EXPECT_EQ(config->HasWarehouses(), row.structure.warehouses);
        EXPECT_EQ(config->HasStandardConnections(), row.structure.standardConnections);
        EXPECT_EQ(config->HasTables(), row.structure.tables);

        // Tests whether the optional holds something, not whether the text is empty, so that a
        // stated u"" is still compared as the class's own answer.
        EXPECT_EQ(config->GetDefaultPort(), row.port ? TString(*row.port) : base.GetDefaultPort());
        // Checks every switch in both directions, so an unexpected true fails just like a missing
        // one. With Hana's 259, the test 259 & 4 gives 0 and ShowDBNamePrompt must be false, while
        // 259 & 256 is not 0 and ShowSSLCheckbox must be true.
        for (const auto &answer : kSwitches)
            EXPECT_EQ(answer.answer(*config), (row.switches & answer.which) != 0) << answer.name;

        // value_or takes the row's number when there is one, 0 included, and otherwise the base's.
        // PostgreSQL is held to 7, and AsterNCluster to whatever the base returns.
        EXPECT_EQ(config->GetAuthenticationMode(), row.mode.value_or(base.GetAuthenticationMode()));
        EXPECT_EQ(Numbers(config->GetAuthenticationOptions()),
            row.options.value_or(Numbers(base.GetAuthenticationOptions())));
        EXPECT_EQ(config->GetDefaultAuthenticationOption(),
            row.defaultOption.value_or(base.GetDefaultAuthenticationOption()));
        EXPECT_EQ(config->GetReconnectAuthMode(), row.reconnect.value_or(base.GetReconnectAuthMode()));
        // For the prompts 0 serves as "not stated", so 0 is never looked up as a string id. The
        // same rule holds for the other prompts and for the type label below.
        EXPECT_EQ(config->GetServerPrompt(), row.serverPrompt ? LookupTStr(row.serverPrompt) : base.GetServerPrompt());
        EXPECT_EQ(config->GetDBNamePrompt(), row.dbNamePrompt ? LookupTStr(row.dbNamePrompt) : base.GetDBNamePrompt());
        EXPECT_EQ(
            config->GetServicePrompt(), row.servicePrompt ? LookupTStr(row.servicePrompt) : base.GetServicePrompt());
        EXPECT_EQ(config->GetDBWHNamePrompt(),
            row.dbwhNamePrompt ? LookupTStr(row.dbwhNamePrompt) : base.GetDBWHNamePrompt());
        EXPECT_EQ(config->GetDefaultServerName(),
            row.defaultServer ? TString(row.defaultServer) : base.GetDefaultServerName());
        // Asks the method, not the property of the same name that the loop below asks for. The two
        // can differ: SharepointLists has its own text here, while its property is held to the
        // base's answer.
        EXPECT_EQ(
            config->ConnectionTypeLabel(), row.typeLabel ? LookupTStr(row.typeLabel) : base.ConnectionTypeLabel());

        PlainRelationalConfig baseForProperties{TString(row.connectionClass)};
        for (const char16_t *property : kProperties) {
            SCOPED_TRACE(TString(property).toUtf8());
            // The expectation starts as the base's answer and is replaced only by what the row
            // states. The table name is an arbitrary one, the same for the base and the class, so
            // it cannot cause a difference between them.
            TString expected = baseForProperties.ValueForProperty(TString(u"t"), TString(property));
            if (TString(property) == JoinDescription::ConnectionTypeLabel && row.label != 0)
                expected = LookupTStr(row.label);
            // row.cross is tested for holding a value, and only then read. Testing the value
            // itself would skip rows such as Greenplum, which states false, and hold them to the
            // base instead of to the "no" text.
            if (TString(property) == JoinDescription::AllowCrossDatabaseJoin && row.cross)
                expected = RelationalDSConnectionConfig::GetPropertyTruthValue(*row.cross);
            // Names are compared as text, not as pointers. These texts are applied last, so one
            // given for a property already handled above would win; no row does that.
            for (const PropertyText &text : row.texts) {
                if (TString(property) == text.property)
                    expected = LookupTStr(text.stringId);
            }
            // The editing property is HANA's own (its tests); without a connection it is empty.
            EXPECT_EQ(config->ValueForProperty(TString(u"t"), TString(property)), expected);
        }
    }
}

// Covers two gaps in the table test. That test measures classes against the base, so the base's
// own answers have to be pinned somewhere. It also looks up the same id on both sides, so a text
// missing from the string table would compare equal there and go unnoticed.
TEST(ConnectionConfigTable, TheBaseAnswersNoCrossDatabaseJoinsAndEmptyTextsForTheViewsOwnWording)
{
    PlainRelationalConfig base{TString(u"cortest-plain")};
    // Asked without a connection and with an empty table name. The expected answer is the explicit
    // "no" value, not an empty text, whereas the header label on the next check is expected to be
    // empty.
    EXPECT_EQ(base.ValueForProperty(TString(), TString(JoinDescription::AllowCrossDatabaseJoin)),
        TString(DataConnectionAttrs::valueNoAttr));
    EXPECT_EQ(base.ValueForProperty(TString(), TString(JoinDescription::SchemaHeaderLabel)), TString());
    EXPECT_EQ(RelationalDSConnectionConfig::GetPropertyTruthValue(true), TString(DataConnectionAttrs::valueYesAttr));
    // The connector classes' labels and prompts are texts of the string table, not its "[[id]]" for a
    // missing one.
    for (const Expected &row : Rows()) {
        // Collects every string id the row can hold. A new id member of Expected has to be added
        // to this list too, or its text is not checked for presence.
        std::vector<uint32_t> ids = {
            row.label, row.typeLabel, row.serverPrompt, row.dbNamePrompt, row.servicePrompt, row.dbwhNamePrompt};
        for (const PropertyText &text : row.texts)
            ids.push_back(text.stringId);
        // Drops the zeros, which mean "not stated" and are not ids. SybaseIQ, for example,
        // collects six members and four texts, of which typeLabel, servicePrompt and
        // dbwhNamePrompt are 0, leaving seven ids to look up.
        ids.erase(std::remove(ids.begin(), ids.end(), 0u), ids.end());
        for (const uint32_t id : ids)
            EXPECT_FALSE(LookupTStr(id).startsWith(u"[[")) << row.name << " " << id;
    }
}

// Essbase cannot have a row in the table, because the cast to a relational configuration would
// fail there. It is checked here through the general type instead, next to Salesforce as the
// relational counterpart.
TEST(ConnectionConfigTable, TheWrappedClassesConfigurationsAreTheirOwnClassesOnTheirBases)
{
    const RefCntPtr<DSConnectionConfig> essbase =
        Connect::factories::CreateConnectionConfig<EssbaseConnectionConfig>(nullptr, nullptr, TString(u"leaf"));
    EXPECT_NE(dynamic_cast<HierarchicalDSConnectionConfig *>(essbase.get()), nullptr);
    EXPECT_EQ(essbase->GetConnectionClass(), TString(EssbaseConstants::valueClassAttr));
    EXPECT_EQ(essbase->GetConnectionType(), DSConnectionConfig::ConnectionTypeServer);
    EXPECT_FALSE(essbase->IsRelationalConfig());
    // A hierarchical configuration answers null here, so code that asks for the relational view of
    // an arbitrary configuration has to be ready for that.
    EXPECT_EQ(essbase->AsRelationalConfig(), nullptr);

    const RefCntPtr<DSConnectionConfig> salesforce =
        Connect::factories::CreateConnectionConfig<SalesforceConnectionConfig>(nullptr, nullptr, TString(u"leaf"));
    // The relational view is the very same object and not a copy, so an attribute set through
    // either pointer is seen through both.
    EXPECT_EQ(salesforce->AsRelationalConfig(), salesforce.get());
    EXPECT_EQ(salesforce->GetConnectionClass(), TString(SalesforceConstants::valueClassAttr));
    EXPECT_EQ(salesforce->GetConnectionType(), DSConnectionConfig::ConnectionTypeServer);
}

// Follows one configuration through a failed and a successful connect. Only attributes registered
// as removable may disappear after the failure, and the second attempt must really go out without
// them.
TEST(ConnectionConfigTable, AFailedConnectDropsTheRemovableAttributesSoTheNextTryGoesWithoutThem)
{
    RefCntPtr<CorTest::ProtocolScript> script(new CorTest::ProtocolScript);
    // The script stays in the test's hands while the connection uses it. Through it the test makes
    // the connect fail and later reads which attributes reached the protocol.
    const RefCntPtr<DataConnection> connection = CorTest::MakeScriptedSQLConnection(script,
        AttributeMap{{DataConnectionAttrs::attrName, u"leaf"}, {DataConnectionAttrs::attrDatabase, u"gone"},
            {DataConnectionAttrs::attrServer, u"db.example.test"}});
    PlainRelationalConfig config(TString(u"cortest-plain"), new DataSource(TString(u"sales"), connection));
    // Has to come before the failing Connect(), because the attributes are dropped as part of that
    // failure.
    config.AddRemovableFailedConnectionAttribute(TString(DataConnectionAttrs::attrDatabase));
    script->Fail(CorTest::ScriptedCall::Connect, DataSourceException(TString(u"no such database"), 4));
    // The failure must still reach the caller. Dropping the attribute prepares the next attempt
    // but does not retry or swallow the error.
    EXPECT_THROW(config.Connect(), DataSourceException);
    EXPECT_FALSE(config.IsConnected());
    EXPECT_EQ(config.DatabaseName(), TString());
    // The server was not registered as removable, so it survives. Without this check, a
    // configuration that cleared all its attributes on failure would pass as well.
    EXPECT_EQ(config.ServerName(), TString(u"db.example.test"));

    // Without lifting the scripted failure the second Connect() would fail again, whatever
    // attributes it carried.
    script->ClearFailure(CorTest::ScriptedCall::Connect);
    config.Connect();
    EXPECT_TRUE(config.IsConnected());
    // Looks at what was actually sent on the last connect. The key must be absent altogether; a
    // database sent with an empty value would give a count of 1 and fail.
    EXPECT_EQ(script->LastAttributes(CorTest::ScriptedCall::Connect).count(DataConnectionAttrs::attrDatabase), 0u);
}

// A configuration of the class with the connection attributes given.
RefCntPtr<DSConnectionConfig> MadeWith(ConfigFactory make, const AttributeMap &attributes)
{
    // The attributes are set after the object is made, so the tests using this helper also require
    // that answers depending on the sign-in are worked out from the current attributes, not fixed
    // during construction.
    RefCntPtr<DSConnectionConfig> config = make(nullptr, nullptr, TString(u"leaf"));
    for (const auto &[key, value] : attributes)
        config->SetConnectionAttribute(key, value);
    return config;
}

// A class name for the trace together with its factory. Some tests also compare the name to pick
// out the one class that behaves differently, so the spelling of "Presto" and "Spark" matters.
struct FamilyClass
{
    const char *name;
    ConfigFactory make;
};

// The classes for which the reconnect rules below are checked. A class added to the Hive base
// should be added here too, so that it is held to the same rules.
const FamilyClass kHiveFamily[] = {{"AWSEMR", Make<AWSEMRConnectionConfig>},
    {"Cloudera", Make<ClouderaConnectionConfig>}, {"HortonWorks", Make<HortonWorksConnectionConfig>},
    {"MapR", Make<MapRConnectionConfig>}, {"Presto", Make<PrestoConnectionConfig>},
    {"Spark", Make<SparkConnectionConfig>}};
// Used for the cross-database and failed-connect tests, which hold for each of these classes
// alike.
const FamilyClass kMySQLFamily[] = {{"Aurora", Make<AuroraConnectionConfig>},
    {"GoogleCloudSQL", Make<GoogleCloudSQLConnectionConfig>}, {"MariaDB", Make<MariaDBConnectionConfig>},
    {"MemSQL", Make<MemSQLConnectionConfig>}, {"MySQL", Make<MySQLConnectionConfig>}};

TEST(ConnectionConfigTable, TheHiveFamilysSSLCheckboxFollowsTheHiveFeatureUnlessTheClassStatesIt)
{
    // Each class is listed with its answer for both settings. Equal values mean that the class
    // ignores the feature: HortonWorks shows the box either way and Spark hides it either way,
    // while the classes with false and true follow it.
    const struct
    {
        ConfigFactory make;
        const char *name;
        bool withFeatureOff;
        bool withFeatureOn;
    } cases[] = {
        {Make<AWSEMRConnectionConfig>, "AWSEMR", false, true},
        {Make<ClouderaConnectionConfig>, "Cloudera", false, true},
        {Make<MapRConnectionConfig>, "MapR", false, true},
        {Make<PrestoConnectionConfig>, "Presto", false, true},
        {Make<HortonWorksConnectionConfig>, "HortonWorks", true, true},
        {Make<SparkConnectionConfig>, "Spark", false, false},
        // The MySQL family's stands whatever the Hive feature.
        {Make<MySQLConnectionConfig>, "MySQL", true, true},
    };
    for (const bool on : {false, true}) {
        // Set before the configurations are made and kept for the whole pass, so each question in
        // the inner loop is asked with this setting in force.
        const CorTest::ScopedFeature feature(FeatureIds::kHiveTransportAndSSL, on);
        for (const auto &entry : cases) {
            SCOPED_TRACE(std::string(entry.name) + (on ? " feature on" : " feature off"));
            // Read on each call: a configuration made before the switch follows it too.
            EXPECT_EQ(entry.make(nullptr, nullptr, TString(u"leaf"))->ShowSSLCheckbox(),
                on ? entry.withFeatureOn : entry.withFeatureOff);
        }
    }
    // Made before the feature is switched on below. MapR suits this because its answer changes
    // with the feature; HortonWorks or Spark would answer the same even if the value had been
    // fixed at construction.
    const RefCntPtr<DSConnectionConfig> before = Make<MapRConnectionConfig>(nullptr, nullptr, TString(u"leaf"));
    const CorTest::ScopedFeature feature(FeatureIds::kHiveTransportAndSSL, true);
    EXPECT_TRUE(before->ShowSSLCheckbox());
}

// Two answers depend on the sign-in here: whether the class reconnects with mode 1, and whether
// the password role is marked hidden in the parameters. They are checked separately because they
// do not always move together.
TEST(ConnectionConfigTable, TheHiveFamilyReconnectsByItsSignInAndHidesThePasswordOfAUserNameAlone)
{
    // A single plain base serves as the reference for all six classes, so the test also requires
    // their parameters not to vary with the class name.
    const AttributeMap baseParams = PlainRelationalConfig(TString(u"hive")).GetReconnectAuthParams();
    // A copy of the base's parameters with just one entry set. Whole maps are compared later, so a
    // class that hid the password but lost or added another entry would fail.
    AttributeMap hidden = baseParams;
    hidden[ReconnectBasicAuthConstants::passwordRole] = ReconnectBasicAuthConstants::valueHidden;
    // User name, user name with password, and SSL give mode 1; the other sign-ins, and an empty
    // one, give 0. Only the user name alone hides the password, as that sign-in has none to ask
    // for.
    const struct
    {
        const char16_t *authType;
        int mode;
        bool hidesPassword;
    } cases[] = {
        {HiveConstants::valueAuthUserName, 1, true},
        {HiveConstants::valueAuthUsernameAndPassword, 1, false},
        {HiveConstants::valueAuthSSL, 1, false},
        {HiveConstants::valueAuthKerberos, 0, false},
        {HiveConstants::valueAuthNone, 0, false},
        {HiveConstants::valueAuthHTTP, 0, false},
        {u"", 0, false},
        // The values compare exactly.
        {u"UserName", 0, false},
    };
    for (const FamilyClass &family : kHiveFamily) {
        // Every class is run through every sign-in. For Presto with a user name alone this expects
        // mode 0 and yet the hidden-password parameters, which shows that the parameters follow
        // the sign-in and not the mode.
        for (const auto &entry : cases) {
            SCOPED_TRACE(std::string(family.name) + " " + TString(entry.authType).toUtf8());
            const RefCntPtr<DSConnectionConfig> config =
                MadeWith(family.make, {{DataConnectionAttrs::attrAuthType, entry.authType}});
            // Presto never reconnects on its own, but keeps its base's parameters.
            const int mode = std::string(family.name) == "Presto" ? 0 : entry.mode;
            EXPECT_EQ(config->GetReconnectAuthMode(), mode);
            EXPECT_EQ(config->GetReconnectAuthParams(), entry.hidesPassword ? hidden : baseParams);
        }
    }
    // The authentication attribute is another key: it does not count.
    const RefCntPtr<DSConnectionConfig> other = MadeWith(
        Make<SparkConnectionConfig>, {{DataConnectionAttrs::attrAuthentication, HiveConstants::valueAuthUserName}});
    EXPECT_EQ(other->GetReconnectAuthMode(), 0);
    EXPECT_EQ(other->GetReconnectAuthParams(), baseParams);
}

// Repeats the table's "no" for a live connection. The table only asks configurations without a
// data source, and an answer could change once there is a connection to consult.
TEST(ConnectionConfigTable, TheMySQLFamilyNeverJoinsAcrossDatabasesWhateverItsConnection)
{
    RefCntPtr<CorTest::ProtocolScript> script(new CorTest::ProtocolScript);
    const RefCntPtr<DataConnection> connection = CorTest::MakeScriptedSQLConnection(
        script, AttributeMap{{DataConnectionAttrs::attrName, u"leaf"}, {DataConnectionAttrs::attrDatabase, u"sales"}});
    // One data source and one script are shared by all the classes, each of which makes its own
    // configuration on them.
    const RefCntPtr<const DataSource> dataSource(new DataSource(TString(u"sales"), connection));
    for (const FamilyClass &family : kMySQLFamily) {
        SCOPED_TRACE(family.name);
        const RefCntPtr<DSConnectionConfig> made = family.make(dataSource, nullptr, TString(u"leaf"));
        auto *config = dynamic_cast<RelationalDSConnectionConfig *>(made.get());
        ASSERT_NE(config, nullptr);
        config->Connect();
        // Guards the purpose of the test: if the configuration were not connected, the checks
        // below would only repeat what the table has already shown.
        ASSERT_TRUE(config->IsConnected());
        // Asks both without a table and with one qualified by its database, since neither may turn
        // the answer into a yes.
        for (const char16_t *table : {u"", u"sales.orders"})
            EXPECT_EQ(config->ValueForProperty(TString(table), TString(JoinDescription::AllowCrossDatabaseJoin)),
                TString(DataConnectionAttrs::valueNoAttr));
    }
}

// The counterpart of the earlier failed-connect test, with one difference: nothing is registered
// by the test here. The database can only vanish because the class itself treats it as removable.
TEST(ConnectionConfigTable, TheMySQLFamilyDropsADatabaseThatFailedToConnectAndTheHiveFamilyKeepsIt)
{
    std::vector<FamilyClass> cases(std::begin(kMySQLFamily), std::end(kMySQLFamily));
    // Spark stands for the Hive family as the contrasting case. Without it, a base that dropped
    // the database for every class would pass unnoticed.
    cases.push_back({"Spark", Make<SparkConnectionConfig>});
    for (const FamilyClass &family : cases) {
        SCOPED_TRACE(family.name);
        const bool drops = std::string(family.name) != "Spark";
        // A fresh script and connection for each class, so that neither the scripted failure nor a
        // dropped attribute carries over to the next one.
        RefCntPtr<CorTest::ProtocolScript> script(new CorTest::ProtocolScript);
        const RefCntPtr<DataConnection> connection = CorTest::MakeScriptedSQLConnection(script,
            AttributeMap{{DataConnectionAttrs::attrName, u"leaf"}, {DataConnectionAttrs::attrDatabase, u"gone"},
                {DataConnectionAttrs::attrServer, u"db.example.test"}});
        const RefCntPtr<DSConnectionConfig> made =
            family.make(new DataSource(TString(u"sales"), connection), nullptr, TString(u"leaf"));
        auto *config = dynamic_cast<RelationalDSConnectionConfig *>(made.get());
        ASSERT_NE(config, nullptr);
        script->Fail(CorTest::ScriptedCall::Connect, DataSourceException(TString(u"no such database"), 4));
        EXPECT_THROW(config->Connect(), DataSourceException);
        // Read through the general attribute accessor, where a dropped attribute comes back as an
        // empty text. Spark must still return "gone", the value that failed.
        EXPECT_EQ(
            config->GetConnectionAttribute(DataConnectionAttrs::attrDatabase), drops ? TString() : TString(u"gone"));
        // Holds for both families: a failed connect costs at most the database, and the user does
        // not have to enter the server again.
        EXPECT_EQ(config->ServerName(), TString(u"db.example.test"));
    }
}

// Drill is tied to a different attribute from the Hive family and SharePoint: it reads the
// authentication attribute, not the authentication type. The last case puts the right value under
// the wrong key to hold it to that.
TEST(ConnectionConfigTable, DrillReconnectsOnlyWithBasicAuthenticationAndOffersItsTwoWaysIn)
{
    // The text must match exactly. The lower-case spelling gives 0 just like an empty value, so
    // changing the wording of the option would silently turn reconnecting off.
    const struct
    {
        const char16_t *key;
        const char16_t *value;
        int mode;
    } cases[] = {
        {DataConnectionAttrs::attrAuthentication, u"Basic Authentication", 1},
        {DataConnectionAttrs::attrAuthentication, u"No Authentication", 0},
        {DataConnectionAttrs::attrAuthentication, u"", 0},
        {DataConnectionAttrs::attrAuthentication, u"basic authentication", 0},
        // The sign-in is read from the authentication attribute, not the authentication type.
        {DataConnectionAttrs::attrAuthType, u"Basic Authentication", 0},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(TString(entry.key).toUtf8() + "=" + TString(entry.value).toUtf8());
        EXPECT_EQ(
            MadeWith(Make<DrillConnectionConfig>, {{entry.key, entry.value}})->GetReconnectAuthMode(), entry.mode);
    }

    using Option = RelationalDSConnectionConfigElements::ConnectionSettingsOption;
    const RefCntPtr<DSConnectionConfig> made = Make<DrillConnectionConfig>(nullptr, nullptr, TString(u"leaf"));
    const std::vector<Option> options = made->AsRelationalConfig()->GetConnectionOptions();
    // The order counts, as the lists are compared element by element. The extra parentheses around
    // the expected vector are needed because the macro would otherwise split its argument at the
    // commas inside the braces.
    EXPECT_EQ(options,
        (std::vector<Option>{{u"Direct", u"Direct", LookupTStr(1999974405), true, false},
            {u"ZooKeeper", u"ZooKeeper", LookupTStr(1242764389), false, true}}));
    // The other classes offer none: the server field alone.
    EXPECT_TRUE(Make<AthenaConnectionConfig>(nullptr, nullptr, TString(u"leaf"))
                    ->AsRelationalConfig()
                    ->GetConnectionOptions()
                    .empty());
}

// As with Drill, a single sign-in allows reconnecting, but here it is read from the authentication
// type. The parameters differ from the Hive family's rule as well: a sign-in that cannot reconnect
// gets an empty map, not the base's parameters.
TEST(ConnectionConfigTable, SharePointListsReconnectsOnlyWithUserNameAndPasswordAndHandsNothingOtherwise)
{
    // Taken from a plain base of SharePoint's own class, so the user name and password case is
    // compared with what the base gives for that class.
    const AttributeMap baseParams =
        PlainRelationalConfig(TString(SharepointListsConstants::valueClassAttr)).GetReconnectAuthParams();
    const struct
    {
        const char16_t *key;
        const char16_t *value;
        int mode;
    } cases[] = {
        {DataConnectionAttrs::attrAuthType, SharepointListsConstants::valueAuthUsernamePassword, 1},
        {DataConnectionAttrs::attrAuthType, SharepointListsConstants::valueAuthNone, 0},
        {DataConnectionAttrs::attrAuthType, SharepointListsConstants::valueAuthIntegrated, 0},
        {DataConnectionAttrs::attrAuthType, SharepointListsConstants::valueAuthForms, 0},
        {DataConnectionAttrs::attrAuthType, SharepointListsConstants::valueAuthThirdPartySSO, 0},
        {DataConnectionAttrs::attrAuthType, u"", 0},
        // The sign-in is read from the authentication type, not the authentication attribute.
        {DataConnectionAttrs::attrAuthentication, SharepointListsConstants::valueAuthUsernamePassword, 0},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(TString(entry.key).toUtf8() + "=" + TString(entry.value).toUtf8());
        const RefCntPtr<DSConnectionConfig> config =
            MadeWith(Make<SharepointListsConnectionConfig>, {{entry.key, entry.value}});
        EXPECT_EQ(config->GetReconnectAuthMode(), entry.mode);
        // Mode and parameters are tied together: mode 1 comes with the base's parameters
        // unchanged, mode 0 with none. For valueAuthForms, for instance, the expected pair is 0
        // and an empty map.
        EXPECT_EQ(config->GetReconnectAuthParams(), entry.mode == 1 ? baseParams : AttributeMap());
    }
}

// The class's catalogue row.
const ProConnectorRow *CatalogueRow(const char16_t *className)
{
    // A linear search that returns the first row whose key has the same text, or null when there
    // is none, so callers have to check. The pointer leads into the rows behind this local value,
    // which therefore must stay in place after the function returns.
    const ProConnectorRows rows = GetProConnectorRows();
    for (std::size_t rowIndex = 0; rowIndex < rows.count; ++rowIndex) {
        if (TString(rows.rows[rowIndex].key) == className)
            return &rows.rows[rowIndex];
    }
    return nullptr;
}

// Checks the two places from which configurations are handed out: the connector catalogue and the
// provider objects. Both must make the class's own configuration; a row pointing at a sibling's
// factory would still compile, as all factories share one type.
TEST(ConnectionConfigTable, TheFamiliesCatalogueRowsAndProvidersMakeTheirOwnClassesConfigurations)
{
    const struct
    {
        const char16_t *className;
        bool onHiveBase;
    } rows[] = {{HortonWorksConstants::valueClassAttr, true}, {MapRConstants::valueClassAttr, true},
        {PrestoConstants::valueClassAttr, true}, {SparkConstants::valueClassAttr, true},
        {MySQLConstants::valueClassAttr, false}, {MariaDBConstants::valueClassAttr, false},
        {AuroraConstants::valueClassAttr, false}, {MemSQLConstants::valueClassAttr, false},
        {GoogleCloudSQLConstants::valueClassAttr, false}};
    for (const auto &entry : rows) {
        SCOPED_TRACE(TString(entry.className).toUtf8());
        const ProConnectorRow *row = CatalogueRow(entry.className);
        ASSERT_NE(row, nullptr);
        // The factory is checked before it is called, since calling through a null pointer would
        // end the whole test program instead of failing this one test.
        ASSERT_NE(row->configFactory, nullptr);
        const RefCntPtr<DSConnectionConfig> config = row->configFactory(nullptr, nullptr, TString(u"leaf"));
        EXPECT_EQ(config->GetConnectionClass(), TString(entry.className));
        // Both casts are checked for every class, so each configuration must be on exactly one of
        // the two bases. For MapR the first cast has to succeed and the second has to give null.
        EXPECT_EQ(dynamic_cast<HiveConnectionConfig *>(config.get()) != nullptr, entry.onHiveBase);
        EXPECT_EQ(dynamic_cast<MySQLBaseConnectionConfig *>(config.get()) != nullptr, !entry.onHiveBase);
    }

    // The array owns the providers through counted pointers for the rest of the test, so they stay
    // alive while their factories are used.
    const struct
    {
        RefCntPtr<Connect::Provider> provider;
        const char16_t *className;
    } providers[] = {{new Connect::MySQLProvider(), MySQLConstants::valueClassAttr},
        {new Connect::MariaDBProvider(), MariaDBConstants::valueClassAttr},
        {new Connect::AuroraProvider(), AuroraConstants::valueClassAttr},
        {new Connect::MemSQLProvider(), MemSQLConstants::valueClassAttr},
        {new Connect::GoogleCloudSQLProvider(), GoogleCloudSQLConstants::valueClassAttr}};
    for (const auto &entry : providers) {
        SCOPED_TRACE(TString(entry.className).toUtf8());
        // Reaches the factory the way a caller holding only a provider does, and not through Make.
        // The class name check below then catches a provider that returns the factory of another
        // member of its family, which the cast to the shared base alone would let through.
        const auto factory = entry.provider->GetConnectionConfigFactory();
        ASSERT_TRUE(factory);
        const RefCntPtr<DSConnectionConfig> config = factory(nullptr, nullptr, TString(u"leaf"));
        EXPECT_EQ(config->GetConnectionClass(), TString(entry.className));
        EXPECT_NE(dynamic_cast<MySQLBaseConnectionConfig *>(config.get()), nullptr);
    }
}

} // namespace connection_config_table_test
