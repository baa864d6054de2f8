/*
 * Gives each thread its own context through a thread-local counted pointer, created on first
 * request or installed with Set. Since the pointer is counted, the same context may be installed
 * on several threads, which is why its members are read and exchanged under a mutex while the
 * thread-local pointer needs none. ThreadContextRestorer builds on Set to swap a context in for a
 * scope.
 */
#include "platform/corcore/ThreadContext.h"

#include "platform/corcore/ContextItem.h"
#include "platform/corcore/ProcessContext.h"
#include "platform/corcore/SessionContext.h"

namespace {

thread_local RefCntPtr<ThreadContext> t_threadContext;

} // namespace

ThreadContext::ThreadContext() = default;

// Defined here because the header only declares SessionContext and ProcessContext, and releasing
// the pointers to them needs the full types.
ThreadContext::~ThreadContext() = default;

const ThreadContext &ThreadContext::Get()
{
    return GetMutable();
}

// The reference lasts only as long as something holds the context: a later Set or CleanupThread on
// this thread may free it.
ThreadContext &ThreadContext::GetMutable()
{
    if (!t_threadContext)
        t_threadContext = new ThreadContext();
    return *t_threadContext;
}

// Unlike Get, this creates nothing, so it can tell whether the thread has been set up.
bool ThreadContext::HasThreadContext()
{
    return static_cast<bool>(t_threadContext);
}

RefCntPtr<ThreadContext> ThreadContext::Set(RefCntPtr<ThreadContext> context)
{
    // The old context is handed to the caller, so it is not released while the thread's pointer is
    // being changed.
    RefCntPtr<ThreadContext> previous = std::move(t_threadContext);
    t_threadContext = std::move(context);
    return previous;
}

void ThreadContext::CleanupThread()
{
    // Moved out first: releasing the contexts may run code that asks for the thread's context.
    RefCntPtr<ThreadContext> released = std::move(t_threadContext);
}

bool ThreadContext::HasSessionContext() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<bool>(m_sessionContext);
}

RefCntPtr<SessionContext> ThreadContext::GetSessionContext() const
{
    return ContextItem::Load(m_mutex, m_sessionContext);
}

RefCntPtr<SessionContext> ThreadContext::SetSessionContext(RefCntPtr<SessionContext> context)
{
    return ContextItem::Exchange(m_mutex, m_sessionContext, std::move(context));
}

bool ThreadContext::HasProcessContext() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<bool>(m_processContext);
}

RefCntPtr<ProcessContext> ThreadContext::GetProcessContext() const
{
    return ContextItem::Load(m_mutex, m_processContext);
}

RefCntPtr<ProcessContext> ThreadContext::SetProcessContext(RefCntPtr<ProcessContext> context)
{
    return ContextItem::Exchange(m_mutex, m_processContext, std::move(context));
}

std::optional<std::vector<TString>> ThreadContext::GetAppliedContextInfo() const
{
    return ContextItem::Load(m_mutex, m_appliedContextInfo);
}

std::optional<std::vector<TString>> ThreadContext::ExchangeAppliedContextInfo(std::optional<std::vector<TString>> info)
{
    return ContextItem::Exchange(m_mutex, m_appliedContextInfo, std::move(info));
}

ThreadContextRestorer::ThreadContextRestorer(RefCntPtr<ThreadContext> context)
    : m_previous(ThreadContext::Set(std::move(context)))
{ }

ThreadContextRestorer::~ThreadContextRestorer()
{
    // If the thread had no context before, it has none again. The context returned by Set is
    // dropped here, which gives up the thread's reference to it.
    ThreadContext::Set(std::move(m_previous));
}
