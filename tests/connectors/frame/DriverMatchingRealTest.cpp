// Driver matching over the shared test driver list: the full and the reduced algorithm with the
// matcher forms, each bitness's list given by the test (the real list, a part of it, none, or a
// failure), the test-mode message, the drivers' registered versions and the connected version.
#include "connectors/frame/DriverMatchers.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/Observable.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCProtocolImpl.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace FrameTest;
using Source = OdbcDrivers::ListingForTesting::Source;

// The names have to match entries of the shared test driver list exactly, since ListingOf looks
// them up there. Their spelling sets up the ordering cases: the DATA SERVER name sorts before both
// DB2 names, kDb2 is itself a prefix of kDb2Second and so sorts ahead of it, and kNotAtStart holds
// the DB2 text behind another word.
const TString kPsql = u"PostgreSQL Unicode";
const TString kDb2 = u"IBM DB2 ODBC DRIVER - CorTest";
const TString kDb2Second = u"IBM DB2 ODBC DRIVER - CorTest 2";
const TString kDataServer = u"IBM DATA SERVER DRIVER for ODBC - CorTest";
const TString kNotAtStart = u"CorTest IBM DB2 ODBC DRIVER";

// Matchers of the prefix-list and fixed-name forms, as a connector's protocol has them.
struct DB2TestProtocol
{
    // The requested name is ignored, so the result depends on the installed set and the prefix
    // list alone. The prefix order outranks the set's order: with the whole list installed kDb2 is
    // expected, although kDataServer comes earlier in the set.
    static TString MatchDriver(std::set<TString> installed, TString)
    {
        return DriverMatchers::MatchByPrefixes(installed, DriverMatchers::DB2DriverPrefixes());
    }
};

struct BigSQLTestProtocol
{
    // Same form with another prefix list; the case for it installs kNotAtStart and kDataServer and
    // expects an empty name, so neither may count as a match.
    static TString MatchDriver(std::set<TString> installed, TString)
    {
        return DriverMatchers::MatchByPrefixes(installed, DriverMatchers::BigSQLDriverPrefixes());
    }
};

struct FixedTestProtocol
{
    // Unlike the prefix forms this one passes the requested name on, next to the one fixed name it
    // looks for.
    static TString MatchDriver(std::set<TString> installed, TString requested)
    {
        return DriverMatchers::MatchFixedName(installed, requested, u"PostgreSQL ANSI");
    }
};

// The algorithms take the protocol as a template argument, which a case table cannot hold; this
// value stands in for the type until Match turns it back into one.
enum class Form { Table, Newest, DB2, BigSQL, Fixed };

// T must offer a static MatchDriver taking the installed set and the requested name. Both
// algorithms are instantiated for each T, and the flag picks one at run time. The result pairs the
// chosen name with the bitness it was found in.
template<class T>
ODBCProtocol::DriverMatch Run(bool reduced, const TString &requested)
{
    return reduced ? ODBCProtocol::MatchDriverWithoutFallback<T>(requested)
                   : ODBCProtocol::MatchDriverForBitness<T>(requested);
}

ODBCProtocol::DriverMatch Match(Form form, bool reduced, const TString &requested)
{
    switch (form) {
    case Form::Table:
        return Run<TableFormProtocol>(reduced, requested);
    case Form::Newest:
        return Run<NewestFormProtocol>(reduced, requested);
    case Form::DB2:
        return Run<DB2TestProtocol>(reduced, requested);
    case Form::BigSQL:
        return Run<BigSQLTestProtocol>(reduced, requested);
    // Leaves the switch for the return below it, so that the function returns a value on every
    // path.
    case Form::Fixed:
        break;
    }
    return Run<FixedTestProtocol>(reduced, requested);
}

// One bitness's list: the driver manager's, the named entries of it, none, or a failure.
struct ListSpec
{
    // Names go with Source::Given; the other sources are used with an empty name list.
    Source source;
    std::vector<TString> names;
};

const ListSpec kAll{Source::DriverManager, {}};
const ListSpec kNone{Source::None, {}};

