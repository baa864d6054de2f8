// The SAP HANA ODBC and JDBC protocols: the driver choice, the connection string and URL with
// their credentials, what is refused before a driver is asked, and (over the scripted driver
// manager) the column read's fall-back, the query retry and the protocols' capabilities.
#include "connectors/hana/HanaProtocol.h"
#include "connectors/hana/HanaJDBCProtocol.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/hana/HanaScriptedApi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace HanaProtocolTests {

using namespace HanaTest;
namespace Attrs = DataConnectionAttrs;
using Source = OdbcDrivers::ListingForTesting::Source;

// Wraps plain names as a listing marked as given. Each driver carries the same nonexistent library
// path, so a test depends on names and bitness alone. The vector is taken by value, which lets the
// loop move the strings out without touching the caller's case table.
OdbcDrivers::ListingForTesting::Listing Given(std::vector<TString> names)
{
    OdbcDrivers::ListingForTesting::Listing listing{Source::Given, {}};
    for (TString &name : names) {
        OdbcDriverInfo driver;
        driver.name = std::move(name);
        driver.attributes = {{TString(u"Driver"), TString(u"/nonexistent/hdb")}};
        listing.drivers.push_back(driver);
    }
    return listing;
}

// Runs LocateDriver against scripted 32-bit and 64-bit lists, then checks the names offered to the
// user. When nothing matches, the result is an empty name with DriverBitness64, so a caller has to
// test the name and not the bitness.
TEST(HanaProtocolDriver, TheThirtyTwoBitNameWinsAndEachBitnessIsAskedInItsOrder)
{
    struct Case
    {
        const char *name;
        std::vector<TString> listed32;
        std::vector<TString> listed64;
        // Decides whether the 32-bit list counts at all. With false, an HDBODBC found there is
        // ignored even though the 32-bit preference is on.
        bool otherBitnessRuns;
        // Settles the choice when both lists hold a match. With a match in the 32-bit list alone,
        // the answer is DriverBitness32 whichever way this is set.
        bool prefer32;
        const char16_t *driver;
        DriverBitness bitness;
    };
    // Names match whole but without regard to case, and the listed spelling comes back: "hdbodbc"
    // is found and returned as written, while "HDBODBC 2" is not accepted as a longer form of
    // HDBODBC. Bitness is settled before the name: with HDBODBC32 in the 32-bit list and HDBODBC
    // in the 64-bit one, no preference gives HDBODBC.
    const std::vector<Case> cases = {
        {"only 64-bit, lower case", {}, {TString(u"hdbodbc")}, true, false, u"hdbodbc", DriverBitness64},
        {"HDBODBC32 before HDBODBC whatever the order", {}, {TString(u"HDBODBC"), TString(u"HDBODBC32")}, true, false,
            u"HDBODBC32", DriverBitness64},
        {"both lists, 32-bit preferred", {TString(u"HDBODBC32")}, {TString(u"HDBODBC")}, true, true, u"HDBODBC32",
            DriverBitness32},
        {"both lists, no preference", {TString(u"HDBODBC32")}, {TString(u"HDBODBC")}, true, false, u"HDBODBC",
            DriverBitness64},
        {"only 32-bit, no preference", {TString(u"HDBODBC")}, {}, true, false, u"HDBODBC", DriverBitness32},
        {"only 32-bit, preferred", {TString(u"HDBODBC")}, {}, true, true, u"HDBODBC", DriverBitness32},
        {"no other bitness: only the 64-bit list", {TString(u"HDBODBC")}, {}, false, true, u"", DriverBitness64},
        {"another vendor's driver", {}, {TString(u"HDBODBC 2"), TString(u"PostgreSQL")}, true, false, u"",
            DriverBitness64},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        OdbcDrivers::ListingForTesting listing;
        listing.bitness32 = Given(entry.listed32);
        listing.bitness64 = Given(entry.listed64);
        listing.otherBitnessRuns = entry.otherBitnessRuns;
        listing.prefer32Bit = entry.prefer32;
        // Must be alive while both calls below run, since neither is passed the listing. It is
        // local to the loop body, so every case gets its own.
        const FrameTest::ScopedDriverListing scoped(listing);
        const ODBCProtocol::DriverMatch match = HanaProtocol::LocateDriver();
        EXPECT_EQ(match.first, entry.driver);
        EXPECT_EQ(match.second, entry.bitness);
        // Asked with no attributes, the bitness has to agree with LocateDriver, including the
        // 64-bit answer when no driver is found.
        EXPECT_EQ(HanaProtocol::DetectDriverBitness({}), entry.bitness);
    }
    // Passing HDBODBC32 does not make it a requirement: a list holding just HDBODBC still yields
    // HDBODBC.
    EXPECT_EQ(HanaProtocol::MatchDriver({TString(u"HDBODBC")}, TString(u"HDBODBC32")), u"HDBODBC");

    // The supported names come back in braces, the form the connection string uses after DRIVER=,
    // and with version 0.0.0 as the minimum. Collecting them in a set keeps the check independent
    // of their order.
    const std::set<DataConnectionDiagnostics::DriverDetails> drivers = HanaProtocol::EnumerateSupportedDrivers({});
    std::set<TString> names;
    for (const auto &driver : drivers) {
        names.insert(driver.driverName);
        EXPECT_EQ(driver.kind, 2);
        EXPECT_EQ(driver.minimumVersion, VersionNumber(0, 0, 0));
    }
    EXPECT_EQ(names, (std::set<TString>{TString(u"{HDBODBC32}"), TString(u"{HDBODBC}")}));
    EXPECT_TRUE(HanaJDBCProtocol::EnumerateSupportedDrivers({}).empty());
}

