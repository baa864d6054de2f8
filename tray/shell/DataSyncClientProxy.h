#pragma once

#include "platform/corsys/TString.h"
#include "platform/corsys/TStringMetaType.h"
#include "sync/core/JsonHelper.h"
#include "sync/hub/IDataSyncClient.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <set>

namespace VizoRuze {

class DataSourceCollection;
class DataSyncSvcStateAndControl;
class IDataSyncNotificationHandler;
class WorkgroupStartable;

// The engine facade of the "SERVICE" mode. Every operation goes to an in-process engine made with
// the same handler and startable (in client mode 0), except two: a forced refresh goes to the sync
// service instead while the client mode is not 0, and a list download goes to the service as well,
// each only once the service has answered. The service's notifications become the hub's signals and
// task states, so that the windows follow a refresh in the service as one in this process.
//
// The refresh and the download are called from background tasks; the pipe lives on the Qt main
// thread, so each request is handed to it and the caller waits to learn whether it was written. A
// forced refresh that could not be handed over is reported to the list model's row at once.
class DataSyncClientProxy : public QObject, public IDataSyncClient
{
    Q_OBJECT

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

    // One message of the service (a JSON object), as its notification code's row says. The proxy
    // keeps the data sources whose refresh or live query the service started and did not end.
    void DispatchNotification(const JsonHelper::Object &message);
    bool IsServiceReady() const { return m_serviceReady.load(); }
    std::shared_ptr<DataSourceCollection> GetServiceDataSources() const { return m_dataSources; }

public Q_SLOTS:
    void OnRequestResponseReceived(TString payload);
    void OnServiceReady();

private:
    // Runs the write on this object's thread (the main thread) and waits for it; false when it was
    // not written, or the application began to close before it ran.
    bool SendOnMainThread(const std::function<bool()> &send);
    void ReportForcedRefreshNotHandedOver(const TString &uri);
    // The service stopped, or its pipes closed: a refresh or live query it never ended fails, so
    // that its row stops and the task it held in this process is free for the tray's scheduler.
    void EndOutstandingOperations();
    // The reaction of the code's row with the message, the URI and the row's required value.
    void React(int32_t code, const JsonHelper::Object &message, const TString &uri, int32_t requiredValue);

    std::shared_ptr<IDataSyncClient> m_client;
    // Shared with the application, so that a late background call still finds it.
    std::shared_ptr<DataSyncSvcStateAndControl> m_svcStateAndControl;
    // Never cleared: a request while the service is down is dropped by the pipe.
    std::atomic<bool> m_serviceReady{false};
    std::shared_ptr<DataSourceCollection> m_dataSources;
    std::shared_ptr<IDataSyncNotificationHandler> m_notificationHandler;
    // Started by the service and not ended yet; main thread only.
    std::set<TString> m_outstandingRefreshes;
    std::set<TString> m_outstandingQueries;
};

} // namespace VizoRuze
