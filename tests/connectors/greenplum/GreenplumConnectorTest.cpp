// The Greenplum connector without a server: the driver resolver's scoring and detection over the
// frame's listing seam, the two connection strings and the driver the builder takes, the default
// record under concurrent first use and the capability it gives, and the collation warning on the
// scripted driver manager.
#include "connectors/greenplum/GreenplumConnection.h"
#include "connectors/greenplum/GreenplumDialect.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace greenplum_unit {

using Resolver = GreenplumDriverResolver;

// Checks how a driver is chosen and what is made of the choice, with made-up driver lists instead
// of installed ones. Names go through the resolver's matching, listings through its detection into
// a record, and the record into the capability of a new protocol; the builder tests take a locator
// and compare the finished connection string. The default record is process-wide state computed on
// first use, so the tests that read it need a process of their own. The last tests use a
// connection, first unconnected and then over the scripted driver manager.
const TString kPsql(u"PostgreSQL Unicode");
// The builder cases spell these two names out in their expected strings, so a change of either
// constant must be carried over there.
const TString kDD61(GreenplumConstants::sDriverNameDataDirectFamily_v61);
const TString kDD71(GreenplumConstants::sDriverNameDataDirectFamily_v71);

// One set of installed names and the name that must win; an empty expected name means that no
// driver matches.
struct ScoreCase
{
    const char *name;
    // Being a set, it ignores the order in which a case writes its names: of two drivers with
    // equal versions, A wins although B is written first.
    std::set<TString> installed;
    TString expected;
};

// A DataDirect name scores by the version in it, and a name without a readable one counts as
// 2.0.0. That puts x.y above psqlodbc but below 7.1, while 0.9 falls below psqlodbc. Matching
// ignores letter case yet returns the name as installed, and "Greenplum" alone belongs to neither
// family.
TEST(GreenplumDriverResolver, ScoresDataDirectByItsVersionAbovePsqlodbc)
{
    const std::vector<ScoreCase> cases{
        {"psqlodbc only: the Unicode driver", {u"PostgreSQL Unicode", u"PostgreSQL ANSI"}, u"PostgreSQL Unicode"},
        {"psqlodbc only: the 64-bit Unicode driver", {u"PostgreSQL ANSI(x64)", u"PostgreSQL Unicode(x64)"},
            u"PostgreSQL Unicode(x64)"},
        {"the ANSI driver alone", {u"PostgreSQL ANSI"}, u"PostgreSQL ANSI"},
        {"DataDirect over psqlodbc", {kPsql, kDD61}, kDD61},
        {"7.1 over 6.1", {kDD61, kDD71, kPsql}, kDD71},
        {"equal versions: the first name", {u"DataDirect 7.1 Greenplum B", u"DataDirect 7.1 Greenplum A"},
            u"DataDirect 7.1 Greenplum A"},
        {"letter case", {kPsql, u"datadirect 6.1 GREENPLUM wire protocol"}, u"datadirect 6.1 GREENPLUM wire protocol"},
        {"unreadable version scores 2.0.0 over psqlodbc", {kPsql, u"DataDirect x.y Greenplum"},
            u"DataDirect x.y Greenplum"},
        {"unreadable version loses to 7.1", {kDD71, u"DataDirect x.y Greenplum"}, kDD71},
        {"version below 1.0.0 loses to psqlodbc", {kPsql, u"DataDirect 0.9 Greenplum"}, kPsql},
        {"neither family", {u"MariaDB Unicode", u"Greenplum"}, TString()},
        {"nothing installed", {}, TString()},
    };
    for (const ScoreCase &scoreCase : cases) {
        SCOPED_TRACE(scoreCase.name);
        // The second argument names no installed driver, and the results follow from the set
        // alone. Both sides are turned into UTF-8 so that a failure prints readable names.
        EXPECT_EQ(Resolver::MatchDriver(scoreCase.installed, u"ignored").toUtf8(), scoreCase.expected.toUtf8());
    }
    // A hyphen separates the parts as a point does, and the part that is not there becomes 0: 7-1
    // gives 7.1.0, not the fallback 2.0.0.
    EXPECT_EQ(Resolver::GetVersionFromDriverName(u"DataDirect 7-1 Greenplum", VersionNumber(2, 0, 0)),
        VersionNumber(7, 1, 0));
    EXPECT_EQ(Resolver::GetVersionFromDriverName(u"DataDirect x.y Greenplum", VersionNumber(2, 0, 0)),
        VersionNumber(2, 0, 0));
    // The name has no digits, so the fallback comes back. It differs from the one above, which
    // shows that it is the caller's value and not a fixed 2.0.0.
    EXPECT_EQ(Resolver::GetVersionFromDriverName(kPsql, VersionNumber(3, 0, 0)), VersionNumber(3, 0, 0));
}