// Lists one 64-bit driver for the whole test, so the builder finds the same DRIVER value whatever
// is installed on the machine running it.
class HanaProtocolBuilder : public ::testing::Test
{
protected:
    // The server flag sits on a singleton shared by the whole process. GoogleTest runs TearDown
    // after a failed test too, so a server case cannot leave later tests in server mode.
    void TearDown() override { AppConfig::GetInstance().SetIsServer(false); }

    // Works on its own copy of the attributes, so whatever the builder does to the map stays here.
    // Exceptions from the builder pass through, which the refusal test relies on.
    static TString Built(AttributeMap attributes)
    {
        std::vector<TString> parts;
        HanaProtocol::HanaDSBuilder(attributes, parts);
        return FrameTest::Joined(parts);
    }

    const FrameTest::ScopedDriverListing m_listing{FrameTest::Listing64({kDriver})};
};

// Checks the full text, so the order of keys counts as well as their values: driver and node, then
// credentials, then reconnect, encrypt and any extras. On the desktop PWD comes before UID; as-is
// on a server puts UID first and braces the password.
TEST_F(HanaProtocolBuilder, TheConnectionStringOfEachSignIn)
{
    const TString base = u"DRIVER={HDBODBC};SERVERNODE={hana.test:30015};";
    // The length 12 covers the text without its terminating zero. The sample holds both '}' and
    // ';', the two characters that could end a value early once the assertion is decoded.
    const TString samlBase64 = Base64Encode(reinterpret_cast<const uint8_t *>("assert}ion;x"), 12).front();
    struct Case
    {
        const char *name;
        bool server;
        AttributeMap changes;
        TString expected;
    };
    // Inside braces a '}' is doubled, so a;b}c&d becomes {a;b}}c&d} and its ';' does not start a
    // new key. On a server the workgroup mode decides: as-is sends the credentials although the
    // authentication attribute says integrated, and SAML sends PWD without a UID. An extra that
    // repeats a key replaces the value where it stands, as reconnect=true does, while a new key
    // such as CURRENTSCHEMA goes to the end.
    const std::vector<Case> cases = {
        {"desktop, user name and password", false, {},
            base + u"PWD=" + TString::fromUtf8(kPassword) + u";UID=ANNA;reconnect=false;encrypt=false"},
        {"desktop, empty authentication", false, {{Attrs::attrAuthentication, u""}},
            base + u"PWD=" + TString::fromUtf8(kPassword) + u";UID=ANNA;reconnect=false;encrypt=false"},
        {"desktop, integrated", false, {{Attrs::attrAuthentication, HanaConstants::valueAuthIntegrated}},
            base + u"reconnect=false;encrypt=false"},
        {"a password with ';', '}' and '&'", false, {{Attrs::attrPassword, u"a;b}c&d"}},
            base + u"PWD={a;b}}c&d};UID=ANNA;reconnect=false;encrypt=false"},
        {"SSL required", false, {{Attrs::attrSSLMode, Attrs::valueSSLRequire}},
            base + u"PWD=" + TString::fromUtf8(kPassword) + u";UID=ANNA;reconnect=false;encrypt=true"},
        {"SSL otherwise", false, {{Attrs::attrSSLMode, u"allow"}},
            base + u"PWD=" + TString::fromUtf8(kPassword) + u";UID=ANNA;reconnect=false;encrypt=false"},
        {"server, as-is: UID then PWD braced", true,
            {{Attrs::attrWorkgroupAuthMode, DataConnectionAuthentication::valueAuthModeAsIs},
                {Attrs::attrAuthentication, HanaConstants::valueAuthIntegrated}},
            base + u"UID=ANNA;PWD={" + TString::fromUtf8(kPassword) + u"};reconnect=false;encrypt=false"},
        {"server, SAML: the decoded assertion alone", true,
            {{Attrs::attrWorkgroupAuthMode, DataConnectionAuthentication::valueAuthModeSAMLImpersonateClient},
                {Attrs::attrPassword, samlBase64}},
            base + u"PWD={assert}}ion;x};reconnect=false;encrypt=false"},
        {"extras last, their DRIVER and reconnect in place", false,
            {{ODBCConstants::attrODBCConnectStringExtras, u"reconnect=true;CURRENTSCHEMA=S1"}},
            base + u"PWD=" + TString::fromUtf8(kPassword) + u";UID=ANNA;reconnect=true;encrypt=false;CURRENTSCHEMA=S1"},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        // Has to be set before building, because the server cases expect different credentials
        // from the same kind of attributes.
        AppConfig::GetInstance().SetIsServer(entry.server);
        AttributeMap attributes = HanaAttributesWith(entry.changes);
        EXPECT_EQ(Built(attributes).toUtf8(), entry.expected.toUtf8());
    }
}

