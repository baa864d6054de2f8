// The Hive connections on a scripted server: the dialect and capabilities by version, the
// server-type checks before any connect, the vendors' connect steps, the columns of a query
// without its name's prefix, and the server time.
#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveVariantDialects.h"
#include "connectors/hive/HortonWorksConnection.h"
#include "connectors/hive/MapRConnection.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/hive/HiveScriptedApi.h"

#include <gtest/gtest.h>

namespace hive_connection_test {

namespace Attrs = DataConnectionAttrs;

// Runs the Hive, HortonWorks and MapR connections against a scripted server and checks what they
// derive from its version, their connection type and the driver list. The first tests use
// unconnected objects and static functions. The fixture then registers the two vendor protocols,
// puts a scripted ODBC environment in place and gives the session a pool; its tests set m_api
// first, connect, and read back dialect, capabilities, statements or records. Protocol
// registrations, the environment, the feature switches and the rewriter pool are shared by the
// process, so what one test changes there can reach the next.
struct DialectCase
{
    VersionNumber version;
    // A function and not a dialect pointer, so the singleton is fetched when the row is checked
    // and not when the table is built.
    const BaseDialect *(*expected)();
};

// This function and the next three wrap a Singleton call so that all share the one signature
// DialectCase::expected can hold.
const BaseDialect *Pre012()
{
    return HivePre0_12Dialect::Singleton();
}
const BaseDialect *Pre11()
{
    return HivePre11Dialect::Singleton();
}
const BaseDialect *Plain()
{
    return HiveDialect::Singleton();
}
const BaseDialect *Twelve()
{
    return Hive12Dialect::Singleton();
}

// The rows sit on both sides of each threshold: 0.11.9 and 0.12.0, 1.0.9 and 1.1.0, 1.1.9 and
// 1.2.0. The lower bound belongs to the newer dialect. Parts compare as numbers, so 0.6.0 is older
// than 0.12.0, although as text it would sort after it.
TEST(HiveConnectionDialect, TheThresholdsOfTheVersions)
{
    const DialectCase cases[] = {{VersionNumber(0, 6, 0), &Pre012}, {VersionNumber(0, 11, 9), &Pre012},
        {VersionNumber(0, 12, 0), &Pre11}, {VersionNumber(1, 0, 9), &Pre11}, {VersionNumber(1, 1, 0), &Plain},
        {VersionNumber(1, 1, 9), &Plain}, {VersionNumber(1, 2, 0), &Twelve}, {VersionNumber(3, 1, 0), &Twelve}};
    for (const DialectCase &row : cases)
        EXPECT_EQ(HiveConnection::GetDialectForVersion(row.version), row.expected())
            << row.version.GetAsString().toUtf8();
}

TEST(HiveConnectionDialect, ImpalaNeedsItsOwnVersionForTheSupportedServer)
{
    // For Hive the lowest supported version is 0.13.0.
    const HiveConnection hive(AttributeMap{});
    EXPECT_TRUE(hive.IsServerVersionSupported(VersionNumber(0, 13, 0)));
    EXPECT_FALSE(hive.IsServerVersionSupported(VersionNumber(0, 12, 9)));
    // The type in the attribute map changes the minimum without any connect. 1.2.1 is well above
    // Hive's 0.13.0 and is still refused for Impala.
    const HiveConnection impala(AttributeMap{{Attrs::attrConnectionType, HiveConstants::valueImpala}});
    EXPECT_FALSE(impala.IsServerVersionSupported(VersionNumber(1, 2, 1)));
    EXPECT_TRUE(impala.IsServerVersionSupported(HiveConstants::sVersion1_2_2_Impala));
}

TEST(HiveConnectionServerType, AHiveServer2RequestWithoutADriverForItIsRefused)
{
    const HiveConnection hive(AttributeMap{});
    try {
        // The check throws by itself, with no connect before it. The base class names 1.2.0 as the
        // version needed, while HortonWorks names 2.0.0 further down.
        hive.ValidateServerType(TString(HiveConstants::valueTypeHiveServer2));
        ADD_FAILURE() << "accepted";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
        EXPECT_EQ(failure.GetMessage().toUtf8(),
            TFormatString(LookupTStr(1741047487)).arg(u"1.2.0").arg(LookupTStr(173353000)).str().toUtf8());
    }
    // Passing here means not throwing, as an exception leaving the test body would fail it. An
    // empty type is accepted like the older server type.
    hive.ValidateServerType(TString(HiveConstants::valueTypeHiveServer));
    hive.ValidateServerType(TString());
}

TEST(HiveConnectionServerTime, WithoutATableRelationTheTimeIsTheSpecialValue)
{
    const HiveConnection hive(AttributeMap{});
    const DataValue time = hive.GetServerTime();
    EXPECT_TRUE(time.IsSpecial(1));
    // The special value still carries the date-time type, so the result's type does not depend on
    // whether a time was found.
    EXPECT_EQ(time.GetDataType(), DT_DATETIME);
    // 289 is on: the platform's clock.
    EXPECT_FALSE(hive.ComputeServerTime(u"t").IsSpecial());
}

const std::vector<std::pair<TString, TString>> kConnectionDrivers{
    {TString(HortonWorksConstants::valueDriverName), TString(u"2.1.0")},
    {TString(MapRConstants::valueDriver_1_2_Name), TString(u"1.3.0")}};

// The default type "2" asks for HiveServer2, the one type the transport check can refuse. Tests
// pass "1" or an empty text to get round that check.
AttributeMap Attributes(const char16_t *connectionClass, const char16_t *type = u"2")
{
    return AttributeMap{{Attrs::attrClass, connectionClass}, {Attrs::attrServer, u"hive.test"},
        {Attrs::attrPort, u"10000"}, {Attrs::attrConnectionType, type}, {Attrs::attrAuthType, u"none"}};
}

class HiveConnectionScripted : public ::testing::Test
{
protected:
    // Registers the static functions of both vendors under their class names, which is how a
    // connection's class attribute leads to its protocol. The driver list and environment must be
    // in place before a test connects.
    void SetUp() override
    {
        Protocol::RegisterProtocol(HortonWorksConstants::valueClassAttr, &HortonWorksProtocol::Create,
            &HortonWorksProtocol::NormalizeConnectionInfo, &HortonWorksProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr);
        Protocol::RegisterProtocol(MapRConstants::valueClassAttr, &MapRProtocol::Create,
            &MapRProtocol::NormalizeConnectionInfo, &MapRProtocol::DetectDriverBitness,
            &SQLODBCProtocol::MatchesConnectionAttr);
        // Done here as well as in TearDown, so that groups remembered from tests outside this
        // fixture have no effect either.
        DataConnection::ForgetProtocolGroupsForTesting();
        m_api.drivers = kConnectionDrivers;
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
        m_session->SetProtocolPool(m_pool);
    }
    // The order matters. Protocols are closed while the scripted environment is still installed;
    // then the global pointer to m_environment is cleared, because that member dies with the
    // fixture and the pointer would dangle. The switches are reset last, since some tests turn one
    // on and leave it on.
    void TearDown() override
    {
        m_pool->CloseAllProtocols();
        ODBCProtocolImpl::SetEnvironmentForTesting(nullptr);
        DataConnection::ForgetProtocolGroupsForTesting();
        FeatureFlags::GetMutable().ResetForTesting();
    }

