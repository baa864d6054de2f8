// The MySQL family without a server: the connection string, the driver choice, the dialect
// functions, the keychain, the incompatible-driver retries and their map.
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/mysql/MySQLConnectors.h"
#include "connectors/mysql/MySQLLeafDialects.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "platform/corsys/StringHelpers.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/ScriptedProtocol.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace mysqlconnector_unit {

using Listing = OdbcDrivers::ListingForTesting;

// Builds a listing from bare driver names. Both bitnesses are marked as given, so an empty vector
// means a listing that worked and found no drivers. That is a different case from the Failure
// source which the failing-listing test sets afterwards.
OdbcDrivers::ListingForTesting TwoBitnessListing(
    const std::vector<TString> &drivers32, const std::vector<TString> &drivers64, bool prefer32 = false)
{
    OdbcDrivers::ListingForTesting listing;
    listing.otherBitnessRuns = true;
    listing.prefer32Bit = prefer32;
    // The pairs hold pointers into the local listing, so copying a pair in the loop still fills
    // the real bitness32 and bitness64 members.
    for (auto [names, target] :
        {std::pair{&drivers32, &listing.bitness32}, std::pair{&drivers64, &listing.bitness64}}) {
        target->source = Listing::Source::Given;
        for (const TString &name : *names) {
            OdbcDriverInfo driver;
            driver.name = name;
            // The path is built from the name, for example /nonexistent/MySQL ODBC 5.1 Driver, so
            // the tests rest on driver names and not on a library that could be loaded.
            driver.attributes = {{TString(u"Driver"), TString(u"/nonexistent/") + name}};
            target->drivers.push_back(driver);
        }
    }
    return listing;
}

// The base attributes that the builder, locator and retry tests start from. The password holds a
// semicolon on purpose: that is the separator between connection string keys, so the expected
// strings must show it braced as {pw;1}.
AttributeMap ServerAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, MySQLConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"db.example"}, {DataConnectionAttrs::attrPort, u"3306"},
        {DataConnectionAttrs::attrDatabase, u"sales"}, {DataConnectionAttrs::attrUsername, u"ann"},
        {DataConnectionAttrs::attrPassword, u"pw;1"}};
}

// Has the signature of the locator that MySQLDSBuilder takes, and gives the same answer whatever
// the attributes or the drivers installed on the machine. That is why the expected strings start
// with the 8.0 Unicode driver unless a case names another one.
ODBCProtocol::DriverMatch FixedLocator(VersionNumber &version, const AttributeMap &)
{
    version = VersionNumber(8, 0, 0);
    return {TString(u"MySQL ODBC 8.0 Unicode Driver"), DriverBitness64};
}

// One row of the builder table: what is laid over ServerAttributes, how the builder is called, and
// the joined string it must give.
struct BuilderCase
{
    const char *name;
    // Laid over the base attributes key by key, so a key that is already there is replaced: the
    // port case swaps 3306 for 33;06.
    AttributeMap extra;
    // Decides whether the builder gets a place to put the certificate path or a null pointer. With
    // null, the sslca and sslverify keys are left out even when a certificate is set.
    bool withCertificate;
    // May contain <ca>, which stands for the path of the certificate file, known only once the
    // test has made its temporary folder.
    const char16_t *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BuilderCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BuilderCase &builderCase, std::ostream *out)
{
    *out << builderCase.name;
}

class MySQLBaseBuilder : public ::testing::TestWithParam<BuilderCase>
{ };

// Lays the case over the base attributes, runs the builder and compares the joined parts as one
// string, so a key that is missing, added or out of order fails the test.
TEST_P(MySQLBaseBuilder, WritesTheFamilysKeysInOrder)
{
    CorTest::TempDir folder;
    const std::string caFile = (folder.StdPath() / "ca.pem").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the builder runs. The file holds just a PEM opening line, so these cases do not need a
    // certificate that parses.
    std::ofstream(caFile) << "-----BEGIN CERTIFICATE-----\n";
    AttributeMap attributes = ServerAttributes();
    // The placeholder is replaced when it is the whole value. The expected string gets the same
    // path below, so the two sides agree wherever the temporary folder lies.
    for (const auto &[key, value] : GetParam().extra)
        attributes[key] = value == u"<ca>" ? TString::fromUtf8(caFile) : value;

    std::vector<TString> parts;
    TPath certificate;
    MySQLBaseODBCProtocol::MySQLDSBuilder(
        attributes, parts, GetParam().withCertificate ? &certificate : nullptr, &FixedLocator);
    TString expected(GetParam().expected);
    expected.replace(u"<ca>", TString::fromUtf8(caFile));
    EXPECT_EQ(JoinString(parts, TString(u";")), expected);
    // The attributes keep the family's keys only.
    EXPECT_EQ(attributes.count(u"unknown-key"), 0u);
}

