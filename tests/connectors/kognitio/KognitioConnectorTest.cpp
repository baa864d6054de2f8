// The Kognitio connector without its server: the connection string with its SSL switch, the
// table-form matcher, temporary-table names, and the connect on the scripted driver manager.
#include "connectors/kognitio/KognitioConnection.h"
#include "connectors/kognitio/KognitioDialect.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"

#include <gtest/gtest.h>

namespace kognitio_unit {

using namespace FrameTest;

// Ignores the driver requested and returns its fixed name, so the builder's string doesn't depend
// on what is installed.
class NamedLocator : public DriverLocator
{
public:
    explicit NamedLocator(TString name) : m_name(std::move(name)) { }
    TString LocateDriver(const TString &) const override { return m_name; }

private:
    TString m_name;
};

// A full set of attributes from which the cases depart by overriding single keys. The unknown key
// is there to show how keys outside the connector's own are treated.
AttributeMap KognitioAttributes()
{
    return {{DataConnectionAttrs::attrClass, KognitioConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, kScriptedServer}, {DataConnectionAttrs::attrDatabase, u"sales"},
        {DataConnectionAttrs::attrPort, u"6550"}, {DataConnectionAttrs::attrUsername, u"ann"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kScriptedPassword)},
        {DataConnectionAttrs::attrExpectedDriverVersion, ScriptedOdbcApi::kDriverName}, {u"unknown-key", u"x"}};
}

// Each case checks the whole string, so the order of the parts counts as well as their values. SSL
// is Y for the modes require and verify, and N for another mode or none.
TEST(KognitioConnectorBuilder, TheServerKeysAndTheSSLSwitchInOrder)
{
    PlatformLog log;
    // The part before the password, which most cases share. The driver is the locator's name, not
    // the one in the attributes, because the locator given here ignores the request.
    const std::string head = "DRIVER={Kognitio ODBC Driver};DATABASE=sales;SERVER=scripted.test;PORT=6550;UID=ann;";
    const std::string password = std::string("PWD=") + kScriptedPassword;
    // Adapts the builder to the two arguments the case runner passes, with the locator fixed to
    // the Kognitio name.
    const auto build = [](AttributeMap &attributes, std::vector<TString> &parts) {
        KognitioODBCProtocol::KognitioDSBuilder(attributes, parts, NamedLocator(KognitioConstants::valueDriver));
    };
    const TString port(DataConnectionAttrs::attrPort);
    // Extras that set SSL replace the connector's own switch, even as "ssl" in lower case and with
    // the mode at require. A value with special characters is put in braces and its closing brace
    // doubled, so a;b}c becomes {a;b}}c}.
    ExpectBuilderCases(build, KognitioAttributes(),
        {
            {"no SSL mode", {}, head + password + ";SSL=N", {port, u"unknown-key"},
                {DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::attrExpectedDriverVersion}},
            {"require", {{DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::valueSSLRequire}},
                head + password + ";SSL=Y", {port}},
            // Verification asked for is never a plain link.
            {"verify", {{DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::valueSSLVerify}},
                head + password + ";SSL=Y", {port}},
            {"another mode", {{DataConnectionAttrs::attrSSLMode, u"prefer"}}, head + password + ";SSL=N"},
            {"the extras set SSL, in another case",
                {{DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::valueSSLRequire},
                    {ODBCConstants::attrODBCConnectStringExtras, u"ssl=N;Trace=1"}},
                head + password + ";ssl=N;Trace=1", {port}},
            {"nothing but the class",
                {{DataConnectionAttrs::attrServer, u""}, {DataConnectionAttrs::attrDatabase, u""}, {port, u""},
                    {DataConnectionAttrs::attrUsername, u""}, {DataConnectionAttrs::attrPassword, u""}},
                "DRIVER={Kognitio ODBC Driver};DATABASE=;SERVER=;PORT=;UID=;PWD=;SSL=N", {port},
                {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrPassword}},
            {"password with ; and }", {{DataConnectionAttrs::attrPassword, u"a;b}c"}}, head + "PWD={a;b}}c};SSL=N"},
        });
    // The log spans all seven cases, and the message about SSL must be in it once in total.
    EXPECT_EQ(log.LinesWith(TString(LookupTFmtStr(576433585).arg(TString(u"SSL"))).toUtf8()), 1) << log.Text();

    // A located name with a brace stays one value; none found leaves the value empty.
    std::vector<TString> parts;
    // The same attributes serve both of the following builds, so the second also shows that
    // building twice from one map still works.
    AttributeMap attributes = KognitioAttributes();
    KognitioODBCProtocol::KognitioDSBuilder(attributes, parts, NamedLocator(u"K}{odbc"));
    EXPECT_EQ(parts.front(), u"DRIVER={K}}{odbc}");
    // The builder appends to the list, so without this the first element would still be the driver
    // part of the build before.
    parts.clear();
    KognitioODBCProtocol::KognitioDSBuilder(attributes, parts, NamedLocator(TString()));
    EXPECT_EQ(parts.front(), u"DRIVER=");
}

