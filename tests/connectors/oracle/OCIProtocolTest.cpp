// The Oracle protocol's log-on over the stand-in client library: credentials and the integrated
// sign-in, the failures and their decoration, the statements of the session set-up in order, the
// row chunk settings, the version banner, impersonation, and the statics the catalogue registers.
#include "connectors/oracle/OCIProtocol.h"

#include "connectors/oracle/ORAResults.h"
#include "connectors/oracle/OracleDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TLibrary.h"
#include "platform/corcore/TSettings.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ImpersonationContext.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/OracleConnectString.h"
#include "tests/connectors/oracle/OciServerScript.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace oci_protocol_test {

using CorTest::CountOf;
using Attrs = AttributeMap;

// Group in which the row chunk sizes are stored. The tests read it with a fallback of 9, a value
// none of them expects, so a key that is absent from this group fails the check and cannot pass as
// a stored 0.
constexpr int kSettingsGroup = 4;

Attrs Credentials(const char16_t *password = u"tiger", const char16_t *service = u"orcl")
{
    return {{DataConnectionAttrs::attrClass, OracleConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, service}, {DataConnectionAttrs::attrUsername, u"scott"},
        {DataConnectionAttrs::attrPassword, password}};
}

Attrs Integrated()
{
    return {{DataConnectionAttrs::attrClass, OracleConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"orcl"},
        {DataConnectionAttrs::attrAuthentication, OracleConstants::valueAuthIntegrated}};
}

class OciProtocolConnect : public CorTest::OciFixture
{
protected:
    // The base set-up has to run before m_fake can be scripted. ORACLE_HOME is cleared because the
    // messages of a refused integrated log-on depend on it: a value inherited from the developer's
    // shell would remove the second of the three messages expected below.
    void SetUp() override
    {
        CorTest::OciFixture::SetUp();
        ::unsetenv("ORACLE_HOME");
        m_server.Script(m_fake);
    }

    // The constructor does the whole log-on, so a refusal leaves this method as an exception from
    // the first line and no protocol comes back.
    RefCntPtr<OCIProtocol> Connect(const Attrs &attributes)
    {
        RefCntPtr<OCIProtocol> protocol(new OCIProtocol(attributes));
        // The dialect is attached only after the log-on, which does not need it: the ORACLE_HOME
        // tests below construct a protocol without one. Queries run by the later tests go through
        // a protocol that has it.
        protocol->SetBaseDialect(OracleDialect::Singleton());
        return protocol;
    }

    // The failure of a log-on that is to fail.
    DataSourceException Refusal(const Attrs &attributes)
    {
        try {
            Connect(attributes);
        } catch (const DataSourceException &failure) {
            return failure;
        }
        // FAIL() expands to a plain return and cannot be used in a function that returns a value.
        // ADD_FAILURE records the failure and lets the function go on to return an empty exception
        // to its caller.
        ADD_FAILURE() << "connected";
        return DataSourceException(TString());
    }

    // Describes the server's answers to the log-on statements. After changing a field, a test
    // calls Script again before it connects.
    CorTest::OciServer m_server;
};

