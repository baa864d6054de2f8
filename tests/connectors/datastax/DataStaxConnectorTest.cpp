// The DataStax connector without its server: the three-key string and the extras it drops, the
// connection's class and capabilities, and the schema listing on a scripted Hive server (the
// pattern as a regular expression, non-text rows, a failing query, the count's cache).
#include "connectors/datastax/DataStaxConnection.h"
#include "connectors/hive/HiveDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/hive/HiveScriptedApi.h"

#include <gtest/gtest.h>

namespace datastax_unit {

namespace Attrs = DataConnectionAttrs;
using namespace FrameTest;
using HiveTest::HiveScriptedApi;
using HiveTest::Rows;

// Sets more than the connection string takes, so that the tests can show that the database, user,
// password and extras stay out of it. Each call returns a new map for the caller to change.
AttributeMap DataStaxAttributes()
{
    return {{Attrs::attrClass, DataStaxConstants::valueClassAttr}, {Attrs::attrServer, u"dse.test"},
        {Attrs::attrPort, u"10000"}, {Attrs::attrDatabase, u"sales"}, {Attrs::attrUsername, u"ann"},
        {Attrs::attrPassword, u"Secret-1"}, {ODBCConstants::attrODBCConnectStringExtras, u"AuthMech=3;UID=eve"}};
}

TEST(DataStaxConnectorBuilder, TheNamedDriverHostAndPortOnlyAndTheExtrasDropped)
{
    const std::string driver = "DRIVER=DataStax Hive ODBC Driver;";
    // Each case lays its own attributes over the common ones and gives the exact string. A value
    // with special characters is put in braces and a closing brace inside it is doubled, so a;b}c
    // becomes {a;b}}c}, and a port holding DRIVER=x stays a value and cannot replace the driver.
    ExpectBuilderCases(&DataStaxProtocol::DataStaxDSBuilder, DataStaxAttributes(),
        {
            {"all set: no user, password, database or extras in the string", {}, driver + "HOST=dse.test;PORT=10000",
                {ODBCConstants::attrODBCConnectStringExtras, Attrs::attrUsername, Attrs::attrPassword},
                {Attrs::attrDatabase, Attrs::attrServer, Attrs::attrPort}},
            {"no port: written empty", {{Attrs::attrPort, u""}}, driver + "HOST=dse.test;PORT=", {}, {Attrs::attrPort}},
            {"a server with ; and } stays one braced value", {{Attrs::attrServer, u"a;b}c"}},
                driver + "HOST={a;b}}c};PORT=10000"},
            {"a port with = is braced, never a second key", {{Attrs::attrPort, u"1;DRIVER=x"}},
                driver + "HOST=dse.test;PORT={1;DRIVER=x}"},
            {"extras with unbalanced braces are dropped as any extras are",
                {{ODBCConstants::attrODBCConnectStringExtras, u"A={b"}}, driver + "HOST=dse.test;PORT=10000",
                {ODBCConstants::attrODBCConnectStringExtras}},
        });

    AttributeMap withNul = DataStaxAttributes();
    // Joined from pieces because a plain literal converted to a string would end at the NUL.
    withNul[Attrs::attrServer] = TString(u"a") + u'\0' + u"b";
    std::vector<TString> parts;
    try {
        DataStaxProtocol::DataStaxDSBuilder(withNul, parts);
        ADD_FAILURE() << "a NUL was written";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
    }
    // The refusal comes before anything is written, so the caller is not left with half a string.
    EXPECT_TRUE(parts.empty());
}

TEST(DataStaxConnectorBuilder, NormalisingKeepsOnlyTheKnownKeys)
{
    AttributeMap attributes = DataStaxAttributes();
    attributes[u"unknown-key"] = u"x";
    // The extras go together with the unknown key, while the database stays in the attributes
    // although the builder does not write it into the string.
    DataStaxProtocol::NormalizeConnectionInfo(attributes);
    EXPECT_EQ(attributes.count(u"unknown-key"), 0u);
    EXPECT_EQ(attributes.count(ODBCConstants::attrODBCConnectStringExtras), 0u);
    EXPECT_EQ(LookupString(attributes, Attrs::attrDatabase), u"sales");
}

TEST(DataStaxConnectorConnection, ItsClassTestSetAndTheCapabilitiesItAddsToHives)
{
    DataStaxConnection connection(DataStaxAttributes());
    EXPECT_EQ(connection.GetConnectionAttribute(Attrs::attrClass), DataStaxConstants::valueClassAttr);
    EXPECT_EQ(connection.GetTestV1SchemaName(), DataStaxConstants::sTestV1SchemaName);
    EXPECT_EQ(connection.GetTestV1TablePrefix(), DataStaxConstants::sTestV1TablePrefix);
    // The dialect is chosen by version just as for Hive; 0.13.0 stands as the sample.
    EXPECT_EQ(DataStaxConnection::GetDialectForVersion(VersionNumber(0, 13, 0)),
        HiveConnection::GetDialectForVersion(VersionNumber(0, 13, 0)));
    EXPECT_FALSE(connection.DriverSupportsHiveServer2());
    const struct
    {
        int capability;
        bool on;
    } expected[] = {{57, true}, {136, true}, {141, true}, {67, true}, {14, false}, {26, false}, {53, false},
        {304, false}, {367, true}, {368, false}, {308, true}, {28, true}, {17, false}};
    // The capability number is printed on failure, as the line alone would not tell which row was
    // wrong.
    for (const auto &check : expected)
        EXPECT_EQ(connection.HasCapability(check.capability), check.on) << check.capability;
    RefCntPtr<DataConnection> clone = connection.Clone();
    // Clone returns the base type, so the cast shows that the copy is still a DataStax connection
    // and not a plain Hive one.
    ASSERT_NE(dynamic_cast<DataStaxConnection *>(clone.get()), nullptr);
}

class DataStaxSchemas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Lists the named driver so that connecting succeeds; the test of the failed connect
        // empties this list again.
        m_api.drivers = {{TString(DataStaxConstants::valueDriverName), TString()}};
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
    }
    // The environment is a member of the fixture, so the process-wide pointer to it has to go
    // before the fixture is destroyed.
    void TearDown() override { ODBCProtocolImpl::SetEnvironmentForTesting(nullptr); }

    // Constructing the protocol already connects, so a failed connect is thrown from here.
    RefCntPtr<DataStaxProtocol> Open() { return new DataStaxProtocol(DataStaxAttributes()); }
    static std::vector<TString> Schemas(DataStaxProtocol &protocol, const TString &pattern)
    {
        // A listing that runs the query appends to the output, so the entry put in first must
        // still be at the front and is taken off again. A listing served from the cache replaces
        // the output instead; there this helper would remove a real name, so the cache test calls
        // EnumerateSchemas directly.
        std::vector<TString> names{u"earlier"};
        protocol.EnumerateSchemas(AttributeMap{{Attrs::attrSchema, pattern}}, names);
        names.erase(names.begin());
        return names;
    }

    PlatformLog m_log;
    HiveScriptedApi m_api;
    // Built over m_api, so it has to be declared after it.
    OdbcEnvironment m_environment{m_api};
};

