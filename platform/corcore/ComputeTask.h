#pragma once

#include "platform/corcore/CancelMgr.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <exception>
#include <mutex>

// What a task's cancel did: the running work was broken off and ends soon (Broken), or it could not
// be stopped and is left to run on unobserved (Orphaned).
enum class TaskCancelResult : int { Broken = 0, Orphaned = 1 };

// A unit of work that the task service runs.
class IAsyncTask : public RefCntObject
{
public:
    ~IAsyncTask() override = default;
    virtual void Execute() = 0;
    // Asks the task to stop. The task service calls it once per waiting run, on the thread that
    // cancels, in the waiting thread's session context.
    virtual TaskCancelResult Cancel() = 0;
    // A task whose cancel cannot stop it at once may ask to be left running unobserved.
    virtual bool ShouldOrphanOnCancel() const = 0;

protected:
    virtual void ExecuteImpl() = 0;

public:
    // Rethrows on the waiting thread the failure that the task's run ended with.
    virtual void CheckExceptions() = 0;
    virtual TString GetTaskName() const = 0;
};

// A cancellable task: Execute runs ExecuteImpl under a cancel token of the task's own (made below
// the executing thread's token), so that the body sees a cancel through WasCancelled and through
// CancelMgr::ThrowIfCancelled, and keeps the body's failure for CheckExceptions.
class ComputeTask : public IAsyncTask
{
public:
    ComputeTask() = default;

    // ExecuteImpl always runs, also after an early Cancel: its cancel checks end it then, and a
    // body that must hand over an end mark on every way out can still do so.
    void Execute() override;
    TaskCancelResult Cancel() override;
    bool ShouldOrphanOnCancel() const override { return false; }
    void CheckExceptions() override;
    TString GetTaskName() const override { return TString(u"ComputeTask"); }

    // Cancelled itself, or through the token of the thread that executes it.
    bool WasCancelled() const;
    bool HasFinished() const;

protected:
    void ExecuteImpl() override = 0;

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    bool m_finished = false;
    RefCntPtr<TCancelEvent> m_cancelEvent;
    std::exception_ptr m_exception;
};
