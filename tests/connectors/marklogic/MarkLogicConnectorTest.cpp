// The MarkLogic connector without its server: the connection string with its SSL mode, the driver
// matcher, the fixed catalog, the cast marks, and the connect, the UTC session and the variable
// read on the scripted driver manager.
#include "connectors/marklogic/MarkLogicConnection.h"
#include "connectors/marklogic/MarkLogicDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"

#include <gtest/gtest.h>

namespace marklogic_unit {

using namespace FrameTest;

// Checks the connector from its static functions up to a connected session. The builder, matcher,
// cast and catalogue tests call functions directly or use an unconnected object, with a stub
// locator where a driver has to be looked up. The scripted tests connect first and then judge the
// outcome by the connection strings and statements that the scripted driver manager recorded. They
// share one attribute map, whose database name reaches a directly called builder unchanged but is
// replaced once a connection object takes the map.
class FixedMarkLogicLocator : public DriverLocator
{
public:
    explicit FixedMarkLogicLocator(TString name) : m_name(std::move(name)) { }
    TString LocateDriver(const TString &) const override { return m_name; }

private:
    TString m_name;
};

AttributeMap MarkLogicAttributes()
{
    // The database "docs" is there to be overridden: the builder writes DATABASE=docs, while a
    // connection made from the same map connects with DATABASE=default.
    return {{DataConnectionAttrs::attrClass, MarkLogicConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, kScriptedServer}, {DataConnectionAttrs::attrDatabase, u"docs"},
        {DataConnectionAttrs::attrPort, u"8000"}, {DataConnectionAttrs::attrUsername, u"ann"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kScriptedPassword)},
        {DataConnectionAttrs::attrExpectedDriverVersion, u"MarkLogic SQL"}, {u"unknown-key", u"x"}};
}

// What follows the password when no SSL attribute is set. SSLmode=allow is the value for that
// case; both SSL modes tried below give SSLmode=require instead.
const std::string kTail = ";PORT=8000;SSLmode=allow;BOOLSASCHAR=0;LFCONVERSION=0;UseDeclareFetch=0";

TEST(MarkLogicConnectorBuilder, PostgreSQLKeysOnlyTheListedPartsAndTheSSLAttributeHonoured)
{
    // The text is split just before the password so that a case can put a quoted password between
    // this head and the tail.
    const std::string head = "DRIVER={MarkLogic SQL};DATABASE=docs;SERVER=scripted.test;UID=ann;";
    const std::string password = std::string("PWD=") + kScriptedPassword;
    // The lambda fixes the locator, so the expected text does not depend on which drivers the
    // machine has.
    const auto build = [](AttributeMap &attributes, std::vector<TString> &parts) {
        MarkLogicODBCProtocol::MarkLogicDSBuilder(attributes, parts, FixedMarkLogicLocator(u"MarkLogic SQL"));
    };
    const TString ssl(DataConnectionAttrs::attrSSLMode);
    const TString extras(ODBCConstants::attrODBCConnectStringExtras);
    const std::string require = ";PORT=8000;SSLmode=require;BOOLSASCHAR=0;LFCONVERSION=0;UseDeclareFetch=0";
    // Extras are matched to listed parts without regard to case: sslmode=disable changes the value
    // of SSLmode in its old place, while Fetch=50 matches no listed part and goes to the end. A
    // password with a semicolon is put in braces and its closing brace doubled, so a;b}c becomes
    // {a;b}}c}.
    ExpectBuilderCases(build, MarkLogicAttributes(),
        {
            {"no SSL attribute", {}, head + password + kTail,
                {u"unknown-key", DataConnectionAttrs::attrExpectedDriverVersion}},
            {"SSL required", {{ssl, DataConnectionAttrs::valueSSLRequire}}, head + password + require, {}, {ssl}},
            {"any SSL mode asks for it", {{ssl, DataConnectionAttrs::valueSSLPrefer}}, head + password + require},
            {"extras replace a listed part and the rest follow", {{extras, u"sslmode=disable;Fetch=50"}},
                head + password + ";PORT=8000;SSLmode=disable;BOOLSASCHAR=0;LFCONVERSION=0;UseDeclareFetch=0;Fetch=50"},
            {"password with ; and }", {{DataConnectionAttrs::attrPassword, u"a;b}c"}}, head + "PWD={a;b}}c}" + kTail},
        });

    // No driver installed: the driver part stays empty and the link refuses it.
    AttributeMap attributes = MarkLogicAttributes();
    // The builder takes the map and the list by reference, so this direct call works on its own
    // pair.
    std::vector<TString> parts;
    MarkLogicODBCProtocol::MarkLogicDSBuilder(attributes, parts, FixedMarkLogicLocator(TString()));
    // An empty driver name is written without braces, unlike the located name in the cases above.
    EXPECT_EQ(JoinedParts(parts), "DRIVER=;DATABASE=docs;SERVER=scripted.test;UID=ann;" + password + kTail);
    ExpectDriverExtrasByKeyAndNulRefused(build, MarkLogicAttributes());
}

