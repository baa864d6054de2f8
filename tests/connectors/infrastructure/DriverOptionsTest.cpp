// The connectors' named options: the switches read and set by name, and a name entered twice
// warned about in the log and replaced.
#include "connectors/hive/ClouderaHiveConnection.h"
#include "connectors/hive/HortonWorksConnection.h"
#include "connectors/hive/MapRConnection.h"
#include "connectors/hive/SparkConnection.h"
#include "connectors/infrastructure/DriverOptionSwitches.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "connectors/oracle/OCIProxy.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace driver_options_test {

const std::string kTwiceWarning = "Warning: Option is being registered twice: ";

struct SwitchRow
{
    const char16_t *name;
    bool (*get)();
    void (*set)(bool);
    bool initial;
};

// In the order RegisterDriverOptions enters them.
const SwitchRow kSwitchRows[] = {
    {OracleConstants::optionBoolAllowPathLoad, &GetOracleAllowPathLoadOption, &SetOracleAllowPathLoadOption, true},
    {PostgreSQLConstants::optionBoolAnsi, &GetPostgreSQLAnsiOption, &SetPostgreSQLAnsiOption, false},
    {VerticaConstants::optionBoolLogProjectionQueries, &GetVerticaLogProjectionQueriesOption,
        &SetVerticaLogProjectionQueriesOption, false},
};

// The options a driver resolver answers, read-only, in the order they are entered.
struct DetectorRow
{
    const char16_t *name;
    bool (*detect)();
};
const DetectorRow kDetectorRows[] = {
    {HiveConstants::optionBoolDriverSupportsAdvancedConnectionTypes,
        &ClouderaHiveConnection::DetectAdvancedConnectionTypes},
    {HiveConstants::optionDriverSupportsHiveServer2, &ClouderaHiveConnection::DetectHiveServer2Support},
    {HiveConstants::optionDriverSupportsImpala, &ClouderaHiveConnection::DetectImpalaSupport},
    {HiveConstants::optionDriverSupportsNewImpala, &ClouderaHiveConnection::DetectNewImpalaSupport},
    {HortonWorksConstants::optionDriverSupportsHiveServer2, &HortonWorksConnection::DetectDriverSupportsHiveServer2},
    {MapRConstants::optionDriverSupportsHiveServer2, &MapRConnection::DetectDriverSupportsHiveServer2},
    {SparkConstants::optionDriverSupportsHTTPAuth, &SparkConnection::DetectDriverSupportsHTTPAuth},
};

// The test's own options, so that replacing one is visible in which function answers.
int g_firstSetterCalls = 0;
int g_secondSetterCalls = 0;
void FirstOptionSetter(bool)
{
    ++g_firstSetterCalls;
}
bool FirstOptionGetter()
{
    return false;
}
void SecondOptionSetter(bool)
{
    ++g_secondSetterCalls;
}
bool SecondOptionGetter()
{
    return true;
}

class DriverOptions : public ::testing::Test
{
protected:
    void SetUp() override { LogImpl::Get().Open(TPath(m_folder / "log.txt")); }
    void TearDown() override
    {
        LogImpl::Get().Close();
        for (const SwitchRow &row : kSwitchRows)
            row.set(row.initial);
    }

    // What was logged since the last call.
    std::string Log()
    {
        const std::string text = CorTest::ReadOpenLogFile(m_folder / "log.txt");
        return text.substr(std::exchange(m_logRead, text.size()));
    }

    CorTest::TempDir m_folder;
    std::size_t m_logRead = 0;
};

