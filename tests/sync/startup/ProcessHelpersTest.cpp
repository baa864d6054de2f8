/*
 * Checks how the process helpers find executable paths, report system errors, compare paths, read
 * elevation and open files through the shell. The first test uses the real running program; others
 * replace the module path or the process token through process-wide test hooks, which the fixture
 * removes after each test. Failures are expected to surface as ProcessException carrying the
 * system's text.
 */
#include "sync/startup/ProcessHelpers.h"

#include "sync/startup/ProcessException.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

using namespace VizoRuze;

class StartupOptionsProcessHelpers : public ::testing::Test
{
protected:
    // Null and nullopt remove the overrides, so the next test sees the real module path and token
    // again.
    void TearDown() override
    {
        Os::SetModulePathSourceForTesting(nullptr);
        Os::SetElevationForTesting(std::nullopt);
    }

    // Makes every process id answer with the given path. The lambda holds its own copy, since it
    // is called after this function has returned.
    static void UseModulePath(const TString &path)
    {
        Os::SetModulePathSourceForTesting([path](Os::ProcessId, TString *answer) {
            *answer = path;
            return true;
        });
    }
};

TEST_F(StartupOptionsProcessHelpers, ExecutablePathIsTheRunningProgram)
{
    // Linux exposes the running program as this link, which gives an expected value independent of
    // the helpers.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(GetExecutablePath(), TPath(program));
    EXPECT_EQ(GetExecutableDirectory(), TPath(program.parent_path()));

    // The helper takes a handle, not a process id, so the process opens itself and closes the
    // handle afterwards.
    Os::HANDLE self = Os::OpenProcess(::getpid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(GetProcessImagePath(self), TPath(program));
    EXPECT_TRUE(Os::CloseHandle(self));
}

TEST_F(StartupOptionsProcessHelpers, BufferGrowsForLongPathsUpToTheSystemLimit)
{
    struct Case
    {
        size_t length;
        bool fits;
    };
    // Lengths are in characters. 32767 is the longest path accepted and 32768 the first refused;
    // the smaller ones check that growing the buffer cuts nothing off.
    const Case cases[] = {{1023, true}, {1024, true}, {5000, true}, {32767, true}, {32768, false}, {40000, false}};
    for (const Case &row : cases) {
        // The slash counts towards the length, so 1023 gives one slash and 1022 letters.
        const TString path = TString(u"/") + TString(row.length - 1, u'p');
        UseModulePath(path);
        if (row.fits) {
            EXPECT_EQ(GetExecutablePath().String(), path) << row.length;
            EXPECT_EQ(GetProcessImagePath(Os::GetCurrentProcess()).String(), path) << row.length;
        } else {
            EXPECT_THROW(GetExecutablePath(), ProcessException) << row.length;
        }
    }
}

TEST_F(StartupOptionsProcessHelpers, MissingModuleRaisesTheSystemText)
{
    // Sets the last error before answering false, because the helper builds its message from that
    // error.
    Os::SetModulePathSourceForTesting([](Os::ProcessId, TString *) {
        Os::SetLastError(ENOENT);
        return false;
    });
    try {
        GetExecutablePath();
        ADD_FAILURE() << "no exception";
    } catch (const DataSyncException &exception) {
        // Caught as DataSyncException, so callers that know only the general type still receive
        // the system text.
        EXPECT_EQ(exception.GetCategory(), 0u);
        EXPECT_EQ(exception.GetMessage(), Os::FormatSystemMessage(ENOENT));
    }
    // A null handle raises as well, instead of yielding an empty path.
    EXPECT_THROW(GetProcessImagePath(nullptr), ProcessException);
}

TEST_F(StartupOptionsProcessHelpers, LastErrorMessage)
{
    // Zero means no error and must give an empty text, not a message such as "Success".
    Os::SetLastError(0);
    EXPECT_EQ(Os::GetLastErrorMessage(), TString());
    Os::SetLastError(EACCES);
    EXPECT_EQ(Os::GetLastErrorMessage(), TString(u"Permission denied"));
}

TEST_F(StartupOptionsProcessHelpers, PathsDifferingInCaseCompareEqual)
{
    // Zero means equal, as with strcmp. The second pair also differs in its separators, so
    // backslash and slash count as the same.
    EXPECT_EQ(ComparePathsNoCase(TPath(u"/Opt/Corvane/CorSyncClient"), TPath(u"/opt/corvane/corsyncclient")), 0);
    EXPECT_EQ(ComparePathsNoCase(TPath(u"C:\\Corvane\\Bin"), TPath(u"c:/corvane/bin")), 0);
    EXPECT_NE(ComparePathsNoCase(TPath(u"/opt/a"), TPath(u"/opt/b")), 0);
}

TEST_F(StartupOptionsProcessHelpers, ElevationFromTheProcessToken)
{
    struct Case
    {
        const char *name;
        Os::ElevationStandIn token;
        int expected; // -1: ProcessException
    };
    // The three token flags say, in order, whether the token opens, whether it can be read and
    // whether it is elevated. The third row is elevated but unreadable, so it gives 0; only a
    // token that cannot be opened raises.
    const Case cases[] = {
        {"elevated", {true, true, true}, 1},
        {"not elevated", {true, true, false}, 0},
        {"unreadable token counts as not elevated", {true, false, true}, 0},
        {"token cannot be opened", {false, true, true}, -1},
    };
    for (const Case &row : cases) {
        Os::SetElevationForTesting(row.token);
        if (row.expected < 0)
            EXPECT_THROW(IsProcessElevated(), ProcessException) << row.name;
        else
            EXPECT_EQ(IsProcessElevated(), row.expected == 1) << row.name;
    }
}

TEST_F(StartupOptionsProcessHelpers, ShellOpenOfAMissingPathRaises)
{
    // The empty path must fail with the same code 2 as a path that does not exist.
    for (const char16_t *path : {u"/nonexistent/corsync/file.txt", u""}) {
        try {
            ShellOpen(TPath(path));
            ADD_FAILURE() << "opened " << TString(path).toUtf8();
        } catch (const ProcessException &exception) {
            EXPECT_TRUE(exception.GetMessage().startsWith(u"ShellExecute() failed with error code: 2, error message: "))
                << exception.GetMessage().toUtf8();
        }
    }
}

} // namespace
