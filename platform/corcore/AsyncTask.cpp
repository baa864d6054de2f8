#include "platform/corcore/AsyncTask.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/TSystem.h"
#include "platform/corcore/ThreadContext.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

namespace AsyncTask {

namespace {

thread_local TLS t_tls;
thread_local bool t_isPoolThread = false;

// More queued tasks than this are refused (they run on threads of their own or deferred), so that
// a flood of launches cannot grow the queue without bound.
constexpr std::size_t kMaxQueuedTasks = 4096;
constexpr unsigned kMinPoolThreads = 2;
constexpr unsigned kMaxPoolThreads = 8;

void RunJob(const std::function<void()> &job) noexcept
{
    try {
        job();
    } catch (...) {
        // Runners store their failures in their state; a job must never end a worker thread.
        LogMessage(TLog::Error, TString(u"AsyncTask: a task's runner raised an exception"));
    }
}

// A small fixed pool of workers over one queue.
class ThreadPool
{
public:
    static ThreadPool &Instance()
    {
        // Never destroyed: tasks may still be queued while static objects go away.
        static ThreadPool *pool = new ThreadPool();
        return *pool;
    }

    bool TrySchedule(std::function<void()> job)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_state == State::NotStarted)
            StartLocked(0);
        if (m_state != State::Running)
            return false;
        // A task launched from a pool thread is often waited for by that thread; queued behind busy
        // workers it could wait forever, so it is taken only when a worker is free for it now.
        if (t_isPoolThread && m_idleWorkers <= m_jobs.size())
            return false;
        if (m_jobs.size() >= kMaxQueuedTasks)
            return false;
        m_jobs.push_back(std::move(job));
        m_workAvailable.notify_one();
        return true;
    }

    void Start(unsigned threadCount)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_state != State::Running)
            StartLocked(threadCount);
    }

    void Stop()
    {
        COR_CHECK(!t_isPoolThread);
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_state != State::Running) {
                m_state = State::Stopped;
                return;
            }
            m_state = State::Stopping;
            workers.swap(m_workers);
        }
        m_workAvailable.notify_all();
        for (std::thread &worker : workers)
            worker.join();
        std::lock_guard<std::mutex> guard(m_mutex);
        m_state = State::Stopped;
        m_idleWorkers = 0;
    }

    unsigned Size() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return static_cast<unsigned>(m_workers.size());
    }

private:
    enum class State { NotStarted, Running, Stopping, Stopped };

    void StartLocked(unsigned threadCount)
    {
        if (threadCount == 0)
            threadCount = std::clamp(std::thread::hardware_concurrency(), kMinPoolThreads, kMaxPoolThreads);
        m_state = State::Running;
        for (unsigned index = 0; index < threadCount; ++index) {
            try {
                m_workers.emplace_back([this] { WorkerLoop(); });
                ++m_idleWorkers;
            } catch (const std::system_error &) {
                break;
            }
        }
        if (m_workers.empty())
            m_state = State::Stopped;
    }

    void WorkerLoop()
    {
        t_isPoolThread = true;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_workAvailable.wait(lock, [this] { return !m_jobs.empty() || m_state == State::Stopping; });
            if (m_jobs.empty())
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            --m_idleWorkers;
            lock.unlock();
            RunJob(job);
            job = nullptr;
            lock.lock();
            ++m_idleWorkers;
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_workers;
    std::size_t m_idleWorkers = 0;
    State m_state = State::NotStarted;
};

// The threads of dedicated tasks. A thread whose task has ended waits a while for the next one
// before it ends, so that tasks launched one after another (a data server's query steps) do not
// each create a thread, with its stack and the allocator's pool a new thread takes. A launch
// never waits for a busy thread: without a waiting one it starts a thread of its own. The waiting
// threads are bounded in number and in time, so that a burst of tasks leaves nothing behind.
class DedicatedThreads
{
public:
    static DedicatedThreads &Instance()
    {
        // Never destroyed: waiting threads may still read it while static objects go away.
        static DedicatedThreads *threads = new DedicatedThreads();
        return *threads;
    }

    bool Run(std::function<void()> runner)
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // Each handed runner has a waiting thread of its own: one that stops waiting takes a
            // runner when one is there.
            if (m_waiting > m_handed.size()) {
                m_handed.push_back(std::move(runner));
                m_runnerHanded.notify_one();
                return true;
            }
        }
        try {
            std::thread([this, first = std::move(runner)]() mutable { ThreadLoop(std::move(first)); }).detach();
            return true;
        } catch (const std::system_error &error) {
            LogMessage(TLog::Warning, TString(u"AsyncTask: no thread for a task: ") + TString(error.what()));
            return false;
        }
    }

    void SetReuse(unsigned maxWaiting, std::int64_t idleMilliseconds)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_maxWaiting = maxWaiting;
        m_idle = std::chrono::milliseconds(idleMilliseconds);
        // Threads waiting beyond the new bound end now.
        m_runnerHanded.notify_all();
    }

    unsigned Waiting() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return static_cast<unsigned>(m_waiting);
    }

