// The registration's step table: which steps run with and without all providers, under which
// flags and in test mode, in which order, what a missing platform provider or a failing maker
// leaves, and the class names the steps register under.
#include "connectors/infrastructure/DelegatingProviders.h"
#include "connectors/infrastructure/HortonWorksProvider.h"
#include "connectors/infrastructure/MapRProvider.h"
#include "connectors/infrastructure/PrestoProvider.h"
#include "connectors/infrastructure/ProgressOpenEdgeProvider.h"
#include "connectors/infrastructure/RegisterProProviders.h"
#include "connectors/infrastructure/SparkProvider.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cormixins/DesktopConnectorProvider.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/connectors/infrastructure/ProviderTestClasses.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <sstream>

namespace provider_steps_test {

using ProviderTesting::RecordingConnectorRegistry;

// The order the steps run in when every one does.
const char16_t *const kStepOrder[] = {AsterNClusterConstants::valueClassAttr, AthenaConstants::valueClassAttr,
    AuroraConstants::valueClassAttr, AWSEMRConstants::valueClassAttr, BigQueryConstants::valueClassAttr,
    BigSQLConstants::valueClassAttr, CompositeConstants::valueClassAttr, CubeDenormConstants::valueClassAttr,
    DataStaxConstants::valueClassAttr, DB2Constants::valueClassAttr, DrillConstants::valueClassAttr,
    EssbaseConstants::valueClassAttr, EXASolutionConstants::valueClassAttr, FirebirdConstants::valueClassAttr,
    GeminiConstants::valueClassAttr, GoogleAnalyticsConstants::valueClassAttr, GoogleCloudSQLConstants::valueClassAttr,
    GreenplumConstants::valueClassAttr, HanaConstants::valueClassAttr, HiveConstants::valueClassAttr,
    HortonWorksConstants::valueClassAttr, InformaticaConstants::valueClassAttr, KognitioConstants::valueClassAttr,
    MariaDBConstants::valueClassAttr, MarkLogicConstants::valueClassAttr, MapRConstants::valueClassAttr,
    MemSQLConstants::valueClassAttr, MonetDBConstants::valueClassAttr, OracleConstants::valueClassAttr,
    MySQLConstants::valueClassAttr, NetezzaConstants::valueClassAttr, ParAccelConstants::valueClassAttr,
    PostgreSQLConstants::valueClassAttr, PrestoConstants::valueClassAttr, ProgressOpenEdgeConstants::valueClassAttr,
    RedShiftConstants::valueClassAttr, SalesforceConstants::valueClassAttr, SapBWConstants::valueClassAttr,
    SnowflakeConstants::valueClassAttr, SparkConstants::valueClassAttr, SplunkConstants::valueClassAttr,
    SQLServerConstants::valueClassAttr, SybaseASEConstants::valueClassAttr, SybaseIQConstants::valueClassAttr,
    TBIOConstants::valueClassAttr, VectorWiseConstants::valueClassAttr, VerticaConstants::valueClassAttr,
    SharepointListsConstants::valueClassAttr};

// The classes whose step wraps a provider already in the registry instead of standing alone. The
// order matters within this file: the wrapping test collects the platform's providers by walking
// this array and later matches them to the same indexes.
const char16_t *const kWrappedClasses[] = {EssbaseConstants::valueClassAttr, FirebirdConstants::valueClassAttr,
    NetezzaConstants::valueClassAttr, SalesforceConstants::valueClassAttr};

// The features that decide whether a step runs; with all five off and no test mode a full run has
// 48 - 5 = 43 classes. A new feature-gated step needs its feature added here, otherwise
// SetStepFeatures leaves that feature untouched and the expected lists no longer hold.
const FeatureId kStepFeatures[] = {FeatureIds::kAthenaProvider, FeatureIds::kDrillProvider,
    FeatureIds::kMariaDBProvider, FeatureIds::kPrestoProvider, FeatureIds::kSharepointListsProvider};

// Turns a class constant into a std::string, so that expectations compare text rather than
// char16_t pointers and a failure prints readable names.
std::string Utf8(const char16_t *text)
{
    return TString(text).toUtf8();
}

// Builds an expected list in the order given. That order counts, because the tests compare it with
// the recorded registrations as whole vectors.
std::vector<std::string> Classes(std::initializer_list<const char16_t *> classes)
{
    std::vector<std::string> texts;
    for (const char16_t *name : classes)
        texts.push_back(Utf8(name));
    return texts;
}

// Builds a fresh vector at each call, so a caller may erase entries from its copy, as the feature
// test does, without affecting other expectations.
std::vector<std::string> AllStepClasses()
{
    std::vector<std::string> texts;
    for (const char16_t *name : kStepOrder)
        texts.push_back(Utf8(name));
    return texts;
}

// Calls of MakeRecorded since the fixture's last Reset, including a call that throws. Run does not
// clear it, so it adds up over several runs within one test.
int g_recordedMade = 0;
// The made provider at which the recording maker fails to allocate; 0 for never.
int g_failAtMade = 0;

// Stands for a provider whose connector is not compiled in.
RefCntPtr<Connect::Provider> MakeRecorded(RefCntPtr<Connect::Provider>)
{
    // The count goes up before the comparison, so the first call is number 1 and a limit of 0
    // can't match. With a limit of 4, three calls return a provider and the fourth throws, leaving
    // the count at 4.
    if (++g_recordedMade == g_failAtMade)
        throw std::bad_alloc();
    // The argument is ignored: a recorded step gets a new provider of its own and wraps nothing.
    return new ProviderTesting::FullProvider<2>();
}

// The real steps, with the recording maker on each step whose connector is not compiled in.
class SeamSteps
{
public:
    // Copies the real table and fills only the empty makers, so the order, the classes and the
    // existing makers under test stay the real ones. Without the filling, steps that have no maker
    // would register nothing and their position in the run could not be checked.
    SeamSteps()
    {
        const Connect::ProviderSteps real = Connect::GetProviderSteps();
        // The table comes as a pointer and a count, so the end of the range is the pointer plus
        // the count. Copying the entries keeps the replaced makers out of the table that
        // GetProviderSteps hands out.
        m_steps.assign(real.steps, real.steps + real.count);
        for (Connect::ProviderStep &step : m_steps) {
            if (!step.make)
                step.make = &MakeRecorded;
        }
    }
    // The result points into m_steps and owns nothing, so it may be used only while this object
    // lives.
    Connect::ProviderSteps Get() const { return {m_steps.data(), m_steps.size()}; }

private:
    // Owns the entries that Get points to. It is not changed after the constructor, which keeps
    // those pointers valid.
    std::vector<Connect::ProviderStep> m_steps;
};

// The platform's own providers of the wrapped classes, as its start-up registration leaves them;
// the one named is left out.
void RegisterPlatformProviders(Connect::IRegistry &registry, const char16_t *missing = nullptr)
{
    // With missing left null all four providers are registered. The null check comes first, so no
    // TString is built from a null pointer. Each class gets a provider object of its own, which
    // lets a test tell by identity whether a step wrapped the right one.
    for (const char16_t *name : kWrappedClasses) {
        if (missing && TString(name) == TString(missing))
            continue;
        registry.RegisterProvider(TString(name), new Connect::DesktopConnectorProvider(TString(u"platform")));
    }
}

// Sets all five features to the same state and leaves other flags and test mode alone. Tests call
// it first and then switch single features, since a later call would overwrite such a switch.
void SetStepFeatures(bool on)
{
    for (FeatureId feature : kStepFeatures) {
        if (on)
            FeatureFlags::GetMutable().Enable(feature);
        else
            FeatureFlags::GetMutable().Disable(feature);
    }
}

// Gives each test its own copy of the steps and a known global state. The features, the test mode
// and the two counters live outside the fixture, so they have to be reset by hand; GoogleTest
// builds a new fixture object for each test, which takes care of m_steps.
class ProviderSteps : public ::testing::Test
{
protected:
    // Resetting before the test guards against state left by other tests in the same program, and
    // resetting afterwards keeps this test's flags and test mode from reaching the next ones.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        FeatureFlags::GetMutable().ResetForTesting();
        AppConfig::GetInstance().SetTestMode(false);
        g_recordedMade = 0;
        g_failAtMade = 0;
    }