// Values that could change the shape of the connection string must throw instead of being escaped.
// Put in unchecked, the server x};UID=a would give SERVERNODE={x};UID=a:30015}, closing the node
// early and adding a key.
TEST_F(HanaProtocolBuilder, BadServersPortsAndAssertionsAreRefusedClearly)
{
    struct Case
    {
        const char *name;
        bool server;
        AttributeMap changes;
    };
    // The blank and the colon are refused in a plain host name. The port must be digits and
    // 300150, with six of them, is too long. The last assertion fails on '!', which is outside the
    // Base64 alphabet.
    const std::vector<Case> cases = {
        {"a server closing the node", false, {{Attrs::attrServer, u"x};UID=a"}}},
        {"a server with a blank", false, {{Attrs::attrServer, u"hana test"}}},
        {"a server with a colon", false, {{Attrs::attrServer, u"h:1"}}},
        {"a port of letters", false, {{Attrs::attrPort, u"30015;x"}}},
        {"a port too long", false, {{Attrs::attrPort, u"300150"}}},
        {"an assertion that is not Base64", true,
            {{Attrs::attrWorkgroupAuthMode, DataConnectionAuthentication::valueAuthModeSAMLImpersonatePublisher},
                {Attrs::attrPassword, u"c2VjcmV0!"}}},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        AppConfig::GetInstance().SetIsServer(entry.server);
        AttributeMap attributes = HanaAttributesWith(entry.changes);
        try {
            Built(attributes);
            // Reached when the builder accepts a bad value. The failure is recorded without ending
            // the test, so the remaining cases still run.
            ADD_FAILURE() << "built";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
            // The error must not quote the rejected assertion, since messages can end up in logs
            // or on screen. The text looked for occurs in the last case's password.
            EXPECT_FALSE(failure.GetConcatenatedMessages().contains(u"c2VjcmV0"));
        }
    }
    // Addresses pass: IPv4, and IPv6 in brackets.
    for (const char16_t *server : {u"10.0.0.7", u"[fe80::1]", u"hana-1.example_x"}) {
        // The colons of an IPv6 address are accepted because brackets enclose them, whereas h:1 is
        // refused above. The port still follows inside the braces, as in
        // SERVERNODE={[fe80::1]:30015}.
        AttributeMap attributes = HanaAttributes();
        attributes[Attrs::attrServer] = server;
        EXPECT_NE(Built(attributes).find(TString(u"SERVERNODE={") + server + u":30015}"), TString::npos);
    }
}