// A list cut down to the given entries. The order of the names carries no meaning for the prefix
// cases: DB2SamePrefixFirstInOrder gives kDb2Second first and still expects kDb2.
ListSpec Only(std::vector<TString> names)
{
    return ListSpec{Source::Given, std::move(names)};
}

// The table fills this by position, so the field order is part of every row: a new field in the
// middle shifts the values after it, and neighbouring flags or counts swapped by mistake would
// still compile.
struct MatchCase
{
    // Also becomes the test's name through the generator at the end of the table, so it must be
    // unique and made of characters GoogleTest accepts there, with no spaces or dashes.
    const char *name;
    Form form;
    bool reduced;
    bool otherBitnessRuns;
    bool prefer32;
    ListSpec list32;
    ListSpec list64;
    TString requested;
    // Empty means that no driver is to be found; the test then ends without connecting.
    TString expected;
    // Expected even when nothing matches: with both bitnesses allowed the full algorithm then
    // reports 64-bit and the reduced one 32-bit.
    DriverBitness bitness;
    // How often each bitness's list is read during the match. A zero is a real expectation,
    // showing that the algorithm settled the choice without that list.
    int read32;
    int read64;
    // Lines of the table form's not-found text.
    int notFoundLines;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages in place of the object's raw bytes.
void PrintTo(const MatchCase &matchCase, std::ostream *out)
{
    *out << matchCase.name;
}

class DriverMatchingReal : public ::testing::TestWithParam<MatchCase>
{
protected:
    // The entries of the real list, by name.
    static std::map<TString, OdbcDriverInfo> RealDrivers()
    {
        // Keyed by name for ListingOf's lookups; should a name be listed twice, the later entry
        // stays. The 64-bit entries serve as the source for both bitnesses' lists, because this
        // process lists no 32-bit drivers.
        std::map<TString, OdbcDriverInfo> drivers;
        for (const OdbcDriverInfo &driver :
            OdbcDrivers::EnumerateDriverDetails(OdbcEnvironment::Process(), DriverBitness64))
            drivers[driver.name] = driver;
        return drivers;
    }

    static OdbcDrivers::ListingForTesting::Listing ListingOf(const ListSpec &spec)
    {
        OdbcDrivers::ListingForTesting::Listing listing{spec.source, {}};
        const std::map<TString, OdbcDriverInfo> real = RealDrivers();
        for (const TString &name : spec.names) {
            const auto found = real.find(name);
            // A non-fatal check, as a fatal one cannot be used in a function that returns a value.
            // The test is marked failed and the name is skipped, so the end iterator is not
            // dereferenced.
            EXPECT_NE(found, real.end()) << name.toUtf8() << " is not in the test driver list";
            if (found != real.end())
                listing.drivers.push_back(found->second);
        }
        return listing;
    }

