#include "platform/corcore/BackgroundTask.h"

BackgroundTask::~BackgroundTask() = default;

void BackgroundTask::ScheduleExecution(bool runOnCallingThread)
{
    // The run takes a reference of its own; without an owner's reference it would free the task.
    COR_CHECK(GetRefCount() > 0);
    {
        std::lock_guard<std::mutex> guard(m_futureMutex);
        COR_CHECK(!m_scheduled);
        m_scheduled = true;
    }
    if (runOnCallingThread) {
        Execute();
        return;
    }
    // The run holds the task alive; the body is released after the run, which ends the cycle
    // task -> future -> state -> body -> task.
    RefCntPtr<BackgroundTask> self(this);
    AsyncTask::Future<void> future =
        AsyncTask::RunAsync<void>(AsyncTask::kLaunchDedicatedThread, [self] { self->Execute(); });
    std::lock_guard<std::mutex> guard(m_futureMutex);
    m_future = std::move(future);
}

AsyncTask::Future<void> BackgroundTask::GetFuture() const
{
    std::lock_guard<std::mutex> guard(m_futureMutex);
    return m_future;
}

bool BackgroundTask::WaitForCompletion(bool rethrow, std::int64_t milliseconds)
{
    AsyncTask::Future<void> future = GetFuture();
    if (future.IsValid()) {
        if (WaitTime::IsUnlimited(milliseconds))
            future.Wait();
        else if (future.WaitFor(milliseconds) != AsyncTask::FutureStatus::Ready)
            return false;
        if (rethrow)
            future.CheckForException();
    } else if (!HasFinished()) {
        // Not scheduled, or running inline on another thread: nothing to wait on.
        return false;
    }
    if (rethrow)
        CheckExceptions();
    return true;
}

bool BackgroundTask::IsScheduled() const
{
    std::lock_guard<std::mutex> guard(m_futureMutex);
    return m_scheduled;
}

bool BackgroundTask::IsCompleted() const
{
    AsyncTask::Future<void> future = GetFuture();
    if (future.IsValid())
        return future.IsReady();
    return HasFinished();
}
