// A Hive session on a scripted server: the session's statements in order, the misreport probe,
// the database scope, the configuration dump without secrets, the cached enumeration, the SHOW
// patterns, the refusal of extras naming DelegationUID and the impersonation around the link.
#include "connectors/hive/HortonWorksConnection.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ImpersonationContext.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/ProtocolCapabilityRestorer.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/hive/HiveScriptedApi.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace hive_session_test {

namespace Attrs = DataConnectionAttrs;
using HiveTest::HiveScriptedApi;
using HiveTest::Rows;

// The text is distinctive, so finding it anywhere in the log can only mean that the value was
// written out.
const char kSecret[] = "Metastore-Secret-77";

// Two drivers are installed, and the expected connection string shows the Hortonworks one being
// chosen.
const std::vector<std::pair<TString, TString>> kHiveDrivers{
    {TString(HortonWorksConstants::valueDriverName), TString(u"2.1.0")},
    {TString(MapRConstants::valueDriver_1_2_Name), TString(u"1.3.0")}};

// The values are strings and not pointers to literals, because some tests pass values made at run
// time. A later pair replaces the default with the same key, as the tests on the database name and
// the connection type rely on.
AttributeMap Attributes(std::initializer_list<std::pair<const char16_t *, TString>> more = {})
{
    AttributeMap attributes{{Attrs::attrClass, HortonWorksConstants::valueClassAttr}, {Attrs::attrServer, u"hive.test"},
        {Attrs::attrPort, u"10000"}, {Attrs::attrConnectionType, u"2"}, {Attrs::attrAuthType, u"username"},
        {Attrs::attrUsername, u"me"}, {Attrs::attrDatabase, u"sales"}};
    for (const auto &[key, value] : more)
        attributes[key] = value;
    return attributes;
}

class HiveProtocolSession : public ::testing::Test
{
protected:
    // The protocol reaches ODBC through this process-wide environment, so it has to be in place
    // before a test calls Open.
    void SetUp() override
    {
        m_api.drivers = kHiveDrivers;
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
    }
    void TearDown() override
    {
        // The environment is a member of the fixture. Left installed, the pointer would outlast it
        // and the next protocol would use a destroyed object.
        ODBCProtocolImpl::SetEnvironmentForTesting(nullptr);
        AppConfig::GetInstance().SetIsServer(false);
    }

    // Constructing the protocol opens the link, so connection strings are recorded and refusals
    // thrown here. The session statements wait for the first enumeration, which is why many tests
    // call Schemas without using its result.
    RefCntPtr<HortonWorksProtocol> Open(std::initializer_list<std::pair<const char16_t *, TString>> more = {})
    {
        return RefCntPtr<HortonWorksProtocol>(new HortonWorksProtocol(Attributes(more)));
    }
    // The statements run after the link opened, session statements first.
    std::vector<std::string> Executed() const
    {
        std::vector<std::string> texts;
        for (const TString &sql : m_api.executed)
            texts.push_back(sql.toUtf8());
        return texts;
    }
    // An empty pattern gives a plain SHOW SCHEMAS; any other text adds a LIKE clause.
    std::vector<TString> Schemas(HortonWorksProtocol &protocol, const TString &pattern = TString())
    {
        std::vector<TString> names;
        protocol.EnumerateSchemas(AttributeMap{{Attrs::attrSchema, pattern}}, names);
        return names;
    }
    static std::vector<std::string> Tables(HortonWorksProtocol &protocol, const AttributeMap &filter)
    {
        std::vector<std::string> names;
        const RefCntPtr<TupleSource> rows = protocol.EnumerateTables(filter);
        // A missing row source is read as an empty listing. Columns 1 and 2 of a row hold the
        // schema and the table name.
        while (rows && rows->HasMoreTuples()) {
            const RefCntPtr<Tuple> row = rows->NextTuple();
            names.push_back(
                row->GetDataValue(1).GetString().toUtf8() + "." + row->GetDataValue(2).GetString().toUtf8());
        }
        return names;
    }

    // Members are destroyed in reverse order, so the environment goes before the scripted
    // interface it refers to, and the log goes last.
    FrameTest::PlatformLog m_log;
    HiveScriptedApi m_api;
    OdbcEnvironment m_environment{m_api};
};

