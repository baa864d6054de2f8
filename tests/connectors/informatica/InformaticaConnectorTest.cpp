// The Informatica connector without its server: the newest-version matcher, the connection string,
// the test data set's rules, and the connect on the scripted driver manager.
#include "connectors/informatica/InformaticaConnection.h"
#include "connectors/informatica/InformaticaDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"

#include <gtest/gtest.h>

namespace informatica_unit {

using namespace FrameTest;

const TString kOlder = u"Informatica Data Services ODBC Driver 9.6.1";
const TString kNewer = u"Informatica Data Services ODBC Driver 10.1.0";

// The matcher is called directly with a list of installed names, so no connection takes part. It
// gives the chosen name in braces, or an empty string when no name fits.
TEST(InformaticaConnectorMatcher, TheHighestVersionWinsInBraces)
{
    // Made before the first call so that it covers all of them; the last check expects the word
    // Informatica nowhere in it.
    PlatformLog log;
    EXPECT_EQ(InformaticaProtocol::MatchDriver({kOlder, kNewer}, TString()), TString(u"{") + kNewer + u"}");
    // The requested name is not used, also when it names an installed driver the expression misses.
    EXPECT_EQ(InformaticaProtocol::MatchDriver({kOlder, u"Informatica ODBC 11"}, u"Informatica ODBC 11"),
        TString(u"{") + kOlder + u"}");
    // The name must begin with the fixed words: My in front rules it out, even though no other
    // driver is listed.
    EXPECT_EQ(
        InformaticaProtocol::MatchDriver({u"My Informatica Data Services ODBC Driver 12.0"}, TString()), TString());
    // The group runs to the first blank; case does not matter.
    EXPECT_EQ(
        InformaticaProtocol::MatchDriver({u"informatica data services odbc driver 10.2.0 HotFix 1", kNewer}, TString()),
        u"{informatica data services odbc driver 10.2.0 HotFix 1}");
    // The fixed words alone are not enough: x in the place of the version is no match.
    EXPECT_EQ(InformaticaProtocol::MatchDriver({u"Informatica Data Services ODBC Driver x"}, TString()), TString());
    EXPECT_EQ(InformaticaProtocol::MatchDriver({}, TString()), TString());
    EXPECT_EQ(log.Text().find("Informatica"), std::string::npos) << log.Text();
}

// The base set for the builder cases and the connects. The authentication value and the unknown
// key are there to be passed over: neither appears in the expected strings.
AttributeMap InformaticaAttributes()
{
    return {{DataConnectionAttrs::attrClass, InformaticaConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, kScriptedServer}, {DataConnectionAttrs::attrPort, u"6005"},
        {DataConnectionAttrs::attrDatabase, u"repo"}, {DataConnectionAttrs::attrService, u"DIS_1"},
        {DataConnectionAttrs::attrUsername, u"ann"},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(kScriptedPassword)},
        {DataConnectionAttrs::attrAuthentication, u"kerberos"}, {u"unknown-key", u"x"}};
}

class InformaticaConnectorScripted : public ScriptedConnectorTest
{
protected:
    void SetUp() override
    {
        // Filled before the base set-up, so that both drivers are already listed when its steps
        // run.
        m_api.listedDrivers = {kOlder, kNewer};
        ScriptedConnectorTest::SetUp();
    }
};