private:
    void ThreadLoop(std::function<void()> runner)
    {
        for (;;) {
            RunJob(runner);
            runner = nullptr;
            // The next task finds the thread as a new thread would be.
            ThreadContext::CleanupThread();
            ProgressMgr::CleanupThread();
            TLS::Get().SetWaitHandler(nullptr);
            TLS::Get().SetDepth(0);

            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_waiting >= m_maxWaiting)
                return;
            ++m_waiting;
            // The idle time is read again on each wake, so that a shorter one ends a wait at once.
            const auto since = std::chrono::steady_clock::now();
            while (m_handed.empty() && m_waiting <= m_maxWaiting) {
                if (m_runnerHanded.wait_until(lock, since + m_idle) == std::cv_status::timeout)
                    break;
            }
            --m_waiting;
            if (m_handed.empty())
                return;
            runner = std::move(m_handed.front());
            m_handed.pop_front();
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_runnerHanded;
    std::deque<std::function<void()>> m_handed;
    std::size_t m_waiting = 0;
    std::size_t m_maxWaiting = kDefaultMaxWaitingThreads;
    std::chrono::milliseconds m_idle{kDefaultThreadIdleMilliseconds};
};

std::mutex &HookMutex()
{
    static std::mutex *mutex = new std::mutex();
    return *mutex;
}

SharedStateCreatedHook &Hook()
{
    static SharedStateCreatedHook *hook = new SharedStateCreatedHook();
    return *hook;
}

void ApplyOnSharedStateCreatedHook(const std::shared_ptr<SharedStateBase> &state)
{
    SharedStateCreatedHook hook;
    {
        std::lock_guard<std::mutex> guard(HookMutex());
        hook = Hook();
    }
    if (hook)
        hook(state);
}

// The task's nesting depth on this thread for the scope.
class DepthScope
{
public:
    explicit DepthScope(int depth) : m_previous(TLS::Get().GetDepth()) { TLS::Get().SetDepth(depth); }
    ~DepthScope() { TLS::Get().SetDepth(m_previous); }
    DepthScope(const DepthScope &) = delete;
    DepthScope &operator=(const DepthScope &) = delete;

private:
    int m_previous;
};

// A deferred state taken by a waiter on the main thread, run as a mode-1 launch would run it.
bool RunDeferredElsewhere(const std::shared_ptr<SharedStateBase> &state)
{
    auto runner = [state] { state->Run(false); };
    return ScheduleOnThreadPool(runner, kLaunchPoolOrThread) || RunOnDedicatedThread(runner);
}

using ReadyCallbacks = std::map<std::uint64_t, std::function<void()>>;

void CallReadyCallbacks(ReadyCallbacks &callbacks) noexcept
{
    for (auto &entry : callbacks) {
        try {
            entry.second();
        } catch (...) {
            LogMessage(TLog::Error, TString(u"AsyncTask: a ready callback raised an exception"));
        }
    }
}

} // namespace

InvalidFutureException::InvalidFutureException() : CorvaneException(TString(u"The future holds no task."))
{ }

CancelException::CancelException() : CorvaneCancelException(TString(u"The task was cancelled."), false)
{ }

TLS &TLS::Get()
{
    return t_tls;
}

void SharedStateBase::SetWhenCanceled(WhenCanceled whenCanceled)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_whenCanceled = whenCanceled;
}

void SharedStateBase::SetSkipCancelCheck(bool skip)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_skipCancelCheck = skip;
}

void SharedStateBase::SetLaunchContext(RefCntPtr<TCancelEvent> launcherCancelEvent, int launchDepth)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_launchCancelEvent = std::move(launcherCancelEvent);
    m_launchDepth = launchDepth;
}

void SharedStateBase::SetDeferred()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_deferred = true;
}

bool SharedStateBase::IsDeferred() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_deferred && !m_deferredTaken && !m_ready;
}

bool SharedStateBase::TryTakingDeferredOwnership()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_deferred || m_deferredTaken || m_started || m_ready)
        return false;
    m_deferredTaken = true;
    return true;
}

bool SharedStateBase::IsReady() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_ready;
}

bool SharedStateBase::IsCancelled() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_cancelled;
}

void SharedStateBase::Wait() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_readyChanged.wait(lock, [this] { return m_ready; });
}

bool SharedStateBase::WaitFor(std::int64_t milliseconds) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitTime::WaitOn(m_readyChanged, lock, milliseconds, [this] { return m_ready; });
}

