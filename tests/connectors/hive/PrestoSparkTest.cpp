// The connectors that try each installed driver of theirs in turn, on a scripted driver manager:
// every candidate tried once, a driver that cannot be loaded passing to the next, any other
// failure ending the search, the current driver outside and inside test mode, their connection
// strings, Presto's schema listing and Spark's HTTP sign-in flag.
#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveVariantDialects.h"
#include "connectors/hive/SparkConnection.h"
#include "connectors/presto/PrestoConnection.h"
#include "connectors/presto/PrestoDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/connectors/hive/HiveScriptedApi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace presto_spark_test {

namespace Attrs = DataConnectionAttrs;

// Both names contain the word Presto, while the PostgreSQL driver listed beside them in some tests
// must not count as a candidate.
const TString kPrestoA(u"Presto ODBC Driver A");
const TString kPrestoB(u"Presto ODBC Driver B");

// Gives a complete set of sign-in attributes. An entry in more replaces the default of the same
// key or adds a new one.
AttributeMap PrestoAttributes(std::initializer_list<std::pair<const char16_t *, TString>> more = {})
{
    AttributeMap attributes{{Attrs::attrClass, PrestoConstants::valueClassAttr}, {Attrs::attrServer, u"presto.test"},
        {Attrs::attrPort, u"8080"}, {Attrs::attrUsername, u"me"}, {Attrs::attrPassword, u"pw"},
        {Attrs::attrDatabase, u"hive"}};
    for (const auto &[key, value] : more)
        attributes[key] = value;
    return attributes;
}

// Puts both resolvers on a scripted driver manager. The resolvers outlive a single test and
// remember their current driver, so they are reset before and after each one; otherwise the
// outcome would depend on the order of the tests.
class CandidateDrivers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrestoDriverResolver::Get().ResetForTesting();
        SparkDriverResolver::Get().ResetForTesting();
        // Must come before the first protocol is made, so that its calls reach the scripted
        // interface instead of an installed driver manager.
        ODBCProtocolImpl::SetEnvironmentForTesting(&m_environment);
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the global pointer is
        // cleared while the environment still exists and is never left dangling.
        ODBCProtocolImpl::SetEnvironmentForTesting(nullptr);
        AppConfig::GetInstance().SetTestMode(m_testMode);
        PrestoDriverResolver::Get().ResetForTesting();
        SparkDriverResolver::Get().ResetForTesting();
    }
    // Expects error type 2 with exactly the given message. Another exception type escapes and
    // fails the test, and a normal return is reported as a failure too.
    static void ExpectNoValidDriver(const std::function<void()> &attempt, const TString &message)
    {
        try {
            attempt();
            ADD_FAILURE() << "succeeded";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 2);
            EXPECT_EQ(failure.GetMessage().toUtf8(), message.toUtf8());
        }
    }

    // Read when the fixture is constructed, ahead of the test body, so TearDown restores the mode
    // that held before the test changed it.
    const bool m_testMode = AppConfig::GetInstance().IsTestMode();
    FrameTest::PlatformLog m_log;
    HiveTest::HiveScriptedApi m_api;
    // Declared after m_api because it is initialised from it. Members are built in declaration
    // order and destroyed in reverse, so the environment never outlives the interface it uses.
    OdbcEnvironment m_environment{m_api};
};

using Presto = CandidateDrivers;