TEST_F(OciProtocolConnect, ACredentialLogonReadsTheSessionInTheStatedOrder)
{
    RefCntPtr<OCIProtocol> protocol = Connect(Credentials());
    // Comparing the whole list checks the order and also that the log-on ran nothing beyond these
    // statements.
    EXPECT_EQ(m_fake.Executed(), CorTest::LogonStatements());
    // The banner is rearranged: release number first, then the product, then the remainder in
    // brackets. The number alone is also kept in comparable form.
    EXPECT_EQ(protocol->GetServerVersionString(),
        TString(u"11.2.0.4.0 - Oracle Database 11g Enterprise Edition (64bit Production)"));
    EXPECT_EQ(protocol->GetServerVersionNumber(), VersionNumber(u"11.2.0.4.0"));
    EXPECT_TRUE(protocol->GetSession()->m_numbersAsDouble);
    EXPECT_EQ(protocol->GetSessionID(), TString(u"4711"));
    // The prefix is built from the session id read during the log-on: "sid:", then 4711, then an
    // underscore.
    EXPECT_EQ(protocol->GetGUIDPrefix(), TString(u"sid:4711_"));
    EXPECT_EQ(protocol->GetCurrentSchema(), TString(u"SCOTT"));
    // Session values win over the database's and the instance's.
    EXPECT_EQ(protocol->GetNLSParameters().at(u"NLS_LANGUAGE"), TString(u"AMERICAN"));
    // The collation is derived from the session's NLS_SORT by the dialect, so the expected value
    // is computed the same way and not spelled out.
    EXPECT_EQ(protocol->GetCollation(), OracleDialect::Singleton()->GetCollationFromNLSSort(u"BINARY"));
    for (int capability : {315, 316, 266, 15})
        EXPECT_TRUE(protocol->HasCapability(capability)) << capability;
    // These must be known to be off. Comparing with an optional that holds false also rejects an
    // empty optional, which a plain test for falsehood would let through.
    for (int capability : {317, 265})
        EXPECT_EQ(protocol->GetCapability(capability), std::optional<bool>(false)) << capability;
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "OCIProtocol::OCIProtocolConnecting to orcl, via OCI."), 1u);
    EXPECT_EQ(CountOf(log, "Connect:  Successful connection to 11.2.0.4.0 - Oracle"), 1u);
    EXPECT_EQ(CountOf(log, "Oracle USERENV variable: SESSIONID = 4711"), 1u);
    EXPECT_EQ(CountOf(log, "Oracle NLS variable: Source: nls_session_parameters variable: NLS_SORT = BINARY"), 1u);
    // The password must not reach the log, even though the log-on writes its connection details
    // and session variables there.
    EXPECT_EQ(CountOf(log, "tiger"), 0u);
    EXPECT_EQ(protocol->GetConnectionAttribute(DataConnectionAttrs::attrUsername), TString(u"scott"));
}

// Covers the error type of each kind of refusal and the extra messages put in front of the
// client's own text when the integrated sign-in fails.
TEST_F(OciProtocolConnect, FailedLogonsKeepTheirTypesAndAFailedIntegratedOneIsExplained)
{
    // Two different causes must stay apart: a wrong password is an authentication failure, an
    // unknown service a connect failure.
    EXPECT_EQ(Refusal(Credentials(u"wrong")).GetType(), DataSourceExceptionTypes::kAuthenticationFailure);
    EXPECT_EQ(Refusal(Credentials(u"tiger", u"nowhere")).GetType(), DataSourceExceptionTypes::kConnectFailure);

    // Without ORACLE_HOME the refusal says first that the integrated sign-in was refused, then that
    // no Oracle client is configured, then what the client said.
    m_fake.SetExternalUser(0);
    const DataSourceException refused = Refusal(Integrated());
    EXPECT_EQ(refused.GetType(), DataSourceExceptionTypes::kAuthenticationFailure);
    // ASSERT stops the test here if there are fewer than three messages, since the lines below
    // index up to the third.
    ASSERT_GE(refused.GetMessages().size(), 3u);
    EXPECT_EQ(refused.GetMessages()[0], LookupTStr(1081364996));
    EXPECT_EQ(refused.GetMessages()[1], LookupTStr(525282302));
    EXPECT_NE(refused.GetMessages()[2].toUtf8().find("ORA-01017"), std::string::npos);
    // A refused password is not explained so.
    EXPECT_EQ(Refusal(Credentials(u"wrong")).GetMessages()[0].toUtf8().find("integrated"), std::string::npos);

    m_fake.SetExternalUser(1);
    EXPECT_NO_THROW(Connect(Integrated()));
}

