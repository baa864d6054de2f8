// The vendors' driver choice over listed drivers (the frame's listing seam stands in for the
// driver manager's two bitness views): the best version per vendor, the bitness preference, the
// HiveServer2 flag, the vendors' keys, and one resolver per class made once.
#include "connectors/hive/HiveServerDriverResolver.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

using DriverDetails = DataConnectionDiagnostics::DriverDetails;
using Listing = OdbcDrivers::ListingForTesting;

// A registered driver: its name and its "DriverVersion" (none when empty).
struct Listed
{
    const char16_t *name;
    // Must not be null: its first character is read to see whether there is a version.
    const char16_t *version;
};

// Turns the short entries into registrations as a driver manager would list them, keeping their
// order. All share one library path that does not exist, which is enough because choosing a driver
// reads names and versions and loads nothing.
std::vector<OdbcDriverInfo> Drivers(const std::vector<Listed> &listed, DriverBitness bitness)
{
    std::vector<OdbcDriverInfo> drivers;
    for (const Listed &entry : listed) {
        OdbcDriverInfo driver;
        driver.name = entry.name;
        driver.bitness = bitness;
        driver.attributes = {{TString(u"Driver"), TString(u"/nonexistent/driver.so")}};
        // An empty version leaves the attribute out altogether, which is how a driver registered
        // without one looks.
        if (*entry.version)
            driver.attributes.emplace_back(TString(u"DriverVersion"), TString(entry.version));
        drivers.push_back(driver);
    }
    return drivers;
}

// Builds a listing in which both views are given, so the drivers installed on the machine cannot
// change a result. With the defaults there is no 32-bit driver, the other bitness cannot run and
// nothing is preferred.
Listing ListingOf(const std::vector<Listed> &listed64, const std::vector<Listed> &listed32 = {},
    bool otherBitnessRuns = false, bool prefer32Bit = false)
{
    Listing listing;
    listing.otherBitnessRuns = otherBitnessRuns;
    listing.prefer32Bit = prefer32Bit;
    listing.bitness64 = {Listing::Source::Given, Drivers(listed64, DriverBitness64)};
    listing.bitness32 = {Listing::Source::Given, Drivers(listed32, DriverBitness32)};
    return listing;
}

// The vendors' 64-bit names, candidates beside the valueDriverName constants.
constexpr const char16_t *kHortonWorks64 = u"Hortonworks Hive ODBC Driver 64-bit";
constexpr const char16_t *kCloudera64 = u"Cloudera ODBC Driver for Apache Hive 64-bit";

struct ChoiceCase
{
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    const char16_t *connectionClass;
    Listing listing;
    // The chosen record: name, version, flag, bitness.
    const char16_t *driver;
    VersionNumber version;
    // Depends on the vendor and the version: Hortonworks 2.0.0 has the flag and 1.0.0 does not,
    // and Impala 2.1.0 lacks it.
    bool meetsMinimum;
    // 1 for 64-bit and 0 for 32-bit. It is also 1 when no driver was chosen, so it does not show
    // that one was found.
    int bitness;
};

