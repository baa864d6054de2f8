#pragma once

#include "platform/corcore/AppOptions.h"
#include "platform/corsys/TString.h"
#include "platform/corsys/TStringMetaType.h"
#include "sync/core/TimeMetaType.h"
#include "sync/hub/ClientTask.h"
#include "sync/hub/ScheduledRefreshSkippedReason.h"
#include "sync/hub/WorkflowStatus.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace VizoRuze {

class ICredentialLookup;
class IDataSyncClient;

// The process-wide hub of the sync engine: the exclusive client tasks, the client mode, whether the
// client is signed in, and the signals that carry every engine event to the windows. Engine threads
// raise the signals by name through queued invocations, so that receivers run on the hub's thread
// (the Qt main thread). The names the signatures use are the registered meta type names: "TString",
// "WorkflowStatus", "VizoRuze::Time" and "VizoRuze::ScheduledRefreshSkippedReason".
class ClientAdmin : public QObject
{
    Q_OBJECT

public:
    // Holds one client task for its lifetime; may be released on any thread.
    class Lock
    {
    public:
        // Waits for the task. A task number outside 0 to 5 raises the logic exception.
        explicit Lock(int task);
        // With tryOnly, fails with TaskBusyException at once when the task is held, changing nothing.
        Lock(int task, bool tryOnly);
        virtual ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

        int GetTask() const { return m_task; }

    private:
        int m_task;
    };

    class TaskBusyException : public std::exception
    {
    public:
        const char *what() const noexcept override { return "The client task is busy."; }
    };

    // Creates the hub of this process for its engine; a second call raises the logic exception.
    static std::shared_ptr<ClientAdmin> CreateInstance(IDataSyncClient *owner);
    // Empty before CreateInstance.
    static std::shared_ptr<ClientAdmin> GetInstance();

    // A lock on the task, or empty when the task is held.
    static std::shared_ptr<Lock> TryLock(int task);
    static bool IsTaskBusy(int task);
    // Mirrors another process's task: marks it busy (released false) or idle.
    static void SetTaskState(int task, bool released);
    void UpdateTaskState(int task, bool released);

    IDataSyncClient *GetDataSyncClient() const { return m_owner; }
    uint32_t GetClientMode() const { return m_clientMode.load(); }
    // Called from the Qt main thread. Any mode other than 0 stops the engine's second component
    // group; 0 starts it again for a registered client.
    void SetClientMode(uint32_t mode);
    bool IsClientLoggedIn() const;

    static bool IsLiveQueryEnabled(int level);

    // Where stored credentials are looked up; empty until the data source handler installs one.
    void SetCredentialLookup(std::shared_ptr<ICredentialLookup> lookup);
    std::shared_ptr<ICredentialLookup> GetCredentialLookup() const;

    // The application options from the process's command line; also keeps the sorted arguments in
    // the persisted setting "SyncClientStartupArguments".
    static AppOptions::Map LoadStartupArguments();

    // Test seam: forgets the process's hub, so that a test can create another.
    static void ResetInstanceForTesting();

    ~ClientAdmin() override;

Q_SIGNALS:
    void OnIdleInSilentUI();
    void OnClientLoggedOut();
    void OnClientLoggedIn();
    void OnForceToQuitSyncClient();
    void OnForceToDismissUI();
    void OnClientGotUnauthorized();
    void OnClientNotFound();
    void OnMissingAuthToken();
    void OnDataSourcesDownloadCompleted();
    void OnInternetConnectionUpdate(bool state);
    void OnClientConnectionUpdate(bool state);
    void OnWorkflowUpdate(TString workflowID, WorkflowStatus status);
    void OnDataSourceRefreshStarted(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRefreshCompleted(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRefreshFailed(TString dataSourceUri, VizoRuze::Time time, int errorType);
    void OnDataSourceRemoteQueryStarted(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRemoteQueryCompleted(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRemoteQueryFailed(TString dataSourceUri, VizoRuze::Time time, int errorType);
    void OnScheduledRefreshSkipped(
        TString dataSourceUri, VizoRuze::Time time, VizoRuze::ScheduledRefreshSkippedReason reason);

public Q_SLOTS:
    void OnClientLoggedInNotified();
    void OnClientLoggedOutNotified();

private:
    explicit ClientAdmin(IDataSyncClient *owner);
    // Marks the task under the hub's mutex; true when the hub has just fallen idle in silent mode.
    // OnIdleInSilentUI is then emitted by the caller once it holds no lock, so that a receiver on the
    // same thread may call back into the hub, or take the task again.
    bool ApplyTaskState(int task, bool released);

    mutable std::mutex m_mutex;
    IDataSyncClient *m_owner;
    // Read from any thread; written on the Qt main thread.
    std::atomic<uint32_t> m_clientMode{0};
    uint32_t m_busyTasks = 0;
    bool m_loggedIn = false;
    std::shared_ptr<ICredentialLookup> m_credentialLookup;
};

} // namespace VizoRuze
