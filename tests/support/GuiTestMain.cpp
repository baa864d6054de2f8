#include "tests/support/DisplayFixture.h"
#include "tests/support/TestProcess.h"

#include <QApplication>

#include <gtest/gtest.h>

// The main of the widget test programs: the display of the fixture, then one QApplication for all
// the program's tests.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // ctest lists the tests before any fixture has started; listing needs no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!CorTest::PrepareGuiTestProcess())
        return 1;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    return CorTest::RunAllTests();
}