    FrameTest::PlatformLog m_log;
    HiveTest::HiveScriptedApi m_api;
    // Built on m_api, so it has to be declared after it: members are constructed in order of
    // declaration and destroyed in reverse. The same holds for m_restorer and m_session.
    OdbcEnvironment m_environment{m_api};
    RefCntPtr<SessionContext> m_session{new SessionContext};
    SessionContextRestorer m_restorer{m_session};
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
};

TEST_F(HiveConnectionScripted, AnOldServerGetsTheOldDialectAndItsCapabilities)
{
    // 0.6.0 lies below the 0.12 threshold, so the oldest dialect is expected, and capabilities 58
    // and 366 are off where the 0.13.1 server of the next test has them on.
    m_api.dbmsVersion = u"0.6.0";
    RefCntPtr<MapRConnection> connection(new MapRConnection(Attributes(MapRConstants::valueClassAttr)));
    connection->Connect(false);
    EXPECT_EQ(connection->GetDialect(), HivePre0_12Dialect::Singleton());
    EXPECT_FALSE(connection->HasCapability(58));
    EXPECT_TRUE(connection->HasCapability(137));
    EXPECT_FALSE(connection->HasCapability(366));
    // The line holds both the server's own text and the version parsed from it. A count of 1 shows
    // that the connect logged it once.
    EXPECT_EQ(m_log.LinesWith("Connected to Hive version \"0.6.0\", recognized as \"0.6.0\""), 1) << m_log.Text();
}

TEST_F(HiveConnectionScripted, AServerFromZeroThirteenPrefixesColumnsAndIsSupported)
{
    // 0.13.1 falls between 0.12.0 and 1.1.0, hence the pre-1.1 dialect below.
    m_api.dbmsVersion = u"0.13.1";
    RefCntPtr<HortonWorksConnection> connection(
        new HortonWorksConnection(Attributes(HortonWorksConstants::valueClassAttr, u"")));
    connection->Connect(false);
    EXPECT_EQ(connection->GetDialect(), HivePre11Dialect::Singleton());
    EXPECT_TRUE(connection->HasCapability(58));
    // An empty type counts as a HiveServer type.
    EXPECT_TRUE(connection->HasCapability(135));
    EXPECT_TRUE(connection->HasCapability(366));
    EXPECT_TRUE(connection->HasCapability(289));
    const auto *protocol = dynamic_cast<const ProtocolBase *>(connection->GetProtocolIfAvailable());
    // Stops the test here if there is no protocol or it is of another type, since the next line
    // goes through the pointer.
    ASSERT_NE(protocol, nullptr);
    EXPECT_TRUE(*protocol->GetCapability(306));
}

TEST_F(HiveConnectionScripted, HortonWorksFromZeroFourteenAsksTheServerForTheTime)
{
    m_api.dbmsVersion = u"0.14.0";
    RefCntPtr<HortonWorksConnection> connection(
        new HortonWorksConnection(Attributes(HortonWorksConstants::valueClassAttr)));
    connection->Connect(false);
    // At 0.13.1 this capability was on. The dialect is the same for both versions, so the
    // capability is what separates them: with it off, the time comes from a query and not from the
    // platform's clock.
    EXPECT_FALSE(connection->HasCapability(289));
    EXPECT_EQ(connection->GetDialect(), HivePre11Dialect::Singleton());
}

// From Hive 0.14 HortonWorks asks its server: the time is read in a query of the relation's table,
// its name quoted as one identifier; text that is no time is the special value.
TEST_F(HiveConnectionScripted, TheServerTimeIsReadThroughTheRelationsTable)
{
    m_api.dbmsVersion = u"0.14.0";
    // A name of two parts is quoted part by part, giving `sales`.`t`. In the second row the
    // backquote inside the name is doubled, so the text after it stays part of the identifier and
    // does not become SQL.
    const struct
    {
        const char *name;
        std::vector<TString> table;
        const char16_t *statement;
        const char16_t *answer;
        bool time;
    } cases[] = {
        {"a table", {u"sales", u"t"}, u"SELECT CURRENT_TIMESTAMP AS COL FROM `sales`.`t`", u"2026-12-17 10:11:12",
            true},
        {"a name holding a backquote", {u"x` FROM y --"}, u"SELECT CURRENT_TIMESTAMP AS COL FROM `x`` FROM y --`",
            u"2026-12-17 10:11:12", true},
        {"text that is no time", {u"t"}, u"SELECT CURRENT_TIMESTAMP AS COL FROM `t`", u"soon", false},
    };
    RefCntPtr<HortonWorksConnection> connection(
        new HortonWorksConnection(Attributes(HortonWorksConstants::valueClassAttr)));
    connection->Connect(false);
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The script answers by exact statement text, so a statement quoted in another way would
        // not get this answer.
        m_api.answers = {{TString(row.statement), HiveTest::Rows({TString(row.answer)})}};
        // The table in the statement comes from this relation. Neither the name "Orders" nor the
        // argument given to ComputeServerTime appears in the expected SQL.
        connection->SetRelation(RefCntPtr<SQLRelation>(
            new SQLTableRelation(TString(), TString(u"Orders"), QualifiedName(row.table), {}, {})));
        // Executed statements pile up over the rows, so the count before the call is compared with
        // the one after it, and exactly one query is allowed.
        const int before = m_api.Executed(TString(row.statement));
        const DataValue time = connection->ComputeServerTime(u"ignored");
        EXPECT_EQ(m_api.Executed(TString(row.statement)), before + 1) << ::testing::PrintToString(m_api.executed);
        EXPECT_EQ(time.GetDataType(), DT_DATETIME);
        // ASSERT and not EXPECT, because the date parts read below exist just when the value is a
        // real time.
        ASSERT_EQ(time.IsSpecial(1), !row.time);
        if (row.time) {
            const DateTime &value = time.GetDatetime();
            EXPECT_EQ(std::vector<int>({value.GetYear(), value.GetMonth(), value.GetDay(), value.GetHour(),
                          value.GetMinute(), value.GetSecond()}),
                std::vector<int>({2026, 12, 17, 10, 11, 12}));
        }
    }
}

