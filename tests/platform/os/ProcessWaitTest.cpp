/*
 * Tests process calls in the manner of Windows, the user's names and the task bar's position. The
 * process tests start a real "sleep 30" and look at it through handles, timed waits and /proc. The
 * name and task bar tests read the real system or the environment, or put in a source of their own
 * through the ForTesting setters. What these setters change outlasts a test, so a test that uses
 * one puts the default back before it ends.
 */
#include "platform/os/ProcessApi.h"
#include "platform/os/TaskBar.h"
#include "platform/os/UserIdentity.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The child sleeps 30 seconds, long enough for a short wait to time out and short enough to end by
// itself if a test stops early. EXPECT is used because gtest's ASSERT macros need a function that
// returns void; after a failed start the caller still gets an id and must check the handle it
// opens with it.
Os::ProcessId SpawnSleeper()
{
    Os::ProcessId child = 0;
    EXPECT_EQ(0, Os::CreateProcess({"sleep", "30"}, true, &child));
    return child;
}

// A format of -1 asks GetUserName, any other one GetUserNameEx. On the way in size is the buffer's
// capacity, on the way out the length of the text.
TString Answer(int format, uint32_t capacity, bool *found)
{
    std::u16string buffer(capacity, u'\0');
    uint32_t size = capacity;
    *found = format == -1 ? Os::GetUserName(buffer.data(), &size) : Os::GetUserNameEx(format, buffer.data(), &size);
    // The text is cut to the size written by the call, so that size must leave out the final zero:
    // a zero kept at the end would spoil the comparisons. After a failure size is not used and the
    // text is empty.
    return *found ? TString(buffer.substr(0, size)) : TString();
}

} // namespace

TEST(SingleInstanceProcessApi, TimedWaitTimesOutWhileTheProcessRunsAndEndsWhenItIsKilled)
{
    const Os::ProcessId child = SpawnSleeper();
    Os::HANDLE process = Os::OpenProcess(child);
    ASSERT_NE(nullptr, process);
    // A value that the call has to overwrite, so that a success without an answer is noticed.
    uid_t owner = 12345;
    ASSERT_TRUE(Os::GetProcessOwnerUid(process, &owner));
    EXPECT_EQ(::getuid(), owner);
    // 50 ms against a sleep of 30 s: the process is surely still running.
    EXPECT_EQ(Os::kWaitTimeout, Os::WaitForSingleObject(process, 50));
    ASSERT_TRUE(Os::TerminateProcess(process, static_cast<unsigned>(-1)));
    // The 10 seconds are only an upper limit; the wait returns as soon as the process has ended.
    EXPECT_EQ(Os::kWaitObject0, Os::WaitForSingleObject(process, 10000));
    // The handle is still open here, but the process behind it has ended and has no owner to
    // report.
    EXPECT_FALSE(Os::GetProcessOwnerUid(process, &owner));
    EXPECT_TRUE(Os::CloseHandle(process));
    // With a timeout of 0 an open handle would answer at once too, so the result has to tell a
    // failed wait from one that timed out.
    EXPECT_EQ(Os::kWaitFailed, Os::WaitForSingleObject(process, 0)) << "a closed handle";
}

TEST(SingleInstanceProcessApi, TheOwnProcessHasTheRealUserAsOwner)
{
    uid_t owner = 12345;
    // The handle of the own process comes without OpenProcess, and the test does not close it.
    ASSERT_TRUE(Os::GetProcessOwnerUid(Os::GetCurrentProcess(), &owner));
    EXPECT_EQ(::getuid(), owner);
}

TEST(TrayApplicationUserIdentity, UniqueIdComesFromTheUidAndTheSamNameIsHostBackslashLogin)
{
    bool found = false;
    const TString uniqueId = Answer(Os::kNameUniqueId, 64, &found);
    ASSERT_TRUE(found);
    char expected[64] = {};
    // The uid fills the last group as twelve hexadecimal digits: uid 1000 gives 0000000003e8. The
    // effective uid is used here, while the owner of a process above is compared with the real
    // one.
    std::snprintf(
        expected, sizeof(expected), "{00000000-0000-0000-0000-%012llx}", static_cast<unsigned long long>(::geteuid()));
    EXPECT_EQ(TString::fromUtf8(expected), uniqueId);

    const TString samName = Answer(Os::kNameSamCompatible, 512, &found);
    ASSERT_TRUE(found);
    const TString login = Answer(-1, 512, &found);
    ASSERT_TRUE(found);
    EXPECT_FALSE(login.empty());
    EXPECT_TRUE(samName.endsWith(TString(u"\\") + login)) << samName.toUtf8();
    // Splitting gives one piece more than there are separators: HOST\ann gives two pieces, hence
    // one backslash.
    EXPECT_EQ(1u, samName.split(u'\\').size() - 1) << "one backslash";
}

