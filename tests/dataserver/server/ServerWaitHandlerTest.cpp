/*
 * Tests a handler that limits how long a request thread waits for an asynchronous task. When the
 * query limit passes, the handler cancels the task and grants it the cancel time-out; if the task
 * still runs after that, the wait throws and the task stays behind as a zombie, which makes later
 * waits fail until it ends. The fixture installs one handler both as the session's busy tracker
 * and as the thread's wait handler. The cases then watch future states, IsBusy and the log, and
 * some cancel through the tracker from a second thread.
 */
#include "dataserver/server/ServerWaitHandler.h"

#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordatamodel/ResourceGovernorException.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/platform/corcore/TaskTestSupport.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using CorTest::CountOf;

namespace {

using AsyncTask::FutureStatus;
using Clock = std::chrono::steady_clock;

// Short limits keep the runs quick; the task bodies, not the handler, do the sleeping.
constexpr std::int64_t kQueryLimit = 100;
constexpr std::int64_t kCancelTimeout = 100;
// Far above both limits, so a wait given this time ends through the task or the handler before the
// caller's own time runs out.
constexpr std::int64_t kLongWait = 10'000;

// These texts stop right before the number, so a test can append the limit it expects, as in "100
// ms". They have to follow the handler's wording.
const char kCancelling[] = "ServerWaitHandler cancelling task after wait of ";
const char kThrowing[] = "ServerWaitHandler throwing after additional wait of ";
const char kFinished[] = "ServerWaitHandler: long-running task finally finished.";

// The request thread of one session: its context carries the handler as busy tracker, and the
// handler is the thread's wait handler.
class ServerWaitHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log opens before the handler is installed, so whatever it writes from attaching
        // onwards can be counted.
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
        LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
        Install(std::make_shared<ServerWaitHandler>(kQueryLimit, kCancelTimeout));
    }
    void TearDown() override
    {
        // Detaching comes first, while the session context is still current and the log still
        // open, because the handler is looked up through the session and may write a message.
        ServerWaitHandler::DetachFromThread();
        LogImpl::Get().Close();
        LogImpl::Get().SetMinimalAcceptedSeverity(TString());
    }

    void Install(std::shared_ptr<ServerWaitHandler> handler)
    {
        // Detach has to run before the tracker changes, since it compares the thread's handler
        // with the session's tracker and throws when they differ. Attach comes last because it
        // takes the handler from the session and refuses a thread that already has one. During
        // SetUp there is nothing to detach yet, and the call must accept that.
        ServerWaitHandler::DetachFromThread();
        m_handler = std::move(handler);
        m_context->SetSessionBusyTracker(m_handler);
        ServerWaitHandler::AttachToThread();
    }

    std::string Log() { return CorTest::ReadOpenLogFile(m_folder / "log.txt"); }

    static AsyncTask::Future<void> RunOnPool(std::function<void()> body)
    {
        // The body starts without the waiting thread's help, so it keeps running while that thread
        // sits in a timed wait.
        return AsyncTask::RunAsync(AsyncTask::kLaunchPoolOrThread, std::move(body));
    }

    // A task that stops the given time after its cancel arrived.
    static AsyncTask::Future<void> RunStoppingAfterCancel(std::chrono::milliseconds afterCancel)
    {
        return RunOnPool([afterCancel] {
            // The wait for the cancel is bounded, so a cancel that never arrives ends the task
            // after ten seconds and doesn't hang the run.
            CancelMgr::GetCancelEvent()->WaitForSignal(kLongWait);
            std::this_thread::sleep_for(afterCancel);
        });
    }

    CorTest::TempDir m_folder;
    RefCntPtr<SessionContext> m_context{new SessionContext()};
    // Built from m_context, so it must be declared after it; being destroyed in reverse order, it
    // also goes first.
    SessionContextRestorer m_restorer{m_context};
    std::shared_ptr<ServerWaitHandler> m_handler;
};

