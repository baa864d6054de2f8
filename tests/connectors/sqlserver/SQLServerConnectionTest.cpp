// The SQL Server connector without a server: the road choice with and without "require-jdbc",
// the configuration's answers on each road, the driver matcher, the connection string, the JDBC
// URL, the dialect by version and the connection's fixed answers.
#include "connectors/infrastructure/SQLServerProvider.h"
#include "connectors/sqlserver/SQLServerDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

namespace sqlserver_unit {

using FrameTest::ScopedAppOptions;

// Calls the offline parts of the SQL Server connector with attribute maps and compares their
// answers. Process options and the data source's own attribute decide between ODBC and JDBC, and
// the road test puts the question to the dispatcher, the connection and the configuration in turn.
// A RoadCase therefore holds two expected answers: processJDBC for the options alone, and jdbc for
// options and attribute together. Options and driver lists are set by scoped objects, which must
// live as long as the calls that read them. The other tests check the matcher, both string
// builders, the dialect choice and the fixed answers.
struct RoadCase
{
    const char *name;
    std::map<TString, TString> options;
    const char16_t *requireJDBC;
    bool processJDBC;
    bool jdbc;
};

TEST(SQLServerConnectionRoad, TheOptionsAndRequireJDBCPickTheRoadAtEveryCall)
{
    // The option is compared without regard to case, so ALL and SqlServer count, but a trailing
    // blank spoils the match. The attribute is compared exactly, so YES does not count. The
    // attribute can add JDBC to a process that has not chosen it, as in the case with postgres,
    // but it cannot take it away: the forced case says no and is still JDBC.
    const std::vector<RoadCase> cases{
        {"none", {}, nullptr, false, false},
        {"required", {}, DataConnectionAttrs::valueYesAttr, false, true},
        {"required no", {}, DataConnectionAttrs::valueNoAttr, false, false},
        {"required in capitals", {}, u"YES", false, false},
        {"one", {{u"UseJDBC", u"1"}}, nullptr, true, true},
        {"one with blank", {{u"UseJDBC", u"1 "}}, nullptr, false, false},
        {"all in capitals", {{u"UseJDBC", u"ALL"}}, nullptr, true, true},
        {"class in another case", {{u"UseJDBC", u"SqlServer"}}, nullptr, true, true},
        {"other class", {{u"UseJDBC", u"postgres"}}, nullptr, false, false},
        {"other class but required", {{u"UseJDBC", u"postgres"}}, DataConnectionAttrs::valueYesAttr, false, true},
        {"forced", {{u"ForceJdbc", u"true"}}, DataConnectionAttrs::valueNoAttr, true, true},
    };
    for (const RoadCase &road : cases) {
        SCOPED_TRACE(road.name);
        const ScopedAppOptions options(road.options);
        AttributeMap attributes{{DataConnectionAttrs::attrClass, SQLServerConstants::valueClassAttr}};
        // A null pointer leaves the attribute out of the map altogether, which is a different
        // input from an explicit no.
        if (road.requireJDBC)
            attributes[DataConnectionAttrs::attrRequireJDBC] = road.requireJDBC;
        EXPECT_EQ(SQLServerConnection::UseJDBC(), road.processJDBC);
        EXPECT_EQ(SQLServerProtocolDispatcher::UseJDBC(attributes), road.jdbc);
        // The JDBC side lists no drivers and allows no customisation.
        EXPECT_EQ(SQLServerProtocolDispatcher::EnumerateSupportedDrivers(attributes).empty(), road.jdbc);
        EXPECT_EQ(SQLServerProtocolDispatcher::ListAllowableCustomizations(attributes).empty(), road.jdbc);
        SQLServerConnection connection(attributes);
        // The entry put in beforehand must be gone after the call: the set is replaced, not added
        // to. On the JDBC road this matters most, as the expected set is empty.
        std::set<TString> names{u"left over"};
        connection.GetAllowableProtocolCustomizations(names);
        EXPECT_EQ(names, SQLServerProtocolDispatcher::ListAllowableCustomizations(attributes));

        // The configuration follows the process's choice, not one data source's.
        const auto config =
            Connect::factories::CreateConnectionConfig<SQLServerConnectionConfig>(nullptr, nullptr, TString(u"leaf"));
        // In the case named required the data source goes by JDBC while the process does not, so
        // the checkbox is still shown.
        EXPECT_EQ(config->ShowSSLCheckbox(), !road.processJDBC);
    }
}

TEST(SQLServerConnectionRoad, TheJDBCRoadFailsAfterBuildingItsURL)
{
    try {
        // The attribute alone asks for JDBC here. The refusal comes as an exception with its own
        // type, so a caller never receives a null protocol.
        SQLServerProtocolDispatcher::NewProtocol({{DataConnectionAttrs::attrClass, SQLServerConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"h"}, {DataConnectionAttrs::attrRequireJDBC, u"yes"}});
        FAIL() << "a JDBC protocol was made";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
    }
}

TEST(SQLServerConnectionRoad, NoNativeODBCAsksForOLEDBWhichRefuses)
{
    AttributeMap attributes{{DataConnectionAttrs::attrClass, SQLServerConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"h"},
        {DataConnectionAttrs::attrNativeODBCProtocol, DataConnectionAttrs::valueNoAttr}};
    // Making the protocol is what throws. The connection below is constructed from the same
    // attributes without trouble and can still answer questions about its capabilities.
    EXPECT_THROW(Connect::kSQLServerProtocolConstructor(attributes), DataSourceException);
    SQLServerConnection connection(attributes);
    EXPECT_TRUE(connection.HasCapability(49));
    std::set<TString> names{u"left over"};
    connection.GetAllowableProtocolCustomizations(names);
    EXPECT_EQ(names, SQLOLEDBProtocol::ListAllowableCustomizations());
    // Capability 49 depends on the attribute: with an empty map it is off.
    EXPECT_FALSE(SQLServerConnection({}).HasCapability(49));
}

TEST(SQLServerConnectionConfig, IntegratedSignInReconnectsAskingNothing)
{
    const auto config =
        Connect::factories::CreateConnectionConfig<SQLServerConnectionConfig>(nullptr, nullptr, TString(u"leaf"));
    EXPECT_EQ(int(config->GetReconnectAuthMode()), 1);
    config->SetConnectionAttribute(DataConnectionAttrs::attrAuthentication, SQLServerConstants::valueSSPIAttr);
    EXPECT_EQ(int(config->GetReconnectAuthMode()), 0);
    EXPECT_TRUE(config->GetReconnectAuthParams().empty());
    // Any earlier choice is not remembered: the mode is worked out from the current attribute, so
    // a value other than the SSPI one brings back mode 1.
    config->SetConnectionAttribute(DataConnectionAttrs::attrAuthentication, SQLServerConstants::valueClassAttr);
    EXPECT_EQ(int(config->GetReconnectAuthMode()), 1);
}

TEST(SQLServerConnectionMatcher, TheRequestedDriverElseTheNewestKnownOne)
{
    const std::set<TString> installed{u"FreeTDS", u"ODBC Driver 17 for SQL Server", u"SQL Server Native Client 11.0"};
    // With no request the matcher goes by its own order of known drivers, not by the order of the
    // set, in which FreeTDS comes first.
    EXPECT_EQ(SQLServerODBCProtocol::MatchDriver(installed, TString()), u"ODBC Driver 17 for SQL Server");
    EXPECT_EQ(SQLServerODBCProtocol::MatchDriver(installed, u"FreeTDS"), u"FreeTDS");
    // A request that is not installed gives an empty result. There is no falling back, although
    // version 17 is there and would be chosen without a request.
    EXPECT_EQ(SQLServerODBCProtocol::MatchDriver(installed, u"ODBC Driver 18 for SQL Server"), TString());
    // FreeTDS is a known driver and serves when nothing preferred is installed; an unrelated
    // driver alone gives an empty result.
    EXPECT_EQ(SQLServerODBCProtocol::MatchDriver({u"FreeTDS", u"PostgreSQL Unicode"}, TString()), u"FreeTDS");
    EXPECT_EQ(SQLServerODBCProtocol::MatchDriver({u"PostgreSQL Unicode"}, TString()), TString());
}

// Joins the builder's parts with semicolons, placed only between them. The map is taken by
// reference because the builder edits it, and callers look at what is left in it.
TString BuiltString(AttributeMap &attributes)
{
    std::vector<TString> parts;
    SQLServerODBCProtocol::SQLServerDSBuilder(attributes, parts);
    TString joined;
    for (const TString &part : parts)
        joined += (joined.empty() ? TString() : TString(u";")) + part;
    return joined;
}

TEST(SQLServerConnectionBuilder, WritesTheServerKeysPinsTheTDSVersionAndKeepsTheMinimum)
{
    // Has to stay alive through all three builds, since the last one picks its driver from this
    // list.
    const FrameTest::ScopedDriverListing listing(FrameTest::Listing64({u"FreeTDS", u"ODBC Driver 17 for SQL Server"}));
    AttributeMap attributes{{DataConnectionAttrs::attrClass, SQLServerConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"db.example"}, {DataConnectionAttrs::attrPort, u"1433"},
        {DataConnectionAttrs::attrDatabase, u"sales"}, {DataConnectionAttrs::attrUsername, u"a;b}c"},
        {DataConnectionAttrs::attrPassword, u"x};DRIVER={y"},
        {DataConnectionAttrs::attrExpectedDriverVersion, u"FreeTDS"},
        {DataConnectionAttrs::attrMinimumDriverVersion, SQLServerConstants::sMinimumDriverDateTime2orDate},
        {u"unknown-key", u"x"}};
    // Doubling the closing brace keeps hostile text inside its value. The password x};DRIVER={y
    // becomes {x}};DRIVER={y}, where the pair }} reads as one brace and only the last one ends the
    // value, so no second DRIVER key appears. Opening braces are not doubled.
    const std::string keys = "SERVER=db.example;PORT=1433;DATABASE=sales;UID={a;b}}c};PWD={x}};DRIVER={y};";
    // Each build works on its own copy, because the builder removes entries from the map.
    AttributeMap tds = attributes;
    EXPECT_EQ(BuiltString(tds).toUtf8(), "DRIVER={FreeTDS};" + keys + "TDS_Version=7.4");
    EXPECT_EQ(tds.count(u"unknown-key"), 0u);
    // The minimum is not written into the string but stays in the map, so it can still be checked
    // once the driver is known.
    EXPECT_EQ(LookupString(tds, DataConnectionAttrs::attrMinimumDriverVersion),
        SQLServerConstants::sMinimumDriverDateTime2orDate);

    AttributeMap extras = attributes;
    // The extras replace the pinned 7.4 without regard to case, and the key keeps the builder's
    // spelling. The charset has no counterpart and is added at the end.
    extras[ODBCConstants::attrODBCConnectStringExtras] = u"tds_version=7.3;ClientCharset=UTF-8";
    EXPECT_EQ(BuiltString(extras).toUtf8(), "DRIVER={FreeTDS};" + keys + "TDS_Version=7.3;ClientCharset=UTF-8");

    AttributeMap vendor = attributes;
    // With no driver asked for, the newest known one is taken. The TDS version belongs to FreeTDS
    // only, so nothing follows the keys and their last semicolon is cut off in the expected text.
    vendor.erase(DataConnectionAttrs::attrExpectedDriverVersion);
    EXPECT_EQ(
        BuiltString(vendor).toUtf8(), "DRIVER={ODBC Driver 17 for SQL Server};" + keys.substr(0, keys.size() - 1));
}

TEST(SQLServerConnectionJdbcUrl, HostileTextsStayInsideTheirValues)
{
    AttributeMap attributes{{DataConnectionAttrs::attrServer, u"evil;integratedSecurity=true"},
        {DataConnectionAttrs::attrPort, u"1433"}, {DataConnectionAttrs::attrDatabase, u"db}x;user=sa"},
        {DataConnectionAttrs::attrUsername, u"ann"}, {DataConnectionAttrs::attrPassword, u"p{w}"},
        {u"unknown-key", u"x"}};
    // The part after the slashes stays empty and the server goes into a property, where braces
    // hold its semicolon; written as a plain host it would start a new property. Closing braces
    // are doubled, so p{w} becomes {p{w}}}: two for the one in the text and one that ends the
    // value.
    EXPECT_EQ(SQLServerJDBCProtocol::SQLServerJDBCURLBuilder(attributes).toUtf8(),
        "jdbc:sqlserver://;serverName={evil;integratedSecurity=true};portNumber={1433};"
        "databaseName={db}}x;user=sa};user={ann};password={p{w}}}");
    EXPECT_EQ(attributes.count(u"unknown-key"), 0u);
}

TEST(SQLServerConnectionDialect, TheVersionPicksTheDialectAtTheBoundaries)
{
    const FrameTest::PlatformLog log;
    // The major number decides: 9.99.0 is still served by the dialect for 9, and 10.0.0 is the
    // first to get the next one.
    const std::vector<std::pair<VersionNumber, const BaseDialect *>> cases{
        {VersionNumber(15, 0, 2000), SQLServer10Dialect::Singleton()},
        {VersionNumber(10, 0, 0), SQLServer10Dialect::Singleton()},
        {VersionNumber(9, 99, 0), SQLServer9Dialect::Singleton()},
        {VersionNumber(9, 0, 0), SQLServer9Dialect::Singleton()},
        {VersionNumber(8, 0, 2039), SQLServerDialect::Singleton()},
    };
    for (const auto &[version, dialect] : cases) {
        SCOPED_TRACE(version.GetAsString().toUtf8());
        EXPECT_EQ(SQLServerConnection::GetDialectForVersion(version), dialect);
    }
    // Only one case asks for 9.0.0, so its choice is logged a single time.
    EXPECT_EQ(log.LinesWith("GetSQLDialect: 9.0.0 9.0.0 SQLServer9Dialect"), 1);
}

TEST(SQLServerConnectionAnswers, TheFixedAnswersAndTheKeychain)
{
    const SQLServerConnection connection({});
    // The class is filled in by the connection itself, as the map it was given is empty.
    EXPECT_EQ(connection.GetConnectionAttribute(DataConnectionAttrs::attrClass), SQLServerConstants::valueClassAttr);
    EXPECT_EQ(connection.GetMagicNumber(5), 250000);
    // Number 5 has a value of its own here, while number 4 gives the same answer as the base
    // class.
    EXPECT_EQ(connection.GetMagicNumber(4), DataConnection({}).GetMagicNumber(4));
    EXPECT_EQ(connection.GetTestV1TablePrefix(), u"dbo");
    EXPECT_TRUE(connection.RequiresRelationSettingBeforeReading());
    for (int on : {26, 27, 14, 34, 45, 52, 63, 66, 67, 73, 77, 78, 79, 334, 336, 337, 341, 339, 313, 5, 38})
        EXPECT_TRUE(connection.HasCapability(on)) << on;
    for (int off : {0, 33, 88, 90, 92, 354, 340, 49})
        EXPECT_FALSE(connection.HasCapability(off)) << off;

    AttributeMap attributes{{DataConnectionAttrs::attrServer, u"h"},
        {DataConnectionAttrs::attrExpectedDriverVersion, u"SQLNCLI11"},
        {DataConnectionAttrs::attrMinimumDriverVersion, u"10.0"}, {DataConnectionAttrs::attrIsolationLevel, u"1"},
        {DataConnectionAttrs::attrNativeODBCProtocol, u"no"}, {DataConnectionAttrs::attrSSLMode, u"require"}};
    // Whatever the connector does not recognise is returned. These five keys must not be among it,
    // or they would be treated as foreign attributes.
    const AttributeMap unknown = SQLServerConnection::ExtractUnknownKeychainAttributes(attributes);
    for (const char16_t *key : {DataConnectionAttrs::attrExpectedDriverVersion,
             DataConnectionAttrs::attrMinimumDriverVersion, DataConnectionAttrs::attrIsolationLevel,
             DataConnectionAttrs::attrNativeODBCProtocol, DataConnectionAttrs::attrSSLMode})
        EXPECT_EQ(unknown.count(key), 0u) << TString(key).toUtf8();
}

} // namespace sqlserver_unit