// The log-on compares NLS_SORT with BINARY regardless of letter case. GERMAN leads to two ALTER
// SESSION statements and another read of the session parameters, while "binary" and "Binary" add
// nothing to the usual list.
TEST_F(OciProtocolConnect, ASortOtherThanBinaryIsSetToBinaryAndReadAgain)
{
    struct Case
    {
        const char *sort;
        bool altered;
    };
    for (const Case &row : {Case{"GERMAN", true}, Case{"binary", false}, Case{"Binary", false}}) {
        SCOPED_TRACE(row.sort);
        // Reset empties the record of executed statements, so each row is compared with one log-on
        // only. It also makes it necessary to add the service and the user again and to repeat the
        // scripting with the row's sort.
        m_fake.Reset();
        m_fake.AddService("orcl");
        m_fake.AddUser("scott", "tiger");
        m_server.nlsSort = row.sort;
        m_server.Script(m_fake);
        Connect(Credentials());
        std::vector<std::string> expected = CorTest::LogonStatements();
        if (row.altered) {
            expected.push_back("ALTER SESSION SET NLS_COMP=BINARY");
            expected.push_back("ALTER SESSION SET NLS_SORT=BINARY");
            // The parameters are read a second time because the values read before the two ALTER
            // statements no longer describe the session.
            expected.push_back("SELECT PARAMETER, VALUE FROM nls_session_parameters");
        }
        EXPECT_EQ(m_fake.Executed(), expected);
    }
}