TEST_F(HiveProtocolSession, ASessionSetsItsPropertiesAndDumpsTheConfigurationInOrder)
{
    m_api.dbmsVersion = u"1.2.1";
    m_api.answers = {{u"SHOW SCHEMAS", Rows({TString(u"default"), TString(u"sales")})}};
    const auto protocol = Open();
    EXPECT_EQ(Schemas(*protocol), (std::vector<TString>{u"default", u"sales"}));
    // The two SET statements come before the dump, so the dump reports the values the session
    // really runs with. No USE appears although the attributes name a database; the tests below
    // see one for a server settled on 0.6.0.
    EXPECT_EQ(Executed(),
        (std::vector<std::string>{"SET hive.resultset.use.unique.column.names=false",
            "SET hive.groupby.orderby.position.alias=false", "set -v", "SHOW SCHEMAS"}));
    EXPECT_TRUE(*protocol->GetCapability(244));
    EXPECT_FALSE(*protocol->GetCapability(245));
    // A capability can be true, false or never set. The last has no value to read, so it has to be
    // asked for with has_value.
    EXPECT_FALSE(protocol->GetCapability(207).has_value());
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_EQ(m_api.connectStrings[0].toUtf8(),
        "DRIVER={Hortonworks Hive ODBC Driver};HiveServerType=2;HS2AuthMech=username;UserName=me;USENATIVEQUERY=1;"
        "FastSQLPrepare=1;HOST=hive.test;PORT=10000");
    EXPECT_TRUE(protocol->CanCancelQueries());
    EXPECT_EQ(protocol->GetCancelType(), 0);
}

TEST_F(HiveProtocolSession, AServerReportingZeroSevenThatCannotShowTablesInIsZeroSix)
{
    m_api.dbmsVersion = u"0.7.0";
    // The server answers the first probe and refuses the second. That pair of outcomes is what
    // marks it as 0.6.0 despite the 0.7.0 it reports.
    m_api.failures = {{u"show tables in `default`", {u"42000", 1, u"cannot recognize input"}}};
    // The database name has blanks around it and a backtick inside. The blanks are trimmed and the
    // backtick doubled, giving USE `we``ird`; a single one would end the quoted name early.
    const auto protocol = Open({{Attrs::attrDatabase, u" we`ird "}});
    Schemas(*protocol);
    EXPECT_EQ(Executed(),
        (std::vector<std::string>{
            "show databases like 'default'", "show tables in `default`", "USE `we``ird`", "SHOW SCHEMAS"}));
    EXPECT_EQ(protocol->GetServerVersionString().toUtf8(), "0.6.0");
    EXPECT_EQ(protocol->GetServerVersionNumber(), VersionNumber(0, 6, 0));
    EXPECT_TRUE(*protocol->GetCapability(62));
    EXPECT_TRUE(*protocol->GetCapability(207));
    EXPECT_EQ(m_log.LinesWith("It appears that Hive is version '0.6.0'"), 1) << m_log.Text();
    EXPECT_FALSE(protocol->CanCancelQueries());
    EXPECT_EQ(protocol->GetCancelType(), 1);
}

// These are the other two outcomes. When both probes are answered the reported 0.7.0 stands; when
// the first is refused the version drops to 0.5.0. Capability 62 is set only if the version was
// corrected, while 207 is set in both rows.
TEST_F(HiveProtocolSession, TheProbesOutcomesDecideTheVersion)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<TString, OdbcDiagRecord>> failures;
        const char *version;
        bool scope;
    };
    const OdbcDiagRecord refused{u"42000", 1, u"cannot recognize input"};
    const Case cases[] = {
        {"BothAnswer", {}, "0.7.0", false},
        {"NeitherAnswers", {{u"show databases", refused}}, "0.5.0", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The scripted interface is shared by the rows, so the statements of the last row must go
        // before those of this one are counted.
        m_api.executed.clear();
        m_api.dbmsVersion = u"0.7.0";
        m_api.failures = row.failures;
        const auto protocol = Open();
        Schemas(*protocol);
        EXPECT_EQ(protocol->GetServerVersionString().toUtf8(), row.version);
        EXPECT_EQ(protocol->GetCapability(62).has_value(), std::string(row.version) != "0.7.0");
        EXPECT_TRUE(*protocol->GetCapability(207));
        EXPECT_EQ(m_api.Executed(u"USE `sales`"), 0);
    }
}