// The string for the base attributes alone. DESC and STMT are written even though they are empty,
// and the values with spaces or a semicolon are the ones in braces.
constexpr const char16_t *kPlainKeys = u"DRIVER={MySQL ODBC 8.0 Unicode Driver};DESC=;DATABASE=sales;SERVER=db.example;"
                                       u"UID=ann;PASSWORD={pw;1};PORT=3306;OPTION=1048576;STMT=";

// Rows mostly differ from the plain string in one respect. In the extras row, OPTION=3 takes over
// the existing slot between PORT and STMT, while the new key NO_SCHEMA=1 goes to the end. The port
// 33;06 is braced, so its semicolon cannot start another key. The two verify rows have the same
// attributes and differ in the certificate flag, which accounts for sslca and sslverify. The
// lambda's names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(MySQLBase, MySQLBaseBuilder,
    ::testing::Values(BuilderCase{"Plain", {{u"unknown-key", u"x"}}, true, kPlainKeys},
        BuilderCase{"NamedDriverAsItIs", {{DataConnectionAttrs::attrExpectedDriverVersion, u"MySQL ODBC 5.1 Driver"}},
            false,
            u"DRIVER={MySQL ODBC 5.1 Driver};DESC=;DATABASE=sales;SERVER=db.example;UID=ann;PASSWORD={pw;1};"
            u"PORT=3306;OPTION=1048576;STMT="},
        BuilderCase{"RequireWithoutCertificateStillAsksForTLS", {{DataConnectionAttrs::attrSSLMode, u"require"}}, true,
            u"DRIVER={MySQL ODBC 8.0 Unicode Driver};DESC=;DATABASE=sales;SERVER=db.example;UID=ann;"
            u"PASSWORD={pw;1};PORT=3306;OPTION=1048576;STMT=;SSLMODE=REQUIRED;FORCETLS=1"},
        BuilderCase{"RequireWithCertificate",
            {{DataConnectionAttrs::attrSSLMode, u"require"}, {DataConnectionAttrs::attrSSLCert, u"<ca>"}}, true,
            u"DRIVER={MySQL ODBC 8.0 Unicode Driver};DESC=;DATABASE=sales;SERVER=db.example;UID=ann;"
            u"PASSWORD={pw;1};PORT=3306;OPTION=1048576;STMT=;SSLMODE=REQUIRED;FORCETLS=1;sslca=<ca>"},
        BuilderCase{"VerifyWithCertificate",
            {{DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::valueSSLVerify},
                {DataConnectionAttrs::attrSSLCert, u"<ca>"}},
            true,
            u"DRIVER={MySQL ODBC 8.0 Unicode Driver};DESC=;DATABASE=sales;SERVER=db.example;UID=ann;"
            u"PASSWORD={pw;1};PORT=3306;OPTION=1048576;STMT=;SSLMODE=REQUIRED;FORCETLS=1;sslca=<ca>;sslverify=1"},
        BuilderCase{"VerifyWhileNormalisingWritesNoCertificate",
            {{DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::valueSSLVerify},
                {DataConnectionAttrs::attrSSLCert, u"<ca>"}},
            false,
            u"DRIVER={MySQL ODBC 8.0 Unicode Driver};DESC=;DATABASE=sales;SERVER=db.example;UID=ann;"
            u"PASSWORD={pw;1};PORT=3306;OPTION=1048576;STMT=;SSLMODE=REQUIRED;FORCETLS=1"},
        BuilderCase{"ExtrasReplaceAKeyAndFollowLast",
            {{ODBCConstants::attrODBCConnectStringExtras, u"OPTION=3;NO_SCHEMA=1"}}, true,
            u"DRIVER={MySQL ODBC 8.0 Unicode Driver};DESC=;DATABASE=sales;SERVER=db.example;UID=ann;"
            u"PASSWORD={pw;1};PORT=3306;OPTION=3;STMT=;NO_SCHEMA=1"},
        BuilderCase{"PortThatIsNoNumberStaysOneValue", {{DataConnectionAttrs::attrPort, u"33;06"}}, false,
            u"DRIVER={MySQL ODBC 8.0 Unicode Driver};DESC=;DATABASE=sales;SERVER=db.example;UID=ann;"
            u"PASSWORD={pw;1};PORT={33;06};OPTION=1048576;STMT="}),
    [](const ::testing::TestParamInfo<BuilderCase> &info) { return info.param.name; });

