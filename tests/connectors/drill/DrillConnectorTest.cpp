// The Drill connector without its driver: the Direct and ZooKeeper strings, the extras that may
// replace the driver and the advanced properties, the bitness matcher, and the connect on the
// scripted driver manager (the connect line, the dialect, the session's capabilities).
#include "connectors/drill/DrillConnection.h"
#include "connectors/drill/DrillDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"

#include <gtest/gtest.h>

namespace drill_unit {

namespace Attrs = DataConnectionAttrs;
using namespace FrameTest;

// Base input for every test here except the matcher's, which needs only driver names. It holds
// what both connection types use, the port for Direct and the service for ZooKeeper, so a case can
// switch type with few overrides and show which value is left out. The map is returned by value,
// so one case's changes cannot reach another.
AttributeMap DrillAttributes()
{
    return {{Attrs::attrClass, DrillConstants::valueClassAttr}, {Attrs::attrServer, kScriptedServer},
        {Attrs::attrPort, u"31010"}, {Attrs::attrService, u"drillbits1"}, {Attrs::attrUsername, u"ann"},
        {Attrs::attrPassword, TString::fromUtf8(kScriptedPassword)}, {Attrs::attrConnectionType, u"Direct"},
        {Attrs::attrAuthentication, u"Basic Authentication"}, {Attrs::attrDatabase, u"dfs"}};
}

// The expected strings fix the order of the keys as well as their values. In these cases the first
// attribute list names inputs that stay out of the string, and the second names inputs that went
// into it.
TEST(DrillConnectorBuilder, DirectAndZooKeeperFormsWithTheExtrasInTheirPlaces)
{
    const std::string head = "DRIVER={MapR Drill ODBC Driver};UID=ann;PWD=" + std::string(kScriptedPassword);
    const std::string advanced = "AdvancedProperties={ExcludedSchemas=sys,INFORMATION_SCHEMA}";
    // Carries a semicolon at both ends, so it joins the connection type to the advanced
    // properties. Those end without one, and the piece after them begins with its own.
    const std::string basic = ";AuthenticationType=Basic Authentication;";
    // A value is braced when it contains characters that could end it, and a closing brace inside
    // is doubled: a;b}c becomes {a;b}}c}, and h;DRIVER={x} becomes {h;DRIVER={x}}}, which remains
    // one Host value. In the extras, a semicolon within braces does not split the entry, and
    // advancedproperties matches its key in another letter case and takes that key's place. The
    // connection type is compared exactly, so zookeeper takes the Direct form.
    ExpectBuilderCases(&DrillProtocol::DrillDSBuilder, DrillAttributes(),
        {
            {"direct: host and port, no ZooKeeper keys, the service dropped", {},
                head + ";ConnectionType=Direct" + basic + advanced + ";Host=scripted.test;PORT=31010",
                {Attrs::attrService, Attrs::attrDatabase}, {Attrs::attrPort, Attrs::attrPassword}},
            {"ZooKeeper: the quorum list whole as one braced value, the port dropped",
                {{Attrs::attrConnectionType, u"ZooKeeper"}, {Attrs::attrServer, u"zk1:2181,zk2:2181"}},
                head + ";ConnectionType=ZooKeeper" + basic + advanced +
                    ";ZKClusterId=drillbits1;ZKQuorum={zk1:2181,zk2:2181}",
                {Attrs::attrPort}, {Attrs::attrService}},
            {"another letter case is direct", {{Attrs::attrConnectionType, u"zookeeper"}},
                head + ";ConnectionType=zookeeper" + basic + advanced + ";Host=scripted.test;PORT=31010",
                {Attrs::attrService}},
            {"no type, no user, no password: written empty",
                {{Attrs::attrConnectionType, u""}, {Attrs::attrUsername, u""}, {Attrs::attrPassword, u""},
                    {Attrs::attrAuthentication, u""}},
                "DRIVER={MapR Drill ODBC Driver};UID=;PWD=;ConnectionType=;AuthenticationType=;" + advanced +
                    ";Host=scripted.test;PORT=31010"},
            {"the extras replace the advanced properties whole and the driver; the rest goes last",
                {{ODBCConstants::attrODBCConnectStringExtras,
                    u"advancedproperties={CastAnyToVarchar=true;HandshakeTimeout=5};DRIVER=Other Drill;Extra=1"}},
                "DRIVER={Other Drill};UID=ann;PWD=" + std::string(kScriptedPassword) + ";ConnectionType=Direct" +
                    basic + "AdvancedProperties={CastAnyToVarchar=true;HandshakeTimeout=5};Host=scripted.test;" +
                    "PORT=31010;Extra=1",
                {}, {ODBCConstants::attrODBCConnectStringExtras}},
            {"a password with ; and } stays one braced value", {{Attrs::attrPassword, u"a;b}c"}},
                "DRIVER={MapR Drill ODBC Driver};UID=ann;PWD={a;b}}c};ConnectionType=Direct" + basic + advanced +
                    ";Host=scripted.test;PORT=31010"},
            {"a server that would add a key is braced", {{Attrs::attrServer, u"h;DRIVER={x}"}},
                head + ";ConnectionType=Direct" + basic + advanced + ";Host={h;DRIVER={x}}};PORT=31010"},
        });

    // The NUL is appended as a single character because a string literal read as a pointer would
    // end at it, leaving just the a.
    for (const auto &[name, key, value] : std::vector<std::tuple<const char *, const char16_t *, TString>>{
             {"NUL in the user", Attrs::attrUsername, TString(u"a") + u'\0' + u"b"},
             {"unbalanced extras", ODBCConstants::attrODBCConnectStringExtras, TString(u"A={b")},
             {"extras naming FILEDSN", ODBCConstants::attrODBCConnectStringExtras, TString(u"FILEDSN=/tmp/x.dsn")},
         }) {
        SCOPED_TRACE(name);
        AttributeMap attributes = DrillAttributes();
        attributes[key] = value;
        // Starts empty and must still be empty after the exception, so a refused input leaves no
        // partial connection string behind.
        std::vector<TString> parts;
        try {
            DrillProtocol::DrillDSBuilder(attributes, parts);
            ADD_FAILURE() << "built";
        } catch (const DataSourceException &failure) {
            // All three inputs must be refused with the same type. An exception of another class
            // is not caught here and fails the test.
            EXPECT_EQ(failure.GetType(), 4);
        }
        EXPECT_TRUE(parts.empty());
    }
}

// A match needs the fixed name as an exact, case-sensitive prefix, and no match gives an empty
// string.
TEST(DrillConnectorMatcher, TheFirstInstalledNameBeginningWithTheFixedOne)
{
    const struct
    {
        const char *name;
        // The set sorts its names, so the 32-bit driver is found before the 64-bit one although it
        // is written second.
        std::set<TString> installed;
        // Passed to the matcher but without effect on the result: Other is both installed and
        // requested, and still nothing matches.
        const char16_t *requested;
        TString expected;
    } cases[] = {
        {"exact", {u"A Driver", u"MapR Drill ODBC Driver"}, u"", TString(u"MapR Drill ODBC Driver")},
        {"first in order of a prefix", {u"MapR Drill ODBC Driver 64-bit", u"MapR Drill ODBC Driver 32-bit"}, u"",
            TString(u"MapR Drill ODBC Driver 32-bit")},
        {"the requested name is not read", {u"Other"}, u"Other", TString()},
        {"case counts", {u"mapr drill odbc driver"}, u"", TString()},
        {"none", {}, u"", TString()},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DrillProtocol::MatchDriver(row.installed, TString(row.requested)), row.expected);
    }
}