    // One run over the seam's steps, into a registry holding the platform's providers.
    std::vector<std::string> Run(bool all)
    {
        // A new registry for each call keeps runs independent, so two results within one test can
        // be compared directly. The current features and test mode still apply, because they are
        // global.
        RecordingConnectorRegistry registry;
        RegisterPlatformProviders(registry);
        // Drops the names recorded while the platform's providers went in; otherwise those four
        // would stand in front of the steps' own. Only the record is cleared, and the providers
        // stay available for the wrapping steps.
        registry.classes.clear();
        Connect::RegisterProviderSteps(registry, all, m_steps.Get());
        return registry.classes;
    }

    // Built once per test and reused by each Run, so a difference between two runs comes from the
    // flags or the test mode, not from a different table.
    SeamSteps m_steps;
};

// Checks the real table without running it, so neither features nor makers play a part. The list
// comparison fixes content and order, and the set finds duplicates, since a repeated class would
// leave it smaller than the count.
TEST_F(ProviderSteps, TheTableHoldsEveryConnectorsClassInOrderEachOnceAndNotEmpty)
{
    const Connect::ProviderSteps steps = Connect::GetProviderSteps();
    std::vector<std::string> classes;
    std::set<std::string> distinct;
    for (std::size_t index = 0; index < steps.count; ++index) {
        const std::string name = Utf8(steps.steps[index].connectionClass);
        EXPECT_FALSE(name.empty()) << index;
        classes.push_back(name);
        distinct.insert(name);
    }
    EXPECT_EQ(classes, AllStepClasses());
    EXPECT_EQ(distinct.size(), steps.count);
    // The literal catches a step dropped from both the table and kStepOrder, which the comparison
    // of the two lists would let through.
    EXPECT_EQ(steps.count, 48u);
}

