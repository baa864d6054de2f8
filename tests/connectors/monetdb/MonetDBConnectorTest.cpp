// The MonetDB connector without its server: the connection string, the table-form matcher, the
// keychain, the "not found" lines of the test-data-set rewriting, and the connect on the scripted
// driver manager.
#include "connectors/monetdb/MonetDBConnection.h"
#include "connectors/monetdb/MonetDBDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"

#include <gtest/gtest.h>

namespace monetdb_unit {

using namespace FrameTest;

// Checks the connector without a MonetDB server: its static functions are called directly, the
// relation setters run on an unconnected object, and the last test connects through the scripted
// driver manager. The stub locator answers with the table's driver name whatever is requested,
// which keeps the builder's expected strings fixed. The rewriter pool is shared by the whole
// process, so the test that registers a rewriter there also has to take it out again; the tests
// that expect "not found" lines depend on that.
class MonetLocator : public DriverLocator
{
public:
    TString LocateDriver(const TString &) const override { return TString(MonetDBConstants::valueDriver); }
};

AttributeMap MonetAttributes()
{
    // The SSL mode and unknown-key are set although the connection string has no part for them:
    // the builder test shows that they leave no trace in it.
    return {{DataConnectionAttrs::attrClass, MonetDBConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, kScriptedServer}, {DataConnectionAttrs::attrDatabase, u"demo"},
        {DataConnectionAttrs::attrPort, u"50000"}, {DataConnectionAttrs::attrUsername, u"monetdb"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kScriptedPassword)},
        {DataConnectionAttrs::attrExpectedDriverVersion, ScriptedOdbcApi::kDriverName},
        {DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::valueSSLRequire}, {u"unknown-key", u"x"}};
}

TEST(MonetDBConnectorBuilder, HostForTheServerAndNoSSLSwitch)
{
    // The server goes under HOST, and the port comes before the user here.
    const std::string head = "DRIVER={MonetDB ODBC Driver};DATABASE=demo;HOST=scripted.test;PORT=50000;UID=monetdb;";
    const std::string password = std::string("PWD=") + kScriptedPassword;
    const auto build = [](AttributeMap &attributes, std::vector<TString> &parts) {
        MonetDBODBCProtocol::MonetDBDSBuilder(attributes, parts, MonetLocator());
    };
    const TString port(DataConnectionAttrs::attrPort);
    // Empty attributes keep their keys, as in HOST= and PORT=, so the string always has the same
    // parts in the same order. For the password }x; the closing brace is doubled and the whole is
    // put in braces, which gives {}}x;}.
    ExpectBuilderCases(build, MonetAttributes(),
        {
            {"all set", {}, head + password, {port, u"unknown-key", DataConnectionAttrs::attrSSLMode},
                {DataConnectionAttrs::attrExpectedDriverVersion}},
            {"extras last", {{ODBCConstants::attrODBCConnectStringExtras, u"LOGFILE=/tmp/m.log"}},
                head + password + ";LOGFILE=/tmp/m.log", {port}},
            {"nothing but the class",
                {{DataConnectionAttrs::attrServer, u""}, {DataConnectionAttrs::attrDatabase, u""}, {port, u""},
                    {DataConnectionAttrs::attrUsername, u""}, {DataConnectionAttrs::attrPassword, u""}},
                "DRIVER={MonetDB ODBC Driver};DATABASE=;HOST=;PORT=;UID=;PWD=", {port}},
            {"password with ; and }", {{DataConnectionAttrs::attrPassword, u"}x;"}}, head + "PWD={}}x;}"},
        });
}

TEST(MonetDBConnectorMatcher, TheRequestedDriverOrTheTablesOrNone)
{
    PlatformLog log;
    const TString monet(MonetDBConstants::valueDriver);
    // Three outcomes in turn: the requested name wins although the table's name is listed first, a
    // missing request falls back to the table's name, and with neither installed the result is
    // empty.
    EXPECT_EQ(MonetDBODBCProtocol::MatchDriver({monet, u"MonetDB 11"}, u"MonetDB 11"), u"MonetDB 11");
    EXPECT_EQ(MonetDBODBCProtocol::MatchDriver({monet}, u"MonetDB 11"), monet);
    EXPECT_EQ(MonetDBODBCProtocol::MatchDriver({u"Other"}, u"MonetDB 11"), TString());
    // Only the third call logs this line; falling back to the table's driver counts as a success.
    EXPECT_EQ(
        log.LinesWith("MonetDBODBCProtocol::MatchDriver: Unable to locate any of the expected Ingres MonetDB drivers."),
        1)
        << log.Text();
    // The table's single entry comes back although no installed drivers are passed in.
    const auto drivers = MonetDBODBCProtocol::EnumerateSupportedDrivers({});
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers.begin()->minimumVersion, VersionNumber(11, 19, 9));
    EXPECT_EQ(drivers.begin()->kind, 2);
}

