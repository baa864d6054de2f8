#pragma once

#include "sync/hub/IDataSyncClient.h"

#include <memory>

namespace VizoRuze {

class DataSyncClient;
class DataSyncSvcStateAndControl;
class IDataSyncNotificationHandler;
class WorkgroupStartable;

// The engine facade of the "SERVICE" mode until the service pipes exist: every operation goes to
// an in-process engine made with the same handler and startable.
class DataSyncClientProxy : public IDataSyncClient
{
public:
    DataSyncClientProxy(std::shared_ptr<IDataSyncNotificationHandler> notificationHandler,
        std::shared_ptr<WorkgroupStartable> startable, std::shared_ptr<DataSyncSvcStateAndControl> svcStateAndControl);
    ~DataSyncClientProxy() override;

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
    IStartable &GetSecondComponentGroup() override;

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

private:
    std::shared_ptr<DataSyncClient> m_engine;
    std::shared_ptr<DataSyncSvcStateAndControl> m_svcStateAndControl;
};

} // namespace VizoRuze