// The version string is cut out of the banner, and the number fetch mode follows from the version.
// A banner that cannot be cut up, or no banner at all, must not stop the connection.
TEST_F(OciProtocolConnect, TheVersionDecidesHowNumbersAreFetchedAndAMissingOneStillConnects)
{
    struct Case
    {
        const char *name;
        bool hasBanner;
        const char *banner;
        const char16_t *version;
        bool numbersAsDouble;
    };
    // A banner is split at "Release" and at the dash: "Oracle9i Enterprise Edition Release
    // 9.2.0.8.0 - Production" gives number 9.2.0.8.0, that product, and Production in brackets. If
    // either marker is missing the banner is kept whole. Numbers are fetched as double for 10.2
    // but not for 9.2, nor where no version could be cut out.
    const Case cases[] = {
        {"9i", true, "Oracle9i Enterprise Edition Release 9.2.0.8.0 - Production",
            u"9.2.0.8.0 - Oracle9i Enterprise Edition (Production)", false},
        {"10g", true, "Oracle Database 10g Release 10.2.0.1.0 - Production",
            u"10.2.0.1.0 - Oracle Database 10g (Production)", true},
        {"no Release", true, "Some Database 12.1", u"Some Database 12.1", false},
        {"no dash", true, "Personal Oracle Release 8.1.7", u"Personal Oracle Release 8.1.7", false},
        {"no row", false, "", u"Query failed", false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Both fields are set for each row, because m_server keeps what the previous row left in
        // it.
        m_server.banner = row.banner;
        m_server.hasBanner = row.hasBanner;
        m_server.Script(m_fake);
        RefCntPtr<OCIProtocol> protocol = Connect(Credentials());
        EXPECT_EQ(protocol->GetServerVersionString(), TString(row.version));
        EXPECT_EQ(protocol->GetSession()->m_numbersAsDouble, row.numbersAsDouble);
    }
    // The log gathers the entries of all five log-ons, and only the row without a banner may write
    // this one.
    EXPECT_EQ(CountOf(Log(), "No results getting server version"), 1u);
}

// The chunk sizes travel through the settings, which protocols share, and not through the protocol
// object. The protocol constructed last therefore decides for result sets opened later, on earlier
// connections too.
TEST_F(OciProtocolConnect, EachProtocolWritesBothChunkSizesForTheNextResultSet)
{
    m_fake.Query("SELECT N FROM T", {CorTest::NumberColumn("N", 5)}, {"1"});
    Attrs customised = Credentials();
    customised[OracleConstants::fetchRowChunkSize] = u"500";
    customised[OracleConstants::exportRowChunkSize] = u"250";
    RefCntPtr<OCIProtocol> protocol = Connect(customised);
    EXPECT_EQ(TSettings::GetUintValue(kSettingsGroup, OracleConstants::fetchRowChunkSize, 9), 500u);
    EXPECT_EQ(TSettings::GetUintValue(kSettingsGroup, OracleConstants::exportRowChunkSize, 9), 250u);
    // The result set picks up the fetch size from the settings when the statement is executed, so
    // the customised 500 shows here.
    EXPECT_EQ(protocol->GetSession()->Prepare(u"SELECT N FROM T", false)->Execute()->GetChunkSize(), 500u);
    EXPECT_EQ(CountOf(Log(), "OCIProtocol::OCIProtocol customize fetchRowChunkSize:500"), 1u);

    // A later protocol without them puts the defaults back; values that are no row count too.
    for (const char16_t *value : {u"", u"many", u"4294967295"}) {
        Attrs attributes = Credentials();
        if (*value)
            attributes[OracleConstants::fetchRowChunkSize] = value;
        Connect(attributes);
        // The reset writes a 0 and does not remove the key. A removed key would give the fallback
        // 9 here.
        EXPECT_EQ(TSettings::GetUintValue(kSettingsGroup, OracleConstants::fetchRowChunkSize, 9), 0u);
        EXPECT_EQ(TSettings::GetUintValue(kSettingsGroup, OracleConstants::exportRowChunkSize, 9), 0u);
    }
    // This is the first protocol, constructed with 500. Its next result set has 10000 rows to a
    // chunk, because the later protocols wrote 0 and a stored 0 stands for the default.
    EXPECT_EQ(protocol->GetSession()->Prepare(u"SELECT N FROM T", false)->Execute()->GetChunkSize(), 10000u);
}

// The answer must be one row with a single text column. Anything else ends the log-on with a
// general error, and the precise reason goes to the log.
TEST_F(OciProtocolConnect, AUserEnvironmentAnswerOfTheWrongShapeFailsTheConnect)
{
    struct Case
    {
        const char *name;
        std::vector<FakeOCI_Column> columns;
        std::vector<const char *> cells;
        const char *logged;
    };
    // An empty cell list means a result without rows. The second answer has a column too many, and
    // the third has the right count but a numeric column, which is reported as a wrong shape too.
    const Case cases[] = {
        {"no row", {CorTest::TextColumn("ID", 10)}, {}, "No results getting user parameter 'SESSIONID'"},
        {"two columns", {CorTest::TextColumn("ID", 10), CorTest::TextColumn("X", 10)}, {"1", "2"},
            "Results for user parameter 'SESSIONID' have wrong shape"},
        {"a number", {CorTest::NumberColumn("ID", 5)}, {"1"},
            "Results for user parameter 'SESSIONID' have wrong shape"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Scripted after SetUp, this takes the place of the normal SESSIONID answer. The other
        // log-on statements keep theirs.
        m_fake.Query("SELECT SYS_CONTEXT ('USERENV', 'SESSIONID') FROM DUAL", row.columns, row.cells);
        const DataSourceException failure = Refusal(Credentials());
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
        // The caller gets the same general message for each of the three answers, so only the log
        // tells them apart.
        EXPECT_EQ(failure.GetMessage(), LookupTStr(578274229));
        EXPECT_NE(Log().find(row.logged), std::string::npos);
    }
}

// The log-on itself does not run these statements. They are held back until the first query, with
// the isolation level ahead of the initial SQL.
TEST_F(OciProtocolConnect, TheInitialSQLAndTheIsolationLevelRunOnceBeforeTheFirstQuery)
{
    const TString isolation = OracleDialect::Singleton()->FormatSetIsolationLevel(BaseDialect::Serializable);
    // An empty statement would make the scripting and the comparison below meaningless, so the
    // test stops here in that case.
    ASSERT_FALSE(isolation.empty());
    m_fake.Query(isolation.toUtf8().c_str(), {}, {});
    m_fake.Query("ALTER SESSION SET TIME_ZONE = 'UTC'", {}, {});
    m_fake.Query("SELECT N FROM T", {CorTest::NumberColumn("N", 5)}, {"1", "2"});
    Attrs attributes = Credentials();
    attributes[DataConnectionAttrs::attrInitialSQL] = u"ALTER SESSION SET TIME_ZONE = 'UTC'";
    // Value 8 selects the serializable level, as the first statement expected below shows.
    attributes[DataConnectionAttrs::attrProtocolCustomizations] = u"isolation-level=8";
    RefCntPtr<OCIProtocol> protocol = Connect(attributes);
    // Remembers how many statements the log-on took, so that the comparison below can start behind
    // them.
    const std::size_t logon = m_fake.Executed().size();
    const RawQuery query(u"SELECT N FROM T", false, false, false, true);
    // The second run shows that the set-up statements are not repeated: four statements are
    // expected in total, the two of the set-up and the query twice.
    for (int run = 0; run < 2; ++run) {
        RefCntPtr<TupleSource> rows = protocol->RunQuery(query, {});
        ASSERT_TRUE(rows);
        EXPECT_TRUE(rows->HasMoreTuples());
    }
    const std::vector<std::string> executed = m_fake.Executed();
    EXPECT_EQ(std::vector<std::string>(executed.begin() + static_cast<std::ptrdiff_t>(logon), executed.end()),
        std::vector<std::string>(
            {isolation.toUtf8(), "ALTER SESSION SET TIME_ZONE = 'UTC'", "SELECT N FROM T", "SELECT N FROM T"}));
    // A command gives no rows.
    EXPECT_FALSE(protocol->RunQuery(RawQuery(u"ALTER SESSION SET TIME_ZONE = 'UTC'", true, false, false, true), {}));
}

// Level 4 is a well-formed number that the protocol cannot set, which counts as a programming
// error and raises LogicException. A word in place of the number is bad connection data and raises
// DataSourceException.
TEST_F(OciProtocolConnect, AnIsolationLevelTheServerLacksIsALogicError)
{
    Attrs attributes = Credentials();
    attributes[DataConnectionAttrs::attrProtocolCustomizations] = u"isolation-level=4";
    // Connecting with level 4 succeeds. The level is only examined when it is to be established,
    // which the test asks for directly instead of running a query.
    RefCntPtr<OCIProtocol> protocol = Connect(attributes);
    try {
        protocol->EstablishIsolationLevel();
        FAIL() << "level 4 was set";
    } catch (const LogicException &failure) {
        EXPECT_NE(failure.GetExpression().toUtf8().find("il == BaseDialect::Serializable"), std::string::npos);
    }
    attributes[DataConnectionAttrs::attrProtocolCustomizations] = u"isolation-level=high";
    EXPECT_THROW(Connect(attributes)->EstablishIsolationLevel(), DataSourceException);
}

// An error that means a lost link must do more than reach the caller: the protocol also has to
// stop reporting itself as connected.
TEST_F(OciProtocolConnect, ALostLinkMarksTheProtocolDisconnected)
{
    // The braces zero the other options, so executing the statement is the only step told to fail.
    // The scripted row is there but is not reached.
    FakeOCI_QueryOptions lost{};
    lost.executeOra = 3113;
    m_fake.Query("SELECT N FROM LOST", {CorTest::NumberColumn("N", 5)}, {"1"}, lost);
    RefCntPtr<OCIProtocol> protocol = Connect(Credentials());
    try {
        protocol->RunQuery(RawQuery(u"SELECT N FROM LOST", false, false, false, true), {});
        FAIL() << "the lost link was not reported";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure);
    }
    EXPECT_FALSE(protocol->IsConnected());
    EXPECT_EQ(CountOf(Log(), "Disconnect Exception: "), 1u);
}

// Adds what a log-on on behalf of a viewer needs: server mode, a validator that demands
// impersonation for this connector class, and a recording of the contexts begun and ended.
class OciProtocolImpersonation : public OciProtocolConnect
{
protected:
    // Server mode and the validator registry belong to the process and not to the fixture, so
    // whatever is set here has to be undone in TearDown or it would carry over into later tests.
    void SetUp() override
    {
        OciProtocolConnect::SetUp();
        AppConfig::GetInstance().SetIsServer(true);
        DataConnectionAuthentication::sMustImpersonateValidators.Register(
            TString(OracleConstants::valueClassAttr), [](const AttributeMap &) { return true; });
        ImpersonationContext::StartRecordingForTesting(true);
    }
    // Undoes SetUp in reverse order, with the base class last. Both tests have already stopped the
    // recording by then, so stopping it must also work a second time.
    void TearDown() override
    {
        ImpersonationContext::StopRecordingForTesting();
        DataConnectionAuthentication::sMustImpersonateValidators.Remove(TString(OracleConstants::valueClassAttr));
        AppConfig::GetInstance().SetIsServer(false);
        OciProtocolConnect::TearDown();
    }

    // An empty viewer leaves the key out of the map altogether, which is the case of a request
    // that names nobody.
    static Attrs Impersonating(const char16_t *viewer, const char16_t *password = u"tiger")
    {
        Attrs attributes = Credentials(password);
        attributes[DataConnectionAttrs::attrWorkgroupAuthMode] =
            DataConnectionAuthentication::valueAuthModeKerberosImpersonate;
        if (*viewer)
            attributes[DataConnectionAttrs::attrServerViewerId] = viewer;
        return attributes;
    }
};

// The missing identity has to be noticed before the client library is asked to log on, or the
// connection would be opened as the server's own account.
TEST_F(OciProtocolImpersonation, AMapNamingNoUserMakesNoContextAndLogsOnNobody)
{
    EXPECT_EQ(Refusal(Impersonating(u"")).GetType(), DataSourceExceptionTypes::kIdentityRequired);
    EXPECT_TRUE(ImpersonationContext::StopRecordingForTesting().empty());
    // The two entry points are added up so that the check holds whichever of them a log-on would
    // use.
    EXPECT_EQ(m_fake.CallCount("OCISessionBegin") + m_fake.CallCount("OCILogon"), 0);
}

// The context must end on both ways out of the log-on, by success and by exception. Otherwise the
// thread would go on acting as the viewer.
TEST_F(OciProtocolImpersonation, TheViewersContextSpansTheLogonAndEndsAlsoWhenItFails)
{
    for (const char16_t *password : {u"tiger", u"wrong"}) {
        // Begins a fresh recording for each round, as reading the events at the end of a round
        // also stops the recording.
        ImpersonationContext::StartRecordingForTesting(true);
        try {
            // With the wrong password this throws by design. The exception is dropped because only
            // the recorded events matter, and they must be the same pair in both rounds.
            Connect(Impersonating(u"alice", password));
        } catch (const DataSourceException &) { }
        const std::vector<ImpersonationContext::Event> events = ImpersonationContext::StopRecordingForTesting();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, ImpersonationContext::Event::Kind::Begin);
        EXPECT_EQ(events[0].user, TString(u"alice"));
        EXPECT_EQ(events[1].kind, ImpersonationContext::Event::Kind::End);
    }
    EXPECT_EQ(CountOf(Log(), "OCIProtocol::OCIProtocolImpersonateUser: alice"), 2u);
}

