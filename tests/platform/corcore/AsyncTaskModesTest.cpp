#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/TSystem.h"
#include "platform/corcore/ThreadContext.h"

#include "tests/platform/corcore/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace AsyncTask;

namespace {

// Where one task's body ran.
struct ModeRunRecord
{
    std::atomic<bool> ran{false};
    std::atomic<bool> onPool{false};
    std::thread::id thread;
};

void RecordModeRun(ModeRunRecord &record)
{
    record.thread = std::this_thread::get_id();
    record.onPool = IsThreadPoolThread();
    record.ran = true;
}

class AsyncTaskModes : public ::testing::Test
{
protected:
    // A pool of a known size: the refusal below depends on every worker being busy.
    void SetUp() override
    {
        DeinitializeAsyncTask();
        InitializeAsyncTask(kWorkers);
        ASSERT_EQ(kWorkers, GetThreadPoolSize());
    }

    static constexpr unsigned kWorkers = 2;
};

} // namespace

// A task launched from a pool thread while no worker is free is refused by the pool (queued, it
// could wait behind its own launcher for ever): mode 1 then runs on a thread of its own.
TEST_F(AsyncTaskModes, AModeOneTaskTheFullPoolRefusesRunsOnADedicatedThread)
{
    TaskTest::Gate release;
    std::atomic<unsigned> busy{0};
    std::vector<Future<void>> blockers;
    for (unsigned index = 0; index + 1 < kWorkers; ++index) {
        blockers.push_back(RunAsync(kLaunchPoolOrThread, [&] {
            ++busy;
            release.Wait();
        }));
    }
    ASSERT_TRUE(TaskTest::WaitUntil([&] { return busy == kWorkers - 1; }));

    ModeRunRecord inner;
    bool launcherOnPool = false;
    Future<void> launcher = RunAsync(kLaunchPoolOrThread, [&] {
        launcherOnPool = IsThreadPoolThread();
        Future<void> nested = RunAsync(kLaunchPoolOrThread, [&] { RecordModeRun(inner); });
        EXPECT_FALSE(nested.IsDeferred());
        nested.Wait();
    });
    launcher.Wait();
    release.Open();
    for (const Future<void> &blocker : blockers)
        blocker.Wait();
    ASSERT_TRUE(launcherOnPool) << "the launcher took the last free worker";
    EXPECT_TRUE(inner.ran);
    EXPECT_FALSE(inner.onPool) << "refused by the pool, it ran on a dedicated thread";
    EXPECT_NO_THROW(launcher.CheckForException());
}

TEST_F(AsyncTaskModes, AModeThreeTaskNeverRunsOnThePoolWhileWorkersAreIdle)
{
    std::vector<std::unique_ptr<ModeRunRecord>> records;
    std::vector<Future<void>> futures;
    for (int index = 0; index < 8; ++index) {
        records.push_back(std::make_unique<ModeRunRecord>());
        ModeRunRecord *record = records.back().get();
        futures.push_back(RunAsync(kLaunchDedicatedThread, [record] { RecordModeRun(*record); }));
    }
    for (size_t index = 0; index < futures.size(); ++index) {
        futures[index].Wait();
        EXPECT_TRUE(records[index]->ran) << index;
        EXPECT_FALSE(records[index]->onPool) << index;
        EXPECT_NE(std::this_thread::get_id(), records[index]->thread) << index;
    }
}

// A wait handler that only lets the wait run, for a task to leave on its thread.
class ModePassingWaitHandler final : public IWaitHandler
{
public:
    void OnWait(IWrappedFuture &future) override { future.Wait(); }
    FutureStatus OnWaitWithDuration(IWrappedFuture &future, std::int64_t milliseconds) override
    {
        return future.WaitFor(milliseconds);
    }
};

