/*
 * Keeps test logs in a temporary folder and derives the program's exit code from GoogleTest's
 * counts.
 */
#include "tests/support/TestProcess.h"

#include "tests/support/TempDir.h"

#include "platform/corcore/AppConfig.h"

#include <gtest/gtest.h>

namespace CorTest {

void PointLogsIntoTemporaryFolder()
{
    // Static, so the folder outlives this call and lasts until the program ends.
    static TempDir logRoot;
    AppConfig::GetInstance().SetLogDefaultDir(logRoot.Path());
}

int RunAllTests()
{
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest &run = *::testing::UnitTest::GetInstance();
    if (result == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0)
        return kAllSkippedExitCode;
    return result;
}

} // namespace CorTest
