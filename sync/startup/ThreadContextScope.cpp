/*
 * Builds and tears down the platform contexts of the calling thread, either through the two free
 * functions or through a scope object that pairs them. The scope can also attach extended context
 * information, held as an information object and an applier built on it; the applier has to go
 * first whenever either is replaced or freed.
 */
#include "sync/startup/ThreadContextScope.h"

#include "platform/corcore/ExtendedContextInfo.h"
#include "platform/corcore/IPreferences.h"
#include "platform/corcore/ProcessContext.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/cordata/AuthenticateDS.h"
#include "platform/cordata/LogCommandObserver.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/core/Logger.h"

namespace VizoRuze {

void InitializeThreadContexts()
{
    // The thread context comes first because the calls below reach the current one through
    // GetMutable; the session must likewise be attached before its observer, preferences, pool and
    // cache are set.
    ThreadContext::Set(RefCntPtr<ThreadContext>(new ThreadContext()));
    ThreadContext::GetMutable().SetProcessContext(RefCntPtr<ProcessContext>(new ProcessContext()));
    ThreadContext::GetMutable().SetSessionContext(RefCntPtr<SessionContext>(new SessionContext()));
    ValidatingConnector::SetGlobalAuthenticator(AuthenticateDS::Singleton::Instance());
    SessionContext &session = SessionContext::GetMutable();
    session.GetObservable().AddObserver(LogCommandObserver::Singleton::Instance());
    session.SetPreferences(IPreferences::CreatePreferences(false));
    session.SetProtocolPool(ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 100, 0));
    session.SetQueryCacheService(QueryCacheService::MakeNew(16, 64, true));
}

void CleanupThreadContexts()
{
    // A platform failure ends the cleanup at the call that raised it and is logged, so that it
    // does not leave the scope's destructor.
    try {
        ValidatingConnector::SetGlobalAuthenticator(nullptr);
        ThreadContext::CleanupThread();
    } catch (const CorvaneException &exception) {
        Logger::LogWarning(exception.GetConcatenatedMessages());
    }
}

ThreadContextScope::ThreadContextScope()
{
    InitializeThreadContexts();
}

ThreadContextScope::~ThreadContextScope()
{
    CleanupThreadContexts();
    // The applier's undo must not run on a context that is gone: dismissed, then freed.
    if (m_applier)
        m_applier->Dismiss();
    // The applier was built from the information object, so it is freed before that object.
    m_applier.reset();
    m_extendedContextInfo.reset();
}

void ThreadContextScope::SetExtendedContextInfo(bool withSessionContext, bool withProcessContext)
{
    // The old applier is undone before the new one applies, or its undo would put back what the
    // new one replaced.
    m_applier.reset();
    // Reads the thread's current context, so the contexts must already be set up. Assigning frees
    // the previous information object, which no applier uses any more after the reset above.
    m_extendedContextInfo =
        std::make_unique<ExtendedContextInfo>(ThreadContext::Get(), withSessionContext, withProcessContext);
    m_applier = std::make_unique<ApplyExtendedContextInfo>(*m_extendedContextInfo);
}

} // namespace VizoRuze
