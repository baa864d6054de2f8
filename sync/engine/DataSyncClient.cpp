/*
 * Builds the sync engine from its handlers, monitors and scheduler and drives their start, stop
 * and registration. The components run in two groups: the first holds the connection handler, the
 * notifications and the general monitors, the second the refresh scheduler and the live query
 * monitor. Start brings up the first group, and the second only for a registered client; a later
 * registration or token sign-in can add it. Stopping goes in the opposite order. m_clientLock
 * keeps starting, stopping, registering and signing in from overlapping between threads.
 */
#include "sync/engine/DataSyncClient.h"

#include "platform/corsys/TFormatString.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/install/InstallationHandler.h"
#include "sync/livequery/LQADataServerProxy.h"
#include "sync/livequery/RemoteAgentPushClient.h"
#include "sync/monitors/InternetConnectionMonitor.h"
#include "sync/monitors/LQAMonitor.h"
#include "sync/monitors/SecureStorageMonitor.h"
#include "sync/monitors/WorkflowMonitor.h"
#include "sync/notify/DataSyncNotificationManager.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/refresh/DataSourceRefreshManager.h"
#include "sync/registration/ClientRegistrationHandler.h"
#include "sync/remote/RemoteAgentProxy.h"
#include "sync/signin/ConnectionHandler.h"
#include "sync/startup/WorkgroupStartable.h"
#include "sync/storage/SecureProxyPasswordStore.h"

#include <chrono>