TEST_F(Presto, AnUnloadableCandidatePassesToTheNextWhichStaysCurrent)
{
    // Three drivers are listed but two connection strings are expected: the PostgreSQL driver
    // between the candidates is passed over, and A fails before B connects.
    m_api.drivers = {{kPrestoA, u"1.2.0"}, {u"PostgreSQL Unicode", u"13.0"}, {kPrestoB, u"1.3.0"}};
    m_api.unloadable = {kPrestoA};
    const RefCntPtr<IProtocol> protocol = PrestoDriverResolver::NewProtocol(PrestoAttributes());
    ASSERT_TRUE(protocol);
    // Fatal on purpose, since the next check reads the second element.
    ASSERT_EQ(m_api.connectStrings.size(), 2u);
    EXPECT_TRUE(m_api.connectStrings[1].startsWith(u"DRIVER={Presto ODBC Driver B};HOST=presto.test;PORT=8080;"));
    EXPECT_EQ(m_log.LinesWith("PrestoDriverResolver::NewProtocol: Connection attempt failed, trying next driver: "
                              "Presto ODBC Driver B"),
        1)
        << m_log.Text();
    EXPECT_EQ(PrestoDriverResolver::GetCurrentDriver().name.toUtf8(), kPrestoB.toUtf8());
    EXPECT_EQ(PrestoDriverResolver::GetCurrentDriver().version, VersionNumber(1, 3, 0));
}

TEST_F(Presto, EveryCandidateUnloadableIsNoValidDriverNamingTheServer)
{
    m_api.drivers = {{kPrestoA, u"1.2.0"}, {kPrestoB, u"1.3.0"}};
    m_api.unloadable = {kPrestoA, kPrestoB};
    // The message carries the server name from the attributes, so the expected text is formatted
    // with the same presto.test.
    ExpectNoValidDriver([] { PrestoDriverResolver::NewProtocol(PrestoAttributes()); },
        LookupTFmtStr(869862986).arg(u"presto.test").str());
    EXPECT_EQ(m_api.connectStrings.size(), 2u);
    EXPECT_EQ(m_log.LinesWith("PrestoDriverResolver::NewProtocol: Could not find a valid driver."), 1);
    // A failed search still leaves the last candidate tried as the current driver; it does not go
    // back to A.
    EXPECT_EQ(PrestoDriverResolver::GetCurrentDriver().name.toUtf8(), kPrestoB.toUtf8());
}

TEST_F(Presto, AnyOtherFailureEndsTheSearchAtOnce)
{
    m_api.drivers = {{kPrestoA, u"1.2.0"}, {kPrestoB, u"1.3.0"}};
    // Both drivers load here and the sign-in is what fails. A different driver would not cure
    // that, so one connection string is expected although B is still untried.
    m_api.refuseSignIn = true;
    try {
        PrestoDriverResolver::NewProtocol(PrestoAttributes());
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        EXPECT_NE(failure.GetType(), 7);
        // Type 2 would mean the search ran out of candidates, which would hide the real cause from
        // the user.
        EXPECT_NE(failure.GetType(), 2);
    }
    EXPECT_EQ(m_api.connectStrings.size(), 1u);
}

TEST_F(Presto, WithoutADriverOnlyTestModeHasACurrentDriver)
{
    m_api.drivers = {{u"PostgreSQL Unicode", u"13.0"}};
    ExpectNoValidDriver([] { PrestoDriverResolver::NewProtocol(PrestoAttributes()); },
        LookupTFmtStr(869862986).arg(u"presto.test").str());
    // Set explicitly because the mode a test starts in comes from the application's configuration.
    AppConfig::GetInstance().SetTestMode(false);
    ExpectNoValidDriver([] { PrestoDriverResolver::GetCurrentDriver(); }, LookupTStr(748329852));
    AttributeMap attributes = PrestoAttributes();
    // Normalising the attributes fails with the same message as asking for the current driver, not
    // with the message that names the server.
    ExpectNoValidDriver([&] { PrestoProtocol::NormalizeConnectionInfo(attributes); }, LookupTStr(748329852));
    AppConfig::GetInstance().SetTestMode(true);
    // In test mode a built-in name and version stand in, so code that needs a current driver can
    // run on a machine without one.
    const PrestoProtocol::DriverInfo fallback = PrestoDriverResolver::GetCurrentDriver();
    EXPECT_EQ(fallback.name.toUtf8(), "Teradata Presto ODBC Driver");
    EXPECT_EQ(fallback.version, PrestoConstants::sDriver0_9_9);
    EXPECT_EQ(PrestoProtocol::DetectDriverBitness(attributes), DriverBitness64);
}

