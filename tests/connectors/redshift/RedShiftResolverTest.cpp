/*
 * Tests how a driver is chosen, checked for support and remembered. Resolving asks a locator for a
 * driver of the preferred bitness and, depending on that answer, for one of the other; the tests
 * feed it scripted driver lists or a locator with fixed answers. The last three tests cover the
 * cache, which resolves once, for its first caller, and gives that record to later ones. Each of
 * them uses a cache of its own, so no result carries over from one test to another.
 */
#include "connectors/redshift/RedShiftDriverResolver.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using ResolverInformation = RedShiftDriverResolver::DriverInformation;

// Fills both halves of the listing and says the other bitness can be queried; a test that needs
// the opposite clears that flag on its copy.
OdbcDrivers::ListingForTesting RedShiftListing(const std::vector<TString> &names32, const std::vector<TString> &names64)
{
    OdbcDrivers::ListingForTesting listing;
    listing.bitness32.source = OdbcDrivers::ListingForTesting::Source::Given;
    for (const TString &name : names32)
        listing.bitness32.drivers.push_back({name, DriverBitness32, {}});
    listing.bitness64 = FrameTest::Listing64(names64).bitness64;
    listing.otherBitnessRuns = true;
    return listing;
}

// Answers with fixed names per bitness and counts the questions.
class RedShiftAnsweringLocator : public RedShiftDriverResolver::DriverLocatorInterface
{
public:
    RedShiftAnsweringLocator(TString own, TString other) : m_own(std::move(own)), m_other(std::move(other)) { }
    TString LocateDriver(bool preferConfiguredBitness) const override
    {
        // Counted in a const method and from two threads at once, which is why the counter is both
        // mutable and atomic.
        ++asked;
        return preferConfiguredBitness ? m_own : m_other;
    }
    mutable std::atomic<int> asked{0};

private:
    TString m_own;
    TString m_other;
};

// A bitness of 1 goes with the answer of the first search and 0 with the answer of the other one.
// It does not tell how wide the driver is: a 32-bit driver found by the first search still has 1.
struct ResolveCase
{
    const char *name;
    std::vector<TString> installed32;
    std::vector<TString> installed64;
    TString driver;
    bool postgreSQL;
    bool amazon;
    int bitness;
    bool resolved;
};

class RedShiftResolverTable : public testing::TestWithParam<ResolveCase>
{ };

TEST_P(RedShiftResolverTable, ChoosesOverTheDriverManagersLists)
{
    const ResolveCase &c = GetParam();
    // The scripted lists apply while this object lives, so it is a named local that outlasts the
    // resolve.
    FrameTest::ScopedDriverListing listing(RedShiftListing(c.installed32, c.installed64));
    ResolverInformation information;
    EXPECT_EQ(RedShiftDriverResolver::ResolveDriverInformation(information, RedShiftDriverResolver::DriverLocator()),
        c.resolved);
    EXPECT_EQ(information.driverName, c.driver);
    EXPECT_EQ(information.isPostgreSQLDriver, c.postgreSQL);
    EXPECT_EQ(information.isAmazonDriver, c.amazon);
    EXPECT_EQ(information.bitness, c.bitness);
}

const TString kUnicode(PostgreSQLConstants::sDriverNameUnicode);
const TString kAnsi(PostgreSQLConstants::sDriverNameAnsi);
const TString kUnicode64(PostgreSQLConstants::sDriverNameUnicode64);
const TString kAmazon32(RedShiftConstants::sAmazonDriver32);
const TString kAmazon64(RedShiftConstants::sAmazonDriver64);
const TString kAmazonMac(RedShiftConstants::sAmazonDriverMac);

