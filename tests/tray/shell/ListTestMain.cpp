#include "tests/support/DisplayFixture.h"
#include "tests/support/TestProcess.h"

#include <gtest/gtest.h>

#include <exception>
#include <iostream>

// The list window's tests make the tray's own application object (a QApplication) per test, so
// this main only points the process at the fixture's display.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    try {
        CorTest::DisplayFixture::Load().Apply();
    } catch (const std::exception &failure) {
        std::cerr << failure.what() << std::endl;
        return 1;
    }
    CorTest::PointLogsIntoTemporaryFolder();
    return CorTest::RunAllTests();
}