// The empty parts vector matters as much as the exception: the extras are checked before the first
// key is written, so a caller that catches the failure does not hold half a connection string.
TEST(MySQLBaseBuilderFailures, AMalformedExtraIsRefusedBeforeAnyPart)
{
    AttributeMap attributes = ServerAttributes();
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"FILEDSN=/tmp/x.dsn";
    std::vector<TString> parts;
    EXPECT_THROW(MySQLBaseODBCProtocol::MySQLDSBuilder(attributes, parts, nullptr, &FixedLocator), DataSourceException);
    EXPECT_TRUE(parts.empty());
}

// One row of the driver choice table: the names installed per bitness, the restrictions on the
// search, and the name, version and bitness that must come out.
struct LocateCase
{
    const char *name;
    std::vector<TString> drivers32;
    std::vector<TString> drivers64;
    // Versions to pass over, compared as numbers: 5.3.0 rules out the driver named 5.3.
    std::vector<VersionNumber> excluded;
    // Empty means that the attribute is not set at all, which leaves both bitnesses open to the
    // search.
    TString bitnessAttribute;
    bool prefer32;
    const char16_t *chosen;
    const char *version;
    // When no driver is found the name is empty and the version 0.0.0, but the bitness is still
    // reported as 64.
    DriverBitness bitness;
};

void PrintTo(const LocateCase &locateCase, std::ostream *out)
{
    *out << locateCase.name;
}

class MySQLBaseLocateDriver : public ::testing::TestWithParam<LocateCase>
{ };

TEST_P(MySQLBaseLocateDriver, ChoosesTheNewestUsableDriver)
{
    const LocateCase &param = GetParam();
    // Has to be a named local: the listing stays in force for the lifetime of this object, which
    // must cover the LocateDriver call.
    const FrameTest::ScopedDriverListing listing(TwoBitnessListing(param.drivers32, param.drivers64, param.prefer32));
    AttributeMap attributes = ServerAttributes();
    if (!param.bitnessAttribute.empty())
        attributes[DataConnectionAttrs::attrDriverBitness] = param.bitnessAttribute;
    // Starts at a value that no case expects, so the rows without a match prove that LocateDriver
    // resets the version to 0.0.0 and does not leave it as it was.
    VersionNumber version(9, 9, 9);
    const ODBCProtocol::DriverMatch match = MySQLBaseConnection::LocateDriver(version, param.excluded, attributes);
    EXPECT_EQ(match.first, TString(param.chosen));
    EXPECT_EQ(version.GetAsString().toUtf8(), param.version);
    EXPECT_EQ(match.second, param.bitness);
}