    static OdbcDrivers::ListingForTesting ListingFor(const MatchCase &matchCase)
    {
        OdbcDrivers::ListingForTesting listing;
        listing.otherBitnessRuns = matchCase.otherBitnessRuns;
        listing.prefer32Bit = matchCase.prefer32;
        listing.bitness32 = ListingOf(matchCase.list32);
        listing.bitness64 = ListingOf(matchCase.list64);
        return listing;
    }
};

TEST_P(DriverMatchingReal, TheAlgorithmReadsTheListsItNeedsAndChooses)
{
    const MatchCase &matchCase = GetParam();
    PlatformLog log;
    {
        // ListingFor runs before the scoped listing is constructed, so RealDrivers reads the list
        // without this case's substitution. The enclosing block then ends the substitution before
        // the connection further down is made.
        const ScopedDriverListing listing(ListingFor(matchCase));
        const ODBCProtocol::DriverMatch match = Match(matchCase.form, matchCase.reduced, matchCase.requested);
        EXPECT_EQ(match.first.toUtf8(), matchCase.expected.toUtf8());
        EXPECT_EQ(match.second, matchCase.bitness);
        // The counts tell apart paths that choose the same driver. With kPsql in both lists,
        // 64-bit wins after one read of each, while a preference for 32-bit gives one read of that
        // list and none of the other.
        EXPECT_EQ(OdbcDrivers::ListingCountForTesting(DriverBitness32), matchCase.read32);
        EXPECT_EQ(OdbcDrivers::ListingCountForTesting(DriverBitness64), matchCase.read64);
    }
    // The text carries the table form's name, so the other forms expect zero lines even when they
    // find nothing, as in DB2NothingAnywhere. For the table form it counts the failed attempts:
    // NothingInstalledFull expects two, one for each bitness.
    EXPECT_EQ(log.LinesWith("TableFormProtocol::MatchDriver: Unable to locate any of the expected CorTest drivers."),
        matchCase.notFoundLines)
        << log.Text();
    if (matchCase.expected.empty())
        return;

    // The chosen name connects: the table-form connector asked for it by name, without the
    // test's listing.
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    // The newest form returns its name in braces, while the connector is asked for the bare name.
    // Dropping the first and last character turns the 31 characters of {CorTest Frame ODBC Driver
    // 2.0} into the 29 between the braces.
    TString name = matchCase.expected;
    if (name.startsWith(u"{"))
        name = name.mid(1, name.size() - 2);
    // The driver name travels in the expected-version attribute, which the table form takes as the
    // requested driver. Cases of every form connect this way, to the same PostgreSQL server.
    const RefCntPtr<IProtocol> protocol =
        TableFormProtocol::Create(AttributeMap{{DataConnectionAttrs::attrClass, kTableClass},
            {DataConnectionAttrs::attrServer, TString::fromUtf8(postgres.host)},
            {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
            {DataConnectionAttrs::attrDatabase, TString::fromUtf8(postgres.database)},
            {DataConnectionAttrs::attrUsername, TString::fromUtf8(postgres.user)},
            {DataConnectionAttrs::attrPassword, TString::fromUtf8(postgres.password)},
            {DataConnectionAttrs::attrExpectedDriverVersion, name}});
    const RefCntPtr<TupleSource> rows = protocol->RunQuery(RawQuery(u"SELECT 7", false, false, false, true), {});
    // Fatal, because the next line dereferences the row source and its first tuple.
    ASSERT_TRUE(rows && rows->HasMoreTuples());
    EXPECT_EQ(rows->NextTuple()->GetDataValue(0).GetInt(), 7);
}

// Each row reads: form, reduced, other bitness allowed, 32-bit preferred, 32-bit list, 64-bit
// list, requested, expected name and bitness, reads of 32 and 64, not-found lines. In
// Only32BitNotPreferred both lists are read, the empty 64-bit one logs a single not-found line,
// and kPsql is taken from the 32-bit list, hence 1, 1, 1.
INSTANTIATE_TEST_SUITE_P(DriverMatching, DriverMatchingReal,
    ::testing::Values(
        // The bitness order, the preference and the two algorithms with the table form.
        MatchCase{"OtherBitnessNotAllowedReadsOnly64Bit", Form::Table, false, false, false, Only({kPsql}), kAll, u"",
            kPsql, DriverBitness64, 0, 1, 0},
        MatchCase{"OtherBitnessNotAllowedFindsNothingIn64Bit", Form::Table, false, false, false, Only({kPsql}), kNone,
            u"", u"", DriverBitness64, 0, 1, 1},
        MatchCase{"BothBitnesses64BitWins", Form::Table, false, true, false, kAll, kAll, u"", kPsql, DriverBitness64, 1,
            1, 0},
        MatchCase{"BothBitnesses32BitPreferredLeaves64Unread", Form::Table, false, true, true, kAll, kAll, u"", kPsql,
            DriverBitness32, 1, 0, 0},
        MatchCase{"Only32BitNotPreferred", Form::Table, false, true, false, Only({kPsql}), kNone, u"", kPsql,
            DriverBitness32, 1, 1, 1},
        MatchCase{"Only32BitPreferred", Form::Table, false, true, true, Only({kPsql}), kNone, u"", kPsql,
            DriverBitness32, 1, 0, 0},
        MatchCase{
            "NothingInstalledFull", Form::Table, false, true, false, kNone, kNone, u"", u"", DriverBitness64, 1, 1, 2},
        MatchCase{"NothingInstalledReduced", Form::Table, true, true, false, kNone, kNone, u"", u"", DriverBitness32, 1,
            0, 1},
        MatchCase{
            "ReducedNeverReads64Bit", Form::Table, true, true, true, kNone, kAll, u"", u"", DriverBitness32, 1, 0, 1},
        MatchCase{"ReducedWithoutOtherBitnessReads64Bit", Form::Table, true, false, false, kNone, kAll, u"", kPsql,
            DriverBitness64, 0, 1, 0},
        MatchCase{"TableRequestedNotInstalledFallsBack", Form::Table, false, false, false, kNone, kAll,
            u"No Such Driver", kPsql, DriverBitness64, 0, 1, 0},
        MatchCase{"TableRequestedInstalledWins", Form::Table, false, false, false, kNone, kAll, u"PostgreSQL ANSI",
            u"PostgreSQL ANSI", DriverBitness64, 0, 1, 0},
        MatchCase{"NewestOfTheList", Form::Newest, false, false, false, kNone, kAll, u"",
            u"{CorTest Frame ODBC Driver 2.0}", DriverBitness64, 0, 1, 0},
        MatchCase{"FixedName", Form::Fixed, false, false, false, kNone, kAll, u"", u"PostgreSQL ANSI", DriverBitness64,
            0, 1, 0},
        // The prefix lists.
        MatchCase{"DB2FirstPrefixOutranksTheSetOrder", Form::DB2, false, false, false, kNone, kAll, u"", kDb2,
            DriverBitness64, 0, 1, 0},
        MatchCase{"DB2SecondPrefix", Form::DB2, false, false, false, kNone, Only({kDataServer, kNotAtStart}), u"",
            kDataServer, DriverBitness64, 0, 1, 0},
        MatchCase{"DB2SamePrefixFirstInOrder", Form::DB2, false, false, false, kNone, Only({kDb2Second, kDb2}), u"",
            kDb2, DriverBitness64, 0, 1, 0},
        MatchCase{"BigSQLPrefixNotAtTheStart", Form::BigSQL, false, false, false, kNone,
            Only({kNotAtStart, kDataServer}), u"", u"", DriverBitness64, 0, 1, 0},
        MatchCase{"DB2BothBitnesses64BitWins", Form::DB2, false, true, false, Only({kDb2}), Only({kDataServer}), u"",
            kDataServer, DriverBitness64, 1, 1, 0},
        MatchCase{"DB2Only32Bit", Form::DB2, false, true, false, Only({kDb2Second}), Only({kNotAtStart}), u"",
            kDb2Second, DriverBitness32, 1, 1, 0},
        MatchCase{"DB2NothingAnywhere", Form::DB2, false, true, false, Only({kNotAtStart}), Only({kPsql}), u"", u"",
            DriverBitness64, 1, 1, 0}),
    [](const ::testing::TestParamInfo<MatchCase> &info) { return info.param.name; });

// An unreadable list must not be treated like an empty one: the exception has to reach the caller
// instead of turning into "no driver found".
TEST(DriverMatchingRealFailures, AListThatCannotBeReadPassesItsFailure)
{
    OdbcDrivers::ListingForTesting failing;
    failing.bitness32.source = Source::None;
    failing.bitness64.source = Source::Failure;
    const ScopedDriverListing listing(failing);
    EXPECT_THROW(ODBCProtocol::MatchDriverForBitness<TableFormProtocol>(TString()), DataSourceException);
}

// Collects the test-mode messages of a session.
class MessageRecorder : public IObserver
{
public:
    // Other kinds of message from the session are passed over. The stored pointer takes its own
    // reference, so the message outlives the notification and can be examined after the match.
    void OnNotify(const RefCntPtr<RefCntObject> &message) override
    {
        if (auto *match = dynamic_cast<ODBCProtocol::MatchDriverMsg *>(message.get()))
            messages.push_back(RefCntPtr<ODBCProtocol::MatchDriverMsg>(match));
    }
    std::vector<RefCntPtr<ODBCProtocol::MatchDriverMsg>> messages;
};

// Test mode belongs to the process-wide AppConfig, so it is saved and put back around each test.
// The session is created and observed here but is not the current one until a test makes it so
// with a SessionContextRestorer; the tests rely on that difference.
class DriverMatchingTestMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read before a test changes it; TearDown also runs after a fatal assertion, so the old
        // value is restored then too.
        m_wasTestMode = AppConfig::GetInstance().IsTestMode();
        m_session->GetObservable().AddObserver(m_recorder);
    }
    void TearDown() override { AppConfig::GetInstance().SetTestMode(m_wasTestMode); }