// Normalising reduces the map to a fixed set of keys, filling in those that are absent and
// dropping the rest. These static functions are called without a connection or a fixture.
TEST(OciProtocolStatics, NormalizeKeepsTheLogonKeysAndDropsTheCredentialsOfAnIntegratedOne)
{
    Attrs integrated = Integrated();
    // An integrated map should not hold credentials. They are put in here, together with an
    // unknown key, so that their removal can be seen.
    integrated[DataConnectionAttrs::attrUsername] = u"scott";
    integrated[DataConnectionAttrs::attrPassword] = u"tiger";
    integrated[u"other"] = u"x";
    OCIProtocol::NormalizeConnectionInfo(integrated);
    EXPECT_EQ(integrated.count(DataConnectionAttrs::attrUsername), 0u);
    EXPECT_EQ(integrated.count(DataConnectionAttrs::attrPassword), 0u);
    EXPECT_EQ(integrated.count(u"other"), 0u);
    EXPECT_EQ(integrated.at(DataConnectionAttrs::attrServer), TString(u"orcl"));

    Attrs credentials{{DataConnectionAttrs::attrServer, u"db"}, {u"other", u"x"}};
    OCIProtocol::NormalizeConnectionInfo(credentials);
    const std::vector<const char16_t *> keys{DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer,
        DataConnectionAttrs::attrAuthentication, DataConnectionAttrs::attrInitialSQL, DataConnectionAttrs::attrUsername,
        DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrPort, OracleConstants::attrService,
        DataConnectionAttrs::attrProtocolCustomizations, DataConnectionAttrs::attrImpersonateUser,
        DataConnectionAttrs::attrServerUserId};
    // Equal size together with each key found once means the map holds exactly these eleven keys,
    // and "other" is gone.
    EXPECT_EQ(credentials.size(), keys.size());
    for (const char16_t *key : keys)
        EXPECT_EQ(credentials.count(key), 1u) << TString(key).toUtf8();
    // A key that was not given is present with an empty value, so later code can read it without
    // checking for it first.
    EXPECT_EQ(credentials.at(DataConnectionAttrs::attrUsername), TString());

    const auto drivers = OCIProtocol::EnumerateSupportedDrivers({});
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers.begin()->driverName, TString(u"OraOLEDB.Oracle"));
    EXPECT_EQ(drivers.begin()->kind, 1);
}

