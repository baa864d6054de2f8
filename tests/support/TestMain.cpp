#include "tests/support/TempDir.h"

#include "platform/corcore/AppConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No test may write into the real user's folders: the default log folder points into a folder
    // that lives as long as the test program.
    static CorTest::TempDir logRoot;
    AppConfig::GetInstance().SetLogDefaultDir(logRoot.Path());
    return RUN_ALL_TESTS();
}