    // The flag decides whether the 32-bit list may take part at all. The 64-bit source keeps its
    // default, from which the tests still expect to find kPsql.
    OdbcDrivers::ListingForTesting BothBitnesses(bool otherBitnessRuns)
    {
        OdbcDrivers::ListingForTesting listing;
        listing.otherBitnessRuns = otherBitnessRuns;
        listing.bitness32.source = Source::DriverManager;
        return listing;
    }

    bool m_wasTestMode = false;
    RefCntPtr<SessionContext> m_session{new SessionContext};
    std::shared_ptr<MessageRecorder> m_recorder = std::make_shared<MessageRecorder>();
};

TEST_F(DriverMatchingTestMode, OneMessageInTestModeWithASession)
{
    AppConfig::GetInstance().SetTestMode(true);
    const SessionContextRestorer restorer(m_session);
    const ScopedDriverListing listing(BothBitnesses(true));
    EXPECT_EQ(
        ODBCProtocol::MatchDriverForBitness<TableFormProtocol>(u"PostgreSQL ANSI").first, TString(u"PostgreSQL ANSI"));
    // Fatal, since front() on an empty vector is undefined.
    ASSERT_EQ(m_recorder->messages.size(), 1u);
    const ODBCProtocol::MatchDriverMsg &message = *m_recorder->messages.front();
    // Comparing the function's address shows which protocol's matcher the message describes,
    // independently of the class name's text.
    EXPECT_EQ(message.GetMatcher(), &TableFormProtocol::MatchDriver);
    EXPECT_NE(message.GetClassName().find(u"TableFormProtocol"), TString::npos) << message.GetClassName().toUtf8();
    EXPECT_EQ(message.GetRequested(), TString(u"PostgreSQL ANSI"));
    // The reduced algorithm posts it too.
    ODBCProtocol::MatchDriverWithoutFallback<TableFormProtocol>(TString());
    // The recorder is not cleared between the two matches, so two means one message from each.
    EXPECT_EQ(m_recorder->messages.size(), 2u);
}