// Versions compare part by part as numbers: 2.1.10 beats 2.1.2, though as text it would lose. The
// tie row lists the 64-bit Cloudera name first and still expects the other, so a tie follows the
// resolver's own candidate order and not the order of the listing.
const ChoiceCase kChoiceCases[] = {
    {"HighestVersionWins", HortonWorksConstants::valueClassAttr,
        ListingOf({{HortonWorksConstants::valueDriverName, u"2.1.2"}, {kHortonWorks64, u"2.1.10"}}), kHortonWorks64,
        VersionNumber(2, 1, 10), true, 1},
    {"EqualVersionsGiveTheEarlierCandidate", HiveConstants::valueClassAttr,
        ListingOf({{kCloudera64, u"2.5.1"}, {HiveConstants::valueDriverName, u"2.5.1"}}),
        HiveConstants::valueDriverName, VersionNumber(2, 5, 1), true, 1},
    {"AnUnversionedCandidateLosesToAVersionedOne", HortonWorksConstants::valueClassAttr,
        ListingOf({{HortonWorksConstants::valueDriverName, u""}, {kHortonWorks64, u"1.0.0"}}), kHortonWorks64,
        VersionNumber(1, 0, 0), false, 1},
    {"AnUnversionedCandidateAloneIsZero", HortonWorksConstants::valueClassAttr,
        ListingOf({{HortonWorksConstants::valueDriverName, u""}}), HortonWorksConstants::valueDriverName,
        VersionNumber(), false, 1},
    {"AVersionTextThatIsNoNumberIsZero", MapRConstants::valueClassAttr,
        ListingOf({{MapRConstants::valueDriver_1_0_Name, u"latest"}}), MapRConstants::valueDriver_1_0_Name,
        VersionNumber(), false, 1},
    {"NoCandidateListedKeepsTheDefaults", MapRConstants::valueClassAttr,
        ListingOf({{u"PostgreSQL Unicode", u"13.2.0"}}), u"", VersionNumber(), false, 1},
    {"AnotherClassHasNoCandidates", u"cortest-not-a-vendor", ListingOf({{HiveConstants::valueDriverName, u"9.0.0"}}),
        u"", VersionNumber(), false, 1},
    {"Preferred32BitStandsOverANewer64Bit", HortonWorksConstants::valueClassAttr,
        ListingOf({{kHortonWorks64, u"2.6.0"}}, {{HortonWorksConstants::valueDriverName, u"2.0.0"}}, true, true),
        HortonWorksConstants::valueDriverName, VersionNumber(2, 0, 0), true, 0},
    {"Without32BitPreferenceA64BitDriverWins", HortonWorksConstants::valueClassAttr,
        ListingOf({{kHortonWorks64, u"1.0.0"}}, {{HortonWorksConstants::valueDriverName, u"2.0.0"}}, true, false),
        kHortonWorks64, VersionNumber(1, 0, 0), false, 1},
    {"Only32BitListedIsTakenWhenOtherBitnessRuns", MapRConstants::valueClassAttr,
        ListingOf({}, {{MapRConstants::valueDriver_1_2_Name, u"1.3.1"}}, true, false),
        MapRConstants::valueDriver_1_2_Name, VersionNumber(1, 3, 1), true, 0},
    {"A32BitDriverIsNotSeenWhenOtherBitnessCannotRun", MapRConstants::valueClassAttr,
        ListingOf({}, {{MapRConstants::valueDriver_1_2_Name, u"1.3.1"}}, false, false), u"", VersionNumber(), false, 1},
    {"ImpalaBelowItsMinimumIsChosenWithoutTheFlag", HiveConstants::valueImpala,
        ListingOf({{HiveConstants::valueImpalaDriverName, u"2.1.0"}}), HiveConstants::valueImpalaDriverName,
        VersionNumber(2, 1, 0), false, 1},
};

class HiveResolverChoice : public ::testing::TestWithParam<ChoiceCase>
{ };

TEST_P(HiveResolverChoice, ChoosesTheVendorsBestDriver)
{
    const ChoiceCase &row = GetParam();
    // Has to be in place before the resolver is made, and lives until the end of the test so that
    // the whole search runs under it.
    const FrameTest::ScopedDriverListing listing(row.listing);
    const RefCntPtr<HiveServerDriverResolver> resolver =
        HiveServerDriverResolver::CreateResolver(TString(row.connectionClass));
    const DriverDetails chosen = resolver->GetDriverDetails();
    EXPECT_EQ(chosen.driverName.toUtf8(), TString(row.driver).toUtf8());
    // Compared as text so that a mismatch prints readable versions.
    EXPECT_EQ(chosen.minimumVersion.GetAsString().toUtf8(), row.version.GetAsString().toUtf8());
    EXPECT_EQ(chosen.meetsMinimum, row.meetsMinimum);
    EXPECT_EQ(chosen.bitness, row.bitness);
}

