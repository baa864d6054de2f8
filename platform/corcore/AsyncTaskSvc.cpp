#include "platform/corcore/AsyncTaskSvc.h"

#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/SessionContext.h"

#include <atomic>
#include <memory>

bool AsyncTaskSvc::s_optAsyncAllowed = true;

namespace {

// Hands a cancel of a waited-for run to the task, once. Whoever cancels (the waiting thread's
// token, the run's future through the session's wait handler or busy tracker) reaches the task on
// its own thread, in the session context of the thread that waits, so that the task finds the
// session's services (its protocol pool). A task that answers Orphaned is left running: its future
// is made ready at once and the waiter goes on.
class RunCanceller
{
public:
    RunCanceller(RefCntPtr<IAsyncTask> task, RefCntPtr<SessionContext> sessionContext)
        : m_task(std::move(task)), m_sessionContext(std::move(sessionContext))
    { }

    void SetState(const std::shared_ptr<AsyncTask::SharedStateBase> &state) { m_state = state; }

    void Cancel()
    {
        if (m_cancelled.exchange(true))
            return;
        TaskCancelResult result = TaskCancelResult::Broken;
        if (m_sessionContext) {
            SessionContextRestorer restorer(m_sessionContext);
            result = m_task->Cancel();
        } else {
            result = m_task->Cancel();
        }
        if (result != TaskCancelResult::Orphaned)
            return;
        m_orphaned = true;
        if (std::shared_ptr<AsyncTask::SharedStateBase> state = m_state.lock()) {
            state->SetWhenCanceled(AsyncTask::WhenCanceled::EndAtOnce);
            state->Cancel();
        }
    }

    bool WasOrphaned() const { return m_orphaned; }

private:
    const RefCntPtr<IAsyncTask> m_task;
    const RefCntPtr<SessionContext> m_sessionContext;
    std::weak_ptr<AsyncTask::SharedStateBase> m_state;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_orphaned{false};
};

// Runs the task on the pool and waits for it through the thread's wait handler; false when the
// task was orphaned by its cancel.
bool RunAndWait(const RefCntPtr<IAsyncTask> &task)
{
    auto canceller = std::make_shared<RunCanceller>(
        task, SessionContext::HasSessionContext() ? SessionContext::GetCurrent() : RefCntPtr<SessionContext>());
    RefCntPtr<IAsyncTask> heldTask = task;
    std::shared_ptr<AsyncTask::SharedState<void>> state = AsyncTask::MakeSharedState<void>([heldTask, canceller] {
        // The run's token is below the waiting thread's and is signalled by a cancel of the future.
        CancelWatch watch(CancelMgr::GetCancelEvent(), [canceller] { canceller->Cancel(); });
        if (CancelMgr::IsCancelled())
            canceller->Cancel();
        heldTask->Execute();
    });
    state->SetWhenCanceled(AsyncTask::WhenCanceled::WaitForTask);
    canceller->SetState(state);
    AsyncTask::Future<void> future = AsyncTask::Launch<void>(AsyncTask::kLaunchPoolOrThread, state);
    future.Wait();
    if (canceller->WasOrphaned())
        return false;
    future.CheckForException();
    return true;
}

} // namespace

WorkItem::WorkItem(RefCntPtr<IAsyncTask> task, AsyncTask::Future<void> future)
    : m_task(std::move(task)), m_future(std::move(future))
{ }

RefCntPtr<WorkItem> AsyncTaskSvc::Execute(const RefCntPtr<IAsyncTask> &task)
{
    COR_CHECK(task);
    RefCntPtr<IAsyncTask> heldTask = task;
    AsyncTask::Future<void> future =
        AsyncTask::RunAsync<void>(AsyncTask::kLaunchPoolOrThread, [heldTask] { heldTask->Execute(); });
    return RefCntPtr<WorkItem>(new WorkItem(task, std::move(future)));
}

bool AsyncTaskSvc::Wait(const RefCntPtr<WorkItem> &item, std::int64_t milliseconds)
{
    COR_CHECK(item);
    const AsyncTask::Future<void> &future = item->GetFuture();
    if (WaitTime::IsUnlimited(milliseconds)) {
        future.Wait();
        return future.IsReady();
    }
    return future.WaitFor(milliseconds) == AsyncTask::FutureStatus::Ready;
}

bool AsyncTaskSvc::HasCompleted(const RefCntPtr<WorkItem> &item)
{
    COR_CHECK(item);
    return item->GetFuture().IsReady();
}

void AsyncTaskSvc::Cancel(const RefCntPtr<WorkItem> &item)
{
    COR_CHECK(item);
    item->GetTask()->Cancel();
    item->GetFuture().Cancel();
}

bool AsyncTaskSvc::ExecuteTaskWithProgress(
    const TString &caption, const RefCntPtr<IAsyncTask> &task, int /*executionPolicy*/)
{
    COR_CHECK(task);
    ProgressMgr progress(caption);
    if (!s_optAsyncAllowed)
        task->Execute();
    else if (!RunAndWait(task))
        return false;
    auto *computeTask = dynamic_cast<ComputeTask *>(task.get());
    return !(computeTask && computeTask->WasCancelled());
}