TEST_F(ServerWaitHandlerTest, TaskEndingBeforeTheLimitIsReadyAndLeavesNoTrace)
{
    AsyncTask::Future<void> task = RunOnPool([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    EXPECT_EQ(task.WaitFor(kLongWait), FutureStatus::Ready);
    EXPECT_FALSE(m_handler->IsBusy());
    EXPECT_EQ(CountOf(Log(), "ServerWaitHandler"), 0u);
}

TEST_F(ServerWaitHandlerTest, CallersShorterTimeRunsOutWithoutCancel)
{
    TaskTest::Gate gate;
    AsyncTask::Future<void> task = RunOnPool([&gate] { gate.WaitAtMost(std::chrono::seconds(1)); });
    // A third of 100 is 33 ms, so the caller's time ends well before the query limit. That is a
    // plain time-out: the task goes on uncancelled and the handler is free again.
    EXPECT_EQ(task.WaitFor(kQueryLimit / 3), FutureStatus::Timeout);
    EXPECT_FALSE(task.GetSharedState()->IsCancelled());
    EXPECT_FALSE(m_handler->IsBusy());
    gate.Open();
    // The body holds a reference to the gate, so it must have ended before the gate leaves scope.
    task.Wait();
    EXPECT_EQ(CountOf(Log(), kCancelling), 0u);
}

TEST_F(ServerWaitHandlerTest, TaskStoppingWithinTheCancelTimeOutEndsTheWait)
{
    // The cancel comes after 100 ms and the task stops some 50 ms later, inside the 100 ms it is
    // granted, so the wait succeeds and nothing is thrown.
    AsyncTask::Future<void> task = RunStoppingAfterCancel(std::chrono::milliseconds(50));
    EXPECT_EQ(task.WaitFor(kLongWait), FutureStatus::Ready);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, kCancelling + std::to_string(kQueryLimit) + " ms"), 1u) << log;
    EXPECT_EQ(CountOf(log, kThrowing), 0u) << log;
    EXPECT_FALSE(m_handler->IsBusy());
}

TEST_F(ServerWaitHandlerTest, TaskIgnoringCancelBecomesTheZombieUntilItEnds)
{
    TaskTest::Gate gate;
    // The body ignores the cancel and can block for a second, far beyond the 200 ms of both limits
    // together, yet it ends by itself if the test stops early.
    AsyncTask::Future<void> task = RunOnPool([&gate] { gate.WaitAtMost(std::chrono::seconds(1)); });
    const Clock::time_point start = Clock::now();
    try {
        task.Wait();
        FAIL() << "the wait outlived both limits without failing";
    } catch (const ResourceGovernorException &failure) {
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(kQueryLimit + kCancelTimeout));
        EXPECT_EQ(failure.GetResource(), ResourceGovernorException::QueryTime);
        // The reported limit is the sum of both, 100 + 100 = 200 ms, because the caller really
        // waited through both.
        EXPECT_EQ(failure.GetLimit(), std::uint32_t(kQueryLimit + kCancelTimeout));
        EXPECT_EQ(failure.GetType(), 11);
    }
    std::string log = Log();
    const std::size_t cancelling = log.find(kCancelling + std::to_string(kQueryLimit) + " ms");
    const std::size_t throwing = log.find(kThrowing + std::to_string(kCancelTimeout) + " ms");
    // Both positions must be real before they are compared: a missing second message would give
    // npos, the largest value, and the order check would pass.
    ASSERT_NE(cancelling, std::string::npos) << log;
    ASSERT_NE(throwing, std::string::npos) << log;
    EXPECT_LT(cancelling, throwing);

    EXPECT_TRUE(m_handler->IsBusy());
    ASSERT_NE(m_handler->GetZombieFuture(), nullptr);

    // Later waits fail at once; a task that has not started is cancelled, never run.
    AsyncTask::Future<void> next = RunOnPool([&gate] { gate.WaitAtMost(std::chrono::seconds(1)); });
    EXPECT_THROW(next.WaitFor(kLongWait), ResourceGovernorException);
    std::atomic<bool> deferredRan{false};
    AsyncTask::Future<void> deferred =
        AsyncTask::RunAsync(AsyncTask::kLaunchDeferred, [&deferredRan] { deferredRan = true; });
    EXPECT_THROW(deferred.Wait(), ResourceGovernorException);
    EXPECT_FALSE(deferredRan);
    // Refusal completes the future with a CancelException in it, so whoever asks later gets an
    // answer and doesn't block.
    EXPECT_TRUE(deferred.IsReady());
    EXPECT_THROW(deferred.CheckForException(), AsyncTask::CancelException);

    // The busy tracker's wait waits on the zombie.
    gate.Open();
    EXPECT_EQ(m_handler->WaitFor(kLongWait), FutureStatus::Ready);
    // A pool with an idle thread may have started the next task before its wait was refused; it
    // must be past the gate before the gate goes.
    EXPECT_EQ(next.WaitFor(kLongWait), FutureStatus::Ready);
    EXPECT_FALSE(m_handler->IsBusy());
    EXPECT_EQ(m_handler->GetZombieFuture(), nullptr);
    EXPECT_FALSE(m_handler->IsBusy());
    log = Log();
    // The zombie's end was seen through a wait and several queries, yet it is logged once.
    EXPECT_EQ(CountOf(log, kFinished), 1u) << log;
}