TEST_F(InformaticaConnectorScripted, TheNewestDriverTheServiceAndTheFixedAuthenticationMode)
{
    // What follows the DIS value in each case. AUTHMODE keeps its fixed text although the
    // attributes ask for kerberos.
    const std::string tail =
        ";AUTHMODE=Native or LDAP authentication;DATABASE=repo;SERVER=scripted.test;PORT=6005;UID=ann;";
    const std::string driver = "DRIVER={Informatica Data Services ODBC Driver 10.1.0};DIS=";
    const std::string password = std::string("PWD=") + kScriptedPassword;
    const TString service(DataConnectionAttrs::attrService);
    // The second member of a case changes the base attributes, the third is the string expected.
    // An empty service leaves DIS=; in place instead of dropping the key. Extras follow the
    // password after a semicolon. The password p;} is put in braces with its own closing brace
    // doubled, which gives {p;}}}.
    ExpectBuilderCases(&InformaticaProtocol::InformaticaDSBuilder, InformaticaAttributes(),
        {
            {"all set", {}, driver + "DIS_1" + tail + password,
                {u"unknown-key", DataConnectionAttrs::attrAuthentication}, {service}},
            {"no service", {{service, u""}}, driver + tail + password, {}, {service}},
            {"extras last", {{ODBCConstants::attrODBCConnectStringExtras, u"Trace=1"}},
                driver + "DIS_1" + tail + password + ";Trace=1"},
            {"password with ; and }", {{DataConnectionAttrs::attrPassword, u"p;}"}},
                driver + "DIS_1" + tail + "PWD={p;}}}"},
        });
    // Empty attributes are enough for the answer: it is 64 bits without a driver being named.
    EXPECT_EQ(InformaticaProtocol::DetectDriverBitness({}), DriverBitness64);
}

TEST_F(InformaticaConnectorScripted, ConnectsWithItsLineAndDialect)
{
    // The log line carries this text unchanged and beside it the version recognized in it, 10.1.0,
    // without the build.
    m_api.dbmsVersion = u"10.1.0 build 17";
    InformaticaConnection connection(InformaticaAttributes());
    connection.Connect(false);
    EXPECT_EQ(m_log.LinesWith("Connected to Informatica version \"10.1.0 build 17\", recognized as \"10.1.0\""), 1)
        << m_log.Text();
    EXPECT_EQ(connection.GetDialect(), InformaticaDialect::Singleton());
    connection.EnsureDefaultCollation();
    EXPECT_EQ(connection.GetDefaultCollation(), GetBinaryCollation());
}

TEST_F(InformaticaConnectorScripted, TheTestSchemasTablesAndPrefixedMetadataGoToTheRewriter)
{
    const RefCntPtr<RecordingRewriter> rewriter(new RecordingRewriter);
    // Registered under the connector's class before any connection is made, through a static call,
    // so the entry is not bound to an object of this test and has to be taken back below.
    SQLMetadataRewriterPool::Register(InformaticaConstants::valueClassAttr, rewriter);
    const TString schema(InformaticaConstants::sTestV1SchemaName);
    // The schema decides, and the case of its letters does not matter. Another schema, or a table
    // named without one, is not passed to the rewriter.
    const std::vector<std::pair<std::vector<TString>, bool>> relations{{{schema, u"orders"}, true},
        {{schema.toUpper(), u"orders"}, true}, {{u"other", u"orders"}, false}, {{u"orders"}, false}};
    for (const auto &[name, rewritten] : relations) {
        SCOPED_TRACE(name.back().toUtf8() + " in " + name.front().toUtf8());
        InformaticaConnection connection(InformaticaAttributes());
        // One rewriter serves all the connections of the loop, so its count starts again for each.
        rewriter->relations = 0;
        connection.SetRelation(TableRelation(name));
        EXPECT_EQ(rewriter->relations, rewritten ? 1 : 0);
    }

    InformaticaConnection connection(InformaticaAttributes());
    connection.Connect(false);
    // The x in front shows that the table prefix counts also when it does not begin the name.
    const TString prefixed = TString(u"x") + InformaticaConstants::sTestV1TablePrefix + u"orders";
    for (const TString &table : {prefixed, TString(u"orders")}) {
        // The records themselves are not checked, only which of the two names reached the
        // rewriter.
        std::vector<MetadataRecord> records;
        connection.GetOpenProtocol().ReadMetadata({{DataConnectionAttrs::attrTablename, table}}, records);
    }
    // Taken back before the checks; the rewriter's own lists stay readable through the local
    // pointer.
    SQLMetadataRewriterPool::Register(InformaticaConstants::valueClassAttr, nullptr);
    EXPECT_EQ(rewriter->tables, std::vector<TString>{prefixed});
    EXPECT_EQ(m_log.LinesWith("SQLMetadataRewriter not found"), 0) << m_log.Text();
}

} // namespace informatica_unit
