// The Splunk connector without its server: the fixed-name matcher, the URL in the connection
// string, and the connect with its two probes on the scripted driver manager.
#include "connectors/splunk/SplunkConnection.h"
#include "connectors/splunk/SplunkDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"

#include <gtest/gtest.h>

namespace splunk_unit {

using namespace FrameTest;

// Feeds the Splunk protocol fixed driver lists and attribute maps and checks the texts, exceptions
// and probe counts that result. The matcher test hands over its list directly; the builder and
// connect tests get theirs from the scripted listing, which the fixture fills with this name. A
// test sets the fields of m_api, such as the server version or a failure of the table listing,
// before it connects, and reads the counters afterwards. SplunkAttributes is the valid map that
// the cases change.
const TString kSplunk(SplunkConstants::valueDriver);

TEST(SplunkConnectorMatcher, OnlyTheFixedNameAndOnlyWhenTheRequestIsIt)
{
    const std::set<TString> installed{u"Other", kSplunk};
    EXPECT_EQ(SplunkProtocol::MatchDriver(installed, TString()), kSplunk);
    EXPECT_EQ(SplunkProtocol::MatchDriver(installed, kSplunk), kSplunk);
    // A driver that is installed and asked for by name is still refused when it is not the fixed
    // one.
    EXPECT_EQ(SplunkProtocol::MatchDriver(installed, u"Other"), TString());
    // The comparison is exact, so the same name in lower case does not match.
    EXPECT_EQ(SplunkProtocol::MatchDriver({kSplunk.toLower()}, TString()), TString());
    EXPECT_EQ(SplunkProtocol::MatchDriver({}, TString()), TString());
}

AttributeMap SplunkAttributes()
{
    return {{DataConnectionAttrs::attrClass, SplunkConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"https://scripted.test"}, {DataConnectionAttrs::attrPort, u"8089"},
        {DataConnectionAttrs::attrUsername, u"admin"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kScriptedPassword)}, {u"unknown-key", u"x"}};
}

class SplunkConnectorScripted : public ScriptedConnectorTest
{
protected:
    void SetUp() override
    {
        // Set before the base class's SetUp, so the list is already in place for whatever that
        // step does.
        m_api.listedDrivers = {kSplunk};
        ScriptedConnectorTest::SetUp();
    }
};

TEST_F(SplunkConnectorScripted, TheServerAsOneURLWithThePortAndTheFixedSettings)
{
    const std::string driver = "DRIVER={Splunk ODBC Driver};";
    const std::string tail =
        ";MAXCOUNT=0;USECOMPRESSION=Y;USENATIVEQUERY=N;UID=admin;PWD=" + std::string(kScriptedPassword);
    const TString server(DataConnectionAttrs::attrServer);
    const TString port(DataConnectionAttrs::attrPort);
    // A port attribute replaces the port in the server text and goes before the path: 9000/
    // becomes 8089/. Without the attribute the server's own 9000 stays. In the URL, braces become
    // %7B and %7D and a blank becomes %20, so no closing brace is left that could end the quoting
    // early; a semicolon stays as it is and makes the builder put the whole value in braces.
    // Extras match keys without regard to case, so maxcount=500 changes MAXCOUNT where it stands
    // and Trace goes to the end.
    ExpectBuilderCases(&SplunkProtocol::SplunkDSBuilder, SplunkAttributes(),
        {
            {"server without port", {}, driver + "URL=https://scripted.test:8089" + tail, {u"unknown-key"}, {port}},
            {"the attribute's port wins", {{server, u"https://scripted.test:9000/"}},
                driver + "URL=https://scripted.test:8089/" + tail},
            {"no port: the server's", {{server, u"https://scripted.test:9000"}, {port, u""}},
                driver + "URL=https://scripted.test:9000" + tail},
            {"a bare host gets the scheme", {{server, u"scripted.test"}},
                driver + "URL=https://scripted.test:8089" + tail},
            {"a path with ; } and a blank stays one part", {{server, u"https://scripted.test/a;b}c d"}},
                driver + "URL={https://scripted.test:8089/a;b%7Dc%20d}" + tail},
            {"a query cannot add a key", {{server, u"https://scripted.test?x=1;DRIVER={evil}"}},
                driver + "URL={https://scripted.test:8089?x=1;DRIVER=%7Bevil%7D}" + tail},
            {"the extras change a setting", {{ODBCConstants::attrODBCConnectStringExtras, u"maxcount=500;Trace=1"}},
                driver +
                    "URL=https://scripted.test:8089;MAXCOUNT=500;USECOMPRESSION=Y;USENATIVEQUERY=N;UID=admin;PWD=" +
                    kScriptedPassword + ";Trace=1"},
        });

    // Ports must be whole numbers from 1 to 65535: 70000 is too large, and 80x must not be read as
    // 80. A semicolon in the host is refused, unlike one in the path or query, and so is a scheme
    // with no host after it.
    for (const auto &[changed, value] : std::vector<std::pair<TString, TString>>{{port, u"80x"}, {port, u"0"},
             {port, u"70000"}, {port, u"eighty"}, {server, u"https://a;b.example"}, {server, u"https://"}}) {
        SCOPED_TRACE(value.toUtf8());
        AttributeMap attributes = SplunkAttributes();
        attributes[changed] = value;
        std::vector<TString> parts;
        try {
            SplunkProtocol::SplunkDSBuilder(attributes, parts);
            // Reached only if the builder accepted the bad value; the parts it built are then
            // shown in the failure.
            ADD_FAILURE() << JoinedParts(parts);
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
        }
    }
}

