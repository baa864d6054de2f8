// The ParAccel connector without its server: the connection string, the driver matcher, the
// dialect by version, and the connect, the driver retry, the session and the inserts on the
// scripted driver manager.
#include "connectors/paraccel/ParAccelConnection.h"
#include "connectors/paraccel/ParAccelDialect.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"

#include <gtest/gtest.h>

namespace paraccel_unit {

using namespace FrameTest;

// Answers one driver and remembers what it was asked for.
class RecordingParAccelLocator : public DriverLocator
{
public:
    // Answers the same braced name whatever is asked for, so the connection strings expected below
    // all begin with this driver. What the builder asked for shows only in the recorded list.
    TString LocateDriver(const TString &requested) const override
    {
        asked.push_back(requested);
        return TString(u"{ParAccel 4.0}");
    }
    // Mutable because the overridden method is const. The entries stand in call order, which the
    // builder test compares case by case.
    mutable std::vector<TString> asked;
};

// The base set that the builder cases and the scripted sessions start from. It names no preferred
// driver, so a test that needs a particular one adds that key itself.
AttributeMap ParAccelAttributes()
{
    return {{DataConnectionAttrs::attrClass, ParAccelConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, kScriptedServer}, {DataConnectionAttrs::attrDatabase, u"sales"},
        {DataConnectionAttrs::attrPort, u"5439"}, {DataConnectionAttrs::attrUsername, u"ann"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kScriptedPassword)},
        {DataConnectionAttrs::attrNativeODBCProtocol, DataConnectionAttrs::valueYesAttr}, {u"unknown-key", u"x"}};
}

TEST(ParAccelConnectorBuilder, DbAndHostKeysAndTheMatchedDriver)
{
    // The password is kept apart from the head because it comes last among the built keys. A case
    // can then change the password or append extras without spelling out the rest again.
    const std::string head = "DRIVER={ParAccel 4.0};DB=sales;HOST=scripted.test;PORT=5439;UID=ann;";
    const std::string password = std::string("PWD=") + kScriptedPassword;
    const RecordingParAccelLocator locator;
    // Adapts the builder's three parameters to the two that the shared helpers pass. The locator
    // is captured by reference, so the requests of all cases gather in one recorder.
    const auto build = [&locator](AttributeMap &attributes, std::vector<TString> &parts) {
        ParAccelODBCProtocol::ParAccelDSBuilder(attributes, parts, locator);
    };
    const TString preferred(ParAccelConstants::attrPreferredDriverName);
    // Each case lays its changes over the base attributes. The extra "host=other" matches HOST
    // without regard to case and replaces its value in place, keeping the built key's spelling and
    // position. The password a;b}c becomes {a;b}}c}: the braces keep the semicolon from ending the
    // value, and the inner closing brace is doubled so that it doesn't end the quoting. Emptied
    // attributes still leave their keys in the string, as in "DB=;HOST=".
    ExpectBuilderCases(build, ParAccelAttributes(),
        {
            {"all set", {}, head + password, {u"unknown-key", preferred},
                {DataConnectionAttrs::attrNativeODBCProtocol}},
            {"a preferred driver is asked for", {{preferred, u"paraccel"}}, head + password, {preferred}},
            {"extras last", {{ODBCConstants::attrODBCConnectStringExtras, u"SSL=1"}}, head + password + ";SSL=1"},
            {"extras replace a key, without case", {{ODBCConstants::attrODBCConnectStringExtras, u"host=other"}},
                "DRIVER={ParAccel 4.0};DB=sales;HOST=other;PORT=5439;UID=ann;" + password},
            {"password with ; and }", {{DataConnectionAttrs::attrPassword, u"a;b}c"}}, head + "PWD={a;b}}c}"},
            {"nothing but the class",
                {{DataConnectionAttrs::attrServer, u""}, {DataConnectionAttrs::attrDatabase, u""},
                    {DataConnectionAttrs::attrPort, u""}, {DataConnectionAttrs::attrUsername, u""},
                    {DataConnectionAttrs::attrPassword, u""}},
                "DRIVER={ParAccel 4.0};DB=;HOST=;PORT=;UID=;PWD="},
        });
    // Six cases give six requests, and only the second case sets a preferred driver, so the others
    // ask with an empty name. The check stands before the next helper because that one is handed
    // the same callback, and so the same recorder.
    EXPECT_EQ(locator.asked, (std::vector<TString>{u"", u"paraccel", u"", u"", u"", u""}));
    ExpectDriverExtrasByKeyAndNulRefused(build, ParAccelAttributes());
}