// Bitness comes before version: a 64-bit 5.1 beats a 32-bit 5.3 unless 32-bit is preferred or the
// attribute asks for it. The 32-bit list is also used when the 64-bit one has no match, but not
// when the attribute says 64. Letters after the digits are dropped, so 5.2w is excluded by 5.2.0.
// A version ending in a is the exception: 5.2a loses to 5.1 with nothing excluded.
INSTANTIATE_TEST_SUITE_P(MySQLBase, MySQLBaseLocateDriver,
    ::testing::Values(LocateCase{"UnicodeOverAnsiAndOlder", {},
                          {u"MySQL ODBC 5.1 Driver", u"MySQL ODBC 5.3 ANSI Driver", u"MySQL ODBC 5.3 Unicode Driver"},
                          {}, {}, false, u"MySQL ODBC 5.3 Unicode Driver", "5.3", DriverBitness64},
        LocateCase{"AVersionEndingInANeverChosen", {}, {u"MySQL ODBC 5.2a Driver", u"MySQL ODBC 5.1 Driver"}, {}, {},
            false, u"MySQL ODBC 5.1 Driver", "5.1", DriverBitness64},
        LocateCase{"ExcludedSkippedThoughNewest", {}, {u"MySQL ODBC 5.3 Unicode Driver", u"MySQL ODBC 5.1 Driver"},
            {VersionNumber(5, 3, 0)}, {}, false, u"MySQL ODBC 5.1 Driver", "5.1", DriverBitness64},
        LocateCase{"LettersAfterTheDigitsReadAsTheNumber", {}, {u"MySQL ODBC 5.2w Driver", u"MySQL ODBC 5.1 Driver"},
            {VersionNumber(5, 2, 0)}, {}, false, u"MySQL ODBC 5.1 Driver", "5.1", DriverBitness64},
        LocateCase{"OtherNamesIgnoredCaseNot", {}, {u"MariaDB Unicode", u"mysql odbc 8.0 unicode driver"}, {}, {},
            false, u"mysql odbc 8.0 unicode driver", "8.0", DriverBitness64},
        LocateCase{"Bitness32AttributeScansOnly32", {u"MySQL ODBC 5.1 Driver"}, {u"MySQL ODBC 8.0 Unicode Driver"}, {},
            u"32", false, u"MySQL ODBC 5.1 Driver", "5.1", DriverBitness32},
        LocateCase{"OtherBitnessAttributeScansOnly64", {u"MySQL ODBC 5.1 Driver"}, {}, {}, u"64", false, u"", "0.0.0",
            DriverBitness64},
        LocateCase{"SixtyFourBitWinsWithoutPreference", {u"MySQL ODBC 5.3 Unicode Driver"}, {u"MySQL ODBC 5.1 Driver"},
            {}, {}, false, u"MySQL ODBC 5.1 Driver", "5.1", DriverBitness64},
        LocateCase{"ThirtyTwoBitWhenPreferred", {u"MySQL ODBC 5.3 Unicode Driver"}, {u"MySQL ODBC 5.1 Driver"}, {}, {},
            true, u"MySQL ODBC 5.3 Unicode Driver", "5.3", DriverBitness32},
        LocateCase{"ThirtyTwoBitWhenSixtyFourHasNone", {u"MySQL ODBC 5.3 Unicode Driver"}, {}, {}, {}, false,
            u"MySQL ODBC 5.3 Unicode Driver", "5.3", DriverBitness32},
        LocateCase{"NoneInstalled", {}, {u"PostgreSQL Unicode"}, {}, {}, false, u"", "0.0.0", DriverBitness64}),
    [](const ::testing::TestParamInfo<LocateCase> &info) { return info.param.name; });

// One bitness that cannot be listed must not hide the drivers of the other. The 64-bit listing
// fails and the 32-bit 5.1 driver is still returned. The warning quotes an empty best match, which
// shows that the failure came before the 32-bit driver was found.
TEST(MySQLBaseLocateDriverFailures, AFailingListingKeepsWhatWasFoundWithAWarning)
{
    FrameTest::PlatformLog log;
    Listing listing = TwoBitnessListing({u"MySQL ODBC 5.1 Driver"}, {});
    // Overrides the Given source set by the helper, for this one bitness.
    listing.bitness64.source = Listing::Source::Failure;
    const FrameTest::ScopedDriverListing scoped(listing);
    VersionNumber version;
    const ODBCProtocol::DriverMatch match = MySQLBaseConnection::LocateDriver(version, {}, ServerAttributes());
    EXPECT_EQ(match.first, TString(u"MySQL ODBC 5.1 Driver"));
    EXPECT_EQ(match.second, DriverBitness32);
    EXPECT_EQ(log.LinesWith("MySQLBaseConnection::LocateDriver : Warning - caught CorvaneException while determining "
                            "the best driver. The best match so far is ''. The exception message was: "),
        1)
        << log.Text();
}