// The short form host:port/service is built only when there is a service. Without one the server
// text is passed on unchanged, which lets a full connect descriptor through.
TEST(OciProtocolStatics, TheConnectStringNamesHostPortAndServiceOrTheServerAsGiven)
{
    struct Case
    {
        const char16_t *server;
        const char16_t *port;
        const char16_t *service;
        const char16_t *connect;
    };
    // The port counts only together with a service: port 1521 with no service gives plain
    // "db.example". A service without a port gives "db.example/ORCL", with no stray colon.
    const Case cases[] = {
        {u"db.example", u"1521", u"ORCL", u"db.example:1521/ORCL"},
        {u"db.example", u"", u"ORCL", u"db.example/ORCL"},
        {u"db.example", u"1521", u"", u"db.example"},
        {u"(DESCRIPTION=(ADDRESS=(HOST=db)))", u"", u"", u"(DESCRIPTION=(ADDRESS=(HOST=db)))"},
        {u"", u"", u"", u""},
    };
    for (const Case &row : cases) {
        const Attrs attributes{{DataConnectionAttrs::attrServer, row.server}, {DataConnectionAttrs::attrPort, row.port},
            {OracleConstants::attrService, row.service}};
        EXPECT_EQ(FormatOracleConnectString(attributes), TString(row.connect)) << TString(row.connect).toUtf8();
    }
}