// A refusal by the server is an answer to the probe. Any other exception says nothing about the
// version and has to reach the caller. Open stands outside the check because the probe runs with
// the enumeration and not with the connect.
TEST_F(HiveProtocolSession, AProbeFailingWithAnotherKindOfErrorPassesOn)
{
    m_api.dbmsVersion = u"0.7.0";
    m_api.throwOn = u"show tables in";
    const auto protocol = Open();
    std::vector<TString> names;
    EXPECT_THROW(protocol->EnumerateSchemas(AttributeMap{}, names), std::runtime_error);
}

TEST_F(HiveProtocolSession, AFailingUseAndAFailingDumpAreLoggedAndTheSessionGoesOn)
{
    m_api.dbmsVersion = u"0.7.0";
    // Refusing the second probe leads to 0.6.0, the case in which USE is sent, and only then can
    // the refusal of USE come into play.
    m_api.failures = {{u"show tables in", {u"42000", 1, u"no"}}, {u"USE ", {u"42000", 1, u"no such database"}}};
    m_api.answers = {{u"SHOW SCHEMAS", Rows({TString(u"default")})}};
    const auto protocol = Open();
    EXPECT_EQ(Schemas(*protocol), std::vector<TString>{u"default"});
    EXPECT_EQ(m_log.LinesWith("Unable to set the database context for the current session."), 1) << m_log.Text();

    m_api.executed.clear();
    // This version is past the probes and runs the dump. The scripted answer to SHOW SCHEMAS is
    // still in place, so the listing shows that the session went on after the refusal.
    m_api.dbmsVersion = u"0.13.1";
    m_api.failures = {{u"set -v", {u"42000", 1, u"not allowed"}}};
    const auto second = Open();
    EXPECT_EQ(Schemas(*second), std::vector<TString>{u"default"});
    EXPECT_EQ(m_log.LinesWith("Unable to collect the Hadoop / Hive configuration variables."), 1) << m_log.Text();
}

TEST_F(HiveProtocolSession, TheDumpSkipsPathsAndEnvironmentAndNeverShowsASecret)
{
    const TString secret = TString::fromUtf8(kSecret);
    m_api.dbmsVersion = u"0.13.0";
    // The rows cover the reading rules one by one. The setting given twice is logged once, and the
    // empty row is passed over while reading goes on to "a.first.setting". The null row ends the
    // dump, so "after.the.end" is never reached.
    m_api.answers = {{u"set -v",
        Rows({TString(u"hive.exec.parallel=true"), TString(u"env:HOME=/root"), TString(u"system:user.name=hive"),
            TString(u"hive.aux.jars.path=/opt/jars"), TString(u"javax.jdo.option.ConnectionPassword=") + secret,
            TString(u"fs.s3a.access.key=") + secret, TString(u"hive.exec.parallel=true"), TString(),
            TString(u"a.first.setting=1"), std::nullopt, TString(u"after.the.end=1")})}};
    const auto protocol = Open();
    Schemas(*protocol);
    const std::string log = m_log.Text();
    EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
    EXPECT_EQ(m_log.LinesWith("hive.exec.parallel=true"), 1) << log;
    // The key of a secret setting stays visible with its value masked, so a reader can still see
    // that it is set.
    EXPECT_EQ(m_log.LinesWith("javax.jdo.option.ConnectionPassword=********"), 1) << log;
    EXPECT_EQ(m_log.LinesWith("fs.s3a.access.key=********"), 1) << log;
    EXPECT_EQ(m_log.LinesWith("a.first.setting=1"), 1) << log;
    // The settings are logged in sorted order: "a.first.setting" comes after "hive.exec.parallel"
    // in the answer but before it in the log.
    EXPECT_LT(log.find("a.first.setting=1"), log.find("hive.exec.parallel=true"));
    for (const char *skipped : {"env:HOME", "system:user.name", "hive.aux.jars.path", "after.the.end"})
        EXPECT_EQ(m_log.LinesWith(skipped), 0) << skipped;
}