// An Amazon driver from either search beats a PostgreSQL one; between two PostgreSQL drivers the
// first search wins. In the first case that search finds only psqlodbc, so the other is asked,
// returns the Amazon driver and sets bitness to 0. With no known driver the name is empty and the
// result is false. The last case lists Ansi first and still gets Unicode, so list order does not
// decide.
INSTANTIATE_TEST_SUITE_P(RedShiftResolver, RedShiftResolverTable,
    testing::Values(
        // The own-bitness search prefers 64-bit drivers; the other search lists the 32-bit ones.
        ResolveCase{"AmazonOfOtherBitnessBeatsOwnPostgreSQL", {kAmazon32}, {kUnicode}, kAmazon32, false, true, 0, true},
        ResolveCase{"OwnPostgreSQLBeatsOtherPostgreSQL", {kAnsi}, {kUnicode64}, kUnicode64, true, false, 1, true},
        // The own search falls back to the 32-bit list itself, so its answer stands.
        ResolveCase{"OwnSearchFallsBackTo32Bit", {kAnsi}, {u"Other"}, kAnsi, true, false, 1, true},
        ResolveCase{"OwnAmazonAsksNoFurther", {}, {kAmazon64}, kAmazon64, false, true, 1, true},
        ResolveCase{"NoKnownDriverIsEmpty", {u"Other"}, {u"Another"}, TString(), false, false, 1, false},
        ResolveCase{"UnicodeBeforeAnsi", {}, {kAnsi, kUnicode}, kUnicode, true, false, 1, true}),
    [](const testing::TestParamInfo<ResolveCase> &info) { return std::string(info.param.name); });

TEST(RedShiftResolver, WithoutTheOtherBitnessTheFirstAnswerStandsEvenEmpty)
{
    auto listing = RedShiftListing({kAmazon32}, {u"Other"});
    listing.otherBitnessRuns = false;
    FrameTest::ScopedDriverListing scoped(listing);
    ResolverInformation information;
    // A leftover value that must be overwritten, which shows that an empty answer is stored too.
    information.driverName = TString(u"stale");
    // True although no driver was found, unlike the false of the table's case without a known
    // driver. The installed Amazon driver goes unseen because the other bitness cannot be
    // searched.
    EXPECT_TRUE(RedShiftDriverResolver::ResolveDriverInformation(information, RedShiftDriverResolver::DriverLocator()));
    EXPECT_TRUE(information.driverName.empty());
    EXPECT_FALSE(information.isPostgreSQLDriver || information.isAmazonDriver);
    EXPECT_EQ(information.bitness, 1);
}

TEST(RedShiftResolver, TheOtherBitnessPostgreSQLWhenTheOwnAnswerIsNone)
{
    // Empty lists leave the fixed locator as the one source of names.
    FrameTest::ScopedDriverListing listing(RedShiftListing({}, {}));
    ResolverInformation information;
    EXPECT_TRUE(
        RedShiftDriverResolver::ResolveDriverInformation(information, RedShiftAnsweringLocator(u"Other", kAnsi)));
    // "Other" belongs to neither family, so the second answer is taken and bitness becomes 0.
    EXPECT_EQ(information.driverName, kAnsi);
    EXPECT_TRUE(information.isPostgreSQLDriver);
    EXPECT_EQ(information.bitness, 0);
}

TEST(RedShiftResolver, SelectDriverIgnoresTheRequestAndKeepsItsOrder)
{
    // The 32-bit Amazon name wins although the 64-bit one is listed first and Unicode was
    // requested.
    EXPECT_EQ(RedShiftDriverResolver::SelectDriver({kAmazon64, kAmazon32, kUnicode}, kUnicode), kAmazon32);
    EXPECT_EQ(RedShiftDriverResolver::SelectDriver({kAmazonMac, kUnicode}, TString()), kAmazonMac);
    // Ansi ranks before the 64-bit Unicode name, even when that name is both listed first and
    // requested.
    EXPECT_EQ(RedShiftDriverResolver::SelectDriver({kUnicode64, kAnsi}, kUnicode64), kAnsi);
    // Names are whole: a driver whose name only begins with a known one is not taken.
    EXPECT_EQ(RedShiftDriverResolver::SelectDriver({TString(u"PostgreSQL Unicode 2")}, TString()), TString());
    EXPECT_TRUE(RedShiftDriverResolver::IsAmazonDriver(kAmazonMac));
    EXPECT_FALSE(RedShiftDriverResolver::IsAmazonDriver(kUnicode));
}