// Makes a listing entry as the driver manager's configuration would give it. An empty version
// leaves the DriverVersion key out altogether, which is how a case gets a driver whose version
// cannot be read.
OdbcDriverInfo Driver(const TString &name, DriverBitness bitness, const TString &version)
{
    // The library path leads to no real driver, so a version can come only from the DriverVersion
    // entry.
    OdbcDriverInfo driver{name, bitness, {{u"Driver", u"/nonexistent/lib.so"}}};
    if (!version.empty())
        driver.attributes.push_back({u"DriverVersion", version});
    return driver;
}

// A listing of exactly the drivers given for each bitness.
OdbcDrivers::ListingForTesting GivenListing(
    std::vector<OdbcDriverInfo> drivers64, std::vector<OdbcDriverInfo> drivers32)
{
    using Source = OdbcDrivers::ListingForTesting::Source;
    OdbcDrivers::ListingForTesting listing;
    // Both sides are marked as given even when their list is empty, so that an empty list stands
    // for no drivers of that bitness.
    listing.bitness64 = {Source::Given, std::move(drivers64)};
    listing.bitness32 = {Source::Given, std::move(drivers32)};
    return listing;
}

// A listing for each bitness and the outcome of detection: the returned flag and the whole record,
// which is compared even when the flag is false.
struct DetectCase
{
    const char *name;
    std::vector<OdbcDriverInfo> drivers64;
    std::vector<OdbcDriverInfo> drivers32;
    // False also where a driver was matched but its version could not be read; the record then
    // still carries the name.
    bool found;
    Resolver::DriverInformation expected;
};

// The version comes from the listing entry and not from the name: the driver called 7.1 is
// recorded as 7.16.100, read from "07.16.0100" with the leading zeros dropped. With nothing
// listed, the record has an empty name, is not DataDirect and says 64-bit.
TEST(GreenplumDriverResolver, DetectsTheDriverWithTheBitnessItWasFoundIn)
{
    const std::vector<DetectCase> cases{
        {"psqlodbc 64-bit", {Driver(kPsql, DriverBitness64, u"16.00.0000")}, {}, true,
            {VersionNumber(16, 0, 0), kPsql, false, DriverBitness64}},
        {"unreadable version", {Driver(kPsql, DriverBitness64, u"")}, {}, false,
            {VersionNumber(), kPsql, false, DriverBitness64}},
        {"none", {}, {}, false, {VersionNumber(), TString(), false, DriverBitness64}},
        // The full search finds it among 32-bit drivers only: recorded so, and its version read so.
        {"32-bit psqlodbc only", {}, {Driver(kPsql, DriverBitness32, u"13.2")}, true,
            {VersionNumber(13, 2, 0), kPsql, false, DriverBitness32}},
        // The builder still takes the 64-bit psqlodbc; the record tells the 32-bit DataDirect one.
        {"32-bit DataDirect beside 64-bit psqlodbc", {Driver(kPsql, DriverBitness64, u"16.0")},
            {Driver(kDD71, DriverBitness32, u"07.16.0100")}, true,
            {VersionNumber(7, 16, 100), kDD71, true, DriverBitness32}},
        {"64-bit DataDirect", {Driver(kDD61, DriverBitness64, u"6.1")}, {}, true,
            {VersionNumber(6, 1, 0), kDD61, true, DriverBitness64}},
    };
    for (const DetectCase &detectCase : cases) {
        SCOPED_TRACE(detectCase.name);
        // Made anew in each round and gone at its end, so one case's drivers are not seen by the
        // next.
        const FrameTest::ScopedDriverListing scoped(GivenListing(detectCase.drivers64, detectCase.drivers32));
        Resolver::DriverInformation record;
        EXPECT_EQ(Resolver::DetectDriver(record, Resolver::DriverFinder()), detectCase.found);
        EXPECT_EQ(record.name.toUtf8(), detectCase.expected.name.toUtf8());
        // The version is printed through GetAsString, so a failure shows the number that was read.
        EXPECT_TRUE(record.version == detectCase.expected.version) << record.version.GetAsString().toUtf8();
        EXPECT_EQ(record.dataDirect, detectCase.expected.dataDirect);
        EXPECT_EQ(record.bitness, detectCase.expected.bitness);
    }
}