namespace VizoRuze {

namespace {

// The client modes of the hub that the engine tells apart.
constexpr uint32_t kModeLocal = 0;
constexpr uint32_t kModeWithoutWorkers = 3;
constexpr uint32_t kModeLiveQueryLevel2 = 4;

// The category a component manager raises for a group that already runs.
constexpr uint32_t kCategoryAlreadyStarted = 2;

const ExceptionFactory &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

uint32_t ClientMode()
{
    // Uses the hub without a test, so it may be called only after the constructor has created the
    // hub.
    return ClientAdmin::GetInstance()->GetClientMode();
}

DataSyncMonitor::Interval ToInterval(const Duration &duration)
{
    // Whole milliseconds only: 1.5 seconds become 1500, and any finer rest is dropped.
    return DataSyncMonitor::Interval(duration.total_milliseconds());
}

} // namespace

std::shared_ptr<DataSyncClient> DataSyncClient::Create(
    std::shared_ptr<IDataSyncNotificationHandler> notificationHandler,
    std::shared_ptr<WorkgroupStartable> workgroupStartable, uint32_t clientMode, Seams seams)
{
    // Installed before the first read: a password the file holds is then moved into secure storage,
    // and the next save, which never writes it, does not lose it.
    DataSyncConfiguration::SetProxyPasswordStore(std::make_shared<SecureProxyPasswordStore>());
    return std::shared_ptr<DataSyncClient>(new DataSyncClient(
        std::move(notificationHandler), std::move(workgroupStartable), clientMode, std::move(seams)));
}

DataSyncClient::DataSyncClient(std::shared_ptr<IDataSyncNotificationHandler> notificationHandler,
    std::shared_ptr<WorkgroupStartable> workgroupStartable, uint32_t clientMode, Seams seams)
    : DataSyncClientCore(std::move(notificationHandler)), m_workgroupStartable(std::move(workgroupStartable))
{
    // Refused here because the end of the constructor and the destructor use the component without
    // testing it.
    if (!m_workgroupStartable)
        throw Factory().CreateException(26, 195);
    const std::shared_ptr<DataSyncConfiguration> configuration = DataSyncConfiguration::GetInstance();
    // ClientMode reads the mode back from the hub, so the mode is set before the choice of
    // components below depends on it.
    ClientAdmin::CreateInstance(this)->SetClientMode(clientMode);

    // The handler installs its credential lookup and known-URI provider over the connection
    // handler's secure storage, which is this engine's.
    m_dataSourceHandler =
        std::make_shared<DataSourceHandler>(this, m_connectionHandler, m_remoteAgentProxy, m_notificationManager);

    // In mode 3 the scheduler, the monitors and the push client stay null. Code that can run in
    // that mode has to test them before use.
    const bool withWorkers = ClientMode() != kModeWithoutWorkers;
    if (withWorkers) {
        DataSourceRefreshManager::Seams schedulerSeams;
        schedulerSeams.beforeReady = std::move(seams.beforeSchedulerReady);
        m_refreshScheduler =
            std::make_shared<DataSourceRefreshManager>(m_dataSourceHandler, m_registrationHandler, schedulerSeams);
        m_internetConnectionMonitor = std::make_shared<InternetConnectionMonitor>(
            ToInterval(configuration->GetInternetConnectionMonitorInterval()), m_notificationManager);
        m_workflowMonitor = std::make_shared<WorkflowMonitor>(ToInterval(configuration->GetWorkflowMonitorInterval()),
            configuration->GetWorkflowMaxInterval(), m_remoteAgentProxy, m_notificationManager);
        if (ClientAdmin::IsLiveQueryEnabled(0)) {
            m_pushClient = std::make_shared<RemoteAgentPushClient>(m_secureStorage, m_connectionHandler);
            // The callback is handed to the push client itself, so a shared pointer to that client
            // inside it could keep the client alive for good. The weak pointer avoids this, but
            // the callback uses the locked pointer untested and so may run only while the push
            // client exists.
            std::weak_ptr<RemoteAgentPushClient> pushClient = m_pushClient;
            std::shared_ptr<DataSourceHandler> dataSources = m_dataSourceHandler;
            m_pushClient->SetDefinitionSource([pushClient, dataSources](const TString &dataSourceUri) {
                return dataSources->DownloadDataSourceDefinition(
                    [pushClient] { return pushClient.lock()->AcquireConnection(); }, dataSourceUri, Time());
            });
            m_liveQueryMonitor = std::make_shared<LQAMonitor>(m_pushClient,
                std::make_shared<LQADataServerProxy>(m_pushClient, m_dataSourceHandler), m_notificationManager);
        }
        m_secureStorageMonitor = std::make_shared<SecureStorageMonitor>(
            ToInterval(configuration->GetSecureStorageMonitorInterval()), m_connectionHandler, m_notificationManager);
    }

    // The groups get raw pointers. The engine's shared pointers own the components, and the
    // destructor stops both groups in its body, before any member is released. A new component
    // needs the same: a member that owns it and a place in the right group.
    m_firstGroup.Add(m_connectionHandler.get());
    m_firstGroup.Add(m_notificationManager.get());
    if (ClientMode() != kModeWithoutWorkers) {
        m_firstGroup.Add(m_internetConnectionMonitor.get());
        m_firstGroup.Add(m_secureStorageMonitor.get());
        m_firstGroup.Add(m_workflowMonitor.get());
        m_secondGroup.Add(m_refreshScheduler.get());
        // Null when live query was off at construction; switching it on later does not create the
        // monitor.
        if (m_liveQueryMonitor)
            m_secondGroup.Add(m_liveQueryMonitor.get());
    }

    // Comes last, when all components exist. If it throws, construction has failed and the
    // destructor, with its Stop, does not run.
    m_workgroupStartable->Start();
}

DataSyncClient::~DataSyncClient()
{
    // The platform libraries go down while the components still run, as the tray has always had it.
    try {
        // A DataSyncException from here is only logged, so that the two groups below are still
        // stopped.
        m_workgroupStartable->Stop();
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(exception.GetMessage());
    }
    // m_started is not asked, so the groups are also stopped after a Start that failed part-way.
    m_secondGroup.Stop();
    m_firstGroup.Stop();
}

void DataSyncClient::Start()
{
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    // A second Start without a Stop between is an error, whereas a Stop of an engine that is not
    // started returns quietly.
    if (m_started.load())
        throw Factory().CreateException(2, 2);
    m_firstGroup.Start();
    const uint32_t mode = ClientMode();
    // Only modes 0 and 4 run the second group. A client that is not registered yet gets the first
    // group alone, and StartRegisteredSide adds the rest in mode 0.
    if (m_registrationHandler->IsClientRegistered() && (mode == kModeLocal || mode == kModeLiveQueryLevel2)) {
        try {
            m_secondGroup.Start();
        } catch (const DataSyncException &exception) {
            // A first group left running would make every later Start fail as already started.
            if (exception.GetCategory() != kCategoryAlreadyStarted)
                m_firstGroup.Stop();
            throw;
        } catch (...) {
            m_firstGroup.Stop();
            throw;
        }
        // Mode 4 asks whether live query is enabled at level 2, mode 0 asks at level 0.
        const int liveQueryLevel = mode == kModeLiveQueryLevel2 ? 2 : 0;
        if (m_connectionHandler->GetAuthorizationType() == 0 && ClientAdmin::IsLiveQueryEnabled(liveQueryLevel))
            ConnectPushClient();
    }
    // Set last, so a Start that threw leaves the engine marked as not started.
    m_started.store(true);
}

void DataSyncClient::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    if (!m_started.load())
        return;
    // The live query monitor works over the push client, so its group stops before that connection
    // is closed; the connection handler in the first group goes down last.
    m_secondGroup.Stop();
    DisconnectPushClient();
    m_firstGroup.Stop();
    m_started.store(false);
}