TEST_F(Presto, ADriverListedOnlyFor32BitIsACandidateWhenThatBitnessRuns)
{
    // The same 32-bit driver is listed in both passes, and the flag saying whether that bitness
    // can run is all that changes.
    for (bool otherRuns : {false, true}) {
        // Makes the second pass search the new listing instead of keeping the driver found in the
        // first.
        PrestoDriverResolver::Get().ResetForTesting();
        OdbcDrivers::ListingForTesting listing;
        listing.otherBitnessRuns = otherRuns;
        OdbcDriverInfo driver;
        driver.name = kPrestoA;
        driver.bitness = DriverBitness32;
        // The version comes from the DriverVersion entry: the text 1.1.0 is expected back as 1, 1,
        // 0.
        driver.attributes = {
            {TString(u"Driver"), TString(u"/nonexistent/presto32.so")}, {TString(u"DriverVersion"), TString(u"1.1.0")}};
        listing.bitness32 = {OdbcDrivers::ListingForTesting::Source::Given, {driver}};
        listing.bitness64 = {OdbcDrivers::ListingForTesting::Source::Given, {}};
        // The listing applies while this object lives, so it has to stay in scope until the checks
        // of this pass are done.
        const FrameTest::ScopedDriverListing scoped(listing);
        // Needed for the pass in which the driver cannot run: outside test mode, asking for the
        // current driver would throw instead of giving the default.
        AppConfig::GetInstance().SetTestMode(true);
        const PrestoProtocol::DriverInfo current = PrestoDriverResolver::GetCurrentDriver();
        EXPECT_EQ(current.name.toUtf8(), otherRuns ? kPrestoA.toUtf8() : "Teradata Presto ODBC Driver");
        EXPECT_EQ(current.bitness, otherRuns ? DriverBitness32 : DriverBitness64);
        if (otherRuns) {
            EXPECT_EQ(current.version, VersionNumber(1, 1, 0));
        }
    }
}

TEST_F(Presto, TheConnectionStringTakesTheExtrasAndTheAttributesKeepOnlyTheirOwn)
{
    m_api.drivers = {{kPrestoA, u"1.2.0"}};
    AttributeMap attributes = PrestoAttributes();
    std::vector<TString> parts;
    PrestoProtocol::PrestoDSBuilder(attributes, parts);
    // The password is absent from the string even though it was supplied, and the time zone is UTC
    // when nothing else is asked for.
    EXPECT_EQ(HiveTest::Joined(parts),
        "DRIVER={Presto ODBC Driver A};HOST=presto.test;PORT=8080;UID=me;CATALOG=hive;TimeZoneID=UTC");
    // The builder edits the caller's map: the unused password is removed and the authentication
    // entry is filled in.
    EXPECT_EQ(attributes.count(Attrs::attrPassword), 0u);
    EXPECT_EQ(attributes[Attrs::attrAuthentication].toUtf8(), TString(Attrs::valueYesAttr).toUtf8());

    AttributeMap overridden = PrestoAttributes(
        {{ODBCConstants::attrODBCConnectStringExtras, u"DRIVER=Other Presto;TimeZoneID=Europe/Paris;Trace=1"}});
    parts.clear();
    PrestoProtocol::PrestoDSBuilder(overridden, parts);
    // The extras DRIVER and TimeZoneID replace the values in their usual places, while Trace,
    // which has no counterpart, goes to the end.
    EXPECT_EQ(HiveTest::Joined(parts),
        "DRIVER={Other Presto};HOST=presto.test;PORT=8080;UID=me;CATALOG=hive;TimeZoneID=Europe/Paris;Trace=1");
    EXPECT_EQ(m_log.LinesWith("Detected driver: Presto ODBC Driver A. Driver override: Other Presto"), 1);
}