// Alone in its process, each case: the default record is computed once per process, here while
// the case's listing stands; a protocol made afterwards over the scripted driver manager (its
// driver named by the extras) takes capability 221 from it.
class GreenplumDefaultDriverRecord : public FrameTest::ScriptedConnectorTest
{
protected:
    // Makes a protocol without connecting it and asks it for one capability. The result has three
    // states: true, false, or no value when the capability was not set.
    static std::optional<bool> CapabilityOfANewProtocol(int capability)
    {
        // Naming the driver in the extras keeps the protocol's own driver apart from the listing,
        // so the listing affects the capability only through the default record.
        AttributeMap attributes{{DataConnectionAttrs::attrClass, GreenplumConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, FrameTest::kScriptedServer},
            {DataConnectionAttrs::attrDatabase, u"sales"},
            {ODBCConstants::attrODBCConnectStringExtras, TString(u"DRIVER={") + ScriptedOdbcApi::kDriverName + u"}"}};
        const RefCntPtr<IProtocol> protocol = GreenplumODBCProtocol::NewProtocol(attributes);
        const auto *base = dynamic_cast<const ProtocolBase *>(protocol.get());
        // The returned "no value" looks the same as a capability that is not set, so the failure
        // added here is what keeps the psqlodbc test from passing by mistake.
        if (!base) {
            ADD_FAILURE() << "no protocol base";
            return std::nullopt;
        }
        return base->GetCapability(capability);
    }
};

// Eight threads ask for the record at about the same time, so a thread that saw a half-filled one
// would return something unequal to the expected record. No call may come before them in the
// process, or the record would be there already.
TEST_F(GreenplumDefaultDriverRecord, ThreadsAskingTogetherAllGetTheFinishedRecord)
{
    using Source = OdbcDrivers::ListingForTesting::Source;
    OdbcDrivers::ListingForTesting listing;
    listing.bitness64 = {Source::Given, {Driver(kDD71, DriverBitness64, u"7.1.6")}};
    const FrameTest::ScopedDriverListing scoped(listing);
    const Resolver::DriverInformation expected{VersionNumber(7, 1, 6), kDD71, true, DriverBitness64};

    // Sized before the threads start, so the slots do not move. Each thread writes its own slot
    // only, and the slots are read after the joins, so they need no lock.
    std::vector<Resolver::DriverInformation> seen(8);
    std::vector<std::thread> threads;
    for (Resolver::DriverInformation &slot : seen)
        threads.emplace_back([&slot] { slot = Resolver::GetDefaultDriverInformation(); });
    for (std::thread &thread : threads)
        thread.join();
    for (const Resolver::DriverInformation &record : seen)
        EXPECT_TRUE(record == expected) << record.name.toUtf8() << " " << record.version.GetAsString().toUtf8();
    // With no name and no attributes given, the answers are still those of the listed driver:
    // DataDirect, 64-bit.
    EXPECT_TRUE(Resolver::IsDataDirectDriver(TString()));
    EXPECT_EQ(GreenplumODBCProtocol::DetectDriverBitness({}), DriverBitness64);
    // A DataDirect record: every protocol has capability 221.
    EXPECT_EQ(CapabilityOfANewProtocol(221), std::optional<bool>(true));
    // Computed once: a later listing changes nothing.
    OdbcDrivers::ListingForTesting none;
    // An empty listing would give an empty name and a false DataDirect flag if the record were
    // computed again, so the unchanged answers below show that it was kept.
    none.bitness64 = {Source::Given, {}};
    const FrameTest::ScopedDriverListing later(none);
    EXPECT_TRUE(Resolver::GetDefaultDriverInformation() == expected);
    EXPECT_EQ(CapabilityOfANewProtocol(221), std::optional<bool>(true));
}

