// The SharePoint Lists connector without its driver: the string row by row of the authentication
// table, the edition rule, what the attributes keep, the matcher, the connect on the scripted
// driver manager (dialect before the line, failures unchanged), and the formatter's rows.
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/sharepoint/SharepointListsConnection.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ODataDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/ConnectorTestCases.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/infrastructure/FormatterTestSupport.h"

#include <gtest/gtest.h>

namespace sharepoint_unit {

namespace Attrs = DataConnectionAttrs;
namespace Sharepoint = SharepointListsConstants;
using namespace FrameTest;

// The starting attributes of the tests below, which override single entries where a case needs it.
// Credentials, single sign-on domain and database are set for whichever kind is asked for, so a
// case can show that the builder leaves out or removes what its kind does not use. The database
// has no place in the expected strings.
AttributeMap SharepointAttributes(const char16_t *kind)
{
    return {{Attrs::attrClass, Sharepoint::valueClassAttr}, {Attrs::attrServer, u"https://sp.test/sites/sales"},
        {Attrs::attrAuthentication, kind}, {Attrs::attrUsername, u"ann"},
        {Attrs::attrPassword, TString::fromUtf8(kScriptedPassword)}, {Sharepoint::attrSSODomain, u"corp.test"},
        {Sharepoint::attrEdition, Sharepoint::valueEditionOnPremise}, {Attrs::attrDatabase, u"unused"}};
}

// An expected string is put together in a fixed order: kHead, the edition, the authentication
// part, then kOther. The five switches at the end of kHead come from the builder, since
// SharepointAttributes sets none of them.
const std::string kHead = "DRIVER={SharePoint ODBC Driver};URL=https://sp.test/sites/sales;Create ID Columns=False;"
                          "Show Hidden Columns=False;Use Display Names=True;Use Simple Names=False;Offline=False;";
const std::string kOnPremise = "Share Point Edition=SharePoint OnPremise;";
// Has no closing semicolon because it normally ends the string. The semicolon between its two
// settings lies within the quotes, so both belong to the one value of Other.
const std::string kOther = "Other='AppendInternalName=True;ConnectOnOpen=True'";
const std::string kCredentials = "UID=ann;PWD=" + std::string(kScriptedPassword) + ";";

TEST(SharePointListsConnectorBuilder, EachAuthenticationKindWritesItsRowOfTheTable)
{
    const struct
    {
        const char *name;
        const char16_t *kind;
        // Laid over the base attributes for this row. The row without a domain uses an empty value
        // here, so an empty domain must drop the SSO Domain part and still write Use SSO=True.
        AttributeMap changes;
        std::string authentication;
        // Attributes expected to be gone after the build; the list below it holds those expected
        // to remain. For the integrated kind the user name and password remain although the string
        // does not carry them.
        std::vector<TString> absent;
        std::vector<TString> present;
    } cases[] = {
        {"none", Sharepoint::valueAuthNone, {}, "Auth Scheme=NONE;",
            {Attrs::attrUsername, Attrs::attrPassword, Sharepoint::attrSSODomain}, {}},
        {"integrated: no credentials written, both kept", Sharepoint::valueAuthIntegrated, {}, "Auth Scheme=NEGOTIATE;",
            {Sharepoint::attrSSODomain}, {Attrs::attrUsername, Attrs::attrPassword}},
        {"user name and password", Sharepoint::valueAuthUsernamePassword, {}, "Auth Scheme=NEGOTIATE;" + kCredentials,
            {Sharepoint::attrSSODomain}, {Attrs::attrUsername, Attrs::attrPassword}},
        {"forms", Sharepoint::valueAuthForms, {}, "Auth Scheme=FORMS;" + kCredentials, {Sharepoint::attrSSODomain},
            {Attrs::attrPassword}},
        {"third-party single sign-on with its domain", Sharepoint::valueAuthThirdPartySSO, {},
            "Auth Scheme=NEGOTIATE;Use SSO=True;SSO Domain=corp.test;" + kCredentials, {},
            {Sharepoint::attrSSODomain, Attrs::attrPassword}},
        {"third-party single sign-on without a domain", Sharepoint::valueAuthThirdPartySSO,
            {{Sharepoint::attrSSODomain, u""}}, "Auth Scheme=NEGOTIATE;Use SSO=True;" + kCredentials, {}, {}},
        {"an unknown kind writes no authentication part", u"kerberos", {}, "",
            {Attrs::attrUsername, Attrs::attrPassword, Sharepoint::attrSSODomain}, {}},
        {"a kind in another letter case is unknown", u"FORMS", {}, "", {Attrs::attrPassword}, {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // For the forms row the expected string is kHead, "Share Point Edition=SharePoint
        // OnPremise;", "Auth Scheme=FORMS;", the UID and PWD pair, then kOther.
        ExpectBuilderCases(&SharepointListsODBCProtocol::SharepointListsDSBuilder, SharepointAttributes(row.kind),
            {{row.name, row.changes, kHead + kOnPremise + row.authentication + kOther,
                [&] {
                    // The database is removed for each kind, so it is added here once instead of
                    // in each row of the table.
                    std::vector<TString> absent = row.absent;
                    absent.push_back(Attrs::attrDatabase);
                    return absent;
                }(),
                row.present}});
    }
}

TEST(SharePointListsConnectorBuilder, EditionsExtrasAndHostileValues)
{
    const std::string none = "Auth Scheme=NONE;";
    const std::string online = "Share Point Edition=SharePoint Online;";
    ExpectBuilderCases(&SharepointListsODBCProtocol::SharepointListsDSBuilder,
        SharepointAttributes(Sharepoint::valueAuthNone),
        {
            {"no edition: online", {{Sharepoint::attrEdition, u""}}, kHead + online + none + kOther},
            {"another edition: online", {{Sharepoint::attrEdition, u"ON-PREMISE"}}, kHead + online + none + kOther},
            {"the extras may replace the driver; the rest goes last",
                {{ODBCConstants::attrODBCConnectStringExtras, u"driver=Other SP;Timeout=30"}},
                "DRIVER=Other SP" + kHead.substr(kHead.find(";URL")) + kOnPremise + none + kOther + ";Timeout=30", {},
                {ODBCConstants::attrODBCConnectStringExtras}},
            {"a site address with ; and } stays one braced value", {{Attrs::attrServer, u"https://x;y}"}},
                "DRIVER={SharePoint ODBC Driver};URL={https://x;y}}};" + kHead.substr(kHead.find("Create")) +
                    kOnPremise + none + kOther},
        });
    // Two values that cannot be written into a string. The NUL is appended as a character because
    // a plain literal would end at it.
    for (const auto &[name, key, value] : std::vector<std::tuple<const char *, const char16_t *, TString>>{
             {"NUL in the password", Attrs::attrPassword, TString(u"a") + u'\0'},
             {"unbalanced extras", ODBCConstants::attrODBCConnectStringExtras, TString(u"X={y")},
         }) {
        SCOPED_TRACE(name);
        AttributeMap attributes = SharepointAttributes(Sharepoint::valueAuthForms);
        attributes[key] = value;
        std::vector<TString> parts;
        try {
            SharepointListsODBCProtocol::SharepointListsDSBuilder(attributes, parts);
            ADD_FAILURE() << "built";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
        }
        // The builder must leave the caller's list untouched when it throws, so that no half-built
        // string can be used.
        EXPECT_TRUE(parts.empty());
    }
}

TEST(SharePointListsConnectorBuilder, ADriverOverrideIsLoggedByItsKeyAlone)
{
    // A kind that writes the password, so that the NUL in it is refused.
    ExpectDriverExtrasByKeyAndNulRefused(&SharepointListsODBCProtocol::SharepointListsDSBuilder,
        SharepointAttributes(Sharepoint::valueAuthUsernamePassword));
}

TEST(SharePointListsConnectorMatcher, TheFirstInstalledNameBeginningWithTheDriversName)
{
    // The second argument is itself an installed name here, yet the result is the name with the
    // right beginning, so that argument does not decide the match.
    EXPECT_EQ(SharepointListsODBCProtocol::MatchDriver({u"A", u"SharePoint ODBC Driver 2024"}, u"A"),
        u"SharePoint ODBC Driver 2024");
    // The names are held in sorted order, so the plain name comes before the one with the suffix
    // and is found first.
    EXPECT_EQ(SharepointListsODBCProtocol::MatchDriver({u"SharePoint ODBC Driver", u"SharePoint ODBC Driver 2"}, u""),
        u"SharePoint ODBC Driver");
    // The comparison respects letter case, and no match gives an empty string instead of an error.
    EXPECT_EQ(SharepointListsODBCProtocol::MatchDriver({u"sharepoint odbc driver"}, u""), u"");
}

class SharePointListsConnectorScripted : public ScriptedConnectorTest
{
protected:
    void SetUp() override
    {
        // Filled before the base SetUp so that whatever it does with m_api already finds the
        // driver listed.
        m_api.listedDrivers = {Sharepoint::valueDriverName};
        ScriptedConnectorTest::SetUp();
    }
};

TEST_F(SharePointListsConnectorScripted, ConnectsInTheODataDialectAndLogsItsLine)
{
    SharepointListsConnection connection(SharepointAttributes(Sharepoint::valueAuthForms));
    // Checked before and after the connect: the dialect is there from construction, and connecting
    // must not replace it.
    EXPECT_EQ(connection.GetDialect(), ODataDialect::Singleton());
    connection.Connect(false);
    ASSERT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.GetDialect(), ODataDialect::Singleton());
    EXPECT_EQ(m_log.LinesWith("Connected to SharepointListsConnection version \"15.4\", recognized as \"15.4\""), 1)
        << m_log.Text();
    // Stops the test here if the count is wrong, because front() on an empty list is undefined.
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_TRUE(m_api.connectStrings.front().startsWith(u"DRIVER={SharePoint ODBC Driver};URL=https://sp.test/"))
        << m_api.connectStrings.front().toUtf8();
    // The forms kind writes the password into the connect string, so this shows that the string is
    // not logged with it.
    EXPECT_EQ(m_log.Text().find(kScriptedPassword), std::string::npos) << m_log.Text();
    // Four capabilities must be on and two off. The number is streamed so that a failure tells
    // which one differed.
    for (const auto &[capability, on] :
        std::vector<std::pair<int, bool>>{{343, true}, {291, true}, {292, true}, {66, true}, {9, false}, {14, false}})
        EXPECT_EQ(connection.HasCapability(capability), on) << capability;
}

TEST_F(SharePointListsConnectorScripted, AFailedConnectPassesTheDriverManagersFailureUnchanged)
{
    // Emptied after SetUp has listed the driver, so the connect itself meets a driver manager
    // without it.
    m_api.listedDrivers = {};
    SharepointListsConnection connection(SharepointAttributes(Sharepoint::valueAuthForms));
    try {
        connection.Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
        EXPECT_NE(failure.GetMessage().toUtf8().find("SharePoint ODBC Driver"), std::string::npos)
            << failure.GetMessage().toUtf8();
        // Equal texts show that no further message was chained to the driver manager's own; a
        // handler that added context would make them differ.
        EXPECT_EQ(failure.GetMessage(), failure.GetConcatenatedMessages());
    }
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(m_log.LinesWith("Connected to"), 0) << m_log.Text();
}

TEST(SharePointListsConnectorFormatter, TheTypeTheSiteThenThePlatformsRows)
{
    AttributeMap attributes = SharepointAttributes(Sharepoint::valueAuthForms);
    // The version is set but must not appear among the expected rows, and neither must the user
    // name or the edition.
    RefCntPtr<SQLConnection> connection(new CorTest::VersionedSQLConnection(attributes, TString(u"16.0")));
    // The two name parts, Lists and Tasks, are what the last row shows, each in brackets and
    // joined by a dot.
    connection->SetRelation(new SQLTableRelation(
        TString(), TString(u"Tasks"), QualifiedName({TString(u"Lists"), TString(u"Tasks")}), {}, {}));
    // Comparing whole vectors checks the order and the number of rows as well as their content.
    // The type's text is looked up by its id, so the test does not depend on its wording.
    EXPECT_EQ(CorTest::PropertyRows(&SharepointListsFormatter::FormatProperties, *connection),
        (std::vector<std::pair<StringId, std::string>>{{1151779688, LookupTStr(1889217801).toUtf8()},
            {269214111, "https://sp.test/sites/sales"}, {2065203919, "[Lists].[Tasks]"}}));
}

} // namespace sharepoint_unit
