/*
 * Carries one thread's logging, session and process contexts to another thread. The first class
 * takes a snapshot; the second puts it on the calling thread, remembers what it replaced and
 * restores that when destroyed. Nested appliers must therefore end in reverse order.
 */
#include "platform/corcore/ExtendedContextInfo.h"

#include "platform/corcore/ProcessContext.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/ThreadContext.h"

ExtendedContextInfo::ExtendedContextInfo(const ThreadContext &context, bool withSessionContext, bool withProcessContext)
{
    RefCntPtr<SessionContext> session = context.GetSessionContext();
    // Information already applied to the thread wins over its session, so a snapshot taken under
    // an applier passes on the same logging context. Without either, three empty strings keep the
    // places of session id, user and site.
    if (std::optional<std::vector<TString>> applied = context.GetAppliedContextInfo())
        m_contextInfo = std::move(*applied);
    else if (session)
        m_contextInfo = {session->GetSessionId(), session->GetUserName(), session->GetSiteName()};
    else
        m_contextInfo = {TString(), TString(), TString()};
    if (withSessionContext)
        m_sessionContext = session;
    if (withProcessContext)
        m_processContext = context.GetProcessContext();
}

ExtendedContextInfo::~ExtendedContextInfo() = default;

ApplyExtendedContextInfo::ApplyExtendedContextInfo(const ExtendedContextInfo &info)
    : m_threadContext(&ThreadContext::GetMutable())
{
    m_previousContextInfo = m_threadContext->ExchangeAppliedContextInfo(info.GetContextInfo());
    if (info.GetSessionContext()) {
        m_previousSessionContext = m_threadContext->SetSessionContext(info.GetSessionContext());
        // A flag of its own, because the previous context may be null and must still be put back.
        m_replacedSessionContext = true;
    }
    if (info.GetProcessContext()) {
        m_previousProcessContext = m_threadContext->SetProcessContext(info.GetProcessContext());
        m_replacedProcessContext = true;
    }
}

ApplyExtendedContextInfo::~ApplyExtendedContextInfo()
{
    // Null only after Dismiss.
    if (!m_threadContext)
        return;
    m_threadContext->ExchangeAppliedContextInfo(std::move(m_previousContextInfo));
    if (m_replacedSessionContext)
        m_threadContext->SetSessionContext(std::move(m_previousSessionContext));
    if (m_replacedProcessContext)
        m_threadContext->SetProcessContext(std::move(m_previousProcessContext));
}

void ApplyExtendedContextInfo::Dismiss()
{
    m_threadContext.reset();
    m_previousContextInfo.reset();
    m_previousSessionContext.reset();
    m_previousProcessContext.reset();
}