// The counterpart of the test above with a psqlodbc driver listed. It needs a fresh process, since
// a DataDirect record left by the other test would stay in force.
TEST_F(GreenplumDefaultDriverRecord, APsqlodbcRecordLeavesCapability221Unset)
{
    using Source = OdbcDrivers::ListingForTesting::Source;
    OdbcDrivers::ListingForTesting listing;
    listing.bitness64 = {Source::Given, {Driver(kPsql, DriverBitness64, u"16.00.0000")}};
    const FrameTest::ScopedDriverListing scoped(listing);
    EXPECT_FALSE(Resolver::GetDefaultDriverInformation().dataDirect);
    // Not set is different from false: the protocol makes no statement about 221 instead of
    // denying it.
    EXPECT_EQ(CapabilityOfANewProtocol(221), std::nullopt);
    // The protocol's own capabilities are there.
    EXPECT_EQ(CapabilityOfANewProtocol(212), std::optional<bool>(true));
}

// Gives the builder one fixed driver name whatever it asks for, so a builder test chooses the
// driver's family without a listing. An empty name plays the part of no driver found.
class FixedLocator : public DriverLocator
{
public:
    explicit FixedLocator(TString name) : m_name(std::move(name)) { }
    TString LocateDriver(const TString &) const override { return m_name; }

private:
    TString m_name;
};

// The common input of the builder and connection tests. Port 6543 differs from the default 5432,
// so the two can be told apart in the results. The authentication and the unknown key are there to
// be removed by the builder.
AttributeMap BuilderAttributes()
{
    return {{DataConnectionAttrs::attrClass, GreenplumConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"gp.example"}, {DataConnectionAttrs::attrDatabase, u"sales"},
        {DataConnectionAttrs::attrPort, u"6543"}, {DataConnectionAttrs::attrUsername, u"ann"},
        {DataConnectionAttrs::attrPassword, u"pw"}, {DataConnectionAttrs::attrAuthentication, u"integrated"},
        {u"unknown-key", u"x"}};
}

using FrameTest::Joined;

struct BuilderCase
{
    const char *name;
    TString driver;
    // Entries laid over the common attributes. The key "drop-port" is an instruction to the test
    // loop and never reaches the builder: it erases the port, which an empty value could not
    // express.
    AttributeMap changes;
    std::string expected;
    // What the port attribute holds after the call, as the builder writes the default back into
    // the map it was given.
    const char16_t *portAfter;
};

