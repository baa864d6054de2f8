// The vendors' driver choice and the candidate drivers over the test's real driver list, where
// the vendors' names are registered with versions for libraries that do not exist: the versions
// come from the driver manager, and every attempt to load one fails as it does for a driver that
// cannot be loaded.
#include "connectors/hive/HiveServerDriverResolver.h"
#include "connectors/hive/SparkConnection.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/presto/PrestoConnection.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataConnectionOption.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

#include <optional>

namespace hive_resolver_real_test {

namespace Attrs = DataConnectionAttrs;
using DriverDetails = DataConnectionDiagnostics::DriverDetails;

// Checks the resolvers against the drivers the driver manager lists on the machine, and against
// listings the test supplies in their place. A table pairs vendor classes with the record each
// should choose, and a scoped listing then swaps in empty or 32-bit lists. Choices are kept
// between calls in some resolvers, so those tests forget them whenever the listing changes. The
// connection tests share a fixture that lets every candidate fail to load and then reads the log
// to see which were tried. The expected names and versions hold only while the same drivers stay
// registered.
struct RealCase
{
    const char16_t *connectionClass;
    const char *driver;
    // Compared with the record's minimumVersion, which here holds the version of the chosen driver
    // itself.
    VersionNumber version;
    bool meetsMinimum;
};

TEST(HiveResolverReal, EachVendorsBestDriverFromTheDriverManager)
{
    const RealCase cases[] = {
        {HortonWorksConstants::valueClassAttr, "Hortonworks Hive ODBC Driver 64-bit", VersionNumber(2, 1, 10), true},
        // Equal versions: the earlier candidate.
        {HiveConstants::valueClassAttr, "Cloudera ODBC Driver for Apache Hive", VersionNumber(2, 5, 1), true},
        // One without a registered version counts as 0.0.0 and loses.
        {MapRConstants::valueClassAttr, "Hive ODBC Connector", VersionNumber(1, 3, 0), true},
        {HiveConstants::valueImpala, "Cloudera ODBC Driver for Impala", VersionNumber(2, 5, 0), true},
        {AWSEMRConstants::valueClassAttr, "Amazon Hive ODBC Driver", VersionNumber(2, 1, 0), true},
        {AWSEMRConstants::valueImpala, "Amazon Impala ODBC Driver", VersionNumber(2, 0, 0), true},
    };
    for (const RealCase &row : cases) {
        SCOPED_TRACE(TString(row.connectionClass).toUtf8());
        // CreateResolver searches anew on each call, so no row sees an earlier choice. That is
        // also why Impala can be asked again below over an empty listing.
        const DriverDetails chosen =
            HiveServerDriverResolver::CreateResolver(TString(row.connectionClass))->GetDriverDetails();
        EXPECT_EQ(chosen.driverName.toUtf8(), row.driver);
        EXPECT_EQ(chosen.minimumVersion, row.version);
        EXPECT_EQ(chosen.meetsMinimum, row.meetsMinimum);
        // 1 stands for a 64-bit driver, 0 for a 32-bit one.
        EXPECT_EQ(chosen.bitness, 1);
    }
    // None registered: the defaults.
    OdbcDrivers::ListingForTesting none;
    // Both views are given as empty lists; a view left to the driver manager would bring the
    // registered drivers back in.
    none.bitness32 = {OdbcDrivers::ListingForTesting::Source::Given, {}};
    none.bitness64 = {OdbcDrivers::ListingForTesting::Source::Given, {}};
    {
        const FrameTest::ScopedDriverListing scoped(none);
        const DriverDetails chosen =
            HiveServerDriverResolver::CreateResolver(TString(HiveConstants::valueImpala))->GetDriverDetails();
        EXPECT_TRUE(chosen.driverName.empty());
        EXPECT_EQ(chosen.minimumVersion, VersionNumber());
        EXPECT_FALSE(chosen.meetsMinimum);
    }
    // Made after the scope has ended, so the driver manager's list answers again. MapR's 1.3.0 is
    // the first version with the key AuthMech; 1.2.9 would still give HS2AuthMech.
    const auto mapr = HiveServerDriverResolver::CreateResolver(TString(MapRConstants::valueClassAttr));
    EXPECT_EQ(mapr->GetDriverKey(HiveServerDriverResolver::kAuthMech).toUtf8(), "AuthMech");
}

TEST(HiveResolverReal, ASecondBitnessViewIsPreferredOnlyWhenAsked)
{
    OdbcDrivers::ListingForTesting listing;
    // Without this the 32-bit view is not considered at all, and the preference below would have
    // nothing to act on.
    listing.otherBitnessRuns = true;
    OdbcDriverInfo driver32;
    driver32.name = HortonWorksConstants::valueDriverName;
    driver32.bitness = DriverBitness32;
    driver32.attributes = {{TString(u"Driver"), TString(u"/nonexistent/hortonworks32.so")},
        {TString(u"DriverVersion"), TString(u"2.0.0")}};
    listing.bitness32 = {OdbcDrivers::ListingForTesting::Source::Given, {driver32}};
    // The 64-bit view stays with the driver manager, so its registered 2.1.10 competes with the
    // 2.0.0 given above.
    listing.bitness64 = {OdbcDrivers::ListingForTesting::Source::DriverManager, {}};
    for (bool prefer32 : {false, true}) {
        listing.prefer32Bit = prefer32;
        // Made inside the loop, after the preference is set, so each pass runs under its own
        // listing and drops it before the next.
        const FrameTest::ScopedDriverListing scoped(listing);
        const DriverDetails chosen =
            HiveServerDriverResolver::CreateResolver(TString(HortonWorksConstants::valueClassAttr))->GetDriverDetails();
        EXPECT_EQ(chosen.bitness, prefer32 ? 0 : 1);
        // Bitness outranks version: with the preference the 32-bit 2.0.0 is taken although 2.1.10
        // is newer.
        EXPECT_EQ(chosen.minimumVersion, prefer32 ? VersionNumber(2, 0, 0) : VersionNumber(2, 1, 10));
    }
}

// Hortonworks' 2.1.10, MapR's 1.3.0 and Spark's 2.0.0 are listed: each vendor's option reads true,
// where with none listed it reads false.
TEST(HiveResolverReal, TheVendorsDriverOptionsAnswerFromTheListedDrivers)
{
    RegisterProDataServer::Install();
    const char16_t *const options[] = {HortonWorksConstants::optionDriverSupportsHiveServer2,
        MapRConstants::optionDriverSupportsHiveServer2, SparkConstants::optionDriverSupportsHTTPAuth};
    // The Hive resolvers and the Spark one hold on to what they chose, so a changed listing shows
    // in the options only after both are cleared.
    const auto chooseAgain = [] {
        HiveServerDriverResolver::ForgetInstancesForTesting();
        SparkDriverResolver::Get().ResetForTesting();
    };
    OdbcDrivers::ListingForTesting none;
    none.bitness32 = {OdbcDrivers::ListingForTesting::Source::Given, {}};
    none.bitness64 = {OdbcDrivers::ListingForTesting::Source::Given, {}};
    {
        const FrameTest::ScopedDriverListing scoped(none);
        // Called once the empty listing is in force, so that the next choice is made from it.
        chooseAgain();
        for (const char16_t *name : options)
            EXPECT_EQ(DataConnectionOption::Get(TString(name)), std::optional<bool>(false)) << TString(name).toUtf8();
    }
    // The listing's scope has ended, but the choices made under it would still answer false.
    chooseAgain();
    for (const char16_t *name : options)
        EXPECT_EQ(DataConnectionOption::Get(TString(name)), std::optional<bool>(true)) << TString(name).toUtf8();
    // Leaves no choice behind for tests that run later in the same process.
    chooseAgain();
}

// The Presto and Spark resolvers are shared through Get(), so they are reset on both sides of each
// test: before, to start without an earlier choice, and after, to leave none.
class CandidateDriversReal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrestoDriverResolver::Get().ResetForTesting();
        SparkDriverResolver::Get().ResetForTesting();
    }
    void TearDown() override
    {
        PrestoDriverResolver::Get().ResetForTesting();
        SparkDriverResolver::Get().ResetForTesting();
    }
    // Connects with drivers that cannot load, so the call must throw, and then counts the log
    // lines. The candidates must be given in the order the resolver tries them.
    void ExpectEveryCandidateTried(const std::function<RefCntPtr<IProtocol>(const AttributeMap &)> &newProtocol,
        const char16_t *connectionClass, const std::vector<std::string> &candidates, const std::string &logName)
    {
        const AttributeMap attributes{{Attrs::attrClass, connectionClass}, {Attrs::attrServer, u"candidates.test"},
            {Attrs::attrPort, u"1"}, {Attrs::attrUsername, u"me"}};
        try {
            newProtocol(attributes);
            // Reached only if no exception came. The failure is not fatal, so the log checks below
            // still run.
            ADD_FAILURE() << "connected";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 2);
            EXPECT_EQ(failure.GetMessage().toUtf8(), LookupTFmtStr(869862986).arg(u"candidates.test").str().toUtf8());
        }
        // Starts at 1 because the line names the driver about to be tried next, and nothing
        // precedes the first. With two candidates that makes one such line, for the second.
        for (std::size_t index = 1; index < candidates.size(); ++index)
            EXPECT_EQ(m_log.LinesWith(logName +
                          "::NewProtocol: Connection attempt failed, trying next driver: " + candidates[index]),
                1)
                << m_log.Text();
        EXPECT_EQ(m_log.LinesWith(logName + "::NewProtocol: Could not find a valid driver."), 1);
    }

    FrameTest::PlatformLog m_log;
};

using PrestoReal = CandidateDriversReal;
using SparkReal = CandidateDriversReal;

TEST_F(PrestoReal, TriesEveryListedCandidate)
{
    ExpectEveryCandidateTried(&PrestoDriverResolver::NewProtocol, PrestoConstants::valueClassAttr,
        {"Presto ODBC Driver A", "Presto ODBC Driver B"}, "PrestoDriverResolver");
    // Even after every candidate has failed, the current driver still reports a listed version.
    EXPECT_EQ(PrestoDriverResolver::GetCurrentDriver().version, VersionNumber(1, 3, 0));
}

TEST_F(SparkReal, TriesEveryListedCandidateAndReadsTheHTTPFlag)
{
    // Asked before any connection is tried, so the answer comes from the listed versions and not
    // from a loaded driver.
    EXPECT_TRUE(SparkDriverResolver::AnyDriverSupportsHTTPAuth());
    ExpectEveryCandidateTried(&SparkDriverResolver::NewProtocol, SparkConstants::valueClassAttr,
        {"Simba Spark ODBC Driver", "Vendor Spark ODBC Driver"}, "SparkDriverResolver");
}

} // namespace hive_resolver_real_test