class OciProtocolBitness : public ::testing::Test
{
protected:
    // The module folder, the two AppConfig values and the driver listing are process-wide
    // overrides. They are put back here so that later tests do not look into the temporary
    // folders.
    void TearDown() override
    {
        SetModuleDirectoryForTesting(TPath());
        AppConfig::GetInstance().SetAllowAltPathsFlag(false);
        AppConfig::GetInstance().SetCorvaneSupportPath(TPath());
        OdbcDrivers::SetListingForTesting(std::nullopt);
    }

    // Writes a few characters of text under the client library's file name. That is enough because
    // the detection goes by the presence of the file. The stream is a temporary, so the file is
    // closed when the statement ends.
    void Place(const std::filesystem::path &folder)
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / TLibrary::NormalizeLibPath(u"oci").toUtf8()) << "library";
    }

    CorTest::TempDir m_root;
};

// The program's own folders are looked at first, then, if alternative paths are allowed, the
// support folder. The preference for 32-bit decides only where both kinds are found.
TEST_F(OciProtocolBitness, TheLibrariesFoundDecideBesideTheProgramThenInTheSupportFolder)
{
    struct Case
    {
        const char *name;
        bool beside64;
        bool beside32;
        bool prefer32;
        bool altPaths;
        bool support64;
        bool support32;
        DriverBitness expected;
    };
    // In "64-bit only" 32-bit is preferred, yet the answer is 64 because no 32-bit library exists.
    // With nothing found the answer is 64 too, and so it is for a 32-bit library in the support
    // folder while alternative paths are off.
    const Case cases[] = {
        {"both, 64-bit preferred", true, true, false, false, false, false, DriverBitness64},
        {"both, 32-bit preferred", true, true, true, false, false, false, DriverBitness32},
        {"64-bit only", true, false, true, false, false, false, DriverBitness64},
        {"32-bit only", false, true, false, false, false, false, DriverBitness32},
        {"none", false, false, false, false, false, false, DriverBitness64},
        {"support folder without alternative paths", false, false, false, false, false, true, DriverBitness64},
        {"32-bit in the support folder", false, false, false, true, false, true, DriverBitness32},
        {"both in the support folder", false, false, false, true, true, true, DriverBitness64},
        {"none anywhere", false, false, false, true, false, false, DriverBitness64},
    };
    int index = 0;
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a numbered folder of its own, so that libraries placed for an earlier row
        // are not found by a later one.
        const std::filesystem::path root = m_root / std::to_string(index++);
        const std::filesystem::path program = root / "install" / "bin";
        std::filesystem::create_directories(program);
        if (row.beside64)
            Place(program);
        // The 32-bit library lies in bin32, a sibling of the program's folder. In the support
        // folder the kinds are told apart as redist64 and redist.
        if (row.beside32)
            Place(root / "install" / "bin32");
        if (row.support64)
            Place(root / "support" / "oracle" / "redist64");
        if (row.support32)
            Place(root / "support" / "oracle" / "redist");
        SetModuleDirectoryForTesting(TPath(program));
        AppConfig::GetInstance().SetAllowAltPathsFlag(row.altPaths);
        AppConfig::GetInstance().SetCorvaneSupportPath(TPath(root / "support"));
        OdbcDrivers::ListingForTesting listing;
        listing.prefer32Bit = row.prefer32;
        OdbcDrivers::SetListingForTesting(listing);
        EXPECT_EQ(OCIProtocol::DetectDriverBitness({}), row.expected);
    }
}