// Names each test after its row instead of its index, so a failure points at the row and
// reordering the table renames nothing.
INSTANTIATE_TEST_SUITE_P(HiveResolver, HiveResolverChoice, ::testing::ValuesIn(kChoiceCases),
    [](const ::testing::TestParamInfo<ChoiceCase> &info) { return std::string(info.param.name); });

// A ready-made choice to pass to CreateResolver in place of a search, so the key tests need no
// listing and can set the exact version on either side of a limit.
DriverDetails Chosen(const char16_t *name, VersionNumber version)
{
    return DriverDetails{version, TString(name), 0, true, 1};
}

TEST(HiveResolverKeys, TheBaseTableAndItsEnd)
{
    // A class that belongs to no vendor gets the base table unchanged.
    const RefCntPtr<HiveServerDriverResolver> resolver = HiveServerDriverResolver::CreateResolver(TString(u"other"));
    // Position is the key's index: entry 0 is asked for as GetDriverKey(0). A key added in the
    // middle would shift all those after it.
    const char *const expected[] = {"HOST", "HiveServerType", "HS2AuthMech", "ThriftTransport", "UserName", "PWD",
        "HS2HostFQDN", "HS2KrbRealm", "HS2KrbServiceName", "USENATIVEQUERY", "HTTPPath", "FastSQLPrepare", "UseSASL",
        "TrustedCerts", "SSL", "sslverify", "AllowSelfSignedServerCert"};
    for (unsigned index = 0; index < std::size(expected); ++index)
        EXPECT_EQ(resolver->GetDriverKey(index).toUtf8(), expected[index]) << index;
    // The table holds 17 keys, 0 to 16, so 17 is the first index past its end and gives an empty
    // text.
    EXPECT_TRUE(resolver->GetDriverKey(17).empty());
    // The largest unsigned value, which must also be answered as past the end.
    EXPECT_TRUE(resolver->GetDriverKey(~0u).empty());
    EXPECT_FALSE(resolver->UsesNewAuthSettings());
}

TEST(HiveResolverKeys, MapRTakesTheNewSignInKeysFromItsVersionOneThree)
{
    using Key = HiveServerDriverResolver::Key;
    const TString mapr(MapRConstants::valueClassAttr);
    // 1.2.9 is just below the limit and 1.3.0 below is exactly on it, so the pair shows that the
    // limit itself already counts as new.
    const auto old = HiveServerDriverResolver::CreateResolver(mapr, Chosen(u"x", VersionNumber(1, 2, 9)));
    EXPECT_EQ(old->GetDriverKey(Key::kAuthMech).toUtf8(), "HS2AuthMech");
    EXPECT_EQ(old->GetDriverKey(Key::kUserName).toUtf8(), "UserName");
    EXPECT_EQ(old->GetDriverKey(Key::kPassword).toUtf8(), "PWD");
    const auto current = HiveServerDriverResolver::CreateResolver(mapr, Chosen(u"x", VersionNumber(1, 3, 0)));
    EXPECT_EQ(current->GetDriverKey(Key::kAuthMech).toUtf8(), "AuthMech");
    EXPECT_EQ(current->GetDriverKey(Key::kUserName).toUtf8(), "UID");
    EXPECT_EQ(current->GetDriverKey(Key::kPassword).toUtf8(), "PWD");
    // Only the sign-in mechanism and user name change for MapR; the Kerberos realm keeps its base
    // key.
    EXPECT_EQ(current->GetDriverKey(Key::kKrbRealm).toUtf8(), "HS2KrbRealm");
}