// The thread of an ended mode-3 task runs the next one, clean of what the last left on it; a task
// launched while it is busy gets a thread of its own at once; no more threads wait than the bound
// and none longer than the idle time.
TEST_F(AsyncTaskModes, DedicatedThreadsAreReusedCleanAndWaitWithinTheirBounds)
{
    SetDedicatedThreadReuse(0, 0);
    ASSERT_TRUE(TaskTest::WaitUntil([] { return GetWaitingDedicatedThreadCount() == 0; }));
    SetDedicatedThreadReuse(2, 60000);

    ModeRunRecord first;
    const RefCntPtr<IProgressFactory> factory(new NullProgressFactory());
    RunAsync(kLaunchDedicatedThread, [&] {
        RecordModeRun(first);
        ThreadContext::Set(new ThreadContext());
        ProgressMgr::InitThread(factory);
        TLS::Get().SetWaitHandler(std::make_shared<ModePassingWaitHandler>());
    }).Wait();
    ASSERT_TRUE(TaskTest::WaitUntil([] { return GetWaitingDedicatedThreadCount() == 1; }));

    ModeRunRecord second;
    bool hadContext = true;
    bool hadHandler = true;
    bool hadFactory = true;
    TaskTest::Gate release;
    Future<void> busy = RunAsync(kLaunchDedicatedThread, [&] {
        RecordModeRun(second);
        hadContext = ThreadContext::HasThreadContext();
        hadHandler = TLS::Get().GetWaitHandler() != nullptr;
        hadFactory = ProgressMgr::GetProgressFactory() == factory;
        release.WaitAtMost(std::chrono::seconds(30));
    });
    ASSERT_TRUE(TaskTest::WaitUntil([&] { return second.ran.load(); }));
    EXPECT_EQ(first.thread, second.thread) << "the waiting thread ran the next task";
    EXPECT_FALSE(hadContext);
    EXPECT_FALSE(hadHandler);
    EXPECT_FALSE(hadFactory);

    // While the reused thread is busy, a task does not wait for it.
    ModeRunRecord beside;
    RunAsync(kLaunchDedicatedThread, [&] { RecordModeRun(beside); }).Wait();
    EXPECT_NE(second.thread, beside.thread);
    release.Open();
    busy.Wait();

    // Five at once: five threads, of which two wait afterwards.
    TaskTest::Gate together;
    std::atomic<int> started{0};
    std::vector<Future<void>> burst;
    for (int index = 0; index < 5; ++index) {
        burst.push_back(RunAsync(kLaunchDedicatedThread, [&] {
            ++started;
            together.WaitAtMost(std::chrono::seconds(30));
        }));
    }
    ASSERT_TRUE(TaskTest::WaitUntil([&] { return started == 5; })) << "no task waited for another's thread";
    together.Open();
    for (const Future<void> &future : burst)
        future.Wait();
    ASSERT_TRUE(TaskTest::WaitUntil([] { return GetWaitingDedicatedThreadCount() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(2u, GetWaitingDedicatedThreadCount());

    // A short idle time ends the waiting threads.
    SetDedicatedThreadReuse(2, 20);
    RunAsync(kLaunchDedicatedThread, [] {}).Wait();
    EXPECT_TRUE(TaskTest::WaitUntil([] { return GetWaitingDedicatedThreadCount() == 0; }));
    SetDedicatedThreadReuse(kDefaultMaxWaitingThreads, kDefaultThreadIdleMilliseconds);
}

// Mode 2 starts nothing: the body runs only inside a wait. Off the main thread the waiter runs it
// itself; the main thread never does, it waits for a pool task instead.
TEST_F(AsyncTaskModes, AModeTwoTaskRunsOnlyWhenWaitedForAndNeverOnTheMainThread)
{
    struct Case
    {
        const char *name;
        bool waitOnMainThread;
    };
    for (const Case testCase : {Case{"another thread waits", false}, Case{"the main thread waits", true}}) {
        int argc = 0;
        std::unique_ptr<QCoreApplication> application;
        if (testCase.waitOnMainThread)
            application = std::make_unique<QCoreApplication>(argc, nullptr);
        EXPECT_EQ(testCase.waitOnMainThread, TSystem::IsDesktopMainThread()) << testCase.name;

        ModeRunRecord record;
        Future<void> deferred = RunAsync(kLaunchDeferred, [&] { RecordModeRun(record); });
        EXPECT_TRUE(deferred.IsDeferred()) << testCase.name;
        // Other tasks run to their end meanwhile; the deferred one does not start.
        RunAsync(kLaunchPoolOrThread, [] {}).Wait();
        RunAsync(kLaunchDedicatedThread, [] {}).Wait();
        EXPECT_FALSE(record.ran) << testCase.name;
        EXPECT_EQ(FutureStatus::Deferred, deferred.WaitFor(0)) << testCase.name;

        std::thread::id waiter;
        if (testCase.waitOnMainThread) {
            waiter = std::this_thread::get_id();
            deferred.Wait();
        } else {
            std::thread other([&] {
                waiter = std::this_thread::get_id();
                deferred.Wait();
            });
            other.join();
        }
        ASSERT_TRUE(record.ran) << testCase.name;
        EXPECT_TRUE(deferred.IsReady()) << testCase.name;
        EXPECT_EQ(!testCase.waitOnMainThread, record.thread == waiter) << testCase.name;
        EXPECT_EQ(testCase.waitOnMainThread, record.onPool.load()) << testCase.name;
    }
    EXPECT_FALSE(TSystem::IsDesktopMainThread()) << "no application object, no main thread";
}

// A task's failure reaches nobody but its state: the launching thread goes on, and the future
// rethrows it as thrown, in every mode.
TEST_F(AsyncTaskModes, AnExceptionOfTheBodyStaysInTheState)
{
    for (const LaunchPolicy mode : {kLaunchPoolOrThread, kLaunchDeferred, kLaunchDedicatedThread}) {
        Future<void> failing = RunAsync(mode, [] { throw std::runtime_error("refresh failed"); });
        failing.Wait();
        ASSERT_TRUE(failing.IsReady()) << mode;
        try {
            failing.CheckForException();
            ADD_FAILURE() << "no exception, mode " << mode;
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ("refresh failed", error.what()) << mode;
        }
        // Dropped without a wait, as the tray program drops its tasks: the failure goes with it.
        std::atomic<bool> ended{false};
        Future<void> dropped = RunAsync(mode, [&ended] {
            ended = true;
            throw std::runtime_error("dropped");
        });
        dropped.Reset();
        EXPECT_TRUE(TaskTest::WaitUntil([&] { return ended.load(); })) << mode;
    }
}