// In a process of its own: the client library of ORACLE_HOME is the one the proxy loads.
class OciProtocolOracleHome : public ::testing::Test
{
protected:
    // The client must be in place and ORACLE_HOME set before a test constructs its protocol,
    // because the proxy is made once per process and keeps the library it loaded first.
    void SetUp() override
    {
        const std::filesystem::path library = m_folder / "client" / "lib" / TLibrary::NormalizeLibPath(u"oci").toUtf8();
        std::filesystem::create_directories(library.parent_path());
        // A copy at another path is a library of its own to the loader. The controls in m_fake are
        // opened on that same path, so they reach the instance the proxy uses.
        std::filesystem::copy_file(
            CorTest::FromProgramFolder(COR_FAKEOCI_DIR) + "/" + TLibrary::NormalizeLibPath(u"oci").toUtf8(), library);
        m_library = library.string();
        ::setenv("ORACLE_HOME", (m_folder / "client").c_str(), 1);
        m_fake = std::make_unique<CorTest::FakeOci>(m_library);
        m_fake->Reset();
        m_fake->AddService("orcl");
        m_fake->AddUser("scott", "tiger");
        CorTest::OciServer().Script(*m_fake);
        // This fixture does not build on OciFixture, so it directs the log and the settings into
        // its temporary folder itself.
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
        TSettings::SetFileForTesting(TPath(m_folder / "settings.ini"));
    }
    // Runs before the members are destroyed, so the log is closed and the settings file released
    // while the temporary folder still exists.
    void TearDown() override
    {
        ::unsetenv("ORACLE_HOME");
        LogImpl::Get().Close();
        TSettings::SetFileForTesting(TPath());
    }

    // Declared first and therefore destroyed last: the folder outlives the controls of the library
    // that was copied into it.
    CorTest::TempDir m_folder;
    std::string m_library;
    std::unique_ptr<CorTest::FakeOci> m_fake;
};

TEST_F(OciProtocolOracleHome, TheClientOfOracleHomeServesTheLogon)
{
    RefCntPtr<OCIProtocol> protocol(new OCIProtocol(Credentials()));
    // The full path is reported here, which shows that the client came from ORACLE_HOME and not
    // from the loader's search path under its bare name.
    EXPECT_EQ(OCIProxy::GetSingleton()->GetLibraryFile(), TString::fromUtf8(m_library));
    EXPECT_EQ(m_fake->Executed(), CorTest::LogonStatements());
    EXPECT_NE(CorTest::ReadOpenLogFile(m_folder / "log.txt").find(" ORACLE_HOME = "), std::string::npos);
}

// With ORACLE_HOME set there is no message about an unconfigured client. The client's own text
// follows directly after the explanation, as the second message instead of the third.
TEST_F(OciProtocolOracleHome, AFailedIntegratedLogonWithOracleHomeIsExplainedOnce)
{
    m_fake->SetExternalUser(0);
    try {
        RefCntPtr<OCIProtocol> protocol(new OCIProtocol(Integrated()));
        FAIL() << "connected";
    } catch (const DataSourceException &failure) {
        ASSERT_GE(failure.GetMessages().size(), 2u);
        EXPECT_EQ(failure.GetMessages()[0], LookupTStr(1081364996));
        EXPECT_NE(failure.GetMessages()[1].toUtf8().find("ORA-01017"), std::string::npos);
    }
}

} // namespace oci_protocol_test