void DataSyncClient::ConnectPushClient()
{
    // Live query may have been switched on after construction, or the mode left it out: then there
    // is no push client to connect.
    if (m_pushClient && ClientAdmin::IsLiveQueryEnabled(0))
        m_pushClient->Connect();
}

void DataSyncClient::DisconnectPushClient()
{
    if (m_pushClient && ClientAdmin::IsLiveQueryEnabled(0))
        m_pushClient->Disconnect();
}

void DataSyncClient::StartRegisteredSide()
{
    // Mode 4 gets its second group only from Start, not from a later registration.
    if (ClientMode() != kModeLocal)
        return;
    try {
        m_secondGroup.Start();
        ConnectPushClient();
    } catch (const DataSyncException &exception) {
        // A second group that already runs, as when a registered client registers again, is no
        // error here. The exception then skips ConnectPushClient, so the push client is left as it
        // is. Any other category goes on to the caller.
        if (exception.GetCategory() != kCategoryAlreadyStarted)
            throw;
    }
}

// Both callers hold m_clientLock. The second group stops first, so the scheduler does not work
// with settings that are being cleared. The first group keeps running and m_started stays as it
// was, so the client can register again without a new Start.
void DataSyncClient::CleanUpDataSources()
{
    m_secondGroup.Stop();
    DisconnectPushClient();
    Logger::LogInfo(TString(u"Clearing any data source specific settings"));
    const std::shared_ptr<DataSyncConfiguration> configuration = DataSyncConfiguration::GetInstance();
    configuration->GetDataSourceRefreshSettings()->ClearDataSourceSettings();
    // Without the save the cleared settings would be gone only in memory.
    configuration->Save();
}

void DataSyncClient::EnableAutoStart()
{
    m_installationHandler->EnableAutoStart();
}

void DataSyncClient::DisableAutoStart()
{
    m_installationHandler->DisableAutoStart();
}

void DataSyncClient::StartMonitoringWorkflow(const TString &workflowId)
{
    Logger::LogInfo(TFormatString(TString(u"Starting monitoring workflow id %1.")).arg(workflowId));
    // Without workers there is no monitor, and the request is only logged.
    if (m_workflowMonitor)
        m_workflowMonitor->AddWorkflow(workflowId);
}

void DataSyncClient::InitiateWorkflow(const TString &workflowId)
{
    Logger::LogInfo(TFormatString(TString(u"Initiating workflow id %1.")).arg(workflowId));
    m_remoteAgentProxy->StartWorkflowWithNewConnection(workflowId);
}

std::pair<uint32_t, Duration> DataSyncClient::GetWorkflowStatus(const TString &workflowId)
{
    Logger::LogInfo(TFormatString(TString(u"Getting the status of workflow, id %1")).arg(workflowId));
    return m_remoteAgentProxy->GetWorkflowStatusWithNewConnection(workflowId);
}

