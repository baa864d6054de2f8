#pragma once

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/WaitTime.h"
#include "platform/corsys/CorvaneException.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// The platform's asynchronous tasks: a body runs on the thread pool, on a dedicated thread or,
// deferred, on the thread that waits for it. A future observes the task's shared state; every
// untimed wait of a thread runs through the wait handler installed for that thread, when there is
// one. Dropping the last reference to a state that is not ready waits for the task first.
namespace AsyncTask {

// The launch policy, a set of bits. With no bit other than 1 and 4 the task is queued on the pool;
// when the pool refuses it, any bit other than 2 starts a dedicated thread, else it is deferred.
using LaunchPolicy = std::uint32_t;
constexpr LaunchPolicy kLaunchPoolOrDeferred = 0;
constexpr LaunchPolicy kLaunchPoolOrThread = 1;
constexpr LaunchPolicy kLaunchDeferred = 2;
constexpr LaunchPolicy kLaunchDedicatedThread = 3;

enum class FutureStatus : int { Deferred = 0, Ready = 1, Timeout = 2 };

// What cancelling a running task does to its future: wait until the body ends (0), or make the
// future ready at once with CancelException while the body runs on unobserved (1).
enum class WhenCanceled : int { WaitForTask = 0, EndAtOnce = 1 };

// A wait, cancel or check on a future that holds no task.
class InvalidFutureException : public CorvaneException
{
public:
    InvalidFutureException();
    CorvaneException *Clone() const override { return new InvalidFutureException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }
};

// The failure of a task that was cancelled before it started, or abandoned by its cancel.
class CancelException : public CorvaneCancelException
{
public:
    CancelException();
    CorvaneException *Clone() const override { return new CancelException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }
};

// A future as the wait handlers see it.
class IWrappedFuture
{
public:
    // Runs a deferred task on the calling thread when it can take the deferred ownership, else
    // waits for the task.
    virtual void Wait() = 0;
    // A deferred task gives Deferred without waiting; otherwise waits at most the duration.
    virtual FutureStatus WaitFor(std::int64_t milliseconds) = 0;
    virtual bool IsDeferred() const = 0;
    virtual bool IsReady() const = 0;
    virtual void Cancel() = 0;
    // Calls the callback once the task is ready, on the thread that makes it ready (at once, on
    // this thread, when it already is). The id removes a callback that has not run yet.
    virtual std::uint64_t AddReadyCallback(std::function<void()> callback) = 0;
    virtual bool RemoveReadyCallback(std::uint64_t id) = 0;
    // A new future that holds its own reference to the task's state.
    virtual std::shared_ptr<IWrappedFuture> MakeStrongReference() const = 0;
    virtual ~IWrappedFuture() = default;
};

// Watches the waits of the thread it is installed for.
class IWaitHandler
{
public:
    // A wait without time limit.
    virtual void OnWait(IWrappedFuture &future) = 0;
    virtual FutureStatus OnWaitWithDuration(IWrappedFuture &future, std::int64_t milliseconds) = 0;
    virtual ~IWaitHandler() = default;
};

// The calling thread's task data.
class TLS
{
public:
    static TLS &Get();

    const std::shared_ptr<IWaitHandler> &GetWaitHandler() const { return m_waitHandler; }
    // An empty handler removes the thread's handler.
    void SetWaitHandler(std::shared_ptr<IWaitHandler> handler) { m_waitHandler = std::move(handler); }
    // How deeply the running task is nested in other tasks; 0 outside any task.
    int GetDepth() const { return m_depth; }
    void SetDepth(int depth) { m_depth = depth; }
    RefCntPtr<TCancelEvent> GetCancelEvent() const { return CancelMgr::GetCancelEvent(); }

private:
    std::shared_ptr<IWaitHandler> m_waitHandler;
    int m_depth = 0;
};

// Readiness, deferral, cancellation and the stored failure of one task. The body and its result
// are the typed SharedState's.
class SharedStateBase
{
public:
    SharedStateBase() = default;
    SharedStateBase(const SharedStateBase &) = delete;
    SharedStateBase &operator=(const SharedStateBase &) = delete;
    virtual ~SharedStateBase() = default;

    void SetWhenCanceled(WhenCanceled whenCanceled);
    // Lets the run skip its check of the inherited cancel token before the body starts.
    void SetSkipCancelCheck(bool skip);
    // Who launched the task: the run inherits that thread's cancel token and runs one level deeper.
    void SetLaunchContext(RefCntPtr<TCancelEvent> launcherCancelEvent, int launchDepth);

    void SetDeferred();
    // True while the task waits to be run by a waiter.
    bool IsDeferred() const;
    // Claims the run of a deferred task for the calling thread; true for exactly one caller.
    bool TryTakingDeferredOwnership();
    bool IsReady() const;
    bool IsCancelled() const;
    void Wait() const;
    bool WaitFor(std::int64_t milliseconds) const;