// The limit of a refused wait was the 32-bit sum of both limits, so two long limits were reported
// as a short one that had wrapped.
TEST_F(ServerWaitHandlerTest, RefusedWaitReportsLongLimitsCappedNotWrapped)
{
    // 4,294,967,250 + 100 is 4,294,967,350, which is 55 above the largest 32-bit value. Wrapped it
    // would read 54; the refused wait must report 4,294,967,295.
    Install(std::make_shared<ServerWaitHandler>(std::int64_t{4'294'967'250}, kCancelTimeout));
    // The session's 100 ms governs the first wait, so the zombie appears quickly. The refused wait
    // still reports from the configured limit.
    m_context->SetResourceLimits(ResourceLimits{std::uint32_t(kQueryLimit)});
    TaskTest::Gate gate;
    AsyncTask::Future<void> task = RunOnPool([&gate] { gate.WaitAtMost(std::chrono::seconds(1)); });
    EXPECT_THROW(task.Wait(), ResourceGovernorException);

    AsyncTask::Future<void> next = AsyncTask::RunAsync(AsyncTask::kLaunchDeferred, [] {});
    try {
        next.Wait();
        FAIL() << "a wait beside the zombie was taken";
    } catch (const ResourceGovernorException &failure) {
        EXPECT_EQ(failure.GetLimit(), 4'294'967'295u);
    }
    gate.Open();
    // Waits for the zombie, whose body must be out of the gate before the gate is destroyed.
    m_handler->WaitFor(kLongWait);
}

TEST_F(ServerWaitHandlerTest, SessionQueryLimitOverridesTheConfiguredOne)
{
    // Sixty seconds is more than the ten the caller allows, so a cancel logged after 100 ms can
    // only come from the session's limit.
    Install(std::make_shared<ServerWaitHandler>(std::int64_t{60'000}, kCancelTimeout));
    m_context->SetResourceLimits(ResourceLimits{std::uint32_t(kQueryLimit)});
    AsyncTask::Future<void> task = RunStoppingAfterCancel(std::chrono::milliseconds(0));
    EXPECT_EQ(task.WaitFor(kLongWait), FutureStatus::Ready);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, kCancelling + std::to_string(kQueryLimit) + " ms"), 1u) << log;
}

TEST_F(ServerWaitHandlerTest, DeferredTaskIsNeverTimedAndRunsOnTheWaitingThread)
{
    // With neither an active task nor a zombie, the tracker has nothing to wait for and reports
    // Ready.
    EXPECT_EQ(m_handler->WaitFor(kLongWait), FutureStatus::Ready);
    std::uint64_t runner = 0;
    bool busyWhileRunning = false;
    AsyncTask::Future<void> deferred = AsyncTask::RunAsync(AsyncTask::kLaunchDeferred, [&] {
        runner = TSystem::ThreadID();
        busyWhileRunning = m_handler->IsBusy();
    });
    // A timed wait reports the task as deferred and leaves it unstarted, so runner is still 0; the
    // untimed Wait below runs the body on this thread.
    EXPECT_EQ(deferred.WaitFor(0), FutureStatus::Deferred);
    EXPECT_EQ(runner, 0u);
    deferred.Wait();
    EXPECT_EQ(runner, TSystem::ThreadID());
    EXPECT_TRUE(busyWhileRunning);
    EXPECT_FALSE(m_handler->IsBusy());
    EXPECT_EQ(CountOf(Log(), "ServerWaitHandler"), 0u);
}

TEST_F(ServerWaitHandlerTest, CancelFromAnotherThreadStopsTheActiveTask)
{
    Install(std::make_shared<ServerWaitHandler>(std::int64_t{60'000}, kCancelTimeout));
    AsyncTask::Future<void> task = RunStoppingAfterCancel(std::chrono::milliseconds(0));
    std::thread canceller([this] {
        // A cancel sent before the main thread waits would find no active task, so the canceller
        // spins until the handler is busy. The 60-second limit keeps the handler's own cancel out
        // of the run.
        while (!m_handler->IsBusy())
            std::this_thread::yield();
        m_handler->Cancel();
    });
    EXPECT_EQ(task.WaitFor(kLongWait), FutureStatus::Ready);
    canceller.join();
    EXPECT_TRUE(task.GetSharedState()->IsCancelled());
    EXPECT_EQ(CountOf(Log(), kCancelling), 0u);
}

TEST_F(ServerWaitHandlerTest, BusyTrackersCancelReachesTheTaskInTheWaitingSession)
{
    Install(std::make_shared<ServerWaitHandler>(std::int64_t{60'000}, kCancelTimeout));
    // The answer decides how the call ends: Broken lets the task finish and the call report
    // completion, while Orphaned makes the call return false with the body still blocked.
    for (TaskCancelResult answer : {TaskCancelResult::Broken, TaskCancelResult::Orphaned}) {
        SCOPED_TRACE(static_cast<int>(answer));
        RefCntPtr<TaskTest::BlockingTask> task(new TaskTest::BlockingTask(answer));
        // A cancel before the start would drop the task unrun: the canceller waits for both.
        std::thread canceller([this, task] {
            task->started.Wait();
            while (!m_handler->IsBusy())
                std::this_thread::yield();
            m_handler->Cancel();
        });
        const bool completed = AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0);
        canceller.join();
        EXPECT_EQ(task->cancels.load(), 1);
        // The canceller thread sets no session context of its own, so the task can only see this
        // one if the cancel is delivered in the waiting session.
        EXPECT_EQ(task->cancelContext.get(), m_context.get());
        if (answer == TaskCancelResult::Broken) {
            EXPECT_TRUE(completed);
            EXPECT_TRUE(task->finished.IsOpen());
        } else {
            EXPECT_FALSE(completed);
            EXPECT_FALSE(task->finished.IsOpen());
            // The abandoned body is let go and awaited, so it doesn't run on into the next round
            // or the teardown.
            task->release.Open();
            task->finished.Wait();
        }
    }
}

TEST_F(ServerWaitHandlerTest, AttachAndDetachCheckTheThreadsHandler)
{
    try {
        // SetUp has already attached a handler to this thread. The expected expressions here and
        // below repeat the text of the handler's own conditions, so rewording a condition there
        // breaks this test.
        ServerWaitHandler::AttachToThread();
        FAIL() << "a second wait handler was installed";
    } catch (const LogicException &failure) {
        EXPECT_EQ(failure.GetExpression(), TString(u"!tls.GetWaitHandler()"));
    }

    m_context->SetSessionBusyTracker(std::make_shared<ServerWaitHandler>(kQueryLimit, kCancelTimeout));
    try {
        ServerWaitHandler::DetachFromThread();
        FAIL() << "a foreign handler was detached";
    } catch (const LogicException &failure) {
        EXPECT_EQ(failure.GetExpression(), TString(u"static_cast<IWaitHandler*>(handler.get()) == threadHandler"));
    }
    m_context->SetSessionBusyTracker(m_handler);

    m_context->SetSessionBusyTracker(nullptr);
    // The thread's slot is emptied by hand, since a handler left there would fail the earlier
    // check and the missing tracker would never be reached.
    AsyncTask::TLS::Get().SetWaitHandler(nullptr);
    try {
        ServerWaitHandler::AttachToThread();
        FAIL() << "a session without tracker was attached";
    } catch (const LogicException &failure) {
        EXPECT_EQ(failure.GetExpression(), TString(u"tracker"));
    }
    // Puts the matching pair back, which the detach in TearDown needs.
    Install(m_handler);
}

TEST_F(ServerWaitHandlerTest, ThreadThatForgotToDetachIsReportedByBoth)
{
    const std::uint64_t requestThread = TSystem::ThreadID();
    std::uint64_t otherThread = 0;
    std::thread other([&] {
        SessionContextRestorer restorer(m_context);
        otherThread = TSystem::ThreadID();
        // The request thread still holds the handler, so attaching here takes it over and logs
        // that thread's id.
        ServerWaitHandler::AttachToThread();
        // Clears only this thread's slot. The handler still counts this thread as its holder,
        // which the request thread's detach then reports.
        AsyncTask::TLS::Get().SetWaitHandler(nullptr);
    });
    other.join();
    ServerWaitHandler::DetachFromThread();
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "Stole ServerWaitHandler from thread " + std::to_string(requestThread)), 1u) << log;
    EXPECT_EQ(CountOf(log,
                  "Tried to detach ServerWaitHandler, but thread " + std::to_string(otherThread) + " already had it"),
        1u)
        << log;
}

} // namespace
