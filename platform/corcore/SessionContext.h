#pragma once

#include "platform/corcore/ContextItem.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/LanguageCode.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class ApplicationStylesheet;
class DataSource;
class IdentityHelper;
class IPreferences;
class ISessionBusyTracker;
class Observable;
class PathAccessChecker;
class ProtocolPool;
class QueryCacheService;
class ShapeManager;
class TNetworkSession;
class TransientDataHelper;
namespace Identity {
class BaseDirectory;
class Resolver;
} // namespace Identity
namespace Progress {
class IProgressListener;
} // namespace Progress

// Limits that the session's work must keep; 0 is no limit.
struct ResourceLimits
{
    // Longest wait for one task of the session, in milliseconds.
    std::uint32_t queryTimeLimit = 0;
};

// Everything one session of the platform carries: its identity, language, preferences, the
// services it shares with other sessions (protocol pool, query cache) and its observers. A thread
// works for one session at a time: the session context of its ThreadContext.
//
// Every item is guarded, so other threads may read and set items while the session works (a
// canceller reads the busy tracker; sessions share the default context's pool).
//
// Items of classes that other platform libraries define (the protocol pool, identity, data
// sources, the network session) are held as ContextItem.h describes.
class SessionContext : public RefCntObject
{
    template<typename T>
    using NotDeduced = ContextItem::NotDeduced<T>;

public:
    // A context with none of its optional providers and services.
    SessionContext();
    ~SessionContext() override;

    // The calling thread's session context; Get and GetMutable raise the logic exception when the
    // thread has none.
    static bool HasSessionContext();
    static const SessionContext &Get();
    static SessionContext &GetMutable();
    static RefCntPtr<SessionContext> GetCurrent();
    // The calling thread's logging context: the session id, user name and site name of the
    // extended context applied to the thread (ApplyExtendedContextInfo), else of its session
    // context, else three empty texts.
    static std::vector<TString> GetCurrentContextInfo();

    TString GetSessionId() const;
    void SetSessionId(const TString &sessionId);
    TString GetUserName() const;
    void SetUserName(const TString &userName);
    TString GetSiteName() const;
    void SetSiteName(const TString &siteName);
    LanguageCode GetLanguage() const;
    void SetLanguage(const LanguageCode &language);

    std::shared_ptr<IPreferences> GetPreferences() const;
    void SetPreferences(std::shared_ptr<IPreferences> preferences);
    std::shared_ptr<const QueryCacheService> GetQueryCacheService() const;
    void SetQueryCacheService(std::shared_ptr<const QueryCacheService> service);
    std::shared_ptr<ISessionBusyTracker> GetSessionBusyTracker() const;
    void SetSessionBusyTracker(std::shared_ptr<ISessionBusyTracker> tracker);
    std::shared_ptr<Progress::IProgressListener> GetProgressListener() const;
    void SetProgressListener(std::shared_ptr<Progress::IProgressListener> listener);
    std::shared_ptr<PathAccessChecker> GetPathValidator() const;
    void SetPathValidator(std::shared_ptr<PathAccessChecker> validator);
    std::shared_ptr<ShapeManager> GetShapeManager() const;
    void SetShapeManager(std::shared_ptr<ShapeManager> manager);
    std::shared_ptr<ApplicationStylesheet> GetApplicationStylesheet() const;
    void SetApplicationStylesheet(std::shared_ptr<ApplicationStylesheet> stylesheet);

    ResourceLimits GetResourceLimits() const;
    void SetResourceLimits(const ResourceLimits &limits);
    bool IsLazyConnectionsEnabled() const;
    void SetLazyConnectionsEnabled(bool enabled);
    bool IsLiveQueryServiceEnabled() const;
    void SetLiveQueryServiceEnabled(bool enabled);
    double GetDevicePixelRatio() const;
    void SetDevicePixelRatio(double ratio);
    // The oldest query-cache entry the session accepts; the epoch until set.
    DateTime GetLowestQueryCacheTS() const;
    void SetLowestQueryCacheTS(const DateTime &timestamp);

    Observable &GetObservable() const { return *m_observable; }

