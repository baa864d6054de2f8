/*
 * Parses GoogleTest's flags, then redirects logs before the tests run.
 */
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    CorTest::PointLogsIntoTemporaryFolder();
    return CorTest::RunAllTests();
}
