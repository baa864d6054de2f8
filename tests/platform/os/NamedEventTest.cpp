/*
 * Tests named events that processes share through a folder in the file system. The fixture points
 * CORSYNC_EVENT_DIR into a temporary folder, and a test then makes several handles on one name and
 * sets, wakes or waits on them. Where a wait has to be running, it runs on a thread of its own and
 * the test first waits for its socket to appear in the event's folder. Other tests put links,
 * stale sockets, left-over markers or a wider mode in the folder and look at how the calls answer.
 */
#include "platform/os/NamedEvent.h"

#include "tests/platform/corcore/TaskTestSupport.h"
#include "tests/platform/os/EventFolderProbe.h"
#include "tests/platform/os/PrivateFileProbe.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

namespace {

using Os::NamedEvent;
using WaitResult = NamedEvent::WaitResult;
namespace fs = std::filesystem;

// m_root must be declared before m_events, whose initializer builds its path from it.
class InterProcessNamedEvent : public ::testing::Test
{
protected:
    fs::path EventFolder(const TString &name) const { return NamedEvent::GetEventFolder(name); }
    // Waits until the event's folder holds the waiting sockets, so that a set goes to a waiter.
    bool WaitForWaiters(const TString &name, size_t count) const
    {
        // Counts the entries whose names begin with "w-", whether or not somebody still listens on
        // them, so it suits only a folder without left-over sockets.
        return TaskTest::WaitUntil([&] { return CorTest::CountEventWaiters(EventFolder(name)) >= count; });
    }