// Normalising edits the map in place: a foreign key is dropped, missing server and port keys are
// added, and a value already given is kept.
TEST_F(HanaProtocolBuilder, NormalisingKeepsOnlyTheProtocolsKeys)
{
    AttributeMap attributes = {{Attrs::attrClass, HanaConstants::valueClassAttr}, {Attrs::attrDatabase, u"gone"},
        {Attrs::attrUsername, u"ANNA"}};
    HanaProtocol::NormalizeConnectionInfo(attributes);
    EXPECT_EQ(attributes.count(Attrs::attrDatabase), 0u);
    EXPECT_EQ(LookupString(attributes, Attrs::attrServer), u"");
    // The count tells a key that is present with an empty value from one that is absent.
    EXPECT_EQ(attributes.count(Attrs::attrServer), 1u);
    EXPECT_EQ(attributes.count(Attrs::attrPort), 1u);
    EXPECT_EQ(LookupString(attributes, Attrs::attrUsername), u"ANNA");

    // The known names of the nine, beside the ODBC protocols' own; no empty name.
    const std::set<TString> names = HanaProtocol::ListAllowableCustomizations();
    const DataSourceCapabilityNames *capabilityNames = DataSourceCapabilityNames::Singleton();
    EXPECT_EQ(names.count(capabilityNames->GetName(0)), 1u);
    EXPECT_EQ(names.count(TString()), 0u);
    // The HANA list has to contain whatever the ODBC base class allows, so a customization
    // accepted there stays accepted here.
    for (const TString &name : SQLODBCProtocol::ListAllowableCustomizations())
        EXPECT_EQ(names.count(name), 1u);
}

// The user name and password must stay out of the URL, where characters such as '&' and '=' would
// be read as syntax. The password p&encrypt=false=x therefore leaves the URL unchanged and appears
// unaltered in the properties.
TEST(HanaJDBCProtocolURL, CredentialsTravelAsPropertiesAndTheURLCarriesOnlyEncryption)
{
    struct Case
    {
        const char *name;
        AttributeMap changes;
        const char16_t *url;
        bool properties;
    };
    const std::vector<Case> cases = {
        {"user name and password", {}, u"jdbc:sap://hana.test:30015/?encrypt=false", true},
        {"integrated", {{Attrs::attrAuthentication, HanaConstants::valueAuthIntegrated}},
            u"jdbc:sap://hana.test:30015/?encrypt=false", false},
        {"SSL required", {{Attrs::attrSSLMode, Attrs::valueSSLRequire}}, u"jdbc:sap://hana.test:30015/?encrypt=true",
            true},
        {"a password that would add parameters", {{Attrs::attrPassword, u"p&encrypt=false=x"}},
            u"jdbc:sap://hana.test:30015/?encrypt=false", true},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        AttributeMap attributes = HanaAttributesWith(entry.changes);
        // Copied before the URL builder runs, because that builder changes the map it is given.
        // The expected password is taken from this untouched copy.
        const AttributeMap given = attributes;
        EXPECT_EQ(HanaJDBCProtocol::HanaJDBCURLBuilder(attributes), entry.url);
        const JDBCProtocol::Properties properties = HanaJDBCProtocol::HanaJDBCPropertiesBuilder(attributes);
        if (entry.properties)
            EXPECT_EQ(properties,
                (JDBCProtocol::Properties{
                    {TString(u"user"), TString(u"ANNA")}, {TString(u"password"), given.at(Attrs::attrPassword)}}));
        else
            EXPECT_TRUE(properties.empty());
    }

    // An almost empty map is accepted and gives an empty host and port. Unlike the ODBC
    // normalising, the server and port keys are not added, but the SSL mode is, and the foreign
    // database key is removed.
    AttributeMap bare = {{Attrs::attrClass, HanaConstants::valueClassAttr}, {Attrs::attrDatabase, u"gone"}};
    EXPECT_EQ(HanaJDBCProtocol::HanaJDBCURLBuilder(bare), u"jdbc:sap://:/?encrypt=false");
    EXPECT_EQ(bare.count(Attrs::attrServer), 0u);
    EXPECT_EQ(bare.count(Attrs::attrPort), 0u);
    EXPECT_EQ(bare.count(Attrs::attrSSLMode), 1u);
    EXPECT_EQ(bare.count(Attrs::attrDatabase), 0u);

    AttributeMap hostile = HanaAttributes();
    hostile[Attrs::attrServer] = u"h/?user=x";
    EXPECT_THROW(HanaJDBCProtocol::HanaJDBCURLBuilder(hostile), DataSourceException);
    EXPECT_TRUE(HanaJDBCProtocol::ListAllowableCustomizations().empty());
}