// Every test here sets the switches back, so each starts at its process-start value.
TEST_F(DriverOptions, TheSwitchesStartAtTheirValuesAndAreReadAndSetByName)
{
    RegisterProDataServer::RegisterDriverOptions();
    for (const SwitchRow &row : kSwitchRows) {
        const TString name(row.name);
        SCOPED_TRACE(name.toUtf8());
        EXPECT_EQ(row.get(), row.initial);
        EXPECT_EQ(DataConnectionOption::Get(name), row.initial);

        EXPECT_TRUE(DataConnectionOption::Set(name, !row.initial));
        EXPECT_EQ(row.get(), !row.initial);
        EXPECT_EQ(DataConnectionOption::Get(name), !row.initial);

        row.set(row.initial);
        EXPECT_EQ(DataConnectionOption::Get(name), row.initial);
    }
}

// No Cloudera, Hortonworks, MapR or Spark driver is installed here: each resolver chose none, so each
// answer is false, and none can be set.
TEST_F(DriverOptions, TheDriverAnswersComeFromTheirDetectorsAndCannotBeSet)
{
    RegisterProDataServer::RegisterDriverOptions();
    for (const DetectorRow &row : kDetectorRows) {
        const TString name(row.name);
        SCOPED_TRACE(name.toUtf8());
        EXPECT_FALSE(row.detect());
        EXPECT_EQ(DataConnectionOption::Get(name), std::optional<bool>(false));
        EXPECT_FALSE(DataConnectionOption::Set(name, true));
        EXPECT_EQ(DataConnectionOption::Get(name), std::optional<bool>(false));
    }
}

TEST_F(DriverOptions, ASecondRegistrationWarnsOncePerOptionAndKeepsEachOptionWorking)
{
    RegisterProDataServer::RegisterDriverOptions();
    Log();

    RegisterProDataServer::RegisterDriverOptions();

    const std::string log = Log();
    // Ten options: the six Hive-family answers, Spark's and the three switches.
    EXPECT_EQ(CorTest::CountOf(log, kTwiceWarning), 10u) << log;
    for (const DetectorRow &row : kDetectorRows)
        EXPECT_EQ(CorTest::CountOf(log, kTwiceWarning + TString(row.name).toUtf8() + "\n"), 1u) << log;
    for (const SwitchRow &row : kSwitchRows) {
        const TString name(row.name);
        SCOPED_TRACE(name.toUtf8());
        EXPECT_EQ(CorTest::CountOf(log, kTwiceWarning + name.toUtf8() + "\n"), 1u) << log;
        EXPECT_TRUE(DataConnectionOption::Set(name, !row.initial));
        EXPECT_EQ(row.get(), !row.initial);
    }
}

TEST_F(DriverOptions, ANameEnteredTwiceIsWarnedAboutAndReplacedWithBothFunctions)
{
    const TString name(u"cortest-option-entered-twice");
    g_firstSetterCalls = 0;
    g_secondSetterCalls = 0;

    RegisterProDataServer::RegisterOption(name, &FirstOptionSetter, &FirstOptionGetter);
    EXPECT_EQ(CorTest::CountOf(Log(), kTwiceWarning), 0u);
    EXPECT_EQ(DataConnectionOption::Get(name), false);

    RegisterProDataServer::RegisterOption(name, &SecondOptionSetter, &SecondOptionGetter);
    EXPECT_EQ(CorTest::CountOf(Log(), kTwiceWarning + name.toUtf8() + "\n"), 1u);
    EXPECT_EQ(DataConnectionOption::Get(name), true);
    EXPECT_TRUE(DataConnectionOption::Set(name, true));
    EXPECT_EQ(g_firstSetterCalls, 0);
    EXPECT_EQ(g_secondSetterCalls, 1);

    // Replaced by a read-only one, it can no longer be set.
    RegisterProDataServer::RegisterOption(name, nullptr, &FirstOptionGetter);
    EXPECT_EQ(CorTest::CountOf(Log(), kTwiceWarning), 1u);
    EXPECT_FALSE(DataConnectionOption::Set(name, true));
    EXPECT_EQ(DataConnectionOption::Get(name), false);
    EXPECT_EQ(g_secondSetterCalls, 1);
}

} // namespace driver_options_test