// The matcher compares from the start of an installed name. A requested name is matched the same
// way and, once given, has no fallback to the connector's own names.
TEST(MarkLogicConnectorMatcher, EitherNameAsAPrefixOrTheRequest)
{
    // The log must exist before the first match, because the count of 3 below covers the three
    // successful matches.
    PlatformLog log;
    const TString name32(MarkLogicConstants::sDriverName_32bit);
    const TString name64(MarkLogicConstants::sDriverName_64bit);
    // With both of the connector's names installed and no request, the sDriverName_32bit one wins
    // although it stands second in the list.
    EXPECT_EQ(MarkLogicODBCProtocol::MatchDriver({name64, name32, u"Other"}, TString()), name32);
    EXPECT_EQ(MarkLogicODBCProtocol::MatchDriver({name64 + u" 9.0", u"Other"}, TString()), name64 + u" 9.0");
    EXPECT_EQ(MarkLogicODBCProtocol::MatchDriver({name32, u"Other 2"}, u"Other"), u"Other 2");
    EXPECT_EQ(log.LinesWith("Detected driver: "), 3) << log.Text();
    // The known name in the middle of a longer one is no match, and the missing "Other" does not
    // fall back to the installed name32. Neither miss adds a "Detected driver" line, so the count
    // stays at 3.
    EXPECT_EQ(MarkLogicODBCProtocol::MatchDriver({u"My MarkLogic SQL"}, TString()), TString());
    EXPECT_EQ(MarkLogicODBCProtocol::MatchDriver({name32}, u"Other"), TString());
    EXPECT_EQ(log.LinesWith("Detected driver: "), 3) << log.Text();

    // Two entries come back although nothing is passed in, so the list does not depend on the
    // argument.
    const auto drivers = MarkLogicODBCProtocol::EnumerateSupportedDrivers({});
    ASSERT_EQ(drivers.size(), 2u);
    for (const auto &driver : drivers) {
        EXPECT_EQ(driver.minimumVersion, VersionNumber(7, 0, 0));
        EXPECT_EQ(driver.kind, 2);
    }
}

TEST(MarkLogicConnector, TheDefaultCatalogWhateverTheDataSourceNamesAndNoServerCollation)
{
    // Connect is not called in this test: the catalogue, the dialect and the capabilities must be
    // right on an unconnected object.
    MarkLogicConnection connection(MarkLogicAttributes());
    EXPECT_EQ(
        connection.GetConnectionAttribute(DataConnectionAttrs::attrDatabase), MarkLogicConstants::valueDefaultCatalog);
    // A clone must not bring back the database name that the data source gave.
    const RefCntPtr<DataConnection> clone = connection.Clone();
    EXPECT_EQ(
        clone->GetConnectionAttribute(DataConnectionAttrs::attrDatabase), MarkLogicConstants::valueDefaultCatalog);
    EXPECT_EQ(connection.GetDialect(), MarkLogicDialect::Singleton());
    EXPECT_EQ(MarkLogicConnection::GetDialectForVersion(VersionNumber(9, 0)), MarkLogicDialect::Singleton());
    EXPECT_EQ(connection.GetTestV1TablePrefix(), TString());
    EXPECT_FALSE(connection.HasCapability(9));
    EXPECT_TRUE(connection.HasCapability(135));

    AttributeMap attributes = MarkLogicAttributes();
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = DataConnectionAttrs::valueYesAttr;
    // The function changes the caller's map: the native protocol choice is gone from it
    // afterwards, and the password is in the returned map.
    const AttributeMap secrets = MarkLogicConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
    EXPECT_EQ(secrets.count(DataConnectionAttrs::attrPassword), 1u);
}

