/*
 * Finds the process context through the calling thread's ThreadContext, so two threads may see
 * different ones. The configuration stored in it is read and exchanged through ContextItem with
 * the context's own mutex.
 */
#include "platform/corcore/ProcessContext.h"

#include "platform/corcore/ThreadContext.h"

ProcessContext::ProcessContext() = default;

ProcessContext::~ProcessContext() = default;

bool ProcessContext::HasProcessContext()
{
    return ThreadContext::HasThreadContext() && ThreadContext::Get().HasProcessContext();
}

const ProcessContext &ProcessContext::Get()
{
    return GetMutable();
}

ProcessContext &ProcessContext::GetMutable()
{
    RefCntPtr<ProcessContext> context = ThreadContext::Get().GetProcessContext();
    // A thread context without a process context ends here instead of in a null dereference.
    COR_CHECK(context);
    // The thread context keeps it alive.
    return *context;
}

RefCntPtr<RefCntObject> ProcessContext::LoadExtSvcConfig() const
{
    return ContextItem::Load(m_mutex, m_extSvcConfig);
}

void ProcessContext::StoreExtSvcConfig(RefCntObject *config)
{
    ContextItem::Exchange(m_mutex, m_extSvcConfig, RefCntPtr<RefCntObject>(config));
}

ProcessContextRestorer::ProcessContextRestorer(RefCntPtr<ProcessContext> context)
    : m_previous(ThreadContext::GetMutable().SetProcessContext(std::move(context)))
{ }

ProcessContextRestorer::~ProcessContextRestorer()
{
    // Restores on the thread that runs the destructor, so the scope must end on the thread it
    // began on, nested scopes innermost first.
    ThreadContext::GetMutable().SetProcessContext(std::move(m_previous));
}