// Runs the short registration three times: with the features off, with only the SharePoint Lists
// one on, and with everything on. The last two must give the same two classes, which shows that
// the remaining features matter only in a full run.
TEST_F(ProviderSteps, WithoutAllOnlyHanaThenSharePointListsUnderItsFeature)
{
    SetStepFeatures(false);
    EXPECT_EQ(Run(false), Classes({HanaConstants::valueClassAttr}));
    FeatureFlags::GetMutable().Enable(FeatureIds::kSharepointListsProvider);
    EXPECT_EQ(Run(false), Classes({HanaConstants::valueClassAttr, SharepointListsConstants::valueClassAttr}));
    // The other features and test mode open no further step.
    SetStepFeatures(true);
    AppConfig::GetInstance().SetTestMode(true);
    EXPECT_EQ(Run(false), Classes({HanaConstants::valueClassAttr, SharepointListsConstants::valueClassAttr}));
}

TEST_F(ProviderSteps, WithAllAndEveryFeatureOnEveryStepRunsInOrderAndTheWrappedOnesWrapThePlatforms)
{
    SetStepFeatures(true);
    RecordingConnectorRegistry registry;
    RegisterPlatformProviders(registry);
    // Holding references here keeps the platform's objects alive after the steps register over
    // them. The identity check below therefore can't be fooled by a new object placed at a freed
    // address.
    std::vector<RefCntPtr<Connect::Provider>> platformProviders;
    for (const char16_t *name : kWrappedClasses)
        platformProviders.push_back(registry.FindProvider(TString(name)));
    registry.classes.clear();

    Connect::RegisterProviderSteps(registry, true, m_steps.Get());
    EXPECT_EQ(registry.classes, AllStepClasses());
    EXPECT_EQ(registry.classes.back(), Utf8(SharepointListsConstants::valueClassAttr));
    // Every step but those whose makers are the connectors' own (PostgreSQL, Progress OpenEdge,
    // EXASolution, Informatica, Kognitio, MonetDB, Splunk, SQL Server, RedShift, DB2, BigSQL,
    // Aster nCluster, Composite, Greenplum, MarkLogic, ParAccel, Snowflake, the MySQL family's five,
    // Amazon EMR, Hive, HortonWorks, MapR, Presto, Spark, Athena, DataStax, Drill, SharePoint Lists,
    // Sybase ASE, Sybase IQ, Vertica, SAP HANA, Oracle) and the four that wrap.
    EXPECT_EQ(g_recordedMade, 48 - 41);
    for (std::size_t index = 0; index < std::size(kWrappedClasses); ++index) {
        // The class now has two registrations, the platform's and the step's. The lookup must give
        // the step's delegate, and that delegate must hold the very object that was registered
        // before the run.
        RefCntPtr<Connect::Provider> provider = registry.FindProvider(TString(kWrappedClasses[index]));
        const auto *delegating = dynamic_cast<const Connect::ProviderDelegate *>(provider.get());
        // An assertion rather than an expectation, because the next line dereferences the pointer.
        ASSERT_NE(delegating, nullptr) << index;
        EXPECT_EQ(delegating->GetWrappedProvider(), platformProviders[index]);
    }
    EXPECT_NE(dynamic_cast<Connect::EssbaseProvider *>(
                  registry.FindProvider(TString(EssbaseConstants::valueClassAttr)).get()),
        nullptr);
}