// MatchDriver gets the installed names as an argument, so no driver manager is needed here. It
// answers the installed spelling in braces, or an empty string when nothing fits.
TEST(ParAccelConnectorMatcher, OnlyTheTwoParAccelNamesAndARequestAmongThem)
{
    struct Case
    {
        const char *name;
        std::set<TString> installed;
        TString requested;
        TString expected;
    };
    // "Other Driver" sorts ahead of both ParAccel names. The first case therefore also shows that
    // foreign names are passed over, and not merely that the first element of the set is taken.
    const std::set<TString> both{u"Other Driver", u"ParAccel", u"ParAccel 4.0"};
    // A request narrows the choice and never falls back: asking for "ParAccel 4.0" where only
    // "ParAccel" is installed gives nothing, not the other driver. Names are compared whole and
    // without case, so "ParAccel 4.0 beta" doesn't match while "PARACCEL 4.0" does.
    const std::vector<Case> cases{
        {"the first in order", both, TString(), u"{ParAccel}"},
        {"a request in another case", both, u"paraccel 4.0", u"{ParAccel 4.0}"},
        {"a name installed in another case", {u"PARACCEL 4.0"}, TString(), u"{PARACCEL 4.0}"},
        {"a request that is no ParAccel driver", both, u"Other Driver", TString()},
        {"a request not installed", {u"ParAccel"}, u"ParAccel 4.0", TString()},
        {"a name that only begins like one", {u"ParAccel 4.0 beta"}, TString(), TString()},
        {"nothing installed", {}, TString(), TString()},
    };
    for (const Case &matchCase : cases) {
        SCOPED_TRACE(matchCase.name);
        EXPECT_EQ(ParAccelConnection::MatchDriver(matchCase.installed, matchCase.requested), matchCase.expected);
    }
    const auto drivers = ParAccelODBCProtocol::EnumerateSupportedDrivers({});
    // Fatal on a wrong size, because the loop below would pass without checking anything if the
    // list were empty.
    ASSERT_EQ(drivers.size(), 2u);
    for (const auto &driver : drivers) {
        EXPECT_EQ(driver.kind, 2);
        // The minimum belongs to the driver's own version numbering, not to the server's: the 4.0
        // driver starts at 1.2.0 and the older one at 6.0.0.
        EXPECT_EQ(driver.minimumVersion,
            driver.driverName == ParAccelConstants::sDriverName40 ? VersionNumber(1, 2, 0) : VersionNumber(6, 0, 0));
    }
}

TEST(ParAccelConnector, TheDialectByVersionAndTheKeychain)
{
    // The pairs sit on both sides of each threshold: 2.9.9 is still the base dialect and 3.0 the
    // next, 3.4.9 stays with 3.0 and 3.5 moves on, and from 4.0 upwards, 15.4 included, the last
    // one holds. A default version, as before any connect, gets the base dialect.
    const std::vector<std::pair<VersionNumber, const BaseDialect *>> cases{
        {VersionNumber(), ParAccelDialect::Singleton()}, {VersionNumber(2, 9, 9), ParAccelDialect::Singleton()},
        {VersionNumber(3, 0), ParAccel30Dialect::Singleton()}, {VersionNumber(3, 4, 9), ParAccel30Dialect::Singleton()},
        {VersionNumber(3, 5), ParAccel35Dialect::Singleton()}, {VersionNumber(4, 0), ParAccel40Dialect::Singleton()},
        {VersionNumber(15, 4), ParAccel40Dialect::Singleton()}};
    // Dialects are singletons, so comparing the pointers is enough to tell which one was chosen.
    for (const auto &[version, dialect] : cases)
        EXPECT_EQ(ParAccelConnection::GetDialectForVersion(version), dialect) << version.GetAsString().toUtf8();

    AttributeMap attributes = ParAccelAttributes();
    // The call changes the map it is given. The native protocol key is erased from the attributes
    // and isn't handed back among the secrets either, while the password is part of the result.
    const AttributeMap secrets = ParAccelConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
    EXPECT_EQ(secrets.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
    EXPECT_EQ(secrets.count(DataConnectionAttrs::attrPassword), 1u);
}

// The scripted driver manager that lists both ParAccel drivers and counts the transactions'
// commits.
class ParAccelApi : public FrameScriptedApi
{
public:
    // Counts over the whole life of the fixture, so a test compares the values before and after a
    // step.
    int commits = 0;
    // The server version each next connect reports, before the fixed one.
    std::vector<TString> versionsByConnect;

    SQLRETURN DriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR *text, SQLSMALLINT length, SQLWCHAR *out,
        SQLSMALLINT outLength, SQLSMALLINT *outWritten, SQLUSMALLINT completion) override
    {
        // The version is set before the base's connect runs, so the connection being made already
        // reports it. A used entry stays in dbmsVersion: after {4.0, 3.9} is consumed, later
        // connects go on reporting 3.9 until a test sets another.
        if (!versionsByConnect.empty()) {
            dbmsVersion = versionsByConnect.front();
            versionsByConnect.erase(versionsByConnect.begin());
        }
        return FrameScriptedApi::DriverConnectW(
            connection, window, text, length, out, outLength, outWritten, completion);
    }
    SQLRETURN EndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT completion) override
    {
        // Only commits are counted. A rollback succeeds as well but leaves the number alone, so
        // the insert test can't mistake one for the other.
        commits += completion == SQL_COMMIT ? 1 : 0;
        return SQL_SUCCESS;
    }
};