// The driver decides the key names: SERVER and PORT for psqlodbc and for no driver at all,
// HostName and PortNumber for DataDirect. A password with special characters is put in braces with
// its closing brace doubled, so a;b}c becomes {a;b}}c}. An extra that matches a key without regard
// to case changes the value in place and keeps the builder's spelling: fetch=500 gives Fetch=500,
// while Debug=1 goes to the end.
TEST(GreenplumConnectorBuilder, WritesTheFormOfTheDriversFamily)
{
    const std::string psqlTail = "BOOLSASCHAR=0;LFCONVERSION=0;UseDeclareFetch=1;Fetch=10000;Protocol=7.4-1";
    const std::vector<BuilderCase> cases{
        {"psqlodbc, user and password whatever the authentication", kPsql, {},
            "DRIVER={PostgreSQL Unicode};DATABASE=sales;SERVER=gp.example;PORT=6543;UID=ann;PWD=pw;" + psqlTail,
            u"6543"},
        {"DataDirect", kDD71, {},
            "DRIVER={DataDirect 7.1 Greenplum Wire Protocol};DATABASE=sales;HostName=gp.example;PortNumber=6543;"
            "UID=ann;PWD=pw;ExtendedColumnMetaData=1",
            u"6543"},
        {"empty port becomes the default", kPsql, {{DataConnectionAttrs::attrPort, u""}},
            "DRIVER={PostgreSQL Unicode};DATABASE=sales;SERVER=gp.example;PORT=5432;UID=ann;PWD=pw;" + psqlTail,
            GreenplumConstants::valueDefaultPort},
        {"missing port on DataDirect", kDD61, {{u"drop-port", u""}},
            "DRIVER={DataDirect 6.1 Greenplum Wire Protocol};DATABASE=sales;HostName=gp.example;PortNumber=5432;"
            "UID=ann;PWD=pw;ExtendedColumnMetaData=1",
            GreenplumConstants::valueDefaultPort},
        {"port that is not a number, as given", kPsql, {{DataConnectionAttrs::attrPort, u"gp"}},
            "DRIVER={PostgreSQL Unicode};DATABASE=sales;SERVER=gp.example;PORT=gp;UID=ann;PWD=pw;" + psqlTail, u"gp"},
        {"no driver: empty", TString(), {},
            "DRIVER=;DATABASE=sales;SERVER=gp.example;PORT=6543;UID=ann;PWD=pw;" + psqlTail, u"6543"},
        {"password with ; and }", kPsql, {{DataConnectionAttrs::attrPassword, u"a;b}c"}},
            "DRIVER={PostgreSQL Unicode};DATABASE=sales;SERVER=gp.example;PORT=6543;UID=ann;PWD={a;b}}c};" + psqlTail,
            u"6543"},
        {"extras replace a driver key, the rest appended", kPsql,
            {{ODBCConstants::attrODBCConnectStringExtras, u"fetch=500;Debug=1"}},
            "DRIVER={PostgreSQL Unicode};DATABASE=sales;SERVER=gp.example;PORT=6543;UID=ann;PWD=pw;"
            "BOOLSASCHAR=0;LFCONVERSION=0;UseDeclareFetch=1;Fetch=500;Protocol=7.4-1;Debug=1",
            u"6543"},
    };
    for (const BuilderCase &builderCase : cases) {
        SCOPED_TRACE(builderCase.name);
        // A fresh copy for each case, because the builder both removes entries and changes the
        // port.
        AttributeMap attributes = BuilderAttributes();
        for (const auto &[key, value] : builderCase.changes) {
            if (key == u"drop-port")
                attributes.erase(DataConnectionAttrs::attrPort);
            else
                attributes[key] = value;
        }
        std::vector<TString> parts;
        GreenplumODBCProtocol::GreenplumDSBuilder(attributes, parts, FixedLocator(builderCase.driver));
        EXPECT_EQ(Joined(parts).toUtf8(), builderCase.expected);
        // Reading with the brackets would insert an empty port if none were there, and that does
        // not equal the expected default, so a default that was not written back is noticed.
        EXPECT_EQ(attributes[DataConnectionAttrs::attrPort], builderCase.portAfter);
        // The builder takes what it does not use out of the map; the authentication goes the same
        // way, and its value has no effect on the string.
        EXPECT_EQ(attributes.count(u"unknown-key"), 0u);
        EXPECT_EQ(attributes.count(DataConnectionAttrs::attrAuthentication), 0u);
    }
}

