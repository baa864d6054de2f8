#pragma once

#include "sync/engine/DataSyncClientCore.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/startup/StartableComponentManager.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace VizoRuze {

class DataSourceRefreshManager;
class InternetConnectionMonitor;
class LQAMonitor;
class RemoteAgentPushClient;
class SecureStorageMonitor;
class WorkflowMonitor;
class WorkgroupStartable;

// The sync engine as one object: it makes every component of the engine, starts and stops them in
// two groups, and offers them to the tray through IDataSyncClient. One engine per process: it
// creates the process's ClientAdmin. The client mode decides which components it makes and when
// the second group (the refresh scheduler and the live-query monitor) runs:
// - 0 and 4: all of them; Start runs the second group for a registered client;
// - 1 and 2: all of them, the second group stays stopped;
// - 3: no scheduler, monitors or live-query components.
// The push client exists only when live query was enabled at construction outside mode 3; it is
// connected and disconnected only then.
class DataSyncClient : public IDataSyncClient, public DataSyncClientCore
{
public:
    struct Seams
    {
        // Runs on the refresh scheduler's worker before it reports itself ready; a throw fails the
        // scheduler's start.
        std::function<void()> beforeSchedulerReady;
    };

    // Installs the secure-storage keeper of the configuration's proxy password before anything
    // reads the configuration, constructs the engine and starts the workgroup startable. Empty
    // arguments raise (23, 186) and (26, 195); a second engine in the process fails in ClientAdmin.
    static std::shared_ptr<DataSyncClient> Create(std::shared_ptr<IDataSyncNotificationHandler> notificationHandler,
        std::shared_ptr<WorkgroupStartable> workgroupStartable, uint32_t clientMode, Seams seams = {});

    // Stops the workgroup startable first, then both groups, then releases the components.
    ~DataSyncClient() override;

    // A started engine raises (2, 2). A second group that fails for another reason stops the
    // first again, so that a later Start may succeed.
    void Start() override;
    void Stop() override;

    void EnableAutoStart() override;
    void DisableAutoStart() override;
    void StartMonitoringWorkflow(const TString &workflowId) override;
    void InitiateWorkflow(const TString &workflowId) override;
    std::pair<uint32_t, Duration> GetWorkflowStatus(const TString &workflowId) override;
    std::shared_ptr<DataSourceHandler> GetDataSourceHandler() override;
    uint64_t RefreshDataSource(const TString &dataSourceUri, uint32_t refreshType, const Duration &waitTime) override;
    void DownloadDataSources() override;
    void Logout() override;

    void RegisterClient(Connection &connection, bool replace) override;
    void UnregisterClient() override;
    void LogOutAndUnregister() override;
    bool IsClientRegistered() override;
    bool GetClientRegistrationState(int32_t &authorizationType) override;
    void DeleteSavedCookies() override;
    void UpdateClientLoginInformation(std::unique_ptr<AuthorizationData> authorization) override;
    void CheckSignIn(std::unique_ptr<AuthorizationData> authorization, const TString &siteUri) override;
    std::shared_ptr<ClientLoginInformation> GetClientLoginInformation() override;
    std::shared_ptr<SiteCollection> GetSites(std::unique_ptr<AuthorizationData> authorization) override;
    bool QueryServerAuthenticationMode() override;
    std::shared_ptr<SAMLConnection> SignIn(const TString &clientName, const TString &site,
        IWebAuthenticationDialog *dialog, const SiteChooser &siteChooser) override;
    std::shared_ptr<SAMLConnection> SignInWithRefreshToken(const TString &clientName,
        const WorkgroupConnection::OnlineCredential &onlineCredential, const NameChooser &nameChooser) override;

    IStartable &GetSecondComponentGroup() override { return m_secondGroup; }

    bool IsStarted() const { return m_started.load(); }
    bool IsFirstGroupStarted() const { return m_firstGroup.IsStarted(); }
    bool IsSecondGroupStarted() const { return m_secondGroup.IsStarted(); }
    // Empty where the client mode or live query left the component out.
    const std::shared_ptr<RemoteAgentPushClient> &GetPushClient() const { return m_pushClient; }
    const std::shared_ptr<LQAMonitor> &GetLiveQueryMonitor() const { return m_liveQueryMonitor; }
    const std::shared_ptr<DataSourceRefreshManager> &GetRefreshScheduler() const { return m_refreshScheduler; }
    const std::shared_ptr<ConnectionHandler> &GetConnectionHandler() const { return m_connectionHandler; }
    const std::shared_ptr<SecureStorage> &GetSecureStorage() const { return m_secureStorage; }

private:
    DataSyncClient(std::shared_ptr<IDataSyncNotificationHandler> notificationHandler,
        std::shared_ptr<WorkgroupStartable> workgroupStartable, uint32_t clientMode, Seams seams);

    // After a registration or a refresh-token sign-in in mode 0: the second group and the push
    // channel, a group that already runs being no failure.
    void StartRegisteredSide();
    // Before the client is forgotten: the second group and the push channel stop, and the
    // configuration loses every per-data-source setting.
    void CleanUpDataSources();
    void ConnectPushClient();
    void DisconnectPushClient();

    std::shared_ptr<DataSourceHandler> m_dataSourceHandler;
    std::shared_ptr<DataSourceRefreshManager> m_refreshScheduler;
    std::shared_ptr<InternetConnectionMonitor> m_internetConnectionMonitor;
    std::shared_ptr<WorkflowMonitor> m_workflowMonitor;
    std::shared_ptr<LQAMonitor> m_liveQueryMonitor;
    std::shared_ptr<RemoteAgentPushClient> m_pushClient;
    std::shared_ptr<SecureStorageMonitor> m_secureStorageMonitor;
    std::shared_ptr<WorkgroupStartable> m_workgroupStartable;
    StartableComponentManager m_firstGroup;
    StartableComponentManager m_secondGroup;
    std::atomic<bool> m_started{false};
};

} // namespace VizoRuze
