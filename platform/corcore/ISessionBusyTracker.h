#pragma once

#include "platform/corcore/AsyncTask.h"

#include <cstdint>
#include <memory>

// Tells others whether a session is busy with a task, cancels that task and waits for it. The
// session context holds it (SessionContext::SetSessionBusyTracker).
class ISessionBusyTracker
{
public:
    virtual bool IsBusy() = 0;
    virtual void Cancel() = 0;
    virtual AsyncTask::FutureStatus WaitFor(std::int64_t milliseconds) = 0;
    // The task that outlived its cancel and still runs; empty when none.
    virtual std::shared_ptr<AsyncTask::IWrappedFuture> GetZombieFuture() = 0;
    virtual ~ISessionBusyTracker() = default;
};
