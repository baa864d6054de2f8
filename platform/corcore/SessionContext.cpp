/*
 * Keeps the items of one session and finds the session that the calling thread works for. The
 * static methods go through the thread's ThreadContext, while the accessors hand m_mutex and one
 * field to Load or Exchange, so that a new item needs only a field and such a pair. Objects whose
 * classes belong to other libraries share one array of slots, which the header's templates cast
 * back to their type. SessionContextRestorer swaps the thread's session for a scope.
 */
#include "platform/corcore/SessionContext.h"

#include "platform/corcore/Observable.h"
#include "platform/corcore/ThreadContext.h"

using ContextItem::Exchange;
using ContextItem::Load;

// The observable is made with the context and its pointer is const, so GetObservable can hand it
// out without the mutex.
SessionContext::SessionContext() : m_observable(std::make_unique<Observable>())
{ }

SessionContext::~SessionContext() = default;

bool SessionContext::HasSessionContext()
{
    // The order matters: ThreadContext::Get is reached only when the thread has a context.
    return ThreadContext::HasThreadContext() && ThreadContext::Get().HasSessionContext();
}

// Null when the thread has no ThreadContext or no session in it. The counted pointer keeps the
// session alive even if the thread moves on to another one.
RefCntPtr<SessionContext> SessionContext::GetCurrent()
{
    if (!ThreadContext::HasThreadContext())
        return nullptr;
    return ThreadContext::Get().GetSessionContext();
}

const SessionContext &SessionContext::Get()
{
    return GetMutable();
}

SessionContext &SessionContext::GetMutable()
{
    RefCntPtr<SessionContext> context = GetCurrent();
    // The local pointer gives up its reference on return, so the caller's reference is good only
    // while the context stays installed or is held elsewhere. Code that may swap contexts should
    // hold the result of GetCurrent instead.
    if (!context)
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"SessionContext::HasSessionContext()"));
    // The thread context keeps it alive.
    return *context;
}

std::vector<TString> SessionContext::GetCurrentContextInfo()
{
    // An applied override wins over the session's own values, even when the thread has a session.
    if (ThreadContext::HasThreadContext()) {
        if (std::optional<std::vector<TString>> applied = ThreadContext::Get().GetAppliedContextInfo())
            return *applied;
    }
    RefCntPtr<SessionContext> context = GetCurrent();
    // Three empty texts rather than an empty vector, so that readers can index 0 to 2 without a
    // size check.
    if (!context)
        return {TString(), TString(), TString()};
    return {context->GetSessionId(), context->GetUserName(), context->GetSiteName()};
}

// Returned by value, as in the other getters here: a later set from another thread does not change
// what the reader holds.
TString SessionContext::GetSessionId() const
{
    return Load(m_mutex, m_sessionId);
}

void SessionContext::SetSessionId(const TString &sessionId)
{
    Exchange(m_mutex, m_sessionId, sessionId);
}

TString SessionContext::GetUserName() const
{
    return Load(m_mutex, m_userName);
}

void SessionContext::SetUserName(const TString &userName)
{
    Exchange(m_mutex, m_userName, userName);
}

TString SessionContext::GetSiteName() const
{
    return Load(m_mutex, m_siteName);
}

void SessionContext::SetSiteName(const TString &siteName)
{
    Exchange(m_mutex, m_siteName, siteName);
}

LanguageCode SessionContext::GetLanguage() const
{
    return Load(m_mutex, m_language);
}

void SessionContext::SetLanguage(const LanguageCode &language)
{
    Exchange(m_mutex, m_language, language);
}

std::shared_ptr<IPreferences> SessionContext::GetPreferences() const
{
    return Load(m_mutex, m_preferences);
}

void SessionContext::SetPreferences(std::shared_ptr<IPreferences> preferences)
{
    Exchange(m_mutex, m_preferences, std::move(preferences));
}

std::shared_ptr<const QueryCacheService> SessionContext::GetQueryCacheService() const
{
    return Load(m_mutex, m_queryCacheService);
}

void SessionContext::SetQueryCacheService(std::shared_ptr<const QueryCacheService> service)
{
    Exchange(m_mutex, m_queryCacheService, std::move(service));
}

// The shared pointer keeps the tracker alive for a canceller on another thread, even if the
// session replaces it meanwhile.
std::shared_ptr<ISessionBusyTracker> SessionContext::GetSessionBusyTracker() const
{
    return Load(m_mutex, m_sessionBusyTracker);
}