TEST_F(Presto, SchemasComeFromShowOrTheInformationSchemaWithTheFilterAsOneLiteral)
{
    m_api.drivers = {{kPrestoA, u"1.2.0"}};
    // The scripted answers are looked up by statement text, so the quoting is checked exactly: the
    // filter o'brien% must arrive as 'o''brien%', with its quote doubled and its wildcard kept.
    m_api.answers = {{u"SHOW SCHEMAS", HiveTest::Rows({TString(u"default"), TString(u"sales")})},
        {u"SELECT schema_name FROM information_schema.schemata WHERE schema_name LIKE 'o''brien%'",
            HiveTest::Rows({TString(u"o'brien_x")})}};
    const RefCntPtr<PrestoProtocol> protocol(new PrestoProtocol(PrestoAttributes()));
    std::vector<TString> names;
    protocol->EnumerateSchemas(AttributeMap{}, names);
    EXPECT_EQ(names, (std::vector<TString>{u"default", u"sales"}));
    names.clear();
    protocol->EnumerateSchemas(AttributeMap{{Attrs::attrSchema, u"o'brien%"}}, names);
    EXPECT_EQ(names, std::vector<TString>{u"o'brien_x"});
    // The Hive base's session steps are not Presto's.
    EXPECT_EQ(m_api.Executed(u"set -v"), 0);

    // The scripted failure wins over the answer still set for the same statement. The listing then
    // yields the single name default rather than throwing; sales would appear if the old answer
    // had been used.
    m_api.failures = {{u"SHOW SCHEMAS", {u"42000", 1, u"no"}}};
    names.clear();
    protocol->EnumerateSchemas(AttributeMap{}, names);
    EXPECT_EQ(names, std::vector<TString>{u"default"});
}

// Threads share one resolver, so an attempt that read its candidate from the shared current driver
// could build with another thread's choice. The exact totals at the end would expose that.
TEST_F(Presto, ParallelAttemptsEachBuildWithTheirOwnCandidate)
{
    m_api.drivers = {{kPrestoA, u"1.2.0"}, {kPrestoB, u"1.3.0"}};
    m_api.unloadable = {kPrestoA};
    std::atomic<int> opened{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int index = 0; index < 6; ++index) {
        threads.emplace_back([&] {
            // Holds the threads until all six exist, so that their attempts overlap instead of
            // running one after another.
            while (!go.load())
                std::this_thread::yield();
            for (int attempt = 0; attempt < 5; ++attempt) {
                if (PrestoDriverResolver::NewProtocol(PrestoAttributes()))
                    ++opened;
            }
        });
    }
    go = true;
    // Joining comes before the totals are read, and also before the locals the threads hold by
    // reference go away.
    for (std::thread &thread : threads)
        thread.join();
    // Six threads with five attempts each make 30 protocols. Each attempt tries A, fails, then
    // tries B, which gives 60 connection strings.
    EXPECT_EQ(opened.load(), 30);
    EXPECT_EQ(m_api.connectStrings.size(), 60u);
}

TEST(PrestoConnection, ThePrestoDialectWhatEverTheVersion)
{
    // One very low and one very high version, to show that the number plays no part in the choice.
    for (const VersionNumber &version : {VersionNumber(0, 1, 0), VersionNumber(350, 0, 0)})
        EXPECT_EQ(PrestoConnection::GetDialectForVersion(version), PrestoDialect::Singleton());
    const PrestoConnection connection(AttributeMap{});
    EXPECT_EQ(connection.GetConnectionAttribute(Attrs::attrClass).toUtf8(),
        TString(PrestoConstants::valueClassAttr).toUtf8());
    EXPECT_FALSE(connection.HasCapability(289));
    EXPECT_TRUE(connection.GetTestV1SchemaName().empty());
}

using Spark = CandidateDrivers;

// Supplies credentials for several kinds of sign-in at once, so each case shows that the builder
// picks the ones its kind needs and leaves out the rest.
AttributeMap SparkAttributes(std::initializer_list<std::pair<const char16_t *, TString>> more = {})
{
    AttributeMap attributes{{Attrs::attrClass, SparkConstants::valueClassAttr}, {Attrs::attrServer, u"spark.test"},
        {Attrs::attrPort, u"10001"}, {Attrs::attrUsername, u"me"}, {Attrs::attrPassword, u"pw"},
        {Attrs::attrKerberosRealm, u"R"}, {Attrs::attrKerberosHost, u"kdc"}, {Attrs::attrKerberosService, u"spark"},
        {Attrs::attrHTTPPath, u"/cli"}};
    for (const auto &[key, value] : more)
        attributes[key] = value;
    return attributes;
}