TEST(TrayApplicationUserIdentity, ABufferTooSmallAsksForMoreDataWithTheSizeNeeded)
{
    // A fixed name of eight characters makes the sizes below independent of the machine and the
    // user.
    Os::SetUserNameSourceForTesting([](int) { return Os::UserNameAnswer{TString(u"HOST\\ann"), 0}; });
    char16_t buffer[4] = {};
    uint32_t size = 4;
    EXPECT_FALSE(Os::GetUserNameEx(Os::kNameSamCompatible, buffer, &size));
    EXPECT_EQ(Os::kErrorMoreData, Os::GetLastError());
    EXPECT_EQ(9u, size) << "eight characters and the final zero";
    char16_t large[9] = {};
    // size still holds the 9 from the refused call and now serves as the capacity of the larger
    // buffer. After the success it is 8, because the final zero is counted only in the size asked
    // for.
    EXPECT_TRUE(Os::GetUserNameEx(Os::kNameSamCompatible, large, &size));
    EXPECT_EQ(8u, size);
    EXPECT_EQ(TString(u"HOST\\ann"), TString(large));
    Os::SetUserNameSourceForTesting({});

    // The default source is back by now, so this refusal is its own and not that of the source put
    // in above.
    EXPECT_FALSE(Os::GetUserNameEx(99, large, &size)) << "an unknown format";
    EXPECT_EQ(Os::kErrorNoneMapped, Os::GetLastError());
}

TEST(TrayApplicationTaskBar, TheEnvironmentNamesTheEdgeAndTheRectangle)
{
    // The text holds the edge and then left, top, right and bottom: "3,0,1040,1920,1080" is the
    // bottom edge with a strip from 0,1040 to 1920,1080. Coordinates may be negative. An edge of
    // 4, four or six numbers, or a letter among them makes the whole text count as unknown.
    struct Case
    {
        const char *text;
        bool known;
        uint32_t edge;
        Os::Rect rect;
    };
    const Case cases[] = {
        {"3,0,1040,1920,1080", true, Os::kAbeBottom, {0, 1040, 1920, 1080}},
        {"1,0,0,1920,24", true, Os::kAbeTop, {0, 0, 1920, 24}},
        {"0,-10,0,40,1080", true, Os::kAbeLeft, {-10, 0, 40, 1080}},
        {"4,0,0,1,1", false, 0, {}},
        {"2,0,0,1", false, 0, {}},
        {"2,0,0,1,1,5", false, 0, {}},
        {"2,a,0,1,1", false, 0, {}},
        {"", false, 0, {}},
    };
    for (const Case &testCase : cases) {
        // Lives for one turn of the loop, so that no case sees the text of another.
        CorTest::ScopedEnv environment("CORSYNC_TASKBAR", testCase.text);
        Os::AppBarData data;
        const bool known = Os::SHAppBarMessage(Os::kAbmGetTaskbarPos, &data) != 0;
        EXPECT_EQ(testCase.known, known) << testCase.text;
        // Without an answer there is no position to compare; a wrong refusal has been reported by
        // the line above.
        if (!known || !testCase.known)
            continue;
        EXPECT_EQ(testCase.edge, data.edge) << testCase.text;
        EXPECT_EQ(testCase.rect.left, data.rect.left);
        EXPECT_EQ(testCase.rect.top, data.rect.top);
        EXPECT_EQ(testCase.rect.right, data.rect.right);
        EXPECT_EQ(testCase.rect.bottom, data.rect.bottom);
    }
    Os::AppBarData data;
    EXPECT_EQ(0u, Os::SHAppBarMessage(1, &data)) << "only the task bar's position is answered";
    // No accepted case above has the right edge, so this answer can only come from the source put
    // in here.
    Os::SetTaskBarSourceForTesting([] { return std::optional<Os::AppBarData>(Os::AppBarData{Os::kAbeRight, {}}); });
    EXPECT_NE(0u, Os::SHAppBarMessage(Os::kAbmGetTaskbarPos, &data));
    EXPECT_EQ(Os::kAbeRight, data.edge);
    Os::SetTaskBarSourceForTesting({});
}

