#include "platform/corcore/CancelMgr.h"

#include "platform/corcore/WaitTime.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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

struct CancelWatch::Watcher
{
    // Below the watched token, so that the wait ends when either is signalled.
    RefCntPtr<TCancelEvent> wake;
    std::atomic<bool> ending{false};
    std::thread thread;
};

CancelWatch::CancelWatch(const RefCntPtr<TCancelEvent> &cancelEvent, std::function<void()> onCancel)
{
    if (!cancelEvent)
        return;
    m_watcher = std::make_unique<Watcher>();
    m_watcher->wake = new TCancelEvent(cancelEvent);
    Watcher *watcher = m_watcher.get();
    watcher->thread = std::thread([watcher, onCancel = std::move(onCancel)] {
        watcher->wake->WaitForSignal(INT64_MAX);
        if (!watcher->ending.load())
            onCancel();
    });
}

CancelWatch::~CancelWatch()
{
    if (!m_watcher)
        return;
    m_watcher->ending.store(true);
    m_watcher->wake->Signal();
    m_watcher->thread.join();
}
