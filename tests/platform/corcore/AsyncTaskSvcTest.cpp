/*
 * Runs tasks through AsyncTaskSvc and checks how the outcome of a run gets back to the caller: its
 * end as the returned bool, a failure or a cancel kept in the task until CheckExceptions raises
 * it. Gates opened by the task bodies order the threads, so a test can cancel a body that is known
 * to be running, without sleeping. Cancels arrive by Cancel on the work item, by the calling
 * thread's token, or by a wait handler that cancels the future. The wait handler and
 * s_optAsyncAllowed are shared beyond one test, so the tests that set them put them back.
 */
#include "platform/corcore/AsyncTaskSvc.h"

#include "tests/platform/corcore/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using TaskTest::BlockingTask;
using TaskTest::Gate;

namespace {

// Waits on its thread's cancel token until cancelled, or fails at once.
class WaitingTask : public ComputeTask
{
public:
    explicit WaitingTask(bool fail = false) : m_fail(fail) { }

    Gate started;
    std::atomic<bool> ran{false};
    // Not atomic: the body writes it before it sets ran, and the tests read it only after the run
    // has returned.
    std::thread::id ranOn;

protected:
    void ExecuteImpl() override
    {
        ranOn = std::this_thread::get_id();
        ran = true;
        if (m_fail)
            throw std::runtime_error("task failed");
        // Opens only on the path that does not fail, so a test that passes true must not wait for
        // this gate.
        started.Open();
        CancelMgr::GetCancelEvent()->WaitForSignal(WaitTime::kForever);
        // The wait only returns; this call turns the signal into the exception that the task keeps
        // for CheckExceptions.
        CancelMgr::ThrowIfCancelled();
    }

private:
    bool m_fail;
};

TEST(AsyncTaskSvcTest, CancelledWorkItemEndsAndKeepsItsCancelForCheckExceptions)
{
    RefCntPtr<WaitingTask> task(new WaitingTask());
    RefCntPtr<WorkItem> item = AsyncTaskSvc::Execute(task);
    task->started.Wait();
    EXPECT_FALSE(AsyncTaskSvc::HasCompleted(item));
    // A wait of 0 is a poll. The body is blocked on its token here, so the answer cannot be true
    // by chance.
    EXPECT_FALSE(AsyncTaskSvc::Wait(item, 0));
    AsyncTaskSvc::Cancel(item);
    EXPECT_TRUE(AsyncTaskSvc::Wait(item));
    EXPECT_TRUE(AsyncTaskSvc::HasCompleted(item));
    EXPECT_TRUE(task->WasCancelled());
    EXPECT_THROW(task->CheckExceptions(), CorvaneCancelException);
}

TEST(AsyncTaskSvcTest, ExecuteTaskWithProgressLeavesTheFailureToCheckExceptions)
{
    RefCntPtr<WaitingTask> task(new WaitingTask(true));
    // True means that the task has ended, not that it succeeded: this body throws, and only
    // CheckExceptions tells.
    EXPECT_TRUE(AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0));
    EXPECT_TRUE(task->ran);
    EXPECT_NE(task->ranOn, std::this_thread::get_id());
    EXPECT_THROW(task->CheckExceptions(), std::runtime_error);
}

TEST(AsyncTaskSvcTest, WithoutAsyncTasksTheTaskRunsOnTheCallingThread)
{
    AsyncTaskSvc::s_optAsyncAllowed = false;
    RefCntPtr<WaitingTask> task(new WaitingTask(true));
    EXPECT_TRUE(AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 3));
    // Switched back before the remaining checks, because the flag is static and would change how
    // later tests run their tasks.
    AsyncTaskSvc::s_optAsyncAllowed = true;
    EXPECT_EQ(task->ranOn, std::this_thread::get_id());
    EXPECT_THROW(task->CheckExceptions(), std::runtime_error);
}

TEST(AsyncTaskSvcTest, CancelledCallerRaisesTheCancelAndTheTaskNeverStarts)
{
    CancelEventScope token(new TCancelEvent());
    // The token is signalled before the call, so the cancel leaves ExecuteTaskWithProgress itself
    // as an exception, not as a result of false.
    CancelMgr::GetCancelEvent()->Signal();
    RefCntPtr<WaitingTask> task(new WaitingTask());
    EXPECT_THROW(AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0), CorvaneCancelException);
    EXPECT_FALSE(task->ran);
}

