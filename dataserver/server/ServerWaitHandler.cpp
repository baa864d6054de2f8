/*
 * Limits how long a thread waits for a task and lets other threads cancel or watch that task.
 * OnWait sends a started task through OnWaitWithDuration, which registers the future as active,
 * waits up to the query limit, cancels, waits a little more and at last gives up with a
 * ResourceGovernorException. A future given up on is kept as the zombie, and until it finishes
 * SetActiveFuture refuses new work. The lock m_cs guards both futures. AttachToThread installs the
 * session's handler on the calling thread, and DetachFromThread must run there under the same
 * session context.
 */
#include "dataserver/server/ServerWaitHandler.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordatamodel/ResourceGovernorException.h"
#include "platform/corsys/CorvaneException.h"

#include <algorithm>
#include <limits>

using AsyncTask::FutureStatus;
using AsyncTask::IWrappedFuture;

namespace {

constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

// The right operand must not be negative, or the subtraction itself would overflow. With left at
// kNoLimit and right at 5000 the result stays kNoLimit instead of wrapping.
std::int64_t SaturatingSum(std::int64_t left, std::int64_t right)
{
    return left > kNoLimit - right ? kNoLimit : left + right;
}

// The exception carries a 32-bit limit: the sum is taken in 64 bits and capped, so that two long
// limits are not reported as a short one that wrapped.
std::uint32_t ReportedLimit(std::int64_t milliseconds)
{
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(milliseconds, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Puts the future that was active before a wait back, also when the wait ends by an exception.
class ActiveFutureRestorer
{
public:
    ActiveFutureRestorer(CorvaneCS &cs, IWrappedFuture *&active, IWrappedFuture *previous)
        : m_cs(cs), m_active(active), m_previous(previous)
    { }
    // Writes the field directly, since SetActiveFuture can throw while a zombie runs and an
    // exception leaving a destructor ends the program.
    ~ActiveFutureRestorer()
    {
        AutoSynchronize lock(m_cs, "ServerWaitHandler::SetActiveFuture");
        m_active = m_previous;
    }
    ActiveFutureRestorer(const ActiveFutureRestorer &) = delete;
    ActiveFutureRestorer &operator=(const ActiveFutureRestorer &) = delete;

private:
    CorvaneCS &m_cs;
    IWrappedFuture *&m_active;
    IWrappedFuture *m_previous;
};

} // namespace

ServerWaitHandler::ServerWaitHandler(std::int64_t queryLimit, std::int64_t cancelTimeout)
    : m_queryLimit(queryLimit), m_cancelTimeout(cancelTimeout)
{ }

void ServerWaitHandler::ThrowResourceGovernor(std::int64_t queryLimit) const
{
    throw ResourceGovernorException(
        ResourceGovernorException::QueryTime, ReportedLimit(SaturatingSum(queryLimit, m_cancelTimeout)));
}

// Callers hold m_cs. A finished zombie is dropped only when a later call looks, so the log line
// tells when the end was noticed, not when it came.
void ServerWaitHandler::ClearFinishedZombie()
{
    if (!m_zombieFuture || !m_zombieFuture->IsReady())
        return;
    LogMessage(TLog::Error, TString(u"ServerWaitHandler: long-running task finally finished."));
    m_zombieFuture.reset();
}

// Returns the future that was active, which the caller must put back after its wait so that nested
// waits unwind in order. When it throws, the active future is unchanged.
IWrappedFuture *ServerWaitHandler::SetActiveFuture(IWrappedFuture *future)
{
    AutoSynchronize lock(m_cs, "ServerWaitHandler::SetActiveFuture");
    ClearFinishedZombie();
    if (m_zombieFuture) {
        // A task that has not started never will: the session takes no new work while the
        // abandoned one runs.
        if (future && future->IsDeferred())
            future->Cancel();
        ThrowResourceGovernor(m_queryLimit);
    }
    IWrappedFuture *previous = m_activeFuture;
    m_activeFuture = future;
    return previous;
}

std::int64_t ServerWaitHandler::GetQueryLimit() const
{
    if (SessionContext::HasSessionContext()) {
        // A session limit of 0 means none is set, and the handler's own limit applies.
        const std::uint32_t sessionLimit = SessionContext::Get().GetResourceLimits().queryTimeLimit;
        if (sessionLimit != 0)
            return sessionLimit;
    }
    return m_queryLimit;
}

// Example with a limit of 30000 and a cancel timeout of 5000: an endless wait cancels after 30000,
// waits 5000 more and throws, reporting 35000. A request of 32000 cancels at 30000, waits only the
// 2000 left and returns Timeout without a zombie, since 35000 is not below 32000.
FutureStatus ServerWaitHandler::OnWaitWithDuration(IWrappedFuture &future, std::int64_t requested)
{
    // A deferred task runs only when waited for without a limit; it is never timed.
    if (future.IsDeferred())
        return FutureStatus::Deferred;
    IWrappedFuture *previous = SetActiveFuture(&future);
    const std::int64_t limit = GetQueryLimit();
    FutureStatus status = future.WaitFor(std::min(requested, limit));
    // A caller that asked for no more than the limit just gets its Timeout, and the task is not
    // cancelled.
    if (status == FutureStatus::Timeout && limit < requested) {
        LogMessage(TLog::Error,
            u"ServerWaitHandler cancelling task after wait of " + TString::number(static_cast<long long>(limit)) +
                u" ms");
        future.Cancel();
        status = future.WaitFor(std::min(requested - limit, m_cancelTimeout));
        if (status == FutureStatus::Timeout && SaturatingSum(limit, m_cancelTimeout) < requested) {
            AutoSynchronize lock(m_cs, "ServerWaitHandler::OnWaitWithDuration");
            LogMessage(TLog::Error,
                u"ServerWaitHandler throwing after additional wait of " +
                    TString::number(static_cast<long long>(m_cancelTimeout)) + u" ms");
            // The caller may drop its future once the exception unwinds, so the zombie needs a
            // reference of its own. The previous future is put back by hand because
            // SetActiveFuture would now throw while the zombie runs.
            m_zombieFuture = m_activeFuture->MakeStrongReference();
            m_activeFuture = previous;
            ThrowResourceGovernor(limit);
        }
    }
    SetActiveFuture(previous);
    return status;
}

void ServerWaitHandler::OnWait(IWrappedFuture &future)
{
    if (future.IsDeferred()) {
        ActiveFutureRestorer restorer(m_cs, m_activeFuture, SetActiveFuture(&future));
        future.Wait();
        return;
    }
    const FutureStatus status = OnWaitWithDuration(future, kNoLimit);
    COR_CHECK(status == FutureStatus::Ready);
}

bool ServerWaitHandler::IsBusy()
{
    AutoSynchronize lock(m_cs, "ServerWaitHandler::IsBusy");
    ClearFinishedZombie();
    return m_activeFuture || m_zombieFuture;
}

void ServerWaitHandler::Cancel()
{
    // The cancel reaches the task's own Cancel, which may take long (a break sent to a server, a
    // connection closed): it runs on a reference of its own, outside the handler's lock.
    std::shared_ptr<IWrappedFuture> active;
    {
        AutoSynchronize lock(m_cs, "ServerWaitHandler::Cancel");
        if (m_activeFuture)
            active = m_activeFuture->MakeStrongReference();
    }
    if (active)
        active->Cancel();
}

FutureStatus ServerWaitHandler::WaitFor(std::int64_t milliseconds)
{
    // The lock is held through the wait: the request thread's closing SetActiveFuture waits for it,
    // so the active future stays valid here.
    AutoSynchronize lock(m_cs, "ServerWaitHandler::WaitFor");
    if (m_activeFuture)
        return m_activeFuture->WaitFor(milliseconds);
    if (m_zombieFuture)
        return m_zombieFuture->WaitFor(milliseconds);
    return FutureStatus::Ready;
}

std::shared_ptr<IWrappedFuture> ServerWaitHandler::GetZombieFuture()
{
    AutoSynchronize lock(m_cs, "ServerWaitHandler::GetZombieFuture");
    ClearFinishedZombie();
    return m_zombieFuture;
}

void ServerWaitHandler::AttachToThread()
{
    const std::shared_ptr<ISessionBusyTracker> tracker = SessionContext::Get().GetSessionBusyTracker();
    COR_CHECK(tracker);
    const std::shared_ptr<ServerWaitHandler> handler = std::dynamic_pointer_cast<ServerWaitHandler>(tracker);
    if (!handler)
        return;
    AsyncTask::TLS &tls = AsyncTask::TLS::Get();
    COR_CHECK(!tls.GetWaitHandler());
    tls.SetWaitHandler(handler);
    // An owner of 0 means no thread. The exchange takes ownership even from another thread, whose
    // own wait handler setting is not touched here.
    const std::uint64_t previousOwner = handler->m_ownerThread.exchange(TSystem::ThreadID());
    if (previousOwner != 0)
        LogMessage(TLog::Warning,
            u"Stole ServerWaitHandler from thread " + TString::number(static_cast<unsigned long long>(previousOwner)));
}

void ServerWaitHandler::DetachFromThread()
{
    AsyncTask::TLS &tls = AsyncTask::TLS::Get();
    const std::shared_ptr<AsyncTask::IWaitHandler> threadHandler = tls.GetWaitHandler();
    if (!threadHandler)
        return;
    const std::shared_ptr<ServerWaitHandler> handler =
        std::dynamic_pointer_cast<ServerWaitHandler>(SessionContext::Get().GetSessionBusyTracker());
    // A tracker that is missing or of another type gives a null handler, which fails this
    // comparison too, so the code below can dereference it.
    if (static_cast<AsyncTask::IWaitHandler *>(handler.get()) != threadHandler.get())
        ThrowLogicException(
            TString(__FILE__), __LINE__, TString(u"static_cast<IWaitHandler*>(handler.get()) == threadHandler"));
    tls.SetWaitHandler(nullptr);
    std::uint64_t owner = TSystem::ThreadID();
    // On failure the exchange writes the actual owner into the local variable, which the log then
    // names; a handler taken over by another thread stays with it.
    if (!handler->m_ownerThread.compare_exchange_strong(owner, 0))
        LogMessage(TLog::Warning,
            u"Tried to detach ServerWaitHandler, but thread " +
                TString::number(static_cast<unsigned long long>(owner)) + u" already had it");
}