// Each row turns one feature off and leaves the other four on, so the expected list is either
// complete or short of exactly one class. For Drill without test mode, 47 classes remain and DB2
// is followed directly by Essbase.
TEST_F(ProviderSteps, TestModeStandsInForTheAthenaAndDrillFeaturesButNotForMariaDBOrPresto)
{
    struct Case
    {
        const char *name;
        FeatureId featureOff;
        bool testMode;
        // Whether the class of the switched-off feature is still expected in the run.
        bool present;
    };
    const Case cases[] = {
        {"Athena, test mode", FeatureIds::kAthenaProvider, true, true},
        {"Athena, no test mode", FeatureIds::kAthenaProvider, false, false},
        {"Drill, test mode", FeatureIds::kDrillProvider, true, true},
        {"Drill, no test mode", FeatureIds::kDrillProvider, false, false},
        {"MariaDB, test mode", FeatureIds::kMariaDBProvider, true, false},
        {"MariaDB, no test mode", FeatureIds::kMariaDBProvider, false, false},
        {"Presto, test mode", FeatureIds::kPrestoProvider, true, false},
        {"Presto, no test mode", FeatureIds::kPrestoProvider, false, false},
    };
    const std::map<FeatureId, const char16_t *> classOf = {
        {FeatureIds::kAthenaProvider, AthenaConstants::valueClassAttr},
        {FeatureIds::kDrillProvider, DrillConstants::valueClassAttr},
        {FeatureIds::kMariaDBProvider, MariaDBConstants::valueClassAttr},
        {FeatureIds::kPrestoProvider, PrestoConstants::valueClassAttr}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Turns back on the feature that the previous row disabled; without this, missing classes
        // would pile up from row to row.
        SetStepFeatures(true);
        FeatureFlags::GetMutable().Disable(row.featureOff);
        AppConfig::GetInstance().SetTestMode(row.testMode);
        const std::vector<std::string> classes = Run(true);
        std::vector<std::string> expected = AllStepClasses();
        // Erasing relies on the class being found, since erasing at the end iterator is undefined.
        // All four classes in the map are in kStepOrder, and a new row needs an entry there and in
        // the map.
        if (!row.present)
            expected.erase(std::find(expected.begin(), expected.end(), Utf8(classOf.at(row.featureOff))));
        EXPECT_EQ(classes, expected);
    }
    // All four off at once, with and without test mode.
    SetStepFeatures(false);
    AppConfig::GetInstance().SetTestMode(true);
    std::vector<std::string> classes = Run(true);
    for (const char16_t *name : {AthenaConstants::valueClassAttr, DrillConstants::valueClassAttr})
        EXPECT_EQ(std::count(classes.begin(), classes.end(), Utf8(name)), 1);
    // SharePoint Lists joins MariaDB and Presto here: test mode does not replace its feature
    // either.
    for (const char16_t *name :
        {MariaDBConstants::valueClassAttr, PrestoConstants::valueClassAttr, SharepointListsConstants::valueClassAttr})
        EXPECT_EQ(std::count(classes.begin(), classes.end(), Utf8(name)), 0);
    AppConfig::GetInstance().SetTestMode(false);
    EXPECT_EQ(Run(true).size(), 48u - 5u);
}