// The connection type alone makes this an Impala session; the protocol class is the same. The
// reported 0.5.0 would be an old Hive, but it is not judged by Hive's version rules, so capability
// 207 stays unset and the listing is the only statement.
TEST_F(HiveProtocolSession, AnImpalaSessionSkipsTheVersionStepsAndTheDump)
{
    m_api.dbmsVersion = u"0.5.0";
    const auto protocol = Open({{Attrs::attrConnectionType, TString(HiveConstants::valueImpala)}});
    Schemas(*protocol);
    EXPECT_EQ(Executed(), std::vector<std::string>{"SHOW SCHEMAS"});
    EXPECT_TRUE(*protocol->GetCapability(258));
    EXPECT_TRUE(*protocol->GetCapability(243));
    EXPECT_FALSE(protocol->GetCapability(207).has_value());
}

// Counting has to run the listing anyway, so its names are kept for the enumeration that usually
// follows. That enumeration empties the cache, and the next one asks the server again. The
// statement counts show it: 1 after count and enumeration, 2 after one more.
TEST_F(HiveProtocolSession, ACountFillsTheCacheTheNextEnumerationHandsOutOnce)
{
    m_api.answers = {{u"SHOW SCHEMAS", Rows({TString(u"one"), TString(u"two")})},
        {u"SHOW TABLES IN `one`", Rows({TString(u"t1"), std::nullopt, TString(u"t2")})}};
    const auto protocol = Open();
    EXPECT_EQ(protocol->CountSchemas(AttributeMap{}), 2);
    EXPECT_EQ(Schemas(*protocol), (std::vector<TString>{u"one", u"two"}));
    EXPECT_EQ(m_api.Executed(u"SHOW SCHEMAS"), 1);
    Schemas(*protocol);
    EXPECT_EQ(m_api.Executed(u"SHOW SCHEMAS"), 2);

    const AttributeMap filter{{Attrs::attrSchema, u"one"}};
    // Three rows were scripted and one is null, so the count is 2, in agreement with the names
    // handed out next.
    EXPECT_EQ(protocol->CountTables(filter), 2);
    EXPECT_EQ(Tables(*protocol, filter), (std::vector<std::string>{"one.t1", "one.t2"}));
    EXPECT_EQ(m_api.Executed(u"SHOW TABLES IN `one`"), 1);
    EXPECT_EQ(Tables(*protocol, filter).size(), 2u);
    EXPECT_EQ(m_api.Executed(u"SHOW TABLES IN `one`"), 2);
}

// The percent sign becomes Hive's asterisk, and apostrophes are removed because one would end the
// quoted pattern: "a%b's" is sent as 'a*bs'. The schema is quoted by doubling its backtick, yet
// the rows name it as the caller wrote it.
TEST_F(HiveProtocolSession, PatternsTakeTheWildcardAndLoseTheirApostrophes)
{
    m_api.answers = {{u"SHOW TABLES IN `we``ird` LIKE 'o*r'", Rows({TString(u"our")})}};
    const auto protocol = Open();
    Schemas(*protocol, TString(u"a%b's"));
    EXPECT_EQ(m_api.Executed(u"SHOW SCHEMAS LIKE 'a*bs'"), 1) << ::testing::PrintToString(Executed());
    EXPECT_EQ(Tables(*protocol, AttributeMap{{Attrs::attrSchema, u"we`ird"}, {Attrs::attrTablename, u"o%'r"}}),
        std::vector<std::string>{"we`ird.our"});
}

// A listing row of column "a" (string) of sales.t, in SQLColumns' 18 columns.
const std::vector<TString> kColumnRow{
    u"", u"sales", u"t", u"a", u"12", u"string", u"255", u"", u"0", u"", u"1", u"", u"", u"", u"", u"", u"1", u"YES"};