class ParAccelConnectorScripted : public ConnectorSessionTest
{
protected:
    void SetUp() override
    {
        // Installed ahead of the base's set-up and removed after the base's tear-down, so both run
        // against the scripted environment.
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
        ConnectorSessionTest::SetUp();
        // Both drivers are listed by default. A test on a missing driver shortens this list
        // itself.
        m_api.listedDrivers = {TString(ParAccelConstants::sDriverName), TString(ParAccelConstants::sDriverName40)};
    }
    void TearDown() override
    {
        ConnectorSessionTest::TearDown();
        // The environment is a member of the fixture and dies with it, so the global pointer must
        // be reset before that.
        ODBCProtocolImpl::SetEnvironmentForTesting(nullptr);
    }

    // The protocol's answer for a capability, when it has one.
    static std::optional<bool> ProtocolCapability(const ParAccelConnection &connection, int capability)
    {
        // If the cast fails, the answer is true. The check of capability 22 expects false and
        // would then fail, instead of passing without having reached the protocol.
        const auto *protocol = dynamic_cast<const ProtocolBase *>(connection.GetProtocol().GetPtr());
        return protocol ? protocol->GetCapability(capability) : std::optional<bool>(true);
    }

    std::vector<std::string> ConnectedDrivers() const
    {
        // Keeps the text before the first semicolon of each recorded string: "DRIVER={ParAccel
        // 4.0};DB=sales" gives "DRIVER={ParAccel 4.0}". This relies on DRIVER being the first key.
        // There is one entry per connect that reached the driver manager, in order, so the list
        // also counts the attempts.
        std::vector<std::string> drivers;
        for (const TString &text : m_api.connectStrings)
            drivers.push_back(text.left(text.find(u";")).toUtf8());
        return drivers;
    }

    static void Query(ParAccelConnection &connection, const TString &sql)
    {
        connection.GetOpenProtocol().RunQuery(RawQuery(sql, false, false, false, true), {});
    }

    // Declared before the environment that refers to it, so it is built first and destroyed last.
    ParAccelApi m_api;
    OdbcEnvironment m_environment{m_api};
};

TEST_F(ParAccelConnectorScripted, FromThreeFiveNoProbeAndCapabilityTwentyTwoAlwaysOff)
{
    struct Case
    {
        const char *version;
        const BaseDialect *dialect;
        // Set for servers below 3.5. It stands for the temporary table probe and, with it, for
        // capability 14 being on and capabilities 67 and 68 being off.
        bool probes;
    };
    const std::vector<Case> cases{{"3.4.2", ParAccel30Dialect::Singleton(), true},
        {"3.5.0", ParAccel35Dialect::Singleton(), false}, {"5.0.1", ParAccel40Dialect::Singleton(), false}};
    for (const Case &versionCase : cases) {
        SCOPED_TRACE(versionCase.version);
        m_api.dbmsVersion = TString::fromUtf8(versionCase.version);
        // The scripted manager is shared by all cases, so the statements of the previous server
        // have to go before this one's are counted.
        m_api.executed.clear();
        AttributeMap attributes = ParAccelAttributes();
        // Names the driver that fits the server's version. Without it the older driver would be
        // tried first, and the 5.0.1 case would go through the retry, which has its own test.
        attributes[ParAccelConstants::attrPreferredDriverName] = versionCase.dialect == ParAccel40Dialect::Singleton()
            ? ParAccelConstants::sDriverName40
            : ParAccelConstants::sDriverName;
        ParAccelConnection connection(attributes);
        connection.Connect(false);
        // The log isn't cleared between the cases. The version in the line keeps the counts apart,
        // so each case still finds exactly one.
        EXPECT_EQ(m_log.LinesWith(std::string("Connected to Actian Matrix version \"") + versionCase.version +
                      "\", recognized as \"" + versionCase.version + "\""),
            1)
            << m_log.Text();
        EXPECT_EQ(connection.GetDialect(), versionCase.dialect);
        EXPECT_EQ(ProtocolCapability(connection, 22), std::optional<bool>(false));
        // For 3.4.2 the probe runs and capability 14 is on. For 3.5.0 and 5.0.1 no probe statement
        // is sent, capability 14 is off, and 67 and 68 are on.
        EXPECT_EQ(m_api.Executed(u"CHECKTEMP") > 0, versionCase.probes);
        EXPECT_EQ(connection.HasCapability(14), versionCase.probes);
        EXPECT_EQ(connection.HasCapability(67), !versionCase.probes);
        EXPECT_EQ(connection.HasCapability(68), !versionCase.probes);
        EXPECT_EQ(
            ProtocolCapability(connection, 252).value_or(false), versionCase.dialect == ParAccel40Dialect::Singleton());
        // The session starts with the first statement.
        Query(connection, u"SELECT 1");
        EXPECT_EQ(m_api.Executed(u"SET CHARS_ARE_UTF8 TO TRUE"), 1);
        connection.Disconnect();
        // The next server is another one.
        m_pool->CloseAllProtocols();
    }
}