void SharedStateBase::SetCancelEvent(RefCntPtr<TCancelEvent> cancelEvent)
{
    bool signalNow = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_cancelEvent = cancelEvent;
        // A cancel that came between the start and this call must still reach the body.
        signalNow = m_cancelled;
    }
    if (signalNow && cancelEvent)
        cancelEvent->Signal();
}

void SharedStateBase::SetException(std::exception_ptr exception)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_ready)
        m_exception = std::move(exception);
}

std::exception_ptr SharedStateBase::GetException() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_exception;
}

void SharedStateBase::FinishLocked(std::exception_ptr exception, ReadyCallbacks &callbacks)
{
    if (exception)
        m_exception = std::move(exception);
    m_ready = true;
    callbacks.swap(m_readyCallbacks);
}

void SharedStateBase::MarkAsReady()
{
    ReadyCallbacks callbacks;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_ready)
            return;
        FinishLocked(nullptr, callbacks);
    }
    m_readyChanged.notify_all();
    CallReadyCallbacks(callbacks);
}

void SharedStateBase::Cancel()
{
    ReadyCallbacks callbacks;
    RefCntPtr<TCancelEvent> cancelEvent;
    bool dropBody = false;
    bool becameReady = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_cancelled = true;
        cancelEvent = m_cancelEvent;
        if (!m_ready && !m_started) {
            // Not started: it never will be.
            dropBody = true;
            becameReady = true;
        } else if (!m_ready && m_whenCanceled == WhenCanceled::EndAtOnce) {
            becameReady = true;
        }
        if (becameReady)
            FinishLocked(std::make_exception_ptr(CancelException()), callbacks);
    }
    if (dropBody)
        ReleaseBody();
    if (cancelEvent)
        cancelEvent->Signal();
    if (!becameReady)
        return;
    m_readyChanged.notify_all();
    CallReadyCallbacks(callbacks);
}

std::uint64_t SharedStateBase::AddReadyCallback(std::function<void()> callback)
{
    std::uint64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        id = m_nextCallbackId++;
        if (!m_ready) {
            m_readyCallbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    ReadyCallbacks now;
    now.emplace(id, std::move(callback));
    CallReadyCallbacks(now);
    return id;
}

bool SharedStateBase::RemoveReadyCallback(std::uint64_t id)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_readyCallbacks.erase(id) > 0;
}

bool SharedStateBase::BeginRun()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_started || m_ready)
        return false;
    m_started = true;
    return true;
}

void SharedStateBase::MarkLaunched()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_launched = true;
}

bool SharedStateBase::IsLaunched() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_launched;
}

bool SharedStateBase::BeginReleaseWait()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_releaseWaited)
        return false;
    m_releaseWaited = true;
    return true;
}

void SharedStateBase::Run(bool onWaitingThread)
{
    if (!BeginRun())
        return;
    RefCntPtr<TCancelEvent> inherited;
    int depth = 0;
    bool skipCancelCheck = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        inherited = m_launchCancelEvent;
        depth = m_launchDepth + (onWaitingThread ? 0 : 1);
        skipCancelCheck = m_skipCancelCheck;
    }
    if (!inherited && onWaitingThread)
        inherited = CancelMgr::GetCancelEvent();
    try {
        // The body runs under a token of its own below the launcher's: a cancel of the launcher
        // reaches the task, a cancel of the task does not reach the launcher.
        CancelEventScope impersonation(new TCancelEvent(inherited));
        SetCancelEvent(CancelMgr::GetCancelEvent());
        DepthScope depthScope(depth);
        if (!skipCancelCheck)
            CancelMgr::ThrowIfCancelled();
        InvokeBody();
    } catch (...) {
        SetException(std::current_exception());
    }
    ReleaseBody();
    MarkAsReady();
}

void WrappedFutureBase::Wait()
{
    if (!m_state)
        throw InvalidFutureException();
    if (m_state->TryTakingDeferredOwnership()) {
        // The main thread never runs a deferred task itself: it is launched again as a pool task
        // (else on a thread of its own) and waited for, so that the windows' thread only waits.
        if (!TSystem::IsDesktopMainThread() || !RunDeferredElsewhere(m_state)) {
            m_state->Run(true);
            return;
        }
    }
    m_state->Wait();
}

FutureStatus WrappedFutureBase::WaitFor(std::int64_t milliseconds)
{
    if (!m_state)
        throw InvalidFutureException();
    if (m_state->IsDeferred())
        return FutureStatus::Deferred;
    return m_state->WaitFor(milliseconds) ? FutureStatus::Ready : FutureStatus::Timeout;
}

bool WrappedFutureBase::IsDeferred() const
{
    return m_state && m_state->IsDeferred();
}

bool WrappedFutureBase::IsReady() const
{
    return m_state && m_state->IsReady();
}

void WrappedFutureBase::Cancel()
{
    CancelState(m_state.get());
}