TEST_F(Spark, TheHTTPSignInsNeedANewEnoughSimbaDriver)
{
    // The limit of 1.0.5 applies to the Simba name. A driver with another name passes even with a
    // default version.
    EXPECT_FALSE(
        SparkDriverResolver::DriverSupportsHTTPAuth(TString(u"Simba Spark ODBC Driver"), VersionNumber(1, 0, 4)));
    EXPECT_TRUE(
        SparkDriverResolver::DriverSupportsHTTPAuth(TString(u"Simba Spark ODBC Driver"), VersionNumber(1, 0, 5)));
    EXPECT_TRUE(SparkDriverResolver::DriverSupportsHTTPAuth(TString(u"Other Spark ODBC Driver"), VersionNumber()));

    m_api.drivers = {{u"Simba Spark ODBC Driver", u"1.0.4"}};
    EXPECT_FALSE(SparkConnection::DetectDriverSupportsHTTPAuth());
    // Without the reset, the next call could answer from the earlier search and miss the changed
    // list.
    SparkDriverResolver::Get().ResetForTesting();
    // The Simba driver is still too old here; adding a second candidate that qualifies is enough
    // to turn the answer to true.
    m_api.drivers = {{u"Simba Spark ODBC Driver", u"1.0.4"}, {u"Vendor Spark ODBC Driver", u"0.1.0"}};
    EXPECT_TRUE(SparkConnection::DetectDriverSupportsHTTPAuth());
}

struct SparkCase
{
    // Names the row in a failure. The expected text holds just the part that varies, between the
    // driver and the common tail.
    const char *name;
    std::initializer_list<std::pair<const char16_t *, TString>> attributes;
    const char *expected;
};

TEST_F(Spark, TheConnectionStringPerSignInKind)
{
    m_api.drivers = {{u"Simba Spark ODBC Driver", u"1.2.0"}};
    // These parts are the same for each sign-in kind, so a row lists the server type, the
    // mechanism and its credentials alone.
    const std::string tail = ";HOST=spark.test;PORT=10001;UseNativeQuery=1;FastSQLPrepare=1";
    const SparkCase cases[] = {
        {"None", {}, "SparkServerType=1;AuthMech=none"},
        {"UserName", {{Attrs::attrAuthType, u"username"}}, "SparkServerType=1;AuthMech=username;UID=me"},
        {"Password", {{Attrs::attrAuthType, u"username-password"}, {Attrs::attrConnectionType, u"3"}},
            "SparkServerType=3;AuthMech=username-password;UID=me;PWD=pw"},
        {"Kerberos", {{Attrs::attrAuthType, u"kerberos"}},
            "SparkServerType=1;AuthMech=kerberos;KrbRealm=R;KrbHostFQDN=kdc;KrbServiceName=spark"},
        {"Http", {{Attrs::attrAuthType, u"hdi-service"}},
            "SparkServerType=1;AuthMech=hdi-service;UID=me;PWD=pw;HTTPPath=/cli"},
    };
    for (const SparkCase &row : cases) {
        SCOPED_TRACE(row.name);
        AttributeMap attributes = SparkAttributes(row.attributes);
        std::vector<TString> parts;
        SparkProtocol::SparkDSBuilder(attributes, parts);
        EXPECT_EQ(HiveTest::Joined(parts), std::string("DRIVER={Simba Spark ODBC Driver};") + row.expected + tail);
    }
    // Without a sign-in kind the builder writes its default back into the map, so later readers
    // find none and authentication switched off.
    AttributeMap none = SparkAttributes();
    std::vector<TString> parts;
    SparkProtocol::SparkDSBuilder(none, parts);
    EXPECT_EQ(none[Attrs::attrAuthType].toUtf8(), "none");
    EXPECT_EQ(none[Attrs::attrAuthentication].toUtf8(), TString(Attrs::valueNoAttr).toUtf8());
}