TEST_F(ParAccelConnectorScripted, AServerOfTheOtherDriverIsReachedAgainThroughIt)
{
    // Without a preference the first name in order, the older driver; a 4.x server needs the other.
    m_api.dbmsVersion = u"4.1.0";
    RefCntPtr<IProtocol> protocol = ParAccelODBCProtocol::NewProtocol(ParAccelAttributes());
    ASSERT_TRUE(protocol);
    // The first connect goes out through "ParAccel" and learns of version 4.1.0 only from the
    // server, so the mismatch can't be seen before a connection exists. The second connect then
    // names the other driver.
    EXPECT_EQ(ConnectedDrivers(), (std::vector<std::string>{"DRIVER={ParAccel}", "DRIVER={ParAccel 4.0}"}));
    EXPECT_EQ(m_log.LinesWith("ParAccelODBCProtocol::NewProtocol: Connection to server version 4.1.0 using "
                              "incompatible driver \"ParAccel\"."),
        1)
        << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("ParAccelODBCProtocol::NewProtocol: Connection attempt failed, 1 retries remaining"), 1)
        << m_log.Text();
    protocol = nullptr;

    // The right one first: one attempt.
    m_api.connectStrings.clear();
    m_api.dbmsVersion = u"3.0.2";
    protocol = ParAccelODBCProtocol::NewProtocol(ParAccelAttributes());
    ASSERT_TRUE(protocol);
    EXPECT_EQ(ConnectedDrivers(), std::vector<std::string>{"DRIVER={ParAccel}"});
    protocol = nullptr;

    // A server that answers the other version on the second attempt too: no protocol.
    m_api.connectStrings.clear();
    // The first attempt, through the older driver, meets 4.0. The second, through the 4.0 driver,
    // meets 3.9. Both mismatch, and the result is a null protocol, not an exception and not a
    // third attempt.
    m_api.versionsByConnect = {u"4.0", u"3.9"};
    EXPECT_FALSE(ParAccelODBCProtocol::NewProtocol(ParAccelAttributes()));
    EXPECT_EQ(ConnectedDrivers(), (std::vector<std::string>{"DRIVER={ParAccel}", "DRIVER={ParAccel 4.0}"}));

    // Only the older driver installed and a newer server: the second attempt has no driver, and
    // that connect failure reaches the caller.
    m_api.connectStrings.clear();
    m_api.listedDrivers = {TString(ParAccelConstants::sDriverName)};
    m_api.dbmsVersion = u"4.0";
    try {
        ParAccelODBCProtocol::NewProtocol(ParAccelAttributes());
        ADD_FAILURE() << "a protocol was made";
    } catch (const DataSourceException &failure) {
        EXPECT_NE(failure.GetMessage().find(u"is not installed"), TString::npos) << failure.GetMessage().toUtf8();
    }
    // One string only: the second attempt fails while looking for its driver, before anything is
    // handed to the driver manager.
    EXPECT_EQ(ConnectedDrivers(), std::vector<std::string>{"DRIVER={ParAccel}"});
}