// The child gets every argument whole, the environment with the given entries set over this
// process's own, and the working folder, but none of this process's descriptors beyond the standard
// streams; the elevated start adds CORSYNC_ELEVATED=1 and fails, as a declined prompt does, through
// its seam.
TEST(TrayRestartProcessApi, CreateProcessHandsTheChildItsArgumentsEnvironmentAndFolder)
{
    CorTest::TempDir folder;
    CorTest::ScopedEnv inherited("CORSYNC_PROCESS_TEST", "parent");
    // Open without close-on-exec, as the log file is.
    int heldOpen[2] = {-1, -1};
    ASSERT_EQ(0, ::pipe(heldOpen));
    // Descriptors 0 to 2 are handed to the child on purpose; a pipe that had landed on one of them
    // would make the check below meaningless.
    ASSERT_GT(heldOpen[0], STDERR_FILENO);
    Os::ProcessId child = 0;
    ASSERT_EQ(0,
        Os::CreateProcess({"sleep", "30"}, true, &child, {"CORSYNC_PROCESS_TEST=child", "CORSYNC_ELEVATED=1"},
            folder.StdPath().string()));
    const std::string proc = "/proc/" + std::to_string(child);
    // Read once the child's new program is in place: while it is being set up the file reads empty.
    std::string environment;
    // Up to 500 tries with pauses of 10 ms, so about five seconds before the test goes on with an
    // empty text and fails.
    for (int attempt = 0; attempt < 500 && environment.empty(); ++attempt) {
        environment = CorTest::ReadFile(proc + "/environ");
        if (environment.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Entries in /proc/<pid>/environ end with a zero byte. Searching for it as well makes sure
    // that "child" is the whole value and not the beginning of a longer one.
    EXPECT_NE(std::string::npos, environment.find(std::string("CORSYNC_PROCESS_TEST=child") + '\0'));
    EXPECT_EQ(std::string::npos, environment.find("CORSYNC_PROCESS_TEST=parent")) << "set over, not beside";
    EXPECT_NE(std::string::npos, environment.find(std::string("CORSYNC_ELEVATED=1") + '\0'));
    // The link in /proc gives the resolved path, so the temporary folder's path is resolved too
    // before the two are compared.
    EXPECT_EQ(std::filesystem::canonical(folder.StdPath()), std::filesystem::read_symlink(proc + "/cwd"));
    // The pipe by its inode: the child's loader opens and closes its libraries on descriptor 3 and up
    // while it starts, so a descriptor number alone says nothing.
    struct stat pipeStatus = {};
    ASSERT_EQ(0, ::fstat(heldOpen[0], &pipeStatus));
    // Both ends of a pipe share one inode, so this one text finds either end in the child.
    const std::string heldPipe = "pipe:[" + std::to_string(pipeStatus.st_ino) + "]";
    std::error_code unreadable;
    for (const auto &entry : std::filesystem::directory_iterator(proc + "/fd", unreadable)) {
        // The child may close a descriptor between the listing and this read. The path is then
        // empty and differs from the pipe's, as it should.
        std::error_code gone;
        EXPECT_NE(heldPipe, std::filesystem::read_symlink(entry.path(), gone).string())
            << "descriptor " << entry.path().filename() << " was handed to the child";
    }
    // A folder that can't be listed gives a loop without turns, which would pass unnoticed without
    // this check.
    EXPECT_FALSE(unreadable) << unreadable.message();
    ::close(heldOpen[0]);
    ::close(heldOpen[1]);
    // The sleeper is ended and waited for, so that it does not run on after the test.
    Os::HANDLE process = Os::OpenProcess(child);
    ASSERT_NE(nullptr, process);
    Os::TerminateProcess(process, static_cast<unsigned>(-1));
    EXPECT_EQ(Os::kWaitObject0, Os::WaitForSingleObject(process, 10000));
    Os::CloseHandle(process);

    // A program that can't be started is reported by the call itself, as its return value, and not
    // only by a child that ends early.
    EXPECT_EQ(ENOENT, Os::CreateProcess({(folder.StdPath() / "missing").string()}, false, &child));
    // The program exists here; the missing working folder alone must make the start fail.
    EXPECT_NE(0, Os::CreateProcess({"sleep", "1"}, true, &child, {}, (folder.StdPath() / "missing").string()));

    // The declined start is tried with a program that exists, so that the refusal can only come
    // from the seam. The same program starts once the seam is off, and a missing one then fails by
    // itself.
    Os::SetElevationDeclinedForTesting(true);
    EXPECT_FALSE(Os::RunElevated(TPath(u"/bin/true"), {}));
    EXPECT_EQ(ECANCELED, Os::GetLastError());
    Os::SetElevationDeclinedForTesting(false);
    EXPECT_TRUE(Os::RunElevated(TPath(u"/bin/true"), {TString(u"a b")}));
    EXPECT_FALSE(Os::RunElevated(TPath(u"/nonexistent/program"), {}));
}