std::uint64_t WrappedFutureBase::AddReadyCallback(std::function<void()> callback)
{
    if (!m_state)
        throw InvalidFutureException();
    return m_state->AddReadyCallback(std::move(callback));
}

bool WrappedFutureBase::RemoveReadyCallback(std::uint64_t id)
{
    return m_state && m_state->RemoveReadyCallback(id);
}

std::shared_ptr<IWrappedFuture> WrappedFutureBase::MakeStrongReference() const
{
    return std::make_shared<WrappedFutureBase>(m_state);
}

void WaitForState(const std::shared_ptr<SharedStateBase> &state)
{
    if (!state)
        throw InvalidFutureException();
    if (state->IsReady())
        return;
    WrappedFutureBase wrapped(state);
    // A copy: the handler may detach itself from the thread while it waits.
    std::shared_ptr<IWaitHandler> handler = TLS::Get().GetWaitHandler();
    if (handler) {
        handler->OnWait(wrapped);
        return;
    }
    wrapped.Wait();
}

FutureStatus WaitForState(const std::shared_ptr<SharedStateBase> &state, std::int64_t milliseconds)
{
    if (!state)
        throw InvalidFutureException();
    if (state->IsReady())
        return FutureStatus::Ready;
    WrappedFutureBase wrapped(state);
    std::shared_ptr<IWaitHandler> handler = TLS::Get().GetWaitHandler();
    if (handler)
        return handler->OnWaitWithDuration(wrapped, milliseconds);
    return wrapped.WaitFor(milliseconds);
}

void CancelState(SharedStateBase *state)
{
    if (!state)
        throw InvalidFutureException();
    state->Cancel();
}

void CheckForException(const SharedStateBase *state)
{
    if (!state)
        throw InvalidFutureException();
    if (std::exception_ptr exception = state->GetException())
        std::rethrow_exception(exception);
}

void LaunchState(LaunchPolicy policy, const std::shared_ptr<SharedStateBase> &state)
{
    COR_CHECK(state != nullptr);
    ApplyOnSharedStateCreatedHook(state);
    state->SetLaunchContext(CancelMgr::GetCancelEvent(), TLS::Get().GetDepth());
    auto runner = [state] { state->Run(false); };
    if ((policy & ~LaunchPolicy(1 | 4)) == 0 && ScheduleOnThreadPool(runner, policy)) {
        state->MarkLaunched();
        return;
    }
    if ((policy & ~LaunchPolicy(2)) != 0 && RunOnDedicatedThread(runner)) {
        state->MarkLaunched();
        return;
    }
    state->SetDeferred();
    state->MarkLaunched();
}

bool ScheduleOnThreadPool(std::function<void()> runner, LaunchPolicy /*policy*/)
{
    return ThreadPool::Instance().TrySchedule(std::move(runner));
}

bool RunOnDedicatedThread(std::function<void()> runner)
{
    return DedicatedThreads::Instance().Run(std::move(runner));
}

void SetDedicatedThreadReuse(unsigned maxWaitingThreads, std::int64_t idleMilliseconds)
{
    DedicatedThreads::Instance().SetReuse(maxWaitingThreads, idleMilliseconds);
}

unsigned GetWaitingDedicatedThreadCount()
{
    return DedicatedThreads::Instance().Waiting();
}

bool IsThreadPoolThread()
{
    return t_isPoolThread;
}

void InitializeAsyncTask(unsigned threadCount)
{
    ThreadPool::Instance().Start(threadCount);
}

void DeinitializeAsyncTask()
{
    ThreadPool::Instance().Stop();
}

unsigned GetThreadPoolSize()
{
    return ThreadPool::Instance().Size();
}

void SetSharedStateCreatedHook(SharedStateCreatedHook hook)
{
    std::lock_guard<std::mutex> guard(HookMutex());
    Hook() = std::move(hook);
}

void WaitForReleasedState(const std::shared_ptr<SharedStateBase> &state) noexcept
{
    try {
        WaitForState(state);
    } catch (const CorvaneException &exception) {
        LogMessage(TLog::Warning,
            TString(u"AsyncTask: waiting for a released task failed: ") + exception.GetConcatenatedMessages());
    } catch (...) {
        LogMessage(TLog::Warning, TString(u"AsyncTask: waiting for a released task failed"));
    }
    if (state->IsReady())
        return;
    // The thread's handler gave up (or failed): wait without it, since the state goes next.
    try {
        WrappedFutureBase(state).Wait();
    } catch (...) {
        LogMessage(TLog::Warning, TString(u"AsyncTask: waiting for a released task failed"));
    }
}

void ReportStateReleasedBeforeReady() noexcept
{
    LogMessage(TLog::Error, TString(u"AsyncTask: a task's state was released before the task was ready"));
}

} // namespace AsyncTask