// A wait handler that cancels the future it waits on from another thread once the task runs, as a
// session's wait handler does at its query limit.
class CancellingWaitHandler : public AsyncTask::IWaitHandler
{
public:
    explicit CancellingWaitHandler(Gate &started) : m_started(started) { }

    void OnWait(AsyncTask::IWrappedFuture &future) override
    {
        std::thread canceller([this, &future] {
            // A cancel before the body has begun would test a task that never ran, so the
            // canceller holds back until the body opens the gate.
            m_started.Wait();
            future.Cancel();
            // The second cancel is deliberate: the tests expect a count of 1 in the task, so a
            // repeated cancel must not be passed on.
            future.Cancel();
        });
        future.Wait();
        // The thread uses future by reference, so it has to end before OnWait returns and the
        // reference may go.
        canceller.join();
    }
    AsyncTask::FutureStatus OnWaitWithDuration(AsyncTask::IWrappedFuture &future, std::int64_t milliseconds) override
    {
        return future.WaitFor(milliseconds);
    }

private:
    // Belongs to the task, so the task must outlive the handler's use; the tests take the handler
    // off the thread while they still hold the task.
    Gate &m_started;
};

TEST(AsyncTaskSvcTest, CancelOfTheWaitingThreadReachesTheTaskOnceInItsSessionAndWaitsForTheBrokenRun)
{
    RefCntPtr<SessionContext> session(new SessionContext());
    SessionContextRestorer restorer(session);
    CancelEventScope token(new TCancelEvent());
    // GetCancelEvent answers for the thread that calls it, so the token is fetched here and handed
    // to the canceller, not looked up inside it.
    RefCntPtr<TCancelEvent> waiterToken = CancelMgr::GetCancelEvent();
    RefCntPtr<BlockingTask> task(new BlockingTask(TaskCancelResult::Broken));
    std::thread canceller([&] {
        task->started.Wait();
        waiterToken->Signal();
        waiterToken->Signal();
    });
    // The task answers the cancel with Broken, and the call stays until the body has ended: it
    // returns true and finished is already open.
    EXPECT_TRUE(AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0));
    canceller.join();
    EXPECT_TRUE(task->finished.IsOpen());
    EXPECT_EQ(task->cancels.load(), 1);
    EXPECT_EQ(task->cancelContext.get(), session.get());
}

TEST(AsyncTaskSvcTest, AnOrphanedTaskReturnsAtOnceAndItsBodyRunsOnUnobserved)
{
    RefCntPtr<SessionContext> session(new SessionContext());
    SessionContextRestorer restorer(session);
    RefCntPtr<BlockingTask> task(new BlockingTask(TaskCancelResult::Orphaned));
    AsyncTask::TLS::Get().SetWaitHandler(std::make_shared<CancellingWaitHandler>(task->started));
    const bool completed = AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0);
    AsyncTask::TLS::Get().SetWaitHandler(nullptr);
    // With Orphaned the call gives up on the body, which is still held at its release gate, so
    // finished is certain to be closed at the next check.
    EXPECT_FALSE(completed);
    EXPECT_FALSE(task->finished.IsOpen());
    EXPECT_EQ(task->cancels.load(), 1);
    EXPECT_EQ(task->cancelContext.get(), session.get());
    task->release.Open();
    // Nothing else waits for the orphaned body, so the test does, to keep it from running on past
    // its end.
    task->finished.Wait();
}

TEST(AsyncTaskSvcTest, AComputeTaskStillStopsThroughItsTokenAndReportsTheCancel)
{
    RefCntPtr<WaitingTask> task(new WaitingTask());
    AsyncTask::TLS::Get().SetWaitHandler(std::make_shared<CancellingWaitHandler>(task->started));
    const bool completed = AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0);
    AsyncTask::TLS::Get().SetWaitHandler(nullptr);
    EXPECT_FALSE(completed);
    // Unlike the orphaned task, this one has really ended although the call returned false: the
    // cancel of the future reached the token on which the body waits.
    EXPECT_TRUE(task->HasFinished());
    EXPECT_THROW(task->CheckExceptions(), CorvaneCancelException);
}

} // namespace
