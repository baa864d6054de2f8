// The Athena connector: its URL and properties for a table of attributes (hostile server text
// encoded, a port that is no number refused), the attributes the builder keeps, the Presto dialect
// for every version, and the connect that fails clearly without a Java runtime and shows no secret.
#include "connectors/athena/AthenaConnection.h"
#include "connectors/presto/PrestoConnection.h"
#include "connectors/presto/PrestoDialect.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/ConnectorSessionTest.h"

#include <gtest/gtest.h>

namespace athena_unit {

namespace Attrs = DataConnectionAttrs;
using namespace FrameTest;

// Used as the password, then searched for in the error messages and in the log, so it has to be a
// text that nothing else would print.
constexpr char kSecret[] = "Athena-Secret-3";

// Sets more than the URL needs. The connect string extras and the authentication must be gone from
// the map after the URL is built, while database, schema, initial SQL, warehouse and credentials
// must survive for later steps.
AttributeMap AthenaAttributes()
{
    return {{Attrs::attrClass, AthenaConstants::valueClassAttr},
        {Attrs::attrServer, u"athena.eu-west-1.amazonaws.test"}, {Attrs::attrPort, u"443"},
        {Attrs::attrWarehouse, u"s3://results/q/"}, {Attrs::attrDatabase, u"sales"}, {Attrs::attrSchema, u"public"},
        {Attrs::attrUsername, u"AKIAEXAMPLE"}, {Attrs::attrPassword, TString::fromUtf8(kSecret)},
        {Attrs::attrInitialSQL, u"SELECT 1"}, {ODBCConstants::attrODBCConnectStringExtras, u"A=1"},
        {Attrs::attrAuthentication, u"x"}};
}

TEST(AthenaConnectorURL, TheTemplateWithTheServerEncodedAndThePortAsItStands)
{
    const struct
    {
        const char *name;
        AttributeMap changes;
        std::string url;
    } cases[] = {
        {"all set", {}, "jdbc:awsathena://athena.eu-west-1.amazonaws.test:443/"},
        {"no port: the colon before the slash", {{Attrs::attrPort, u""}},
            "jdbc:awsathena://athena.eu-west-1.amazonaws.test:/"},
        {"no server", {{Attrs::attrServer, u""}}, "jdbc:awsathena://:443/"},
        {"a slash, an at sign, a question mark and blanks are encoded",
            {{Attrs::attrServer, u"evil.test/x?y=1@other host"}},
            "jdbc:awsathena://evil.test%2Fx%3Fy%3D1%40other%20host:443/"},
        {"a colon and non-ASCII are encoded", {{Attrs::attrServer, u"h\u00e9:99"}},
            "jdbc:awsathena://h%C3%A9%3A99:443/"},
        {"the highest port", {{Attrs::attrPort, u"65535"}}, "jdbc:awsathena://athena.eu-west-1.amazonaws.test:65535/"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        AttributeMap attributes = AthenaAttributes();
        // An empty value in a row means that the key is erased, so "no port" and "no server" test
        // an absent attribute. The template's colons and slashes stay in place around the gap.
        for (const auto &[key, value] : row.changes) {
            if (value.empty())
                attributes.erase(key);
            else
                attributes[key] = value;
        }
        // This call also edits the map, and the checks below look at what it left there, so it
        // must come before them.
        EXPECT_EQ(AthenaJDBCProtocol::AthenaJDBCURLBuilder(attributes).toUtf8(), row.url);
        EXPECT_EQ(attributes.count(ODBCConstants::attrODBCConnectStringExtras), 0u);
        EXPECT_EQ(attributes.count(Attrs::attrAuthentication), 0u);
        for (const char16_t *kept : {Attrs::attrDatabase, Attrs::attrSchema, Attrs::attrInitialSQL,
                 Attrs::attrWarehouse, Attrs::attrUsername, Attrs::attrPassword})
            EXPECT_EQ(attributes.count(kept), 1u) << TString(kept).toUtf8();
    }
}

// A port that is present must be plain ASCII digits from 1 to 65535. The list takes 0 and 65536
// just outside the range, signs, a blank, trailing text, and fullwidth digits that read as 443 but
// are other characters. An absent port is allowed, as the URL cases show.
TEST(AthenaConnectorURL, APortThatIsNoNumberIsRefused)
{
    for (const char16_t *port : {u"443/x", u"44 3", u"-1", u"0", u"65536", u"123456", u"\uff14\uff14\uff13", u"+443"}) {
        SCOPED_TRACE(TString(port).toUtf8());
        AttributeMap attributes = AthenaAttributes();
        // Each port goes into a fresh map, so that a refusal can come from this value alone.
        attributes[Attrs::attrPort] = port;
        try {
            AthenaJDBCProtocol::AthenaJDBCURLBuilder(attributes);
            ADD_FAILURE() << "built";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
        }
    }
}

TEST(AthenaConnectorProperties, UserPasswordAndTheStagingDirectoryEvenWhenEmpty)
{
    AttributeMap attributes = AthenaAttributes();
    EXPECT_EQ(AthenaJDBCProtocol::AthenaJDBCPropertiesBuilder(attributes),
        (JDBCProtocol::Properties{{u"user", u"AKIAEXAMPLE"}, {u"password", TString::fromUtf8(kSecret)},
            {AthenaConstants::values3dir, u"s3://results/q/"}}));
    // With nothing but the class set, the three properties are still passed with empty values;
    // they are not left out.
    AttributeMap bare{{Attrs::attrClass, AthenaConstants::valueClassAttr}};
    EXPECT_EQ(AthenaJDBCProtocol::AthenaJDBCPropertiesBuilder(bare),
        (JDBCProtocol::Properties{{u"user", u""}, {u"password", u""}, {AthenaConstants::values3dir, u""}}));
    // The warehouse goes as the property alone, never into the URL.
    EXPECT_EQ(AthenaJDBCProtocol::AthenaJDBCURLBuilder(attributes).toUtf8().find("results"), std::string::npos);
}

// Athena has no dialect of its own: the comparison is with the one shared Presto object, so an
// equal copy would not pass.
TEST(AthenaConnectorConnection, PrestoForEveryVersionAndItsCapabilities)
{
    AthenaConnection connection(AthenaAttributes());
    EXPECT_EQ(connection.GetConnectionAttribute(Attrs::attrClass), AthenaConstants::valueClassAttr);
    EXPECT_EQ(connection.GetDialect(), PrestoDialect::Singleton());
    // An unset version, a very low one and a higher one give the same dialect, so the version
    // plays no part in the choice here.
    for (const VersionNumber &version : {VersionNumber(), VersionNumber(0, 5, 0), VersionNumber(3, 0, 0)})
        EXPECT_EQ(PrestoConnection::GetDialectForVersion(version), PrestoDialect::Singleton());
    // Pairs of a capability number and its expected state. Both states occur, so a connection that
    // answered the same for every number would fail.
    for (const auto &[capability, on] : std::vector<std::pair<int, bool>>{
             {58, true}, {135, false}, {258, true}, {289, false}, {55, true}, {53, false}, {64, true}, {28, false}})
        EXPECT_EQ(connection.HasCapability(capability), on) << capability;
}

// Adds nothing to its base, which supplies the log that the test reads; it gives the suite its
// name.
class AthenaConnectorSession : public ConnectorSessionTest
{ };

TEST_F(AthenaConnectorSession, TheConnectFailsNamingTheMissingRuntimeAndShowsNoSecret)
{
    AthenaConnection connection(AthenaAttributes());
    try {
        connection.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        // The missing runtime has type 7, while a bad port has type 4, so the type tells which
        // step failed.
        EXPECT_EQ(failure.GetType(), 7);
        const std::string messages = failure.GetConcatenatedMessages().toUtf8();
        EXPECT_NE(messages.find("a Java runtime with JDBC drivers"), std::string::npos) << messages;
        EXPECT_EQ(messages.find(kSecret), std::string::npos) << messages;
    }
    EXPECT_FALSE(connection.IsConnected());
    // The log is searched as well as the exception, since a connect writes to both.
    EXPECT_EQ(m_log.Text().find(kSecret), std::string::npos) << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("Connected to Athena"), 0) << m_log.Text();

    // A port that is no number is the builder's refusal, before the missing runtime.
    AttributeMap attributes = AthenaAttributes();
    // The digits come first and the rest is not a number, so the whole value is refused and not
    // cut to 443.
    attributes[Attrs::attrPort] = u"443;x";
    AthenaConnection refused(attributes);
    try {
        refused.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        // Type 4 and not 7 shows that the URL is built before a Java runtime is looked for.
        EXPECT_EQ(failure.GetType(), 4);
    }
}

} // namespace athena_unit