TEST_F(HiveProtocolSession, AMetadataReadFindingNoColumnsIsReadAgainWithTheCatalogCapabilitiesTurned)
{
    const struct
    {
        const char *name;
        // The outer list has one entry per listing call, and each entry holds that call's rows. An
        // empty outer list leaves both reads without columns.
        std::vector<std::vector<std::vector<TString>>> listings;
        int reads;
        std::size_t records;
    } cases[] = {
        {"found at once", {{kColumnRow}}, 1, 1},
        {"found on the second read", {{}, {kColumnRow}}, 2, 1},
        {"found by neither", {}, 2, 0},
    };
    // One protocol serves all the rows, so a capability that was not put back would show up in the
    // first listing of the next row.
    const auto protocol = Open();
    // 244, 243 and 245 as each listing finds them.
    std::vector<std::vector<bool>> seen;
    const auto capabilities = [&] {
        // 245 may never have been set and is then read as false. The other two are read directly,
        // which needs them to have a value from the opening on.
        return std::vector<bool>{
            *protocol->GetCapability(244), *protocol->GetCapability(243), protocol->GetCapability(245).value_or(false)};
    };
    // The capabilities are recorded during the listing itself, since they are back at their old
    // values by the time the read returns.
    m_api.onColumnListing = [&] { seen.push_back(capabilities()); };
    const std::vector<bool> asSet{true, true, false};
    ASSERT_EQ(capabilities(), asSet);
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        m_api.columnListings = row.listings;
        m_api.columnListingCalls = 0;
        seen.clear();
        std::vector<MetadataRecord> records;
        protocol->ReadMetadataImpl(AttributeMap{{Attrs::attrSchema, u"sales"}, {Attrs::attrTablename, u"t"}}, records);
        ASSERT_EQ(records.size(), row.records);
        if (row.records > 0) {
            EXPECT_EQ(records[0].GetRemoteName().toUtf8(), "a");
        }
        // This stops the test on a wrong number of reads, before the entries of seen are indexed
        // below.
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(row.reads));
        EXPECT_EQ(seen[0], asSet);
        if (row.reads == 2) {
            EXPECT_EQ(seen[1], (std::vector<bool>{false, false, true}));
        }
        // The turned values apply to the second read alone. They are put back whether that read
        // found columns or not.
        EXPECT_EQ(capabilities(), asSet);
    }
    // The callback refers to local variables of this test, while the scripted interface lives on
    // until the fixture is destroyed.
    m_api.onColumnListing = nullptr;
}

TEST_F(HiveProtocolSession, CancellingFollowsTheServerForHiveAndTheDriverForImpala)
{
    const struct
    {
        const char16_t *type;
        const char16_t *server;
        const char16_t *driver;
        bool cancels;
    } cases[] = {
        {u"2", u"0.12.9", u"02.05.0030", false},
        {u"2", u"0.13.0", u"01.00.0000", true},
        {HiveConstants::valueImpala, u"2.3.0", u"02.05.0029", false},
        {HiveConstants::valueImpala, u"2.3.0", u"02.05.0030", true},
        {HiveConstants::valueImpala, u"2.3.0", u"2.5.29.9", false},
        {HiveConstants::valueImpala, u"2.3.0", u"02.06.0000", true},
        {HiveConstants::valueImpala, u"0.1.0", u"02.05.0031", true},
        {HiveConstants::valueImpala, u"2.3.0", u"v2.5.30", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(TString(row.type).toUtf8() + " " + TString(row.driver).toUtf8());
        m_api.dbmsVersion = row.server;
        m_api.driverVersion = row.driver;
        const auto protocol = Open({{Attrs::attrConnectionType, TString(row.type)}});
        EXPECT_EQ(protocol->CanCancelQueries(), row.cancels);
        EXPECT_EQ(protocol->GetCancelType(), row.cancels ? 0 : 1);
    }
}

TEST_F(HiveProtocolSession, RowsThatAreNotTextAreSkipped)
{
    // A null row is skipped and the reading goes on, unlike in the configuration dump, where a
    // null ends it. An empty string is text and is kept as a name.
    m_api.answers = {{u"SHOW SCHEMAS", Rows({TString(u"kept"), std::nullopt, TString()})},
        {u"SHOW TABLES", Rows({TString(u"12")}, true)}};
    const auto protocol = Open();
    EXPECT_EQ(Schemas(*protocol), (std::vector<TString>{u"kept", u""}));
    EXPECT_TRUE(Tables(*protocol, AttributeMap{}).empty());
}

TEST_F(HiveProtocolSession, AFailedSchemaListingAssumesTheDefaultSchema)
{
    // The refusal does not reach the caller. The listing falls back to the one schema "default"
    // and leaves a line in the log, so an empty result is not mistaken for a server without
    // schemas.
    m_api.failures = {{u"SHOW SCHEMAS", {u"42000", 1, u"not allowed"}}};
    const auto protocol = Open();
    EXPECT_EQ(Schemas(*protocol), std::vector<TString>{u"default"});
    EXPECT_EQ(m_log.LinesWith("Unable to enumerate schemas. Assuming default exists."), 1) << m_log.Text();
}

// The key is recognized in any case and also behind another pair, as in
// "X=1;DelegationUID=someone". The message names the attribute at fault, so the user can tell
// which setting to change.
TEST_F(HiveProtocolSession, ExtrasNamingDelegationUIDAreRefusedBeforeAnyConnect)
{
    for (const char16_t *extras : {u"delegationuid=someone", u"X=1;DelegationUID=someone", u"DELEGATIONUID=x"}) {
        try {
            Open({{ODBCConstants::attrODBCConnectStringExtras, TString(extras)}});
            ADD_FAILURE() << "connected";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 5);
            EXPECT_NE(failure.GetMessage().find(ODBCConstants::attrODBCConnectStringExtras), TString::npos);
        }
    }
    // The check stands after the loop and covers all three attempts: none of them got as far as a
    // connection string.
    EXPECT_TRUE(m_api.connectStrings.empty());
}