TEST(RedShiftResolver, SupportIsCheckedOnThreeVersionParts)
{
    const VersionNumber &minimum = RedShiftConstants::sMinimumPostgreSQLDriverVersion;
    std::vector<uint32_t> numbers = minimum.GetNumbers();
    // Cut or padded to exactly three parts before a fourth is added, so the fourth is the only
    // addition to the minimum.
    numbers.resize(3);
    numbers.push_back(4);
    const VersionNumber withFourth(numbers);
    EXPECT_TRUE(RedShiftDriverResolver::IsSupportedDriver(kUnicode, withFourth));
    EXPECT_TRUE(RedShiftDriverResolver::IsSupportedDriver(kAnsi, minimum));
    // One below in the first part with 99 everywhere else: the leading number decides. This needs
    // a minimum whose first number is at least 1, since the subtraction is unsigned.
    const VersionNumber older(std::vector<uint32_t>{numbers[0] - 1, 99, 99, 99});
    EXPECT_FALSE(RedShiftDriverResolver::IsSupportedDriver(kUnicode, older));
    EXPECT_TRUE(RedShiftDriverResolver::IsSupportedDriver(kAmazon64, VersionNumber(0, 0, 1)));
    EXPECT_FALSE(RedShiftDriverResolver::IsSupportedDriver(TString(u"Other"), VersionNumber(99, 0, 0)));
}

TEST(RedShiftResolver, TheFirstLocatorDecidesForEveryLaterCaller)
{
    RedShiftDriverResolver::Cache cache;
    FrameTest::ScopedDriverListing listing(RedShiftListing({}, {}));
    const RedShiftAnsweringLocator first(kUnicode, TString());
    const RedShiftAnsweringLocator later(kAmazon64, TString());
    EXPECT_EQ(cache.Get(first).driverName, kUnicode);
    EXPECT_EQ(cache.Get(later).driverName, kUnicode);
    EXPECT_EQ(later.asked.load(), 0);
    // A PostgreSQL answer does not end the search, as the other bitness might have an Amazon
    // driver, so one resolve asks twice.
    EXPECT_EQ(first.asked.load(), 2);
}

TEST(RedShiftResolver, TwoFirstCallersBothReadTheFullRecord)
{
    // Repeated with a new cache each round, because a single run could easily miss an unlucky
    // interleaving of the threads.
    for (int round = 0; round < 20; ++round) {
        RedShiftDriverResolver::Cache cache;
        FrameTest::ScopedDriverListing listing(RedShiftListing({}, {}));
        const RedShiftAnsweringLocator locator(TString(), kAnsi);
        // Each thread writes its own element and both are joined before the reads, so the array
        // needs no lock.
        ResolverInformation seen[2];
        std::thread one([&] { seen[0] = cache.Get(locator); });
        std::thread two([&] { seen[1] = cache.Get(locator); });
        one.join();
        two.join();
        for (const ResolverInformation &information : seen) {
            EXPECT_EQ(information.driverName, kAnsi);
            EXPECT_TRUE(information.isPostgreSQLDriver);
            EXPECT_EQ(information.bitness, 0);
        }
        // Two questions are one resolve. Four would mean that both threads had resolved.
        EXPECT_EQ(locator.asked.load(), 2);
    }
}

// Resolving that throws is not retried: the record stays empty and only the first caller hears.
TEST(RedShiftResolver, AFailedResolveLeavesTheEmptyRecordForGood)
{
    class Throwing : public RedShiftDriverResolver::DriverLocatorInterface
    {
    public:
        TString LocateDriver(bool) const override { throw std::runtime_error("driver manager gone"); }
    };
    RedShiftDriverResolver::Cache cache;
    EXPECT_THROW(cache.Get(Throwing()), std::runtime_error);
    const RedShiftAnsweringLocator later(kUnicode, kUnicode);
    // The later locator has a perfectly good name to offer but is never asked, and its caller gets
    // the empty record without an exception.
    EXPECT_TRUE(cache.Get(later).driverName.empty());
    EXPECT_EQ(later.asked.load(), 0);
}

} // namespace