// Runs the same copied steps three times with only the Presto feature changing. This fails if a
// feature's state is remembered from the first run or fixed when the steps are built.
TEST_F(ProviderSteps, AFeatureSwitchedBetweenTwoRunsIsFollowedByTheLaterRun)
{
    SetStepFeatures(false);
    const std::vector<std::string> first = Run(true);
    EXPECT_EQ(std::count(first.begin(), first.end(), Utf8(PrestoConstants::valueClassAttr)), 0);
    FeatureFlags::GetMutable().Enable(FeatureIds::kPrestoProvider);
    const std::vector<std::string> second = Run(true);
    EXPECT_EQ(second.size(), first.size() + 1);
    EXPECT_EQ(std::count(second.begin(), second.end(), Utf8(PrestoConstants::valueClassAttr)), 1);
    FeatureFlags::GetMutable().Disable(FeatureIds::kPrestoProvider);
    // Compares whole lists, so switching the feature off again must restore the earlier order as
    // well as the earlier number of classes.
    EXPECT_EQ(Run(true), first);
}

// Essbase is the twelfth step, so eleven classes must already be registered when its lookup finds
// nothing. They stay in the registry: a failed run is not rolled back.
TEST_F(ProviderSteps, WithoutThePlatformsEssbaseProviderTheRunStopsThereAsProvKeepingTheStepsBefore)
{
    SetStepFeatures(true);
    RecordingConnectorRegistry registry;
    RegisterPlatformProviders(registry, EssbaseConstants::valueClassAttr);
    registry.classes.clear();
    try {
        Connect::RegisterProviderSteps(registry, true, m_steps.Get());
        // Reached only if nothing was thrown. An exception of another type isn't caught here and
        // makes GoogleTest fail the test.
        FAIL() << "the run went past the missing provider";
    } catch (const LogicException &failure) {
        // The exception carries the text of the failed check and the source file it came from,
        // which ties the failure to the registration code rather than to the registry or a maker.
        EXPECT_EQ(failure.GetExpression(), u"prov");
        EXPECT_NE(failure.GetFile().toUtf8().find("RegisterProProviders.cpp"), std::string::npos);
        EXPECT_GT(failure.GetLine(), 0);
    }
    const std::vector<std::string> all = AllStepClasses();
    EXPECT_EQ(registry.classes, std::vector<std::string>(all.begin(), all.begin() + 11));
    // No provider after the step was made; nine of the steps before it have makers of their own.
    EXPECT_EQ(g_recordedMade, 11 - 9);
    EXPECT_FALSE(registry.FindProvider(TString(EssbaseConstants::valueClassAttr)));
    // EXASolution is the step right after Essbase, so its absence shows that the run ended instead
    // of skipping the one step.
    EXPECT_FALSE(registry.FindProvider(TString(EXASolutionConstants::valueClassAttr)));
}