void SessionContext::SetSessionBusyTracker(std::shared_ptr<ISessionBusyTracker> tracker)
{
    Exchange(m_mutex, m_sessionBusyTracker, std::move(tracker));
}

std::shared_ptr<Progress::IProgressListener> SessionContext::GetProgressListener() const
{
    return Load(m_mutex, m_progressListener);
}

void SessionContext::SetProgressListener(std::shared_ptr<Progress::IProgressListener> listener)
{
    Exchange(m_mutex, m_progressListener, std::move(listener));
}

std::shared_ptr<PathAccessChecker> SessionContext::GetPathValidator() const
{
    return Load(m_mutex, m_pathValidator);
}

void SessionContext::SetPathValidator(std::shared_ptr<PathAccessChecker> validator)
{
    Exchange(m_mutex, m_pathValidator, std::move(validator));
}

std::shared_ptr<ShapeManager> SessionContext::GetShapeManager() const
{
    return Load(m_mutex, m_shapeManager);
}

void SessionContext::SetShapeManager(std::shared_ptr<ShapeManager> manager)
{
    Exchange(m_mutex, m_shapeManager, std::move(manager));
}

std::shared_ptr<ApplicationStylesheet> SessionContext::GetApplicationStylesheet() const
{
    return Load(m_mutex, m_applicationStylesheet);
}

void SessionContext::SetApplicationStylesheet(std::shared_ptr<ApplicationStylesheet> stylesheet)
{
    Exchange(m_mutex, m_applicationStylesheet, std::move(stylesheet));
}

ResourceLimits SessionContext::GetResourceLimits() const
{
    return Load(m_mutex, m_resourceLimits);
}

// Replaces the limits as a whole. To change one, start from GetResourceLimits, or the others go
// back to whatever the new struct holds.
void SessionContext::SetResourceLimits(const ResourceLimits &limits)
{
    Exchange(m_mutex, m_resourceLimits, limits);
}

bool SessionContext::IsLazyConnectionsEnabled() const
{
    return Load(m_mutex, m_lazyConnectionsEnabled);
}

void SessionContext::SetLazyConnectionsEnabled(bool enabled)
{
    Exchange(m_mutex, m_lazyConnectionsEnabled, enabled);
}

bool SessionContext::IsLiveQueryServiceEnabled() const
{
    return Load(m_mutex, m_liveQueryServiceEnabled);
}

void SessionContext::SetLiveQueryServiceEnabled(bool enabled)
{
    Exchange(m_mutex, m_liveQueryServiceEnabled, enabled);
}

double SessionContext::GetDevicePixelRatio() const
{
    return Load(m_mutex, m_devicePixelRatio);
}

void SessionContext::SetDevicePixelRatio(double ratio)
{
    Exchange(m_mutex, m_devicePixelRatio, ratio);
}

DateTime SessionContext::GetLowestQueryCacheTS() const
{
    return Load(m_mutex, m_lowestQueryCacheTS);
}

void SessionContext::SetLowestQueryCacheTS(const DateTime &timestamp)
{
    Exchange(m_mutex, m_lowestQueryCacheTS, timestamp);
}

RefCntPtr<RefCntObject> SessionContext::LoadObjectSlot(Slot slot) const
{
    // The slot's number is the array index. Slot::Count gives the array its size, so it must stay
    // last in the enum and is not itself a slot.
    return Load(m_mutex, m_objects[static_cast<std::size_t>(slot)]);
}

void SessionContext::StoreObject(Slot slot, RefCntObject *object)
{
    // The templates pass a bare pointer from get(), so the slot takes a reference of its own here.
    // Null empties the slot.
    Exchange(m_mutex, m_objects[static_cast<std::size_t>(slot)], RefCntPtr<RefCntObject>(object));
}

// Changes nothing on the thread yet; it suits a scope whose body installs session contexts itself.
SessionContextRestorer::SessionContextRestorer() : m_previous(ThreadContext::Get().GetSessionContext())
{ }

// SetSessionContext returns the context it replaces, so installing the new one and remembering the
// old one are a single step.
SessionContextRestorer::SessionContextRestorer(RefCntPtr<SessionContext> context)
    : m_previous(ThreadContext::GetMutable().SetSessionContext(std::move(context)))
{ }

SessionContextRestorer::~SessionContextRestorer()
{
    // Works on the thread that runs the destructor, so a restorer must end on the thread that made
    // it. Nested restorers must end in reverse order, or an outer session would be put back too
    // early.
    ThreadContext::GetMutable().SetSessionContext(std::move(m_previous));
}