TEST(MonetDBConnectorKeychain, TheNativeChoiceNeverReachesTheKeychain)
{
    AttributeMap attributes = MonetAttributes();
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = DataConnectionAttrs::valueYesAttr;
    // The call edits the caller's map as well as filling the returned one. The native choice must
    // be missing from both, while a key unknown to the connector stays with the caller.
    const AttributeMap secrets = MonetDBConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(secrets.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
    EXPECT_EQ(secrets.count(DataConnectionAttrs::attrPassword), 1u);
    EXPECT_EQ(attributes.count(u"unknown-key"), 1u);
}

TEST(MonetDBConnectorTestSet, TheNotFoundLinesFollowTheTwoSetters)
{
    PlatformLog log;
    const std::string setRelation = "MonetDBConnection::SetRelation SQLMetadataRewriter not found.";
    const std::string setNames = "MonetDBConnection::SetRelationNames SQLMetadataRewriter not found.";
    // No Connect is needed: the setters ask the rewriter pool on an unconnected object too.
    MonetDBConnection connection(MonetAttributes());
    // No current relation: the names go to the base without asking the pool.
    connection.SetRelationNames({});
    // A null relation is accepted and asks nothing of the pool, so the count is still 0 after both
    // setters.
    connection.SetRelation(nullptr);
    EXPECT_EQ(log.LinesWith("SQLMetadataRewriter not found."), 0) << log.Text();
    // Custom SQL is filtered out before the pool is asked; the names are not.
    connection.SetRelation(CustomSqlRelation());
    connection.SetRelationNames({});
    EXPECT_EQ(log.LinesWith(setRelation), 0) << log.Text();
    // The names are looked up because a relation is now current, even though it is custom SQL.
    EXPECT_EQ(log.LinesWith(setNames), 1) << log.Text();
    // The log keeps its lines from one step to the next: the table adds the first SetRelation line
    // and the second SetRelationNames line.
    connection.SetRelation(TableRelation({u"sys", u"any_table"}));
    connection.SetRelationNames({});
    EXPECT_EQ(log.LinesWith(setRelation), 1) << log.Text();
    EXPECT_EQ(log.LinesWith(setNames), 2) << log.Text();

    // With a rewriter every table is of the test set.
    const RefCntPtr<RecordingRewriter> rewriter(new RecordingRewriter);
    // The pool finds rewriters by connector class, so this one serves the existing connection from
    // its next setter on.
    SQLMetadataRewriterPool::Register(MonetDBConstants::valueClassAttr, rewriter);
    connection.SetRelation(TableRelation({u"sys", u"any_table"}));
    connection.SetRelationNames({});
    // Taken out before the expectations, so that a failed one cannot leave the rewriter behind for
    // other tests. The local pointer keeps the object alive for reading its counters.
    SQLMetadataRewriterPool::Register(MonetDBConstants::valueClassAttr, nullptr);
    EXPECT_EQ(rewriter->relations, 1);
    EXPECT_EQ(rewriter->nameSets, 1);
}

class MonetDBConnectorScripted : public ScriptedConnectorTest
{ };

TEST_F(MonetDBConnectorScripted, ConnectsWithItsLineDialectAndProtocolCapability)
{
    // The server's text has a word before the number: it is logged whole, and the part after the
    // word is what gets recognized as 11.47.11.
    m_api.dbmsVersion = u"MonetDB 11.47.11";
    MonetDBConnection connection(MonetAttributes());
    connection.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Connected to MonetDB version \"MonetDB 11.47.11\", recognized as \"11.47.11\""), 1)
        << m_log.Text();
    EXPECT_EQ(connection.GetDialect(), MonetDBDialect::Singleton());
    const auto *protocol = dynamic_cast<const ProtocolBase *>(connection.GetProtocol().GetPtr());
    // The cast gives null for another protocol type, and the assertion stops the test before the
    // pointer is used.
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->GetCapability(149), std::optional<bool>(true));

    std::vector<MetadataRecord> records;
    connection.GetOpenProtocol().ReadMetadata({{DataConnectionAttrs::attrTablename, u"t"}}, records);
    EXPECT_EQ(m_log.LinesWith("MonetDBODBCProtocol::ReadMetadataImpl: SQLMetadataRewriter not found."), 1)
        << m_log.Text();

    // Changing the script affects only the connection made after it. An empty version is read as
    // 0.0.0 and does not stop the connect.
    m_api.dbmsVersion = u"";
    MonetDBConnection empty(MonetAttributes());
    empty.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Connected to MonetDB version \"\", recognized as \"0.0.0\""), 1) << m_log.Text();
}

} // namespace monetdb_unit