// The failure comes from inside a maker this time, not from a missing platform provider. The
// std::bad_alloc must reach the caller as itself, not wrapped in another exception type.
TEST_F(ProviderSteps, AMakerThatCannotAllocatePassesTheFailureOnUnchangedKeepingTheStepsBefore)
{
    SetStepFeatures(true);
    // Has to be set before the run, as the maker compares against it at each call. The fixture's
    // reset clears it afterwards.
    g_failAtMade = 4;
    RecordingConnectorRegistry registry;
    RegisterPlatformProviders(registry);
    registry.classes.clear();
    EXPECT_THROW(Connect::RegisterProviderSteps(registry, true, m_steps.Get()), std::bad_alloc);
    const std::vector<std::string> all = AllStepClasses();
    // The fourth recorded maker is the sixteenth step (Google Analytics): of those before it only
    // BigQuery, CubeDenorm and Gemini are recorded; the rest have their own or wrap.
    EXPECT_EQ(registry.classes, std::vector<std::string>(all.begin(), all.begin() + 15));
    // Three successful calls plus the one that threw; a higher number would mean that the run went
    // on to later makers.
    EXPECT_EQ(g_recordedMade, 4);
}

// Goes through RegisterProProviders with the real table instead of the filled copy, so a step
// without a maker leaves no class behind. With the features on, the 7 classes absent from the
// expected list are the ones that MakeRecorded covers elsewhere: 48 - 7 = 41.
TEST_F(ProviderSteps, OnlyTheConnectorsCompiledInRegisterAndAnUnknownOrEmptyClassFindsNothing)
{
    SetStepFeatures(true);
    AppConfig::GetInstance().SetTestMode(true);
    RecordingConnectorRegistry registry;
    RegisterPlatformProviders(registry);
    registry.classes.clear();
    Connect::RegisterProProviders(registry, true);
    EXPECT_EQ(registry.classes,
        Classes({AsterNClusterConstants::valueClassAttr, AthenaConstants::valueClassAttr,
            AuroraConstants::valueClassAttr, AWSEMRConstants::valueClassAttr, BigSQLConstants::valueClassAttr,
            CompositeConstants::valueClassAttr, DataStaxConstants::valueClassAttr, DB2Constants::valueClassAttr,
            DrillConstants::valueClassAttr, EssbaseConstants::valueClassAttr, EXASolutionConstants::valueClassAttr,
            FirebirdConstants::valueClassAttr, GoogleCloudSQLConstants::valueClassAttr,
            GreenplumConstants::valueClassAttr, HanaConstants::valueClassAttr, HiveConstants::valueClassAttr,
            HortonWorksConstants::valueClassAttr, InformaticaConstants::valueClassAttr,
            KognitioConstants::valueClassAttr, MariaDBConstants::valueClassAttr, MarkLogicConstants::valueClassAttr,
            MapRConstants::valueClassAttr, MemSQLConstants::valueClassAttr, MonetDBConstants::valueClassAttr,
            OracleConstants::valueClassAttr, MySQLConstants::valueClassAttr, NetezzaConstants::valueClassAttr,
            ParAccelConstants::valueClassAttr, PostgreSQLConstants::valueClassAttr, PrestoConstants::valueClassAttr,
            ProgressOpenEdgeConstants::valueClassAttr, RedShiftConstants::valueClassAttr,
            SalesforceConstants::valueClassAttr, SnowflakeConstants::valueClassAttr, SparkConstants::valueClassAttr,
            SplunkConstants::valueClassAttr, SQLServerConstants::valueClassAttr, SybaseASEConstants::valueClassAttr,
            SybaseIQConstants::valueClassAttr, VerticaConstants::valueClassAttr,
            SharepointListsConstants::valueClassAttr}));
    // The recorded names alone would not show a maker placed on the wrong step. The casts check
    // that the provider found under a class has the matching type.
    EXPECT_NE(dynamic_cast<Connect::ProgressOpenEdgeProvider *>(
                  registry.FindProvider(TString(ProgressOpenEdgeConstants::valueClassAttr)).get()),
        nullptr);
    // Each Hive-family step makes its own connector's provider.
    EXPECT_NE(dynamic_cast<Connect::HortonWorksProvider *>(
                  registry.FindProvider(TString(HortonWorksConstants::valueClassAttr)).get()),
        nullptr);
    EXPECT_NE(
        dynamic_cast<Connect::MapRProvider *>(registry.FindProvider(TString(MapRConstants::valueClassAttr)).get()),
        nullptr);
    EXPECT_NE(
        dynamic_cast<Connect::PrestoProvider *>(registry.FindProvider(TString(PrestoConstants::valueClassAttr)).get()),
        nullptr);
    EXPECT_NE(
        dynamic_cast<Connect::SparkProvider *>(registry.FindProvider(TString(SparkConstants::valueClassAttr)).get()),
        nullptr);
    EXPECT_FALSE(registry.FindProvider(TString(u"no-such-class")));
    // An empty class name must behave like an unknown one and give an empty pointer, not an
    // exception.
    EXPECT_FALSE(registry.FindProvider(TString()));

    registry.classes.clear();
    // Of the steps taken in both cases only SAP HANA and SharePoint Lists have makers here.
    Connect::RegisterProProviders(registry, false);
    EXPECT_EQ(registry.classes, Classes({HanaConstants::valueClassAttr, SharepointListsConstants::valueClassAttr}));
}

