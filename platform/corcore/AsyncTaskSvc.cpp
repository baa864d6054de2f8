#include "platform/corcore/AsyncTaskSvc.h"

#include "platform/corcore/ProgressMgr.h"

bool AsyncTaskSvc::s_optAsyncAllowed = true;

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
    if (!s_optAsyncAllowed) {
        task->Execute();
    } else {
        RefCntPtr<WorkItem> item = Execute(task);
        item->GetFuture().Wait();
        item->GetFuture().CheckForException();
    }
    auto *computeTask = dynamic_cast<ComputeTask *>(task.get());
    return !(computeTask && computeTask->WasCancelled());
}