// Complete, valid attributes still end in an exception, of type 7 and not the type 4 used for bad
// values. Its message names JDBC and must not contain the password.
TEST(HanaJDBCProtocolURL, ConnectingIsRefusedForWantOfAJavaRuntime)
{
    try {
        HanaJDBCProtocol::NewProtocol(HanaAttributes());
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
        EXPECT_TRUE(failure.GetMessage().contains(u"JDBC")) << failure.GetMessage().toUtf8();
        EXPECT_FALSE(failure.GetConcatenatedMessages().toUtf8().find(kPassword) != std::string::npos);
    }
}

// The driver's column list fails once on cue, then answers with no columns.
class HanaColumnsApi : public HanaScriptedApi
{
public:
    // Counts calls, failed ones included. Setting it back to zero arms the failures again.
    int columnListings = 0;
    // How many calls fail, counted from the first.
    int failingColumnListings = 0;

    SQLRETURN ColumnsW(SQLHSTMT statement, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
        SQLWCHAR *, SQLSMALLINT) override
    {
        // Logged among the executed statements, so a test can see where the catalog call falls
        // between the SQL queries.
        executed.push_back(TString(u"SQLColumns"));
        // Compares the count before adding to it. With one failure set, the first call tests 0 < 1
        // and fails, and the second tests 1 < 1 and succeeds.
        if (columnListings++ < failingColumnListings) {
            diagnostics[statement] = {{u"HY000", 1, u"[CorTest] column list unavailable"}};
            return SQL_ERROR;
        }
        // Clears what an earlier scripted answer may have left, so its rows cannot be taken for
        // column descriptions.
        columns.clear();
        fetch = nullptr;
        return SQL_SUCCESS;
    }
};

class HanaProtocolScripted : public FrameTest::ScriptedSessionTest<HanaColumnsApi>
{
protected:
    // Calls the constructor directly, and that already opens the link: one connection string is
    // recorded by the time this returns.
    RefCntPtr<HanaProtocol> NewProtocol()
    {
        RefCntPtr<HanaProtocol> protocol(new HanaProtocol(HanaAttributes()));
        return protocol;
    }

    const FrameTest::ScopedDriverListing m_listing{FrameTest::Listing64({kDriver})};
};

TEST_F(HanaProtocolScripted, TheLinkOpensWithTheStringAndTheProtocolsCapabilities)
{
    const RefCntPtr<HanaProtocol> protocol = NewProtocol();
    // Asserted and not merely expected, because front() on an empty vector below would be
    // undefined.
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    EXPECT_EQ(m_api.connectStrings.front().toUtf8(),
        TString(u"DRIVER={HDBODBC};SERVERNODE={hana.test:30015};PWD=" + TString::fromUtf8(kPassword) +
            u";UID=ANNA;reconnect=false;encrypt=false")
            .toUtf8());
    for (int capability : {75, 149, 21, 135, 57})
        EXPECT_TRUE(protocol->HasCapability(capability)) << capability;
    // An optional holding false means the capability is known and switched off, which differs from
    // an empty optional. It can still be customized, as 300 in the list below shows.
    EXPECT_EQ(protocol->GetCapability(300), std::optional<bool>(false));
    protocol->SetAllowableCustomizations();
    for (int capability : {57, 62, 75, 76, 21, 299, 300, 305, 0})
        EXPECT_EQ(protocol->GetAllowableCustomizations().count(capability), 1u) << capability;
}