// With 3.51 as the sole installed driver, the two locators part ways: LocateAnyDriver returns it,
// LocateDriverAfter351 returns an empty name.
TEST(MySQLConnectorFamilyLocateDriver, OnlyMariaDBAndMySQLTakeThe351Driver)
{
    const FrameTest::ScopedDriverListing listing(FrameTest::Listing64({u"MySQL ODBC 3.51 Driver"}));
    VersionNumber version;
    EXPECT_EQ(MySQLFamily::LocateAnyDriver(version, ServerAttributes()).first, TString(u"MySQL ODBC 3.51 Driver"));
    EXPECT_EQ(MySQLFamily::LocateDriverAfter351(version, ServerAttributes()).first, TString());
    // The builder then writes an empty driver, which the link refuses.
    AttributeMap attributes = ServerAttributes();
    std::vector<TString> parts;
    MySQLBaseODBCProtocol::MySQLDSBuilder(attributes, parts, nullptr, &MySQLFamily::LocateDriverAfter351);
    // The driver is the first key written, so index 0 is the one to look at. An empty name gets no
    // braces.
    EXPECT_EQ(parts.at(0), TString(u"DRIVER="));
}

// The phrases are looked for inside a longer message: the samples carry a prefix such as [HY000]
// or a tail such as the server version. Lower-case "protocol mismatch" does not count, nor does an
// empty message.
TEST(MySQLBase, IncompatibleDriverErrorsAreTheThreePhrasesCaseSensitive)
{
    for (const char16_t *text : {u"[HY000] Driver does not support server versions under 4.1.1",
             u"x Connection using old (pre-4.1.1) authentication protocol refused (client option "
             u"'secure_auth' enabled)",
             u"Protocol mismatch; server version = 9"})
        EXPECT_TRUE(MySQLBaseConnection::IsIncompatibleDriverError(TString(text))) << TString(text).toUtf8();
    for (const char16_t *text : {u"protocol mismatch", u"Access denied for user 'ann'", u""})
        EXPECT_FALSE(MySQLBaseConnection::IsIncompatibleDriverError(TString(text))) << TString(text).toUtf8();
}

// ExtractUnknownKeychainAttributes changes the map it is given as well as returning one. Both are
// checked, because a key moved from the first into the second would still be handed on.
TEST(MySQLBase, TheDriverNativeProtocolAndSSLSettingsNeverReachTheKeychain)
{
    AttributeMap attributes = ServerAttributes();
    attributes[DataConnectionAttrs::attrExpectedDriverVersion] = u"MySQL ODBC 5.1 Driver";
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = u"yes";
    attributes[DataConnectionAttrs::attrSSLMode] = u"require";
    attributes[DataConnectionAttrs::attrSSLCert] = u"/tmp/ca.pem";
    const AttributeMap unknown = MySQLBaseConnection::ExtractUnknownKeychainAttributes(attributes);
    for (const char16_t *key :
        {DataConnectionAttrs::attrExpectedDriverVersion, DataConnectionAttrs::attrNativeODBCProtocol,
            DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::attrSSLCert}) {
        EXPECT_EQ(attributes.count(key), 0u);
        EXPECT_EQ(unknown.count(key), 0u);
    }
}

// The switch to MySQL41Dialect comes at server 5.0, not at 4.1 as its name suggests: 4.1.0 still
// gets MySQL4Dialect. The full dialect looks at the driver too, but only matters there for a new
// enough server: driver 5.1 gives the Unicode dialect on server 5.0 and changes nothing on 4.0.
// Driver 3.51 or a null driver falls back to the simple choice.
TEST(MySQLConnector, TheSimpleDialectFollowsTheServerTheFullOneAlsoTheDriver)
{
    const VersionNumber server40(4, 0, 0);
    const VersionNumber server41(4, 1, 0);
    const VersionNumber server50(5, 0, 0);
    const VersionNumber driver51(5, 1, 0);
    const VersionNumber driver351(3, 51, 0);
    EXPECT_EQ(MySQLConnection::GetDialectForVersion(server40), MySQL4Dialect::Singleton());
    EXPECT_EQ(MySQLConnection::GetDialectForVersion(server41), MySQL4Dialect::Singleton());
    EXPECT_EQ(MySQLConnection::GetDialectForVersion(server50), MySQL41Dialect::Singleton());
    EXPECT_EQ(MySQLConnection::GetFullDialect({}, server50, &driver51), MySQL41UnicodeDriverDialect::Singleton());
    EXPECT_EQ(MySQLConnection::GetFullDialect({}, server50, &driver351), MySQL41Dialect::Singleton());
    EXPECT_EQ(MySQLConnection::GetFullDialect({}, server50, nullptr), MySQL41Dialect::Singleton());
    EXPECT_EQ(MySQLConnection::GetFullDialect({}, server40, &driver51), MySQL4Dialect::Singleton());
}