// Nothing is connected here, so these capabilities are available from the connection before any
// session exists.
TEST(DrillConnectorConnection, TheDialectForEveryVersionAndTheClass)
{
    DrillConnection connection(DrillAttributes());
    EXPECT_EQ(connection.GetConnectionAttribute(Attrs::attrClass), DrillConstants::valueClassAttr);
    // The empty version stands beside a current and a very old one to show that the dialect does
    // not depend on it.
    for (const VersionNumber &version : {VersionNumber(), VersionNumber(1, 20, 3), VersionNumber(0, 1, 0)})
        EXPECT_EQ(DrillConnection::GetDialectForVersion(version), DrillDialect::Singleton());
    for (const auto &[capability, on] : std::vector<std::pair<int, bool>>{
             {55, true}, {51, false}, {366, true}, {75, false}, {76, true}, {26, false}, {143, true}})
        EXPECT_EQ(connection.HasCapability(capability), on) << capability;
}

class DrillConnectorScripted : public ScriptedConnectorTest
{
protected:
    // The driver is listed before the base set-up runs, so the scripted driver manager already
    // knows it when the rest is prepared.
    void SetUp() override
    {
        m_api.listedDrivers = {DrillConstants::valueDriverName};
        ScriptedConnectorTest::SetUp();
    }
};

TEST_F(DrillConnectorScripted, ConnectsWithTheDrillDialectAndTheSessionsCapabilities)
{
    // Has to be set before Connect, which reads the version and logs it both as received and as
    // recognized.
    m_api.dbmsVersion = u"1.20.3";
    DrillConnection connection(DrillAttributes());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    EXPECT_EQ(m_log.LinesWith("Connected to Drill version \"1.20.3\", recognized as \"1.20.3\""), 1) << m_log.Text();
    EXPECT_EQ(connection.GetDialect(), DrillDialect::Singleton());
    const auto *protocol = dynamic_cast<const ProtocolBase *>(connection.GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    // An empty optional means the capability has not been decided yet, which differs from false.
    // InitSession then sets 243 to true, so the order of this check and that call matters.
    EXPECT_EQ(protocol->GetCapability(243), std::nullopt);
    connection.GetProtocol()->InitSession();
    // Comparing with a filled optional makes an unset capability fail even where false is
    // expected.
    for (const auto &[capability, on] : std::vector<std::pair<int, bool>>{
             {158, true}, {243, true}, {244, false}, {245, false}, {227, false}, {148, true}})
        EXPECT_EQ(protocol->GetCapability(capability), std::optional<bool>(on)) << capability;
    // One entry means that Connect opened a single connection, without a retry. It also makes the
    // front() below valid.
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_TRUE(m_api.connectStrings.front().startsWith(u"DRIVER={MapR Drill ODBC Driver};UID=ann;"))
        << m_api.connectStrings.front().toUtf8();
}

} // namespace drill_unit