// The locator is the protocol's own here, so the form of the string tells which driver it picked:
// SERVER means psqlodbc, HostName means DataDirect.
TEST(GreenplumConnectorBuilder, ItsLocatorTakesA64BitDriverFirstAndA32BitDataDirectOneOnlyAlone)
{
    struct Case
    {
        const char *name;
        std::vector<OdbcDriverInfo> drivers64;
        std::vector<OdbcDriverInfo> drivers32;
        std::string expected;
    };
    const std::string psqlTail = "BOOLSASCHAR=0;LFCONVERSION=0;UseDeclareFetch=1;Fetch=10000;Protocol=7.4-1";
    const std::vector<Case> cases{
        // The default record names the 32-bit DataDirect driver here; the string is psqlodbc's.
        {"32-bit DataDirect beside 64-bit psqlodbc", {Driver(kPsql, DriverBitness64, u"16.0")},
            {Driver(kDD71, DriverBitness32, u"07.16.0100")},
            "DRIVER={PostgreSQL Unicode};DATABASE=sales;SERVER=gp.example;PORT=6543;UID=ann;PWD=pw;" + psqlTail},
        {"32-bit DataDirect only", {}, {Driver(kDD71, DriverBitness32, u"07.16.0100")},
            "DRIVER={DataDirect 7.1 Greenplum Wire Protocol};DATABASE=sales;HostName=gp.example;PortNumber=6543;"
            "UID=ann;PWD=pw;ExtendedColumnMetaData=1"},
    };
    for (const Case &builderCase : cases) {
        SCOPED_TRACE(builderCase.name);
        // Has to be in place before the builder runs, since the locator passed to it looks the
        // driver up in this listing.
        const FrameTest::ScopedDriverListing scoped(GivenListing(builderCase.drivers64, builderCase.drivers32));
        AttributeMap attributes = BuilderAttributes();
        std::vector<TString> parts;
        GreenplumODBCProtocol::GreenplumDSBuilder(attributes, parts, GreenplumODBCProtocol::DriverLocator());
        EXPECT_EQ(Joined(parts).toUtf8(), builderCase.expected);
    }
}

TEST(GreenplumConnectorBuilder, ExtrasReplacingTheDriverAreLoggedByKeyAndANulIsRefused)
{
    const FrameTest::PlatformLog log;
    AttributeMap attributes = BuilderAttributes();
    attributes[ODBCConstants::attrODBCConnectStringExtras] = u"DRIVER={Other Driver}";
    std::vector<TString> parts;
    GreenplumODBCProtocol::GreenplumDSBuilder(attributes, parts, FixedLocator(kPsql));
    // The replaced driver keeps its place at the front, and the braces of the extras are taken off
    // when the value is read.
    EXPECT_EQ(parts.front(), u"DRIVER=Other Driver");
    // The log may tell which key was replaced but not by what, as extras can carry values that do
    // not belong in a log.
    EXPECT_GE(log.LinesWith("DRIVER"), 1) << log.Text();
    EXPECT_EQ(log.LinesWith("Other Driver"), 0) << log.Text();

    AttributeMap withNul = BuilderAttributes();
    // Put together from three pieces, because a literal read up to its terminator would end at the
    // NUL and the password would be just "a".
    withNul[DataConnectionAttrs::attrPassword] = TString(u"a") + TString(1, u'\0') + u"b";
    std::vector<TString> refused;
    try {
        GreenplumODBCProtocol::GreenplumDSBuilder(withNul, refused, FixedLocator(kPsql));
        ADD_FAILURE() << "a NUL reached the string";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 4);
    }
    // The refusal leaves the output empty, so a caller that catches the failure holds no
    // half-built string.
    EXPECT_TRUE(refused.empty());
}