TEST(MySQLConnectorFamily, EachConnectorHasItsDialectForEveryServerAndItsDriverList)
{
    // Two versions far apart, on either side of the MySQL switch at 5.0, show that these
    // connectors do not choose by server version.
    for (const VersionNumber &version : {VersionNumber(3, 23, 0), VersionNumber(10, 11, 0)}) {
        EXPECT_EQ(AuroraConnection::GetDialectForVersion(version), AuroraDialect::Singleton());
        EXPECT_EQ(MariaDBConnection::GetDialectForVersion(version), MariaDBDialect::Singleton());
        EXPECT_EQ(MemSQLConnection::GetDialectForVersion(version), MemSQLDialect::Singleton());
        EXPECT_EQ(GoogleCloudSQLConnection::GetDialectForVersion(version), GoogleCloudSQLDialect::Singleton());
    }
    const auto mysql = MySQLODBCProtocol::EnumerateSupportedDrivers({});
    const auto others = MySQLFamily::EnumerateSupportedDrivers({});
    EXPECT_EQ(mysql.size(), 4u);
    ASSERT_EQ(others.size(), 3u);
    // The shared list must be a subset of the MySQL one. With sizes 3 and 4 that leaves a single
    // extra entry, which the last check identifies as the 3.51 driver.
    for (const DataConnectionDiagnostics::DriverDetails &driver : others) {
        EXPECT_EQ(driver.kind, 2);
        EXPECT_EQ(mysql.count(driver), 1u) << driver.driverName.toUtf8();
    }
    EXPECT_EQ(mysql.count({VersionNumber(3, 51, 0), TString(u"MySQL ODBC 3.51 Driver"), 2}), 1u);
}

// NewProtocol over a constructor that plays a server refusing the drivers of some versions.
class MySQLConnectorNewProtocol : public ::testing::Test
{
protected:
    // The map of incompatible drivers is static and outlives a test, so an entry left for this
    // server would exclude a driver before the first attempt.
    void SetUp() override
    {
        MySQLODBCProtocol::RemoveFromIncompatibleDriversMap(kServer);
        // Takes the place of the real connection step. A named driver is used as it is; otherwise
        // the driver is located afresh with the versions recorded so far, which is how a refusal
        // in one attempt changes the choice in the next.
        MySQLODBCProtocol::SetConstructorForTesting([this](const AttributeMap &attributes) {
            VersionNumber version;
            TString driver = LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion);
            if (driver.empty())
                driver = MySQLODBCProtocol::LocateDriver(
                    version, MySQLODBCProtocol::GetIncompatibleDrivers(kServer), attributes)
                             .first;
            // Noted before the refusal check, so m_tried also lists the attempts that failed.
            m_tried.push_back(driver);
            if (m_refused.count(driver))
                throw DataSourceException(m_refused.at(driver), DataSourceExceptionTypes::kConnectFailure);
            return RefCntPtr<IProtocol>(new CorTest::ScriptedProtocol(new CorTest::ProtocolScript, attributes));
        });
    }
    // The constructor hook captures this fixture, so it must be removed before the fixture is
    // destroyed. The hook, the budget and the map are all static and would otherwise carry over
    // into later tests.
    void TearDown() override
    {
        MySQLODBCProtocol::SetConstructorForTesting(nullptr);
        MySQLODBCProtocol::SetAttemptBudgetForTesting(-1);
        MySQLODBCProtocol::RemoveFromIncompatibleDriversMap(kServer);
    }

    static AttributeMap Attributes()
    {
        AttributeMap attributes = ServerAttributes();
        attributes[DataConnectionAttrs::attrServer] = kServer;
        return attributes;
    }

    static constexpr const char16_t *kServer = u"retry.example";
    // As a member it is in force before SetUp and until after TearDown. With both drivers allowed,
    // 5.3 is chosen first and 5.1 once 5.3 is excluded.
    const FrameTest::ScopedDriverListing m_listing{
        FrameTest::Listing64({u"MySQL ODBC 5.3 Unicode Driver", u"MySQL ODBC 5.1 Driver"})};
    FrameTest::PlatformLog m_log;
    // Maps a driver name to the message it is refused with. The exception type is the same for all
    // of them, so the message text decides whether NewProtocol tries again.
    std::map<TString, TString> m_refused;
    std::vector<TString> m_tried;
};