std::shared_ptr<DataSourceHandler> DataSyncClient::GetDataSourceHandler()
{
    return m_dataSourceHandler;
}

uint64_t DataSyncClient::RefreshDataSource(const TString &dataSourceUri, uint32_t refreshType, const Duration &waitTime)
{
    return m_dataSourceHandler->RefreshDataSourceForced(dataSourceUri, refreshType, waitTime);
}

void DataSyncClient::DownloadDataSources()
{
    m_dataSourceHandler->DownloadDataSources();
}

void DataSyncClient::Logout()
{
    // The cookies are deleted only after LogOut has returned; an exception from it leaves them in
    // place. Unlike LogOutAndUnregister, this neither stops the second group nor clears the data
    // source settings.
    m_connectionHandler->LogOut();
    DeleteSavedCookies();
}

void DataSyncClient::RegisterClient(Connection &connection, bool replace)
{
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    // If the registration throws, the second group is not started.
    m_registrationHandler->RegisterClient(connection, replace);
    StartRegisteredSide();
}

void DataSyncClient::UnregisterClient()
{
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    // The workers stop while the client is still registered. If the handler then throws, the
    // second group stays stopped and the settings stay cleared.
    CleanUpDataSources();
    m_registrationHandler->UnregisterClient();
}

void DataSyncClient::LogOutAndUnregister()
{
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    CleanUpDataSources();
    m_registrationHandler->LogOutAndUnregister();
}

bool DataSyncClient::IsClientRegistered()
{
    return m_registrationHandler->IsClientRegistered();
}

bool DataSyncClient::GetClientRegistrationState(int32_t &authorizationType)
{
    return m_registrationHandler->GetClientRegistrationState(authorizationType);
}

void DataSyncClient::DeleteSavedCookies()
{
    m_registrationHandler->DeleteSavedCookies();
}

// Takes over the authorization data: the caller's pointer is empty afterwards, and the same holds
// for CheckSignIn and GetSites.
void DataSyncClient::UpdateClientLoginInformation(std::unique_ptr<AuthorizationData> authorization)
{
    m_registrationHandler->UpdateClientLoginInformation(std::move(authorization));
}

void DataSyncClient::CheckSignIn(std::unique_ptr<AuthorizationData> authorization, const TString &siteUri)
{
    m_registrationHandler->CheckSignIn(std::move(authorization), siteUri);
}

std::shared_ptr<ClientLoginInformation> DataSyncClient::GetClientLoginInformation()
{
    return m_registrationHandler->GetClientLoginInformation();
}

std::shared_ptr<SiteCollection> DataSyncClient::GetSites(std::unique_ptr<AuthorizationData> authorization)
{
    return m_registrationHandler->GetSites(std::move(authorization));
}

bool DataSyncClient::QueryServerAuthenticationMode()
{
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    return m_registrationHandler->QueryServerAuthenticationMode();
}

std::shared_ptr<SAMLConnection> DataSyncClient::SignIn(
    const TString &clientName, const TString &site, IWebAuthenticationDialog *dialog, const SiteChooser &siteChooser)
{
    // Held for the whole sign-in, dialog and site choice included, so Start or Stop on another
    // thread waits until it ends. As the mutex is recursive, a callback on this thread may still
    // call the engine. Unlike the sign-in with a refresh token, this one does not start the second
    // group.
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    return m_registrationHandler->SignIn(clientName, site, dialog, siteChooser);
}

std::shared_ptr<SAMLConnection> DataSyncClient::SignInWithRefreshToken(const TString &clientName,
    const WorkgroupConnection::OnlineCredential &onlineCredential, const NameChooser &nameChooser)
{
    std::lock_guard<std::recursive_mutex> lock(m_clientLock);
    std::shared_ptr<SAMLConnection> connection =
        m_registrationHandler->SignInWithRefreshToken(clientName, onlineCredential, nameChooser);
    // Reached only when the sign-in did not throw. If starting the second group fails with
    // anything but "already started", the caller gets the exception instead of the connection.
    StartRegisteredSide();
    return connection;
}

} // namespace VizoRuze