TEST_F(DataStaxSchemas, ThePatternMatchesWholeNamesAsARegularExpression)
{
    // The last row is a NULL name; the empty pattern lists four names and passes over it.
    m_api.answers = {{u"SHOW SCHEMAS",
        Rows({TString(u"default"), TString(u"sales"), TString(u"sales_eu"), TString(u"old_sales"), std::nullopt})}};
    const auto protocol = Open();
    EXPECT_EQ(protocol->GetWildcardPattern(), u".*");
    const struct
    {
        const char *name;
        TString pattern;
        // The scripted answer is the same for each pattern, so the narrowing happens in the
        // connector. For example sales% becomes sales.*, which matches sales and sales_eu, but not
        // old_sales, because the whole name has to match.
        std::vector<TString> expected;
    } cases[] = {
        {"empty: every text row", TString(), {u"default", u"sales", u"sales_eu", u"old_sales"}},
        {"a plain name: only itself, not a longer one", TString(u"sales"), {u"sales"}},
        {"% as .*", TString(u"sales%"), {u"sales", u"sales_eu"}},
        {"% on both sides", TString(u"%sales%"), {u"sales", u"sales_eu", u"old_sales"}},
        {"quotes dropped", TString(u"'sales'"), {u"sales"}},
        {"case does not count", TString(u"SALES_EU"), {u"sales_eu"}},
        {"nothing matches", TString(u"hr%"), {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Schemas(*protocol, row.pattern), row.expected);
    }
    // One query for each case: a listing does not keep its rows for the next one.
    EXPECT_EQ(m_api.Executed(u"SHOW SCHEMAS"), static_cast<int>(std::size(cases)));
}

TEST_F(DataStaxSchemas, ANonTextColumnNamesNoSchema)
{
    // The flag marks the column as not text. Its type decides, not the values, so both rows are
    // passed over even with an empty pattern.
    m_api.answers = {{u"SHOW SCHEMAS", Rows({TString(u"12"), TString(u"7")}, true)}};
    const auto protocol = Open();
    EXPECT_TRUE(Schemas(*protocol, TString()).empty());
}

TEST_F(DataStaxSchemas, AFailingQueryGivesTheDefaultSchemaAndAWarning)
{
    m_api.failures = {{u"SHOW SCHEMAS", {u"42000", 1, u"not allowed"}}};
    const auto protocol = Open();
    // The default schema is given as it is, without being held against the pattern sales%.
    EXPECT_EQ(Schemas(*protocol, TString(u"sales%")), std::vector<TString>{HiveConstants::valueDefaultSchema});
    EXPECT_EQ(m_log.LinesWith("DataStaxProtocol::EnumerateSchemas Warning: Unable to enumerate schemas. Assuming "
                              "default exists."),
        1)
        << m_log.Text();
}

TEST_F(DataStaxSchemas, APatternThatIsNoExpressionIsRefusedBeforeAnyQuery)
{
    const auto protocol = Open();
    std::vector<TString> names;
    try {
        // The % is replaced first, which gives sales(.* with a group that is not closed. The
        // message quotes this translated form, and the pattern is compiled before the query is
        // sent, so the server sees nothing.
        protocol->EnumerateSchemas(AttributeMap{{Attrs::attrSchema, u"sales(%"}}, names);
        ADD_FAILURE() << "listed";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
        EXPECT_NE(failure.GetMessage().toUtf8().find("sales(.*"), std::string::npos) << failure.GetMessage().toUtf8();
    }
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(m_api.Executed(u"SHOW SCHEMAS"), 0);
}

TEST_F(DataStaxSchemas, ACountFillsTheCacheTheNextListingReplacesTheOutputWithOnce)
{
    m_api.answers = {{u"SHOW SCHEMAS", Rows({TString(u"one"), TString(u"two")})}};
    const auto protocol = Open();
    // Of one and two only two matches t.*, so the count is 1, and the matching names are kept for
    // the next listing.
    EXPECT_EQ(protocol->CountSchemas(AttributeMap{{Attrs::attrSchema, u"t%"}}), 1);
    std::vector<TString> names{u"earlier"};
    // Takes the kept names without a query and regardless of its own empty pattern: "earlier" is
    // replaced and only two comes back. That uses the cache up, so the listing after it queries
    // again and appends both names.
    protocol->EnumerateSchemas(AttributeMap{}, names);
    EXPECT_EQ(names, std::vector<TString>{u"two"});
    EXPECT_EQ(m_api.Executed(u"SHOW SCHEMAS"), 1);
    EXPECT_EQ(Schemas(*protocol, TString()), (std::vector<TString>{u"one", u"two"}));
    EXPECT_EQ(m_api.Executed(u"SHOW SCHEMAS"), 2);
}

TEST_F(DataStaxSchemas, AFailedConnectIsLoggedAndPassesOn)
{
    // With no driver listed the connect fails inside Open; the protocol logs it and lets the
    // exception through.
    m_api.drivers = {};
    try {
        Open();
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
    }
    EXPECT_EQ(m_log.LinesWith("DataStaxProtocol: Unable to connect to the datasource via ODBC."), 1) << m_log.Text();
}

} // namespace datastax_unit