// The first attempt takes 5.3 and is refused, 5.3 is recorded for the server, and the second
// attempt locates 5.1 and connects.
TEST_F(MySQLConnectorNewProtocol, ARefusedDriverIsExcludedAndTheEntryGoesAfterSuccess)
{
    m_refused[u"MySQL ODBC 5.3 Unicode Driver"] = u"Protocol mismatch";
    EXPECT_TRUE(MySQLODBCProtocol::NewProtocol(Attributes()));
    EXPECT_EQ(m_tried, (std::vector<TString>{u"MySQL ODBC 5.3 Unicode Driver", u"MySQL ODBC 5.1 Driver"}));
    EXPECT_EQ(m_log.LinesWith("MySQLODBCProtocol::NewProtocol: Trying to connect again by excluding driver [5.3] - "
                              "MySQL ODBC 5.3 Unicode Driver"),
        1)
        << m_log.Text();
    // No budget is set here, and one failed attempt leaves two, so the default amounts to three
    // attempts.
    EXPECT_EQ(m_log.LinesWith("MySQLODBCProtocol::NewProtocol: Connection attempt failed, 2 retries remaining"), 1);
    // Success clears the server's entry, so a later connection starts again from the newest
    // driver.
    EXPECT_TRUE(MySQLODBCProtocol::GetIncompatibleDrivers(kServer).empty());
}

// An access failure says nothing about the driver: there is one attempt, no second driver and no
// record, and the exception goes straight to the caller.
TEST_F(MySQLConnectorNewProtocol, OtherFailuresReachTheCallerAtOnce)
{
    m_refused[u"MySQL ODBC 5.3 Unicode Driver"] = u"Access denied for user 'ann'";
    EXPECT_THROW(MySQLODBCProtocol::NewProtocol(Attributes()), DataSourceException);
    EXPECT_EQ(m_tried.size(), 1u);
    EXPECT_TRUE(MySQLODBCProtocol::GetIncompatibleDrivers(kServer).empty());
}

TEST_F(MySQLConnectorNewProtocol, TheLastAttemptsFailureReachesTheCallerAndTheFirstStaysRecorded)
{
    // Two attempts for two drivers that both refuse, so the second failure is also the last one
    // allowed.
    MySQLODBCProtocol::SetAttemptBudgetForTesting(2);
    m_refused[u"MySQL ODBC 5.3 Unicode Driver"] = u"Protocol mismatch";
    m_refused[u"MySQL ODBC 5.1 Driver"] = u"Driver does not support server versions under 4.1.1";
    // Caught by hand because the message has to be examined: it must be that of 5.1, the last
    // driver tried, and not the earlier mismatch from 5.3.
    try {
        MySQLODBCProtocol::NewProtocol(Attributes());
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetMessage(), TString(u"Driver does not support server versions under 4.1.1"));
    }
    // The failure that ends the attempts is not recorded, so 5.1 is absent. The entry for 5.3
    // stays because no success came to clear it.
    EXPECT_EQ(MySQLODBCProtocol::GetIncompatibleDrivers(kServer), (std::vector<VersionNumber>{VersionNumber(5, 3)}));
}