// Covers what the connection answers without connecting: the same dialect object for server
// versions 4.3 and 9.4, the class in its connection info, its capabilities and the customizations
// it allows.
TEST(GreenplumConnector, OneDialectTheKeychainAndTheDiagnosticsDrivers)
{
    EXPECT_EQ(GreenplumConnection::GetDialectForVersion(VersionNumber(4, 3, 0)), GreenplumDialect::Singleton());
    EXPECT_EQ(GreenplumConnection::GetDialectForVersion(VersionNumber(9, 4, 0)), GreenplumDialect::Singleton());
    GreenplumConnection connection(BuilderAttributes());
    EXPECT_EQ(connection.GetDialect(), GreenplumDialect::Singleton());
    EXPECT_EQ(connection.GetConnectionInfo()[DataConnectionAttrs::attrClass], GreenplumConstants::valueClassAttr);
    EXPECT_TRUE(connection.HasCapability(14));
    EXPECT_FALSE(connection.HasCapability(79));
    // Fills the sets that the three counts below look into, so it has to be called first.
    connection.SetAllowableCustomizations();
    EXPECT_EQ(connection.GetCustomizableCapabilities().count(14), 1u);
    EXPECT_EQ(connection.GetCustomizableCapabilities().count(26), 1u);
    EXPECT_EQ(connection.GetAllowableCustomizationNames().count(ODBCConstants::attrODBCConnectStringExtras), 1u);

    AttributeMap attributes = BuilderAttributes();
    attributes[DataConnectionAttrs::attrExpectedDriverVersion] = u"7.1";
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = u"yes";
    // Works on the map passed in and needs no connection object. Both attributes were added just
    // above, so a count of 0 means that they were taken out.
    GreenplumConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrExpectedDriverVersion), 0u);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);

    std::vector<TString> names;
    for (const auto &driver : GreenplumODBCProtocol::EnumerateSupportedDrivers({})) {
        names.push_back(driver.driverName + u" " + driver.minimumVersion.GetAsString());
        EXPECT_EQ(driver.kind, 2);
    }
    EXPECT_EQ(names.size(), 3u);
}

class GreenplumConnectorScripted : public FrameTest::ScriptedConnectorTest
{
protected:
    // The base's set-up runs first and the driver list is set after it, before a test connects.
    // The builder then finds the driver through its own locator, with no extras naming one.
    void SetUp() override
    {
        ScriptedConnectorTest::SetUp();
        m_api.listedDrivers = {kPsql};
    }
};

TEST_F(GreenplumConnectorScripted, AnUnreadableServerCollationIsOneWarningAndEnUS)
{
    // Scripts the server's refusal of this one statement, with PostgreSQL's state for an undefined
    // object; the connect itself still succeeds.
    m_api.failures = {{u"show \"lc_collate\"", {u"42704", 1, u"[CorTest] unrecognized parameter"}}};
    AttributeMap attributes = BuilderAttributes();
    attributes[DataConnectionAttrs::attrServer] = FrameTest::kScriptedServer;
    GreenplumConnection connection(attributes);
    connection.Connect(false);
    ASSERT_EQ(m_api.connectStrings.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // string begins with the driver.
    EXPECT_EQ(m_api.connectStrings.front().toUtf8().rfind("DRIVER={PostgreSQL Unicode};", 0), 0u);
    connection.EnsureDefaultCollation();
    // One execution and one warning: the failed statement is not repeated, and the failure does
    // not reach the caller as an exception.
    EXPECT_EQ(m_api.Executed(u"show \"lc_collate\""), 1);
    EXPECT_EQ(m_log.LinesWith("GreenplumConnection:  Unable to discover collation."), 1) << m_log.Text();
    EXPECT_EQ(connection.GetDefaultCollation(), GreenplumDialect::Singleton()->GetCollationForLocale(u"en-US"));
}

} // namespace greenplum_unit