TEST_F(Spark, ADriverOverrideLeavesOutTheServerTypeAndTheSignIn)
{
    m_api.drivers = {{u"Simba Spark ODBC Driver", u"1.2.0"}};
    // The override names a driver the connector knows nothing about, so the string drops the
    // server type, the mechanism and the credentials, though username-password was requested.
    AttributeMap attributes = SparkAttributes(
        {{Attrs::attrAuthType, u"username-password"}, {ODBCConstants::attrODBCConnectStringExtras, u"DRIVER=Mine"}});
    std::vector<TString> parts;
    SparkProtocol::SparkDSBuilder(attributes, parts);
    EXPECT_EQ(HiveTest::Joined(parts), "DRIVER={Mine};HOST=spark.test;PORT=10001;UseNativeQuery=1;FastSQLPrepare=1");
    // The map is treated differently from the string: the user name is removed, but the password
    // and the sign-in kind stay.
    EXPECT_EQ(attributes.count(Attrs::attrUsername), 0u);
    EXPECT_EQ(attributes[Attrs::attrPassword].toUtf8(), "pw");
    EXPECT_EQ(attributes[Attrs::attrAuthType].toUtf8(), "username-password");
    EXPECT_EQ(attributes[Attrs::attrAuthentication].toUtf8(), TString(Attrs::valueYesAttr).toUtf8());
}

TEST_F(Spark, EveryCandidateIsTriedAndTheTestModeDefaultStandsInForNone)
{
    m_api.drivers = {{u"Simba Spark ODBC Driver", u"1.0.4"}, {u"Vendor Spark ODBC Driver", u"2.0.0"}};
    m_api.unloadable = {TString(u"Simba Spark ODBC Driver"), TString(u"Vendor Spark ODBC Driver")};
    ExpectNoValidDriver(
        [] { SparkDriverResolver::NewProtocol(SparkAttributes()); }, LookupTFmtStr(869862986).arg(u"spark.test").str());
    // Two candidates give one such line, because it is logged when moving on to the next driver
    // and the first has no predecessor.
    EXPECT_EQ(m_log.LinesWith("SparkDriverResolver::NewProtocol: Connection attempt failed, trying next driver: "
                              "Vendor Spark ODBC Driver"),
        1);

    SparkDriverResolver::Get().ResetForTesting();
    // With no driver listed at all, the same question is asked in both modes: test mode gives the
    // Simba default, and outside it the call fails.
    m_api.drivers = {};
    AppConfig::GetInstance().SetTestMode(true);
    const SparkProtocol::DriverInfo fallback = SparkDriverResolver::GetCurrentDriver();
    EXPECT_EQ(fallback.name.toUtf8(), "Simba Spark ODBC Driver");
    EXPECT_TRUE(fallback.supportsHTTPAuth);
    AppConfig::GetInstance().SetTestMode(false);
    ExpectNoValidDriver([] { SparkDriverResolver::GetCurrentDriver(); }, LookupTStr(748329852));
}

TEST(SparkConnection, TheDialectByVersion)
{
    // 1.4.9 is just below the limit and the constant is the limit itself, so the newer dialect
    // starts at 1.5 inclusive.
    EXPECT_EQ(SparkConnection::GetDialectForVersion(VersionNumber(1, 4, 9)), HiveDialect::Singleton());
    EXPECT_EQ(SparkConnection::GetDialectForVersion(SparkConstants::sVersion1_5), Hive12Dialect::Singleton());
    const SparkConnection connection(AttributeMap{});
    // Read on an object that was never connected, so these are the values the constructor leaves.
    EXPECT_TRUE(connection.HasCapability(58));
    EXPECT_FALSE(connection.HasCapability(135));
    EXPECT_EQ(
        connection.GetConnectionAttribute(Attrs::attrClass).toUtf8(), TString(SparkConstants::valueClassAttr).toUtf8());
}

} // namespace presto_spark_test
