#include "platform/corcore/CancelMgr.h"

#include "platform/corcore/WaitTime.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// One lock and one condition for every token: cancels are rare, and a child must wake when any
// ancestor is signalled, which per-token conditions would have to propagate by hand.
std::mutex &CancelMutex()
{
    static std::mutex *mutex = new std::mutex();
    return *mutex;
}

std::condition_variable &CancelSignalled()
{
    static std::condition_variable *condition = new std::condition_variable();
    return *condition;
}

thread_local RefCntPtr<TCancelEvent> t_cancelEvent;

// The watches, under a lock of their own: a watch's function may ask tokens whether they are
// signalled, which takes the tokens' lock.
struct Watches
{
    std::mutex mutex;
    std::condition_variable callEnded;
    std::vector<CancelWatch *> watches;
};

Watches &AllWatches()
{
    static Watches *watches = new Watches();
    return *watches;
}

// True when the token is the signalled one or lies below it.
bool IsAtOrBelow(const TCancelEvent *token, const TCancelEvent &signalled)
{
    for (; token; token = token->GetParent().get()) {
        if (token == &signalled)
            return true;
    }
    return false;
}

} // namespace

TCancelEvent::TCancelEvent(RefCntPtr<TCancelEvent> parent) : m_parent(std::move(parent))
{ }

void TCancelEvent::Signal()
{
    {
        std::lock_guard<std::mutex> guard(CancelMutex());
        m_signalled = true;
    }
    CancelSignalled().notify_all();
    CancelWatch::CallWatchesOf(*this);
}

void TCancelEvent::Reset()
{
    std::lock_guard<std::mutex> guard(CancelMutex());
    m_signalled = false;
}

bool TCancelEvent::IsSignalled() const
{
    std::lock_guard<std::mutex> guard(CancelMutex());
    return IsSignalledLocked();
}

bool TCancelEvent::IsSignalledLocked() const
{
    for (const TCancelEvent *event = this; event; event = event->m_parent.get()) {
        if (event->m_signalled)
            return true;
    }
    return false;
}

bool TCancelEvent::WaitForSignal(std::int64_t milliseconds) const
{
    std::unique_lock<std::mutex> lock(CancelMutex());
    return WaitTime::WaitOn(CancelSignalled(), lock, milliseconds, [this] { return IsSignalledLocked(); });
}

void CancelMgr::InitThread()
{
    if (!t_cancelEvent)
        t_cancelEvent = new TCancelEvent();
}

void CancelMgr::CleanupThread()
{
    t_cancelEvent.reset();
}

RefCntPtr<TCancelEvent> CancelMgr::SetCancelEvent(RefCntPtr<TCancelEvent> cancelEvent)
{
    RefCntPtr<TCancelEvent> previous = std::move(t_cancelEvent);
    t_cancelEvent = std::move(cancelEvent);
    return previous;
}

RefCntPtr<TCancelEvent> CancelMgr::GetCancelEvent()
{
    return t_cancelEvent;
}

bool CancelMgr::IsCancelled()
{
    return t_cancelEvent && t_cancelEvent->IsSignalled();
}

void CancelMgr::ThrowIfCancelled()
{
    if (IsCancelled())
        ThrowUserCancel();
}

void CancelMgr::ThrowUserCancel()
{
    throw CorvaneCancelException();
}

bool CancelMgr::WaitForSignal(const RefCntPtr<TCancelEvent> &cancelEvent, std::int64_t milliseconds)
{
    if (cancelEvent)
        return cancelEvent->WaitForSignal(milliseconds);
    TCancelEvent never;
    return never.WaitForSignal(milliseconds);
}

CancelEventScope::CancelEventScope(RefCntPtr<TCancelEvent> cancelEvent)
    : m_previous(CancelMgr::SetCancelEvent(std::move(cancelEvent)))
{ }

CancelEventScope::~CancelEventScope()
{
    CancelMgr::SetCancelEvent(std::move(m_previous));
}

CancelWatch::CancelWatch(RefCntPtr<TCancelEvent> cancelEvent, std::function<void()> onSignal)
    : m_cancelEvent(std::move(cancelEvent)), m_onSignal(std::move(onSignal))
{
    if (!m_cancelEvent)
        return;
    Watches &all = AllWatches();
    std::lock_guard<std::mutex> guard(all.mutex);
    all.watches.push_back(this);
}

CancelWatch::~CancelWatch()
{
    if (!m_cancelEvent)
        return;
    Watches &all = AllWatches();
    std::unique_lock<std::mutex> lock(all.mutex);
    all.watches.erase(std::remove(all.watches.begin(), all.watches.end(), this), all.watches.end());
    all.callEnded.wait(lock, [this] { return !m_running; });
}

void CancelWatch::CallWatchesOf(const TCancelEvent &signalled)
{
    Watches &all = AllWatches();
    std::vector<CancelWatch *> due;
    {
        std::lock_guard<std::mutex> guard(all.mutex);
        for (CancelWatch *watch : all.watches) {
            if (watch->m_called || !IsAtOrBelow(watch->m_cancelEvent.get(), signalled))
                continue;
            watch->m_called = true;
            watch->m_running = true;
            due.push_back(watch);
        }
    }
    // A watch that is due cannot end meanwhile: its destructor waits until its call is over.
    for (CancelWatch *watch : due) {
        try {
            watch->m_onSignal();
        } catch (...) {
            // A cancel must reach every watch; a failing one does not stop the others.
        }
        std::lock_guard<std::mutex> guard(all.mutex);
        watch->m_running = false;
        all.callEnded.notify_all();
    }
}