TEST_F(HiveConnectionScripted, AQuerysColumnsLoseItsNamesPrefixWhatEverTheCase)
{
    m_api.dbmsVersion = u"0.13.0";
    const TString sql(u"SELECT * FROM t");
    // The column names the script reports for exactly this SQL text. With the query named "t",
    // "T.col" loses its prefix in spite of the case; "tx.col" keeps its own, since the dot has to
    // follow the name directly; "plain" has none to lose.
    m_api.described = {{sql, {TString(u"T.col"), TString(u"tx.col"), TString(u"plain")}}};
    RefCntPtr<MapRConnection> connection(new MapRConnection(Attributes(MapRConstants::valueClassAttr)));
    connection->Connect(false);
    // The prefix is taken from the "name" attribute of the relation, not from the table in the
    // SQL, although both are "t" here.
    connection->SetRelation(RefCntPtr<SQLRelation>(new SQLSubqueryRelation(
        TString(), sql, AttributeMap{{TString(u"name"), TString(u"t")}}, SQLRelation::Columns{})));
    std::vector<MetadataRecord> records;
    connection->ReadMetadata(records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].GetRemoteName().toUtf8(), "col");
    EXPECT_EQ(records[1].GetRemoteName().toUtf8(), "tx.col");
    EXPECT_EQ(records[2].GetRemoteName().toUtf8(), "plain");
}