    // The token of the running body; a cancel signals it.
    void SetCancelEvent(RefCntPtr<TCancelEvent> cancelEvent);
    // Ignored once the state is ready.
    void SetException(std::exception_ptr exception);
    std::exception_ptr GetException() const;
    void MarkAsReady();
    void Cancel();

    std::uint64_t AddReadyCallback(std::function<void()> callback);
    bool RemoveReadyCallback(std::uint64_t id);

    // Runs the task on the calling thread, unless it has started or ended already. The body's
    // exceptions are stored; the state is ready afterwards.
    void Run(bool onWaitingThread);

    // Set once a runner holds the state or a waiter may run it (deferred). A state that was never
    // launched (its launch failed) is not waited for: nothing would ever make it ready.
    void MarkLaunched();
    bool IsLaunched() const;
    // The release of a state waits for it once; true for the first call only.
    bool BeginReleaseWait();

protected:
    virtual void InvokeBody() = 0;
    virtual void ReleaseBody() noexcept = 0;

private:
    bool BeginRun();
    void FinishLocked(std::exception_ptr exception, std::map<std::uint64_t, std::function<void()>> &callbacks);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_readyChanged;
    WhenCanceled m_whenCanceled = WhenCanceled::WaitForTask;
    bool m_skipCancelCheck = false;
    bool m_deferred = false;
    bool m_deferredTaken = false;
    bool m_started = false;
    bool m_ready = false;
    bool m_cancelled = false;
    bool m_releaseWaited = false;
    bool m_launched = false;
    RefCntPtr<TCancelEvent> m_launchCancelEvent;
    int m_launchDepth = 0;
    RefCntPtr<TCancelEvent> m_cancelEvent;
    std::exception_ptr m_exception;
    std::uint64_t m_nextCallbackId = 1;
    std::map<std::uint64_t, std::function<void()>> m_readyCallbacks;
};

template<typename T>
class SharedState final : public SharedStateBase
{
public:
    explicit SharedState(std::function<T()> body) : m_body(std::move(body)) { }

    // The result of a task that ended without an exception.
    const T &GetResult() const
    {
        COR_CHECK(m_result.has_value());
        return *m_result;
    }

protected:
    void InvokeBody() override { m_result.emplace(m_body()); }
    void ReleaseBody() noexcept override { m_body = nullptr; }

private:
    std::function<T()> m_body;
    std::optional<T> m_result;
};

template<>
class SharedState<void> final : public SharedStateBase
{
public:
    explicit SharedState(std::function<void()> body) : m_body(std::move(body)) { }

protected:
    void InvokeBody() override { m_body(); }
    void ReleaseBody() noexcept override { m_body = nullptr; }

private:
    std::function<void()> m_body;
};

// The waits and checks behind every future; the untimed and timed waits run through the calling
// thread's wait handler when it has one. An empty state raises InvalidFutureException.
void WaitForState(const std::shared_ptr<SharedStateBase> &state);
FutureStatus WaitForState(const std::shared_ptr<SharedStateBase> &state, std::int64_t milliseconds);
void CancelState(SharedStateBase *state);
// Rethrows the exception stored in the state, if any.
void CheckForException(const SharedStateBase *state);

template<typename T>
class Future
{
public:
    Future() = default;
    explicit Future(std::shared_ptr<SharedState<T>> state) : m_state(std::move(state)) { }

    bool IsValid() const { return m_state != nullptr; }
    bool IsReady() const { return m_state && m_state->IsReady(); }
    bool IsDeferred() const { return m_state && m_state->IsDeferred(); }
    // Does not throw what the task stored; CheckForException does.
    void Wait() const { WaitForState(m_state); }
    FutureStatus WaitFor(std::int64_t milliseconds) const { return WaitForState(m_state, milliseconds); }
    void Cancel() const { CancelState(m_state.get()); }
    void CheckForException() const { AsyncTask::CheckForException(m_state.get()); }
    // Waits, rethrows the task's failure and returns its result.
    template<typename U = T>
    std::enable_if_t<!std::is_void_v<U>, U> Get() const
    {
        Wait();
        CheckForException();
        return m_state->GetResult();
    }
    void Reset() { m_state.reset(); }
    const std::shared_ptr<SharedState<T>> &GetSharedState() const { return m_state; }

private:
    std::shared_ptr<SharedState<T>> m_state;
};

// The IWrappedFuture over a task's state; it holds a reference of its own to the state.
class WrappedFutureBase : public IWrappedFuture
{
public:
    explicit WrappedFutureBase(std::shared_ptr<SharedStateBase> state) : m_state(std::move(state)) { }

