#include "platform/corcore/AsyncTaskSvc.h"

#include "tests/platform/corcore/TaskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using TaskTest::Gate;

namespace {

// Waits on its thread's cancel token until cancelled, or fails at once.
class WaitingTask : public ComputeTask
{
public:
    explicit WaitingTask(bool fail = false) : m_fail(fail) { }

    Gate started;
    std::atomic<bool> ran{false};
    std::thread::id ranOn;

protected:
    void ExecuteImpl() override
    {
        ranOn = std::this_thread::get_id();
        ran = true;
        if (m_fail)
            throw std::runtime_error("task failed");
        started.Open();
        CancelMgr::GetCancelEvent()->WaitForSignal(WaitTime::kForever);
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
    AsyncTaskSvc::s_optAsyncAllowed = true;
    EXPECT_EQ(task->ranOn, std::this_thread::get_id());
    EXPECT_THROW(task->CheckExceptions(), std::runtime_error);
}

TEST(AsyncTaskSvcTest, CancelledCallerRaisesTheCancelAndTheTaskNeverStarts)
{
    CancelEventScope token(new TCancelEvent());
    CancelMgr::GetCancelEvent()->Signal();
    RefCntPtr<WaitingTask> task(new WaitingTask());
    EXPECT_THROW(AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0), CorvaneCancelException);
    EXPECT_FALSE(task->ran);
}

} // namespace