    template<typename Pool = ProtocolPool>
    RefCntPtr<Pool> GetProtocolPool() const
    {
        return LoadObject<Pool>(Slot::ProtocolPool);
    }
    template<typename Pool = ProtocolPool>
    void SetProtocolPool(const NotDeduced<RefCntPtr<Pool>> &pool)
    {
        StoreObject(Slot::ProtocolPool, pool.get());
    }
    template<typename Resolver = Identity::Resolver>
    RefCntPtr<Resolver> GetIdentityResolver() const
    {
        return LoadObject<Resolver>(Slot::IdentityResolver);
    }
    template<typename Resolver = Identity::Resolver>
    void SetIdentityResolver(const NotDeduced<RefCntPtr<Resolver>> &resolver)
    {
        StoreObject(Slot::IdentityResolver, resolver.get());
    }
    template<typename Directory = Identity::BaseDirectory>
    RefCntPtr<Directory> GetIdentityDirectory() const
    {
        return LoadObject<Directory>(Slot::IdentityDirectory);
    }
    template<typename Directory = Identity::BaseDirectory>
    void SetIdentityDirectory(const NotDeduced<RefCntPtr<Directory>> &directory)
    {
        StoreObject(Slot::IdentityDirectory, directory.get());
    }
    template<typename Source = DataSource>
    RefCntPtr<Source> GetParameterDS() const
    {
        return LoadObject<Source>(Slot::ParameterDataSource);
    }
    template<typename Source = DataSource>
    void SetParameterDS(const NotDeduced<RefCntPtr<Source>> &dataSource)
    {
        StoreObject(Slot::ParameterDataSource, dataSource.get());
    }
    template<typename Session = TNetworkSession>
    RefCntPtr<Session> GetWorkgroupSession() const
    {
        return LoadObject<Session>(Slot::WorkgroupSession);
    }
    template<typename Session = TNetworkSession>
    void SetWorkgroupSession(const NotDeduced<RefCntPtr<Session>> &session)
    {
        StoreObject(Slot::WorkgroupSession, session.get());
    }

    // Which calculations of the session's data sources depend on the user or on the moment they run.
    template<typename Helper = IdentityHelper>
    RefCntPtr<Helper> GetIdentityHelper() const
    {
        return LoadObject<Helper>(Slot::IdentityHelper);
    }
    template<typename Helper = IdentityHelper>
    void SetIdentityHelper(const NotDeduced<RefCntPtr<Helper>> &helper)
    {
        StoreObject(Slot::IdentityHelper, helper.get());
    }
    template<typename Helper = TransientDataHelper>
    RefCntPtr<Helper> GetTransientDataHelper() const
    {
        return LoadObject<Helper>(Slot::TransientDataHelper);
    }
    template<typename Helper = TransientDataHelper>
    void SetTransientDataHelper(const NotDeduced<RefCntPtr<Helper>> &helper)
    {
        StoreObject(Slot::TransientDataHelper, helper.get());
    }

private:
    enum class Slot {
        ProtocolPool,
        IdentityResolver,
        IdentityDirectory,
        ParameterDataSource,
        WorkgroupSession,
        IdentityHelper,
        TransientDataHelper,
        Count
    };

    template<typename T>
    RefCntPtr<T> LoadObject(Slot slot) const
    {
        return ContextItem::Cast<T>(LoadObjectSlot(slot));
    }
    RefCntPtr<RefCntObject> LoadObjectSlot(Slot slot) const;
    void StoreObject(Slot slot, RefCntObject *object);

    mutable std::mutex m_mutex;
    TString m_sessionId;
    TString m_userName;
    TString m_siteName;
    LanguageCode m_language;
    std::shared_ptr<IPreferences> m_preferences;
    std::shared_ptr<const QueryCacheService> m_queryCacheService;
    std::shared_ptr<ISessionBusyTracker> m_sessionBusyTracker;
    std::shared_ptr<Progress::IProgressListener> m_progressListener;
    std::shared_ptr<PathAccessChecker> m_pathValidator;
    std::shared_ptr<ShapeManager> m_shapeManager;
    std::shared_ptr<ApplicationStylesheet> m_applicationStylesheet;
    ResourceLimits m_resourceLimits;
    bool m_lazyConnectionsEnabled = false;
    bool m_liveQueryServiceEnabled = false;
    double m_devicePixelRatio = 1.0;
    DateTime m_lowestQueryCacheTS;
    std::array<RefCntPtr<RefCntObject>, static_cast<std::size_t>(Slot::Count)> m_objects;
    const std::unique_ptr<Observable> m_observable;
};

// Makes a session context the calling thread's for the scope and puts the previous one back, also
// when the scope ends by an exception. The thread must have a ThreadContext (one is made when it
// has none).
class SessionContextRestorer
{
public:
    // Only keeps the thread's current session context, to be restored.
    SessionContextRestorer();
    explicit SessionContextRestorer(RefCntPtr<SessionContext> context);
    ~SessionContextRestorer();
    SessionContextRestorer(const SessionContextRestorer &) = delete;
    SessionContextRestorer &operator=(const SessionContextRestorer &) = delete;

private:
    RefCntPtr<SessionContext> m_previous;
};
