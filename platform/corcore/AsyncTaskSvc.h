#pragma once

#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/ComputeTask.h"

#include <cstdint>

// A task started by the task service, as its caller holds it.
class WorkItem : public RefCntObject
{
public:
    WorkItem(RefCntPtr<IAsyncTask> task, AsyncTask::Future<void> future);

    const RefCntPtr<IAsyncTask> &GetTask() const { return m_task; }
    const AsyncTask::Future<void> &GetFuture() const { return m_future; }

private:
    RefCntPtr<IAsyncTask> m_task;
    AsyncTask::Future<void> m_future;
};

// The platform's task service over AsyncTask: runs IAsyncTask objects on the pool while the caller
// waits or goes on. Every untimed wait runs through the calling thread's wait handler.
class AsyncTaskSvc
{
public:
    // Whether work may run on other threads; when false, ExecuteTaskWithProgress runs the task on
    // the calling thread. Set at start-up, before tasks run.
    static bool s_optAsyncAllowed;

    // Starts the task (on the pool, else on a thread of its own) and returns at once.
    static RefCntPtr<WorkItem> Execute(const RefCntPtr<IAsyncTask> &task);
    // True when the task has ended within the time (WaitTime::kForever for no limit).
    static bool Wait(const RefCntPtr<WorkItem> &item, std::int64_t milliseconds = WaitTime::kForever);
    static bool HasCompleted(const RefCntPtr<WorkItem> &item);
    // Asks the task to stop; a task that has not started yet never starts.
    static void Cancel(const RefCntPtr<WorkItem> &item);
    // Runs the task under a progress report with the caption and returns when it has ended. The
    // execution policy chooses the progress display of a desktop shell, which this platform does not
    // draw; every policy runs the task the same way. A run cancelled before its start raises the
    // cancel exception; the task's own failure is left for its CheckExceptions. A cancel of the run
    // (the waiting thread's token, the future through the thread's wait handler) calls the task's
    // Cancel once: Broken waits for the task's end, Orphaned returns false at once and leaves the
    // task running unobserved. True when the task was not cancelled.
    static bool ExecuteTaskWithProgress(const TString &caption, const RefCntPtr<IAsyncTask> &task, int executionPolicy);
};