TEST_F(SplunkConnectorScripted, NoDriverInstalledLeavesTheDriverEmpty)
{
    // The list is emptied after SetUp and still counts, because the builder looks for the driver
    // when it runs. It does not throw when none is found; the empty name is left for the connect
    // to refuse.
    m_api.listedDrivers = {};
    AttributeMap attributes = SplunkAttributes();
    std::vector<TString> parts;
    SplunkProtocol::SplunkDSBuilder(attributes, parts);
    EXPECT_EQ(parts.front(), u"DRIVER=");
}

TEST_F(SplunkConnectorScripted, ConnectsAfterBothProbes)
{
    m_api.dbmsVersion = u"7.1.2";
    SplunkConnection connection(SplunkAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    EXPECT_EQ(m_log.LinesWith("Connected to Splunk version \"7.1.2\", recognized as \"7.1.2\""), 1) << m_log.Text();
    EXPECT_EQ(connection.GetDialect(), SplunkDialect::Singleton());
    // The plain SELECT is used to test an idle connection, while the connect itself also lists the
    // tables, which the next check counts.
    EXPECT_EQ(connection.GetStaleConnectionProbe(), TString(u"SELECT 1"));
    EXPECT_EQ(m_api.tableListings, 1);
    // The connection is compared with itself, so the refusal cannot come from a difference between
    // two servers.
    EXPECT_FALSE(connection.CanJoinRemotely(connection));
    EXPECT_FALSE(connection.GetOpenProtocol().CanCancelQueries());
    EXPECT_EQ(connection.GetOpenProtocol().GetCancelType(), 1);
    // The probe runs again on a reconnect.
    connection.Connect(true);
    EXPECT_EQ(m_api.tableListings, 2);
}

TEST_F(SplunkConnectorScripted, ALostLinkWhileListingTablesIsARefusedConnect)
{
    // The state 08S01 is ODBC's communication link failure. It strikes in the table listing, after
    // the link was opened, and must still turn the whole connect into a failure, here of type 3.
    m_api.tablesFailure = OdbcDiagRecord{u"08S01", 0, u"[CorTest] the search head went away"};
    SplunkConnection lost(SplunkAttributes());
    EXPECT_EQ(ExpectConnectFailure(lost, u"the search head went away"), 3);

    // The state 42000 leaves the link up, but a refused listing fails the connect as well. The
    // type is not pinned to one value; only 1 and -1 are ruled out.
    m_api.tablesFailure = OdbcDiagRecord{u"42000", 0, u"[CorTest] no saved searches may be listed"};
    SplunkConnection refused(SplunkAttributes());
    const int type = ExpectConnectFailure(refused, u"no saved searches may be listed");
    EXPECT_NE(type, 1);
    EXPECT_NE(type, -1);
}

} // namespace splunk_unit