TEST(MarkLogicConnectorMetadata, DatesAndDateTimesAreMarkedForTheCastOthersUnchanged)
{
    std::vector<MetadataRecord> records;
    // Each record is named after its type's number, which keeps the original type readable after
    // the call.
    for (DataType type : {DT_INTEGER, DT_REAL, DT_STRING, DT_DATETIME, DT_BOOLEAN, DT_DATE, DT_UNKNOWN})
        records.emplace_back(MetadataRecordClass::Column, TString::number(static_cast<int>(type)), 0, type);
    MarkLogicODBCProtocol::MarkCasts(records);
    for (const MetadataRecord &record : records) {
        SCOPED_TRACE(record.GetRemoteName().toUtf8());
        EXPECT_EQ(
            record.GetCastToLocalType(), record.GetLocalType() == DT_DATETIME || record.GetLocalType() == DT_DATE);
        // The check above takes the type from the record itself, so it would miss a type changed
        // by MarkCasts. The name still holds the first number and shows such a change.
        EXPECT_EQ(record.GetRemoteName(), TString::number(static_cast<int>(record.GetLocalType())));
    }
}

class MarkLogicConnectorScripted : public ScriptedConnectorTest
{
protected:
    void SetUp() override
    {
        ScriptedConnectorTest::SetUp();
        // Set after the base's SetUp so that nothing done there can replace it. Only the x64 name
        // is listed, while the attributes ask for "MarkLogic SQL": the connection finds its driver
        // by the prefix rule.
        m_api.listedDrivers = {TString(MarkLogicConstants::sDriverName_64bit)};
    }
};

TEST_F(MarkLogicConnectorScripted, ConnectsToTheDefaultCatalogInAUTCSession)
{
    // The version has to be scripted before Connect, which reads and logs it.
    m_api.dbmsVersion = u"10.0-4";
    MarkLogicConnection connection(MarkLogicAttributes());
    connection.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Connected to MarkLogic version \"10.0-4\""), 1) << m_log.Text();
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    const std::string connected = m_api.connectStrings.front().toUtf8();
    // rfind from position 0 can match only at the very start, which makes this a test for the
    // beginning of the string.
    EXPECT_EQ(connected.rfind("DRIVER={MarkLogic SQL (x64)};DATABASE=default;SERVER=scripted.test;", 0), 0u)
        << connected;
    // The session starts with the first statement.
    EXPECT_EQ(m_api.Executed(u"SET TIMEZONE TO 'UTC'"), 0);
    // This first query brings the time zone statement with it: its count goes from 0 to 1.
    connection.GetOpenProtocol().RunQuery(RawQuery(u"SELECT 1", false, false, false, true), {});
    EXPECT_EQ(m_api.Executed(u"SET TIMEZONE TO 'UTC'"), 1);
    const auto *protocol = dynamic_cast<const ProtocolBase *>(connection.GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->GetCapability(234), std::optional<bool>(true));
    // An optional that holds false is a definite answer; an empty optional would fail this
    // comparison.
    EXPECT_EQ(protocol->GetCapability(245), std::optional<bool>(false));
    // No collation query, no probe.
    connection.EnsureDefaultCollation();
    EXPECT_EQ(connection.GetDefaultCollation(), GetUnknownCollation());
    EXPECT_EQ(m_api.Executed(u"lc_collate"), 0);
    EXPECT_EQ(m_api.Executed(u"CHECKTEMP"), 0);
}

TEST_F(MarkLogicConnectorScripted, AVariableNameWithABlankOrAQuoteStaysOneIdentifier)
{
    MarkLogicConnection connection(MarkLogicAttributes());
    connection.Connect(false);
    // A name is wrapped in double quotes and each quote inside it doubled. The second name
    // therefore stays one identifier and its DROP TABLE text is never a statement of its own.
    for (const TString &name : {TString(u"time zone"), TString(u"x\"; DROP TABLE t; --")}) {
        const DataValue value = connection.GetServerVariable(name, DT_STRING);
        // No answer is scripted for either name, and a variable without a value comes back as
        // null, not as an exception.
        EXPECT_TRUE(value.IsNull());
    }
    EXPECT_EQ(m_api.Executed(u"show \"time zone\""), 1);
    EXPECT_EQ(m_api.Executed(u"show \"x\"\"; DROP TABLE t; --\""), 1);

    // An error that the server reports for the statement must reach the caller, unlike the missing
    // value above.
    m_api.failures = {{u"show \"gone\"", {u"42704", 1, u"[CorTest] unrecognized configuration parameter"}}};
    EXPECT_THROW(connection.GetServerVariable(u"gone", DT_STRING), CorvaneException);
}

} // namespace marklogic_unit