// Records what it is asked to rewrite: the table's name and how many records came.
class RecordingRewriter : public SQLMetadataRewriter
{
public:
    RefCntPtr<SQLRelation> RewriteSQLRelation(const RefCntPtr<SQLRelation> &relation) override { return relation; }
    // The parameter hides the member of the same name, so this passes the names through and
    // records nothing.
    void RewriteSQLRelationNames(const RelationNames &names, RelationNames &rewritten) override { rewritten = names; }
    // Adds one entry per call in the form "calcs:1", the table's name and the number of records,
    // and leaves the records as they are.
    void RewriteMetadata(const TString &table, std::vector<MetadataRecord> &records) override
    {
        rewritten.push_back(table.toUtf8() + ":" + std::to_string(records.size()));
    }

    std::vector<std::string> rewritten;
};

// MapR rewrites what its test schema holds, Hive's base a table of the test prefix; either gives
// the rewriter the table's name in lower case. MapR reads once, without the base's second read.
TEST_F(HiveConnectionScripted, TheTestDataSetsMetadataGoesToTheRewriter)
{
    // A null in rewritten means the rewriter must not be called, while "calcs:0" means it was
    // called with no records. MapR compares the schema exactly, so "TestV1" does not count. Hive
    // looks for the prefix in any case and anywhere in the name, so "x_testv1_calcs" counts. With
    // nothing found, Hive reads a second time and MapR does not.
    const struct
    {
        const char *name;
        const char16_t *connectionClass;
        const char16_t *schema;
        const char16_t *table;
        bool found;
        const char *rewritten;
        int reads;
    } cases[] = {
        {"MapR's test schema", MapRConstants::valueClassAttr, u"testv1", u"Calcs", true, "calcs:1", 1},
        {"MapR's test schema, nothing found", MapRConstants::valueClassAttr, u"testv1", u"calcs", false, "calcs:0", 1},
        {"MapR's test schema in another case", MapRConstants::valueClassAttr, u"TestV1", u"calcs", true, nullptr, 1},
        {"MapR: the prefix in another schema", MapRConstants::valueClassAttr, u"sales", u"testv1_calcs", true, nullptr,
            1},
        {"Hive: the prefix", HortonWorksConstants::valueClassAttr, u"sales", u"TestV1_Calcs", true, "testv1_calcs:1",
            1},
        {"Hive: the prefix inside, nothing found on either read", HortonWorksConstants::valueClassAttr, u"sales",
            u"x_testv1_calcs", false, "x_testv1_calcs:0", 2},
        {"Hive: another table", HortonWorksConstants::valueClassAttr, u"testv1", u"orders", true, nullptr, 1},
    };
    const RefCntPtr<RecordingRewriter> rewriter(new RecordingRewriter);
    // One rewriter serves both classes, so a row needs just its one list to see whether either
    // path called it.
    for (const char16_t *connectionClass : {MapRConstants::valueClassAttr, HortonWorksConstants::valueClassAttr})
        SQLMetadataRewriterPool::Register(TString(connectionClass), rewriter);
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const AttributeMap attributes = Attributes(row.connectionClass);
        RefCntPtr<HiveProtocol> protocol;
        // The protocol is built directly, without a connection, so that ReadMetadataImpl can be
        // called on it and its reads counted.
        if (TString(row.connectionClass) == MapRConstants::valueClassAttr)
            protocol = new MapRProtocol(attributes);
        else
            protocol = new HortonWorksProtocol(attributes);
        // Column "a" of the table asked for, in SQLColumns' 18 columns.
        const std::vector<TString> column{u"", row.schema, row.table, u"a", u"12", u"string", u"255", u"", u"0", u"",
            u"1", u"", u"", u"", u"", u"", u"1", u"YES"};
        // Either one listing with a single column or an empty listing, which is what sets off
        // Hive's second read.
        m_api.columnListings = {
            row.found ? std::vector<std::vector<TString>>{column} : std::vector<std::vector<TString>>{}};
        // Reset after the protocol is built and just before the read, so the count covers
        // ReadMetadataImpl alone.
        m_api.columnListingCalls = 0;
        rewriter->rewritten.clear();
        std::vector<MetadataRecord> records;
        protocol->ReadMetadataImpl(
            AttributeMap{{Attrs::attrSchema, row.schema}, {Attrs::attrTablename, row.table}}, records);
        EXPECT_EQ(m_api.columnListingCalls, row.reads);
        EXPECT_EQ(
            rewriter->rewritten, row.rewritten ? std::vector<std::string>{row.rewritten} : std::vector<std::string>{});
    }
    // The pool outlives the test, so the entries are replaced with null to keep later tests from
    // reaching this rewriter.
    for (const char16_t *connectionClass : {MapRConstants::valueClassAttr, HortonWorksConstants::valueClassAttr})
        SQLMetadataRewriterPool::Register(TString(connectionClass), nullptr);
}