// Each block takes away one of the three conditions and leaves the other two in place, and its
// scoped objects undo the session and listing before the next block starts. The driver is still
// found each time, so the missing message does not come from a failed match.
TEST_F(DriverMatchingTestMode, NoMessageWithoutASessionOrTestModeOrOtherBitness)
{
    {
        // Test mode without a session: the match goes on as usual.
        AppConfig::GetInstance().SetTestMode(true);
        const ScopedDriverListing listing(BothBitnesses(true));
        // Checks the block's own premise: a session left current by an earlier test would make the
        // case meaningless.
        EXPECT_FALSE(SessionContext::HasSessionContext());
        EXPECT_EQ(ODBCProtocol::MatchDriverForBitness<TableFormProtocol>(TString()).first, kPsql);
    }
    {
        // Only one bitness: the first step returns before the message.
        const SessionContextRestorer restorer(m_session);
        const ScopedDriverListing listing(BothBitnesses(false));
        EXPECT_EQ(ODBCProtocol::MatchDriverForBitness<TableFormProtocol>(TString()).first, kPsql);
    }
    {
        AppConfig::GetInstance().SetTestMode(false);
        const SessionContextRestorer restorer(m_session);
        const ScopedDriverListing listing(BothBitnesses(true));
        EXPECT_EQ(ODBCProtocol::MatchDriverForBitness<TableFormProtocol>(TString()).first, kPsql);
    }
    // Checked once at the end, because the same recorder serves all three blocks.
    EXPECT_TRUE(m_recorder->messages.empty());
}