    CorTest::TempDir m_root;
    CorTest::ScopedEnv m_events{"CORSYNC_EVENT_DIR", (m_root.StdPath() / "events").c_str()};
    // Holds capital letters and both slash kinds, which the name test relies on, and is longer
    // than the 32 characters of a folder name.
    const TString m_name = TString(u"DataSyncInterProcessNotificationsEvent_/opt/Corvane\\Bin/CorSyncClient");
};

TEST_F(InterProcessNamedEvent, NamesMapToFixedLengthFoldersInAPrivateFolder)
{
    // Far beyond the 255 bytes a Linux file name may have, so the name can't serve as the folder's
    // name as it stands.
    const TString longName = m_name + TString(5000, u'x');
    const fs::path shortFolder = EventFolder(m_name);
    const fs::path longFolder = EventFolder(longName);
    EXPECT_EQ(shortFolder.filename().string().size(), 32u);
    EXPECT_EQ(longFolder.filename().string().size(), 32u);
    // The long name begins with the whole short one: a folder name made by cutting the event's
    // name would be the same for both.
    EXPECT_NE(shortFolder, longFolder);
    // Names are case-sensitive and both slash kinds are plain characters.
    EXPECT_NE(EventFolder(m_name), EventFolder(m_name.toLower()));
    EXPECT_NE(EventFolder(TString(u"a/b")), EventFolder(TString(u"a\\b")));
    // Equal names must lead to the same folder, or two processes would not meet at one event.
    EXPECT_EQ(EventFolder(m_name), EventFolder(TString(m_name)));

    // Made with the long name, so the checks below also show that its folder can really be
    // created.
    auto event = NamedEvent::Create(longName);
    ASSERT_NE(event, nullptr);
    struct stat status
    { };
    ASSERT_EQ(::stat(NamedEvent::GetBaseFolder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(longFolder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(InterProcessNamedEvent, FolderOthersCanEnterIsRefused)
{
    // The folder is there before Create is called. Its mode is then set by chmod, since the mode
    // create_directories leaves depends on the umask.
    fs::create_directories(NamedEvent::GetBaseFolder());
    ::chmod(NamedEvent::GetBaseFolder().c_str(), 0755);
    // Cleared so that the value checked below can only come from Create.
    errno = 0;
    EXPECT_EQ(NamedEvent::Create(m_name), nullptr);
    EXPECT_EQ(errno, EACCES);
}

// Without XDG_RUNTIME_DIR (a service, a cron start) the folder was /tmp/corvane-events-<uid>, which
// another user could make first.
TEST(InterProcessNamedEventFolder, LiesInTheUsersOwnTreeWithoutARuntimeFolder)
{
    // HOME is the only one of the four variables left with a value, so the base folder has to be
    // derived from it.
    CorTest::TempDir home;
    CorTest::ScopedEnv events("CORSYNC_EVENT_DIR", nullptr);
    CorTest::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    CorTest::ScopedEnv configuration("XDG_CONFIG_HOME", nullptr);
    CorTest::ScopedEnv homeFolder("HOME", home.StdPath().c_str());
    const std::string base = NamedEvent::GetBaseFolder();
    // rfind from position 0 tests for a prefix. The added slash keeps a neighbour from matching:
    // with the home /tmp/a, a base of /tmp/ab/x fails.
    EXPECT_EQ(base.rfind(home.StdPath().string() + "/", 0), 0u) << base;
    auto event = NamedEvent::Create(TString(u"HomeTreeEvent"));
    ASSERT_NE(event, nullptr);
    // ModeOf answers 0 when there is nothing at the path, so a missing folder fails here as well.
    EXPECT_EQ(CorTest::ModeOf(base), 0700u);
    EXPECT_TRUE(event->Set());
}

// The event's files were opened through links: "signaled" and "lock" wrote wherever one pointed.
TEST_F(InterProcessNamedEvent, FollowsNoLinkInItsFolder)
{
    auto event = NamedEvent::Create(m_name);
    ASSERT_NE(event, nullptr);
    const fs::path target = m_root.StdPath() / "target";
    // The target does not exist, so a call that created its file through the link would leave the
    // target behind as evidence.
    fs::create_symlink(target, EventFolder(m_name) / "signaled");
    EXPECT_FALSE(event->Set());
    EXPECT_FALSE(fs::exists(target));
    // Taken away so that only the link at "lock" can make the second Set fail.
    fs::remove(EventFolder(m_name) / "signaled");
    fs::remove(EventFolder(m_name) / "lock");
    fs::create_symlink(target, EventFolder(m_name) / "lock");
    EXPECT_FALSE(event->Set());
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(InterProcessNamedEvent, OpenNeedsAnOpenHandle)
{
    // Open, unlike Create, makes no event; errno tells a missing event from other failures.
    errno = 0;
    EXPECT_EQ(NamedEvent::Open(m_name), nullptr);
    EXPECT_EQ(errno, ENOENT);
    {
        auto owner = NamedEvent::Create(m_name);
        ASSERT_NE(owner, nullptr);
        // Opening an existing event succeeds, by either call.
        EXPECT_NE(NamedEvent::Open(m_name), nullptr);
        // Both handles are temporaries that end with their statements, so owner is the last one
        // when the block closes.
        EXPECT_NE(NamedEvent::Create(m_name), nullptr);
    }
    EXPECT_EQ(NamedEvent::Open(m_name), nullptr);
}

TEST_F(InterProcessNamedEvent, SetWithNobodyWaitingIsKeptOnce)
{
    auto event = NamedEvent::Create(m_name);
    ASSERT_NE(event, nullptr);
    // A second handle on the same event: the set made here has to reach the wait made through the
    // other one.
    auto setter = NamedEvent::Open(m_name);
    ASSERT_NE(setter, nullptr);
    ASSERT_TRUE(setter->Set());
    ASSERT_TRUE(setter->Set());
    EXPECT_EQ(event->Wait(), WaitResult::Signaled);
    // An automatic-reset event: the two sets left one signal.
    ASSERT_TRUE(event->Wake());
    // The wake was made beforehand because nothing else would end this wait once the one signal is
    // used up.
    EXPECT_EQ(event->Wait(), WaitResult::Woken);
}

TEST_F(InterProcessNamedEvent, OneSetReleasesOneWaiter)
{
    auto first = NamedEvent::Create(m_name);
    auto second = NamedEvent::Create(m_name);
    ASSERT_TRUE(first && second);
    auto firstWait = std::async(std::launch::async, [&] { return first->Wait(); });
    auto secondWait = std::async(std::launch::async, [&] { return second->Wait(); });
    // Both must be listening first; a set that finds no waiter is kept as a signal and would not
    // show who is released.
    ASSERT_TRUE(WaitForWaiters(m_name, 2));

    ASSERT_TRUE(NamedEvent::Open(m_name)->Set());
    // Exactly one waiter takes the set; the other is still waiting until it is woken.
    std::future<WaitResult> *released = nullptr;
    std::future<WaitResult> *waiting = nullptr;
    // Which waiter gets the set is not fixed, so the two futures are polled in turn, 1 ms each,
    // and the first that is ready counts as released.
    for (;;) {
        if (firstWait.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
            released = &firstWait;
            waiting = &secondWait;
            break;
        }
        if (secondWait.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
            released = &secondWait;
            waiting = &firstWait;
            break;
        }
    }
    EXPECT_EQ(released->get(), WaitResult::Signaled);
    // A wake belongs to one handle, so it must go to the handle whose wait still runs; sent to the
    // other, it would leave the get below blocked.
    ASSERT_TRUE((waiting == &firstWait ? first : second)->Wake());
    EXPECT_EQ(waiting->get(), WaitResult::Woken);
}

TEST_F(InterProcessNamedEvent, WakeEndsOnlyItsOwnWait)
{
    auto event = NamedEvent::Create(m_name);
    auto other = NamedEvent::Create(m_name);
    ASSERT_TRUE(event && other);
    auto waited = std::async(std::launch::async, [&] { return event->Wait(); });
    ASSERT_TRUE(WaitForWaiters(m_name, 1));
    // Nobody waits on this handle, so its wake stays pending there until the wait on it further
    // down.
    ASSERT_TRUE(other->Wake());
    ASSERT_TRUE(event->Wake());
    EXPECT_EQ(waited.get(), WaitResult::Woken);
    // The other handle's pending wake was its own; the event itself was never set.
    EXPECT_EQ(other->Wait(), WaitResult::Woken);
    // A set, unlike a wake, belongs to the event: made through one handle, it is received through
    // another.
    ASSERT_TRUE(other->Set());
    EXPECT_EQ(event->Wait(), WaitResult::Signaled);
}

TEST_F(InterProcessNamedEvent, StaleSocketsAndMarkersOfACrashedProcessAreSkipped)
{
    auto event = NamedEvent::Create(m_name);
    ASSERT_NE(event, nullptr);
    const fs::path folder = EventFolder(m_name);
    // A waiter that died: its socket is bound but nobody listens any more.
    const fs::path stale = folder / "w-1-1.sock";
    // Bound without listen and then closed: the socket's file stays on disk, but a connection to
    // it is refused.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field holds; the zeroed structure supplies the end of
    // the text.
    std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(descriptor);
    // A handle that died: its marker is there but nobody holds its lock.
    CorTest::WriteFile(folder / "h-1-1", "");

    // Set has to pass over the dead socket, remove it and keep the signal, as no live waiter is
    // there to take it.
    ASSERT_TRUE(NamedEvent::Open(m_name)->Set());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(event->Wait(), WaitResult::Signaled);

    // From here on only the marker h-1-1 stands for a handle. As nobody holds its lock, Open must
    // take the event for gone and clear the marker away.
    event.reset();
    EXPECT_EQ(NamedEvent::Open(m_name), nullptr);
    EXPECT_FALSE(fs::exists(folder / "h-1-1"));
}

} // namespace