TEST_F(HiveConnectionScripted, TheVendorsCheckTheTransportOnlyWithTheNewerBuilder)
{
    // The listed drivers are new enough for either switch setting.
    for (bool on : {false, true}) {
        // There is no branch that turns the switch off: the first pass relies on its reset state,
        // so false has to come before true.
        if (on)
            FeatureFlags::GetMutable().Enable(FeatureIds::kHiveTransportAndSSL);
        RefCntPtr<HortonWorksConnection> hortonworks(
            new HortonWorksConnection(Attributes(HortonWorksConstants::valueClassAttr)));
        hortonworks->Connect(false);
        EXPECT_TRUE(hortonworks->IsConnected());
        // Static calls, answered from the driver list without looking at the connection just made.
        EXPECT_TRUE(HortonWorksConnection::DetectDriverSupportsHiveServer2());
        EXPECT_TRUE(MapRConnection::DetectDriverSupportsHiveServer2());
    }
    // The two vendors are compared with each other and not with fixed names, so this holds as long
    // as they share one test data set.
    EXPECT_EQ(HortonWorksConnection(AttributeMap{}).GetTestV1SchemaName().toUtf8(),
        MapRConnection(AttributeMap{}).GetTestV1SchemaName().toUtf8());
    EXPECT_EQ(HortonWorksConnection(AttributeMap{}).GetTestV1TablePrefix().toUtf8(),
        MapRConnection(AttributeMap{}).GetTestV1TablePrefix().toUtf8());
}