// Every class value of the two headers that hold them, as written there.
std::vector<std::string> ClassValuesIn(const char *header)
{
    // Reads the header as text while the test runs, so the file must be present then. If it can't
    // be opened, the expectation fails but the function goes on and returns an empty list.
    std::ifstream file(CorTest::FromProgramFolder(header));
    EXPECT_TRUE(file) << header;
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    const std::string marker = "valueClassAttr = u\"";
    std::vector<std::string> values;
    // Takes the text between the marker and the next quote. The marker is 19 characters long, so a
    // match at 100 gives begin 119, and a closing quote at 125 yields the 6 characters from there.
    // Only definitions spaced exactly like the marker are found, and duplicates are kept for the
    // caller to detect.
    for (std::size_t found = source.find(marker); found != std::string::npos;
         found = source.find(marker, found + marker.size())) {
        const std::size_t begin = found + marker.size();
        values.push_back(source.substr(begin, source.find('"', begin) - begin));
    }
    return values;
}

// Both headers are pooled before the comparison, so a value used once in each of them also counts
// as a duplicate. Classes that share a value would share one registry key.
TEST_F(ProviderSteps, EveryClassValueOfBothConstantsHeadersIsDistinctAndNotEmpty)
{
    std::vector<std::string> values = ClassValuesIn(COR_CONNECTOR_CONSTANTS_HEADER);
    const std::vector<std::string> attrs = ClassValuesIn(COR_DATA_CONNECTION_ATTRS_HEADER);
    // Guards against a scan that finds too little, for instance after a change in how the
    // constants are written: an empty list would pass the checks for duplicates and empty values.
    EXPECT_GE(attrs.size(), 4u);
    values.insert(values.end(), attrs.begin(), attrs.end());
    const std::set<std::string> distinct(values.begin(), values.end());
    EXPECT_EQ(distinct.size(), values.size());
    EXPECT_EQ(distinct.count(""), 0u);
    // The headers read are the ones compiled: every step's class is among them.
    for (const std::string &stepClass : AllStepClasses())
        EXPECT_EQ(distinct.count(stepClass), 1u) << stepClass;
}

} // namespace provider_steps_test
