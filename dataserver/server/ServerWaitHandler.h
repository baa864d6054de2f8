#pragma once

#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/CorvaneCS.h"
#include "platform/corcore/ISessionBusyTracker.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The watchdog of a session's waits for asynchronous tasks. As the request thread's wait handler
// it cuts a wait short at the query limit, cancels the task and gives it the cancel time-out to
// stop; a task that still runs then is kept alive as the session's zombie, and every later wait
// fails until it ends. As the session's busy tracker it lets others see, cancel and wait for the
// running task.
class ServerWaitHandler final : public AsyncTask::IWaitHandler, public ISessionBusyTracker
{
public:
    // Milliseconds each.
    ServerWaitHandler(std::int64_t queryLimit, std::int64_t cancelTimeout);

    void OnWait(AsyncTask::IWrappedFuture &future) override;
    AsyncTask::FutureStatus OnWaitWithDuration(AsyncTask::IWrappedFuture &future, std::int64_t milliseconds) override;

    bool IsBusy() override;
    void Cancel() override;
    AsyncTask::FutureStatus WaitFor(std::int64_t milliseconds) override;
    std::shared_ptr<AsyncTask::IWrappedFuture> GetZombieFuture() override;

    // Returns the future that was active before; raises ResourceGovernorException while a zombie
    // lives (cancelling the given future first when it has not started).
    AsyncTask::IWrappedFuture *SetActiveFuture(AsyncTask::IWrappedFuture *future);

    // Install and remove the handler of the calling thread's session context as the thread's wait
    // handler.
    static void AttachToThread();
    static void DetachFromThread();

private:
    void ClearFinishedZombie();
    std::int64_t GetQueryLimit() const;
    [[noreturn]] void ThrowResourceGovernor(std::int64_t queryLimit) const;

    CorvaneCS m_cs;
    AsyncTask::IWrappedFuture *m_activeFuture = nullptr;
    std::shared_ptr<AsyncTask::IWrappedFuture> m_zombieFuture;
    const std::int64_t m_queryLimit;
    const std::int64_t m_cancelTimeout;
    std::atomic<std::uint64_t> m_ownerThread{0};
};