// Each case a fresh process: the vendors' drivers are chosen once per process.
class HortonWorksServerType : public HiveConnectionScripted
{ };

TEST_F(HortonWorksServerType, AnOldDriverIsRefusedForHiveServer2BeforeAnyConnectWithTheNewerBuilder)
{
    // Replaced before the first connect, because a driver chosen earlier in the process would stay
    // chosen. 1.5.0 is below the 2.0.0 that the message has to name.
    m_api.drivers = {{TString(HortonWorksConstants::valueDriverName), TString(u"1.5.0")}};
    FeatureFlags::GetMutable().Enable(FeatureIds::kHiveTransportAndSSL);
    RefCntPtr<HortonWorksConnection> connection(
        new HortonWorksConnection(Attributes(HortonWorksConstants::valueClassAttr)));
    try {
        connection->Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
        EXPECT_NE(failure.GetMessage().find(u"2.0.0"), TString::npos) << failure.GetMessage().toUtf8();
    }
    // The scripted driver saw no connect string, so the check ran before any link was tried.
    EXPECT_TRUE(m_api.connectStrings.empty());
    // Another server type passes the check.
    RefCntPtr<HortonWorksConnection> first(
        new HortonWorksConnection(Attributes(HortonWorksConstants::valueClassAttr, u"1")));
    first->Connect(false);
    // Exactly one string: the second connection's own, with nothing left by the refused one.
    EXPECT_EQ(m_api.connectStrings.size(), 1u);
}

// The same old driver and the same HiveServer2 type as in the refused case. The switch is never
// enabled here, and that alone lets the connect through.
TEST_F(HortonWorksServerType, AnOldDriverIsNotRefusedWithTheSwitchOff)
{
    m_api.drivers = {{TString(HortonWorksConstants::valueDriverName), TString(u"1.5.0")}};
    RefCntPtr<HortonWorksConnection> connection(
        new HortonWorksConnection(Attributes(HortonWorksConstants::valueClassAttr)));
    connection->Connect(false);
    EXPECT_TRUE(connection->IsConnected());
}

TEST_F(HortonWorksServerType, WithoutAnyDriverTheBuilderWritesAnEmptyDriverAndNoVendorKeys)
{
    m_api.drivers = {};
    std::vector<TString> parts;
    // A named map, because the builder takes it by reference and may change it.
    AttributeMap attributes = Attributes(MapRConstants::valueClassAttr);
    MapRProtocol::MapRDSBuilder(attributes, parts);
    // Asserted before parts is indexed. The exact count also catches any further key written when
    // no driver was found.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].toUtf8(), "DRIVER={}");
    // With no driver installed there is no version to judge, and the answer is no.
    EXPECT_FALSE(MapRConnection::DetectDriverSupportsHiveServer2());
}

} // namespace hive_connection_test