TEST(DriverMatchingVersions, TheRegisteredVersionOfAListedDriver)
{
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    TString registered;
    // The expected version is taken from the list itself, so the test does not depend on which
    // psqlodbc package is installed.
    for (const OdbcDriverInfo &driver :
        OdbcDrivers::EnumerateDriverDetails(OdbcEnvironment::Process(), DriverBitness64)) {
        if (driver.name == kPsql)
            registered = driver.GetVersionText();
    }
    ASSERT_FALSE(registered.empty()) << "the test list registers psqlodbc with its package's version";

    // Lower than the 9.0.0 bound checked below, so the default cannot pass for the registered
    // version.
    const VersionNumber fallback(1, 2, 3);
    VersionNumber version;
    EXPECT_TRUE(ODBCProtocol::GetDriverVersion(kPsql, version, fallback, DriverBitness64));
    // The text is split at both separators, dot and dash, to give the number's parts.
    EXPECT_EQ(version, VersionNumber(registered, u'.', u'-'));
    EXPECT_GT(version, VersionNumber(9, 0, 0));

    // Listed without a version: listed, with the default.
    version = VersionNumber();
    EXPECT_TRUE(ODBCProtocol::GetDriverVersion(
        TString::fromUtf8(odbc.missingLibraryDriver), version, fallback, DriverBitness64));
    EXPECT_EQ(version, fallback);

    // Not listed: false, and the version as it was.
    version = VersionNumber(7, 0, 0);
    // The preset 7.0.0 differs from both the default 1.2.3 and an empty version, so a write to it
    // on the failure path would show.
    EXPECT_FALSE(ODBCProtocol::GetDriverVersion(u"No Such Driver", version, fallback, DriverBitness64));
    EXPECT_EQ(version, VersionNumber(7, 0, 0));
    // This process lists no 32-bit drivers.
    EXPECT_FALSE(ODBCProtocol::GetDriverVersion(kPsql, version, fallback, DriverBitness32));
}

TEST(DriverMatchingVersions, TheConnectedVersionIsTheDriversUnlessATestSetsIt)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const AttributeMap attributes{{DataConnectionAttrs::attrClass, kTableClass},
        {DataConnectionAttrs::attrServer, TString::fromUtf8(postgres.host)},
        {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
        {DataConnectionAttrs::attrDatabase, TString::fromUtf8(postgres.database)},
        {DataConnectionAttrs::attrUsername, TString::fromUtf8(postgres.user)},
        {DataConnectionAttrs::attrPassword, TString::fromUtf8(postgres.password)}};
    // Every call opens a new connection, which is how a version set between calls comes into view.
    // The lambda returns the details by value, so they remain usable after the protocol is
    // released; the reference cast throws if the connector is not an ODBC one.
    const auto connectedDetails = [&attributes] {
        const RefCntPtr<IProtocol> protocol = TableFormProtocol::Create(attributes);
        return dynamic_cast<ODBCProtocol &>(*protocol).GetImpl().GetConnection().GetVersionDetails();
    };

    const OdbcVersionDetails own = connectedDetails();
    EXPECT_GT(own.driverVersion, VersionNumber(9, 0, 0)) << own.driverVersionString.toUtf8();

    // The override is keyed by the driver name the first connection reported, so that it applies
    // to the driver the next call connects with.
    OdbcConnection::SetDriverVersionForTesting(own.driverName, u"99.01-0002");
    const OdbcVersionDetails seamed = connectedDetails();
    // An empty text removes the override. It is static state, so it is cleared right after the one
    // connection that needs it, or later connections through this driver would report 99.01 as
    // well.
    OdbcConnection::SetDriverVersionForTesting(own.driverName, TString());
    EXPECT_EQ(seamed.driverVersionString, TString(u"99.01-0002"));
    // The parts are compared as numbers and leading zeros drop out: 99.01-0002 becomes 99, 1, 2.
    EXPECT_EQ(seamed.driverVersion, VersionNumber(99, 1, 2));

    // A third connection shows that the removal took effect and the driver's own version text is
    // back.
    const OdbcVersionDetails unset = connectedDetails();
    EXPECT_EQ(unset.driverVersionString, own.driverVersionString);
}

} // namespace