TEST(HiveResolverKeys, TheImpalaDriversNameTheirOwnKeys)
{
    using Key = HiveServerDriverResolver::Key;
    // Both vendors' Impala classes are expected to give the same keys, so they share one set of
    // checks.
    for (const char16_t *impalaClass : {HiveConstants::valueImpala, AWSEMRConstants::valueImpala}) {
        const auto resolver = HiveServerDriverResolver::CreateResolver(
            TString(impalaClass), Chosen(u"x", HiveConstants::sDriver2_5_Impala_NewAuthSettings));
        SCOPED_TRACE(TString(impalaClass).toUtf8());
        EXPECT_EQ(resolver->GetDriverKey(Key::kAuthMech).toUtf8(), "AuthMech");
        EXPECT_EQ(resolver->GetDriverKey(Key::kUserName).toUtf8(), "UID");
        EXPECT_EQ(resolver->GetDriverKey(Key::kKrbHostFQDN).toUtf8(), "KrbFQDN");
        EXPECT_EQ(resolver->GetDriverKey(Key::kKrbRealm).toUtf8(), "KrbRealm");
        EXPECT_EQ(resolver->GetDriverKey(Key::kKrbServiceName).toUtf8(), "KrbServiceName");
        // The password key is the same as in the base table.
        EXPECT_EQ(resolver->GetDriverKey(Key::kPassword).toUtf8(), "PWD");
    }
    // The keys and this flag are separate matters. Cloudera's Impala has the flag at the limit
    // version but not at 2.5.0, while Amazon's lacks it even at the limit, where its keys are
    // already the Impala ones.
    EXPECT_TRUE(HiveServerDriverResolver::CreateResolver(
        TString(HiveConstants::valueImpala), Chosen(u"x", HiveConstants::sDriver2_5_Impala_NewAuthSettings))
                    ->UsesNewAuthSettings());
    EXPECT_FALSE(HiveServerDriverResolver::CreateResolver(
        TString(HiveConstants::valueImpala), Chosen(u"x", VersionNumber(2, 5, 0)))
                     ->UsesNewAuthSettings());
    EXPECT_FALSE(HiveServerDriverResolver::CreateResolver(
        TString(AWSEMRConstants::valueImpala), Chosen(u"x", HiveConstants::sDriver2_5_Impala_NewAuthSettings))
                     ->UsesNewAuthSettings());
}

// Each case a fresh process: the cache is made once per process.
TEST(HiveResolverOnce, TwoThreadsGetOneResolverFromOneSearch)
{
    const FrameTest::ScopedDriverListing listing(ListingOf({{HortonWorksConstants::valueDriverName, u"2.1.0"}}));
    // Holds both threads back until both exist, so that their first calls are likely to overlap.
    std::atomic<bool> go{false};
    // Each thread writes only its own slot, and the slots are read after the joins, so they need
    // no lock.
    HiveServerDriverResolver *seen[2] = {nullptr, nullptr};
    std::vector<std::thread> threads;
    for (int index = 0; index < 2; ++index) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, index] {
            while (!go.load())
                std::this_thread::yield();
            seen[index] = HiveServerDriverResolver::GetInstance(TString(HortonWorksConstants::valueClassAttr));
        });
    }
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    // Stops the test here on null, since the pointer is followed below.
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    // One search: one look-up per candidate in the 64-bit view.
    EXPECT_EQ(OdbcDrivers::ListingCountForTesting(DriverBitness64), 2);
    EXPECT_EQ(seen[0]->GetDriverDetails().driverName.toUtf8(), TString(HortonWorksConstants::valueDriverName).toUtf8());
    // Later calls are answered from the cache, whatever is installed by then.
    const FrameTest::ScopedDriverListing none(ListingOf({}));
    EXPECT_EQ(HiveServerDriverResolver::GetInstance(TString(HortonWorksConstants::valueClassAttr)), seen[0]);
    // The count starts afresh with the new listing, so 0 means the cached answer made no look-up.
    // It is read before MapR is asked for, whose first call has to search.
    EXPECT_EQ(OdbcDrivers::ListingCountForTesting(DriverBitness64), 0);
    // The cache is kept per class, so another vendor gets a resolver of its own.
    EXPECT_NE(HiveServerDriverResolver::GetInstance(TString(MapRConstants::valueClassAttr)), seen[0]);
}

} // namespace
