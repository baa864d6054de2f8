#pragma once

#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/ComputeTask.h"

#include <cstdint>

// A task that runs beside its owner, on a thread of its own, while the owner goes on; the owner
// joins it with WaitForCompletion. Background tasks usually block on queues for a long time, so they
// do not take pool threads. The task must be held by a RefCntPtr when it is scheduled: the run keeps
// a reference to it until the body ends.
class BackgroundTask : public ComputeTask
{
public:
    BackgroundTask() = default;
    ~BackgroundTask() override;

    // Starts the task; with runOnCallingThread the body runs now, on this thread. A task is
    // scheduled once; a second call raises the logic exception.
    void ScheduleExecution(bool runOnCallingThread);
    // Waits for the end of the run, at most the given milliseconds (WaitTime::kForever for no limit;
    // an untimed wait runs through the thread's wait handler). True when the task has ended; with
    // rethrow, a task that ended with a failure raises it here.
    bool WaitForCompletion(bool rethrow, std::int64_t milliseconds);
    bool IsScheduled() const;
    bool IsCompleted() const;

    TString GetTaskName() const override { return TString(u"BackgroundTask"); }

private:
    AsyncTask::Future<void> GetFuture() const;

    mutable std::mutex m_futureMutex;
    AsyncTask::Future<void> m_future;
    bool m_scheduled = false;
};