TEST_F(ParAccelConnectorScripted, AFailingCharacterSetStatementOnlyIsLogged)
{
    m_api.dbmsVersion = u"3.0";
    // The key is a piece of the statement's text, so only the character set statement fails and
    // the query after it is answered.
    m_api.failures = {{u"CHARS_ARE_UTF8", {u"42704", 1, u"[CorTest] unrecognized parameter"}}};
    ParAccelConnection connection(ParAccelAttributes());
    connection.Connect(false);
    EXPECT_TRUE(connection.IsConnected());
    // The session starts with the first statement, so without this query the failing statement
    // wouldn't have run and the log would hold no line. The query itself must return without
    // throwing.
    Query(connection, u"SELECT 1");
    EXPECT_EQ(m_log.LinesWith("ParAccelODBCProtocol::InitSession : CorvaneException - "), 1) << m_log.Text();
    EXPECT_NE(m_log.Text().find("unrecognized parameter"), std::string::npos) << m_log.Text();
}

TEST_F(ParAccelConnectorScripted, AnUnreadableServerCollationIsOneWarningAndEnUS)
{
    m_api.dbmsVersion = u"4.0";
    m_api.failures = {{u"show \"lc_collate\"", {u"42704", 1, u"[CorTest] unrecognized parameter"}}};
    AttributeMap attributes = ParAccelAttributes();
    // The 4.x server gets its own driver at once, which keeps the retry out of this test.
    attributes[ParAccelConstants::attrPreferredDriverName] = ParAccelConstants::sDriverName40;
    ParAccelConnection connection(attributes);
    connection.Connect(false);
    connection.EnsureDefaultCollation();
    EXPECT_EQ(m_log.LinesWith("ParAccelConnection:  Unable to discover collation."), 1) << m_log.Text();
    // The base dialect's reading, whichever dialect the server's version installed.
    EXPECT_EQ(connection.GetDefaultCollation(), ParAccelDialect::Singleton()->GetCollationForLocale(u"en-US"));
}

TEST_F(ParAccelConnectorScripted, EveryInsertRunsInOneTransactionWhateverTheCallerAsked)
{
    m_api.dbmsVersion = u"3.0";
    ParAccelConnection connection(ParAccelAttributes());
    connection.Connect(false);
    const std::vector<MetadataRecord> columns{MetadataRecord(MetadataRecordClass::Column, u"id", 0, DT_INTEGER)};
    // One caller asks for nothing, the other explicitly for no transaction and a limit of zero.
    // Both must end up with the same two values.
    for (const AttributeMap &options : {AttributeMap{},
             AttributeMap{
                 {Protocol::attrTransaction, DataConnectionAttrs::valueNoAttr}, {Protocol::attrTxnMaxMsec, u"0"}}}) {
        const int before = m_api.commits;
        // The source holds no rows, so the single commit counted below comes from the transaction
        // itself and doesn't depend on the data.
        connection.InsertDataImpl(QualifiedName({u"t"}), columns,
            RefCntPtr<TupleSource>(new MemoryTupleSource(columns, MemoryTupleSource::Rows{})), options);
        EXPECT_EQ(m_api.commits - before, 1);
        // What the base's insertion is handed: transactions of 10000 ms, the rest as asked.
        AttributeMap expected = options;
        // These two keys are overwritten and the others kept: for the second caller "no" turns
        // into "yes" and "0" into "10000".
        expected[Protocol::attrTransaction] = DataConnectionAttrs::valueYesAttr;
        expected[Protocol::attrTxnMaxMsec] = u"10000";
        EXPECT_EQ(connection.InsertOptions(options), expected);
    }
    // The transaction has to hand the connection back in autocommit mode, or later statements
    // would stay uncommitted.
    EXPECT_EQ(m_api.connectAttributes[SQL_ATTR_AUTOCOMMIT], static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON));
}

TEST_F(ParAccelConnectorScripted, TheJoinFlagAliasIsMangledByTheConnection)
{
    // The base connection leaves names as they are; ParAccel passes the base's alias through its
    // own mangling, which is the identity too unless a subclass mangles.
    class Mangling : public ParAccelConnection
    {
    public:
        using ParAccelConnection::ParAccelConnection;
        // The suffix makes the call visible. With the identity, a connection that skipped the
        // mangling would give the same alias.
        TString MangleIdentifier(const TString &name) const override { return name + u"_m"; }
    };
    // Neither connection is opened: the alias depends on the object alone.
    EXPECT_EQ(ParAccelConnection(ParAccelAttributes()).JoinFlagAlias(u"flag"), u"flag");
    EXPECT_EQ(Mangling(ParAccelAttributes()).JoinFlagAlias(u"flag"), u"flag_m");
}

} // namespace paraccel_unit