// The requested name is tried first, then the connector's own table of names, and an empty string
// means that neither is installed.
TEST(KognitioConnectorMatcher, TheRequestedDriverOrTheTablesOrNone)
{
    PlatformLog log;
    const TString kognitio(KognitioConstants::valueDriver);
    EXPECT_EQ(KognitioODBCProtocol::MatchDriver({kognitio, u"Other"}, u"Other"), u"Other");
    EXPECT_EQ(KognitioODBCProtocol::MatchDriver({kognitio, u"Other"}, u"Missing"), kognitio);
    EXPECT_EQ(KognitioODBCProtocol::MatchDriver({kognitio}, TString()), kognitio);
    // Checked before the failing search below, because the log keeps its lines and the later count
    // would otherwise include these calls.
    EXPECT_EQ(log.LinesWith("Unable to locate"), 0);
    // The name in lower case isn't accepted, so installed names are compared exactly.
    EXPECT_EQ(KognitioODBCProtocol::MatchDriver({u"kognitio odbc driver"}, TString()), TString());
    EXPECT_EQ(
        log.LinesWith("KognitioODBCProtocol::MatchDriver: Unable to locate any of the expected Kognitio drivers."), 1)
        << log.Text();

    const auto drivers = KognitioODBCProtocol::EnumerateSupportedDrivers({});
    // A fatal check, since the lines below dereference the first entry.
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers.begin()->driverName, kognitio);
    EXPECT_EQ(drivers.begin()->minimumVersion, VersionNumber(8, 1, 1));
}

// The extraction moves secrets rather than copying them: the password ends up in the result and is
// gone from the attributes. The protocol flag stays behind, and the unknown key isn't taken for a
// secret.
TEST(KognitioConnectorKeychain, ThePlainFormTakesTheSecretsOnly)
{
    AttributeMap attributes = KognitioAttributes();
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = DataConnectionAttrs::valueYesAttr;
    const AttributeMap secrets = KognitioConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(secrets.count(DataConnectionAttrs::attrPassword), 1u);
    EXPECT_EQ(secrets.count(u"unknown-key"), 0u);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrPassword), 0u);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrNativeODBCProtocol), 1u);
}

class KognitioConnectorScripted : public ScriptedConnectorTest
{ };

// The version is the word after the first one: "Kognitio 8.2.1 (rel 4)" gives 8.2.1. An empty
// text, or a bare "8.2.1" with nothing after its first word, gives 0.0.0, and the connect still
// succeeds.
TEST_F(KognitioConnectorScripted, TheConnectLineReadsTheVersionAfterItsFirstWord)
{
    const std::vector<std::pair<TString, std::string>> cases{
        {u"Kognitio 8.2.1 (rel 4)", "8.2.1"}, {u"", "0.0.0"}, {u"8.2.1", "0.0.0"}};
    for (const auto &[text, recognized] : cases) {
        SCOPED_TRACE(text.toUtf8());
        // Must be set before the connect, which is when the version is read.
        m_api.dbmsVersion = text;
        // A new link for each version.
        m_pool->CloseAllProtocols();
        KognitioConnection connection(KognitioAttributes());
        connection.Connect(false);
        EXPECT_EQ(connection.GetServerVersion().GetAsString().toUtf8(), recognized);
        // The log runs through all three cases, but their texts differ, so each line is still
        // expected exactly once.
        EXPECT_EQ(m_log.LinesWith(
                      "Connected to Kognitio version \"" + text.toUtf8() + "\", recognized as \"" + recognized + "\""),
            1)
            << m_log.Text();
        // The dialect is the one shared instance, even when the version wasn't recognised.
        EXPECT_EQ(connection.GetDialect(), KognitioDialect::Singleton());
    }
    ASSERT_FALSE(m_api.connectStrings.empty());
    // No locator is given in this test, so the driver requested in the attributes is used, and the
    // string starts with the scripted driver's name.
    EXPECT_TRUE(m_api.connectStrings.front().startsWith(u"DRIVER={Scripted Driver};DATABASE=sales;SERVER="))
        << m_api.connectStrings.front().toUtf8();
}

// One name is generated with the flag and one without, so the protocol's set of temporary tables
// shows which of them was registered.
TEST_F(KognitioConnectorScripted, TemporaryNamesLoseTheirHashAndTheFlagRegistersThem)
{
    KognitioConnection connection(KognitioAttributes());
    connection.Connect(false);
    // The leading hash is dropped and a suffix follows after an underscore, so "#Temp" becomes a
    // name that starts with "Temp_".
    const QualifiedName hashed = connection.GenerateTempTableName(u"#Temp", true, nullptr);
    ASSERT_EQ(hashed.GetComponents().size(), 1u);
    EXPECT_TRUE(hashed.GetLeafValue().startsWith(u"Temp_")) << hashed.GetLeafValue().toUtf8();
    const QualifiedName plain = connection.GenerateTempTableName(u"Plain", false, nullptr);
    EXPECT_TRUE(plain.GetLeafValue().startsWith(u"Plain_")) << plain.GetLeafValue().toUtf8();
    // The set of temporary tables belongs to ProtocolBase, so the connection's protocol is cast
    // down to it and checked before use.
    const auto *protocol = dynamic_cast<const ProtocolBase *>(connection.GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    // Comparing the whole set proves that the flagged name is in it by its full form and that the
    // plain one isn't.
    EXPECT_EQ(protocol->GetTempTables(), std::set<TString>{hashed.GetFullValue()});
}

// The read is expected to return normally and leave one log line, so a caller learns of the absent
// rewriter from the log and not from an exception.
TEST_F(KognitioConnectorScripted, MetadataWithoutARewriterIsLogged)
{
    KognitioConnection connection(KognitioAttributes());
    connection.Connect(false);
    std::vector<MetadataRecord> records;
    // The request names a table instead of giving a query text.
    connection.GetOpenProtocol().ReadMetadata({{DataConnectionAttrs::attrTablename, u"t"}}, records);
    EXPECT_EQ(m_log.LinesWith("KognitioODBCProtocol::ReadMetadataImpl: SQLMetadataRewriter not found."), 1)
        << m_log.Text();
}

} // namespace kognitio_unit