TEST_F(HiveProtocolSession, KerberosOnBehalfOfTheViewerOpensTheLinkInsideItsIdentity)
{
    // The list is a named variable because it is used for three opens; its pairs live as long as
    // it does.
    const std::initializer_list<std::pair<const char16_t *, TString>> kerberos{{Attrs::attrAuthType, u"kerberos"},
        {Attrs::attrWorkgroupAuthMode, DataConnectionAuthentication::valueAuthModeKerberosImpersonate},
        {Attrs::attrImpersonateUser, u"viewer"}};
    // A client is no server: nobody is impersonated.
    ImpersonationContext::StartRecordingForTesting(true);
    // The attributes ask for impersonation, but the process is not a server, so the link opens
    // without any recorded event.
    Open(kerberos);
    EXPECT_TRUE(ImpersonationContext::StopRecordingForTesting().empty());

    AppConfig::GetInstance().SetIsServer(true);
    ImpersonationContext::StartRecordingForTesting(true);
    Open(kerberos);
    const std::vector<ImpersonationContext::Event> events = ImpersonationContext::StopRecordingForTesting();
    // One Begin and one End mean that the viewer's identity is given up again and does not stay on
    // the thread after the open.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ImpersonationContext::Event::Kind::Begin);
    EXPECT_EQ(events[0].user.toUtf8(), "viewer");
    EXPECT_EQ(events[1].kind, ImpersonationContext::Event::Kind::End);
    // One string comes from the client's open and one from the server's.
    EXPECT_EQ(m_api.connectStrings.size(), 2u);

    // Where it cannot be set up it is refused, and no link opens under the service's identity.
    ImpersonationContext::StartRecordingForTesting(false);
    try {
        Open(kerberos);
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 10);
    }
    // The single event is the refused attempt. There is no End, because nothing had begun.
    const std::vector<ImpersonationContext::Event> refused = ImpersonationContext::StopRecordingForTesting();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].refused);
    // The count is still 2, so the refused open never reached the driver.
    EXPECT_EQ(m_api.connectStrings.size(), 2u);
}

// Without capability 57 the initial SQL is refused by an exception instead of being sent unsplit.
// The second call has no expectation of its own: an exception from it would fail the test.
TEST_F(HiveProtocolSession, InitialSQLNeedsSplitStatements)
{
    const auto protocol = Open({{Attrs::attrInitialSQL, u"SET a=1"}});
    protocol->SetCapability(57, false);
    EXPECT_THROW(protocol->EstablishInitialSQL(), LogicException);
    protocol->SetCapability(57, true);
    protocol->EstablishInitialSQL();
}

TEST(HiveProtocolCapabilityRestorer, PutsBackTheValueOrNeverSet)
{
    class Bare : public ProtocolBase
    {
    public:
        Bare() : ProtocolBase(AttributeMap{}) { }
    };
    const RefCntPtr<Bare> protocol(new Bare);
    protocol->SetCapability(244, true);
    {
        // The restorers need names. An unnamed one would be destroyed at the end of its own
        // statement and put the old value back at once.
        const ProtocolCapabilityRestorer first(*protocol, 244, false);
        const ProtocolCapabilityRestorer second(*protocol, 245, true);
        EXPECT_FALSE(*protocol->GetCapability(244));
        EXPECT_TRUE(*protocol->GetCapability(245));
    }
    EXPECT_TRUE(*protocol->GetCapability(244));
    // 245 had no value before the block, so it must return to having none. Restoring it to false
    // would turn "never set" into a decision.
    EXPECT_FALSE(protocol->GetCapability(245).has_value());
}

} // namespace hive_session_test