// The message is one that would normally lead to a retry. Excluding a version cannot change a
// driver the caller named, so a second attempt would only repeat the first.
TEST_F(MySQLConnectorNewProtocol, ANamedDriverIsTriedOnceAndNothingIsRecorded)
{
    m_refused[u"MySQL ODBC 5.1 Driver"] = u"Protocol mismatch";
    AttributeMap attributes = Attributes();
    attributes[DataConnectionAttrs::attrExpectedDriverVersion] = u"MySQL ODBC 5.1 Driver";
    EXPECT_THROW(MySQLODBCProtocol::NewProtocol(attributes), DataSourceException);
    EXPECT_EQ(m_tried, (std::vector<TString>{u"MySQL ODBC 5.1 Driver"}));
    EXPECT_TRUE(MySQLODBCProtocol::GetIncompatibleDrivers(kServer).empty());
}

// With a budget of zero the constructor is not called at all, yet the caller still gets a
// DataSourceException and not a null protocol.
TEST_F(MySQLConnectorNewProtocol, ABudgetOfNoAttemptsIsARefusal)
{
    MySQLODBCProtocol::SetAttemptBudgetForTesting(0);
    try {
        MySQLODBCProtocol::NewProtocol(Attributes());
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 2);
    }
    EXPECT_TRUE(m_tried.empty());
    EXPECT_EQ(m_log.LinesWith("MySQLODBCProtocol::NewProtocol: Exhausted 0 attempts in trying to establish a "
                              "connection to retry.example. Giving up."),
        1)
        << m_log.Text();
}

// Four threads add 200 versions each under the same server, and all 800 must be there at the end.
// A lost update in the shared map would show up as a smaller count.
TEST(MySQLConnectorIncompatibleDrivers, ParallelCallsKeepEveryRecord)
{
    const TString server(u"parallel.example");
    MySQLODBCProtocol::RemoveFromIncompatibleDriversMap(server);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        // The thread number is captured by value because the loop variable goes on changing. The
        // server name can be shared by reference since the threads are joined before it goes out
        // of scope.
        threads.emplace_back([&server, thread] {
            for (int index = 0; index < 200; ++index) {
                // Thread and index together make each version distinct, for example 2.17, so the
                // final count does not depend on how duplicates are treated.
                MySQLODBCProtocol::AddToIncompatibleDriversMap(server, VersionNumber(thread, index));
                const std::vector<VersionNumber> seen = MySQLODBCProtocol::GetIncompatibleDrivers(server);
                // The thread has just added an entry and nothing is removed while the threads run,
                // so a read can never find the list empty.
                EXPECT_FALSE(seen.empty());
            }
        });
    }
    // Joining comes before the count, which is then final, and destroying a std::thread that is
    // still joinable would end the program.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(MySQLODBCProtocol::GetIncompatibleDrivers(server).size(), 800u);
    MySQLODBCProtocol::RemoveFromIncompatibleDriversMap(server);
    EXPECT_TRUE(MySQLODBCProtocol::GetIncompatibleDrivers(server).empty());
}

TEST(MariaDBRegistration, TheClassIsAbsentWithItsFeatureOffWhileTheOtherFourRegister)
{
    // Must come before the two registration steps below, since the test relies on them seeing the
    // feature switched off.
    FeatureFlags::GetMutable().Disable(FeatureIds::kMariaDBProvider);
    RegisterProDataServer::Install();
    RegisterDesktopDataSources().Execute();
    // The connection class and the protocol are looked up separately, so both must be missing for
    // MariaDB and both present for the other four.
    EXPECT_FALSE(DataConnectionImpls::Find(TString(MariaDBConstants::valueClassAttr)));
    EXPECT_FALSE(Protocol::FindProtocol(TString(MariaDBConstants::valueClassAttr)));
    for (const char16_t *classValue : {MySQLConstants::valueClassAttr, AuroraConstants::valueClassAttr,
             MemSQLConstants::valueClassAttr, GoogleCloudSQLConstants::valueClassAttr}) {
        EXPECT_TRUE(DataConnectionImpls::Find(TString(classValue))) << TString(classValue).toUtf8();
        EXPECT_TRUE(Protocol::FindProtocol(TString(classValue))) << TString(classValue).toUtf8();
    }
    // Only MySQL and its twins make and drop databases; Google Cloud SQL does not.
    EXPECT_TRUE(Protocol::FindDatabase(TString(MySQLConstants::valueClassAttr)));
    EXPECT_FALSE(Protocol::FindDatabase(TString(GoogleCloudSQLConstants::valueClassAttr)));
}

} // namespace mysqlconnector_unit