    void Wait() override;
    FutureStatus WaitFor(std::int64_t milliseconds) override;
    bool IsDeferred() const override;
    bool IsReady() const override;
    void Cancel() override;
    std::uint64_t AddReadyCallback(std::function<void()> callback) override;
    bool RemoveReadyCallback(std::uint64_t id) override;
    std::shared_ptr<IWrappedFuture> MakeStrongReference() const override;

protected:
    std::shared_ptr<SharedStateBase> m_state;
};

template<typename T>
class StrongReferenceWrappedFuture;

template<typename T>
class WrappedFuture : public WrappedFutureBase
{
public:
    explicit WrappedFuture(const Future<T> &future) : WrappedFutureBase(future.GetSharedState()) { }

    using WrappedFutureBase::Wait;
    // Waits for a future: through the thread's wait handler when one is installed.
    static void Wait(const Future<T> &future) { future.Wait(); }

    std::shared_ptr<IWrappedFuture> MakeStrongReference() const override
    {
        return std::make_shared<StrongReferenceWrappedFuture<T>>(
            Future<T>(std::static_pointer_cast<SharedState<T>>(m_state)));
    }
};

template<typename T>
class StrongReferenceWrappedFuture final : public WrappedFuture<T>
{
public:
    explicit StrongReferenceWrappedFuture(const Future<T> &future) : WrappedFuture<T>(future) { }
};

// Applies the launch policy to a state; raises nothing of its own.
void LaunchState(LaunchPolicy policy, const std::shared_ptr<SharedStateBase> &state);
// Queues a runner on the pool; false when the pool refuses it (stopped, or a nested task that could
// not start at once while its launcher waits on a pool thread).
bool ScheduleOnThreadPool(std::function<void()> runner, LaunchPolicy policy);
// Runs the runner on a thread of its own: one whose dedicated task has ended and that waits for
// the next, else a new one; false when no thread could be started. The thread is the runner's
// alone until it ends, and the next runner finds no thread context, wait handler or progress
// factory of the last.
bool RunOnDedicatedThread(std::function<void()> runner);
// How many threads of ended dedicated tasks wait for the next task, and for how long each.
constexpr unsigned kDefaultMaxWaitingThreads = 16;
constexpr std::int64_t kDefaultThreadIdleMilliseconds = 10000;
void SetDedicatedThreadReuse(unsigned maxWaitingThreads, std::int64_t idleMilliseconds);
unsigned GetWaitingDedicatedThreadCount();
bool IsThreadPoolThread();

// Starts the pool with the given number of threads (0: from the processor count); a pool that
// was never started starts on first use. DeinitializeAsyncTask runs the queued tasks to their end,
// stops the threads and makes the pool refuse work until it is initialised again.
void InitializeAsyncTask(unsigned threadCount = 0);
void DeinitializeAsyncTask();
unsigned GetThreadPoolSize();

// A seam that sees every launched state (diagnostics and tests).
using SharedStateCreatedHook = std::function<void(const std::weak_ptr<SharedStateBase> &)>;
void SetSharedStateCreatedHook(SharedStateCreatedHook hook);

// Used by DeleteSharedState: waits for a released state, swallowing and logging failures.
void WaitForReleasedState(const std::shared_ptr<SharedStateBase> &state) noexcept;
void ReportStateReleasedBeforeReady() noexcept;

// The deleter of every state: when the last reference to a launched state that is not ready goes,
// it waits for the task first (running a deferred one on this thread). Waiting needs an owner
// again, so the state is revived under a fresh reference whose release ends here a second time.
template<typename T>
void DeleteSharedState(SharedState<T> *state)
{
    if (!state)
        return;
    if (!state->IsReady() && state->IsLaunched()) {
        if (state->BeginReleaseWait()) {
            try {
                std::shared_ptr<SharedState<T>> revived(state, &DeleteSharedState<T>);
                WaitForReleasedState(revived);
            } catch (...) {
                // Only the revived reference's allocation can fail; it has deleted the state then.
            }
            return;
        }
        ReportStateReleasedBeforeReady();
    }
    delete state;
}

template<typename T>
std::shared_ptr<SharedState<T>> MakeSharedState(std::function<T()> body)
{
    return std::shared_ptr<SharedState<T>>(new SharedState<T>(std::move(body)), &DeleteSharedState<T>);
}

template<typename T>
Future<T> Launch(LaunchPolicy policy, std::shared_ptr<SharedState<T>> state)
{
    LaunchState(policy, state);
    return Future<T>(std::move(state));
}

template<typename T = void, typename Callable>
Future<T> RunAsync(LaunchPolicy policy, Callable &&callable)
{
    std::shared_ptr<SharedState<T>> state = MakeSharedState<T>(std::function<T()>(std::forward<Callable>(callable)));
    state->SetWhenCanceled(WhenCanceled::WaitForTask);
    return Launch<T>(policy, std::move(state));
}

} // namespace AsyncTask