// The exception alone would not show when the refusal came. The empty list of connection strings
// proves that no connection was tried with the bad server.
TEST_F(HanaProtocolScripted, AServerThatWouldAddKeysIsRefusedBeforeTheDriverManager)
{
    AttributeMap attributes = HanaAttributes();
    attributes[Attrs::attrServer] = u"x};UID=a";
    EXPECT_THROW(HanaProtocol::NewProtocol(attributes), DataSourceException);
    EXPECT_TRUE(m_api.connectStrings.empty());
}

// Each query may run at most twice. The test hook throws while its counter is below 2, so the
// starting value of attempts decides how many runs fail.
TEST_F(HanaProtocolScripted, ADeprecatedFeatureWarningIsRetriedOnce)
{
    const RefCntPtr<HanaProtocol> protocol = NewProtocol();
    int attempts = 0;
    // Starting from 0, the first run and the retry both throw and the counter stops at 2. The
    // caller then gets type 57 with the looked-up text in place of the driver's message.
    protocol->SetQueryFailureForTesting([&attempts] {
        if (attempts++ < 2)
            throw DataSourceException(TString(u"[6968] deprecated feature"), 57);
    });
    const RawQuery query(TString(u"SELECT 1 FROM DUMMY"), false, false, false, true);
    try {
        protocol->RunQuery(query, {});
        ADD_FAILURE() << "ran";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 57);
        EXPECT_EQ(failure.GetMessage(), LookupTStr(461690147));
    }
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(
        m_log.LinesWith("HanaProtocol::RunQueryWithRetry: encountered deprecated feature warning, retrying once"), 1);

    // One warning, then the query runs.
    attempts = 1;
    EXPECT_NO_THROW(protocol->RunQuery(query, {}));
    EXPECT_EQ(attempts, 3);

    // Other failures go on at once, with the privilege text only for "[6968]".
    attempts = 0;
    // Replaces the earlier hook with one that throws on every call, so a count of 1 afterwards
    // shows that no retry took place.
    protocol->SetQueryFailureForTesting([&attempts] {
        ++attempts;
        throw DataSourceException(TString(u"syntax error"), 14);
    });
    try {
        protocol->RunQuery(query, {});
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetMessage(), u"syntax error");
    }
    EXPECT_EQ(attempts, 1);
}

// Follows a metadata read whose first column listing fails, and checks both the second listing and
// the order of the queries after it.
TEST_F(HanaProtocolScripted, AFailedColumnReadIsReadAgainThenFilteredAndKeyed)
{
    const RefCntPtr<HanaProtocol> protocol = NewProtocol();
    m_api.failingColumnListings = 1;
    m_api.answers = {{u"SYS.SYNONYMS", HanaScriptedApi::Texts(2, {})}};
    std::vector<MetadataRecord> records;
    AttributeMap table = HanaAttributes();
    table[Attrs::attrTablename] = u"ORDERS";
    protocol->ReadMetadataImpl(table, records);
    EXPECT_EQ(m_api.columnListings, 2);
    EXPECT_EQ(m_log.LinesWith("HanaProtocol::ReadMetadataImpl: Retrying using SQLColumns."), 1);
    std::vector<TString> order;
    // Reduces the executed statements to the markers they contain. Statements with none are
    // skipped, so the comparison covers the order of these steps and not the exact SQL.
    for (const TString &statement : m_api.executed) {
        for (const char16_t *marker : {u"SQLColumns", u"SYS.SYNONYMS", u"REFERENTIAL_CONSTRAINTS", u"IS_PRIMARY_KEY"}) {
            if (statement.contains(marker))
                order.push_back(marker);
        }
    }
    EXPECT_EQ(order,
        (std::vector<TString>{TString(u"SQLColumns"), TString(u"SQLColumns"), TString(u"SYS.SYNONYMS"),
            TString(u"REFERENTIAL_CONSTRAINTS"), TString(u"IS_PRIMARY_KEY")}));

    // A second failure goes to the caller.
    m_api.columnListings = 0;
    m_api.failingColumnListings = 2;
    EXPECT_THROW(protocol->ReadMetadataImpl(table, records), DataSourceException);
}

} // namespace HanaProtocolTests
