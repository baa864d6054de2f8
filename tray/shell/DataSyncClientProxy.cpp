/*
 * Offers the engine's interface to the tray while a sync service may be doing the work. Calls are
 * forwarded to an in-process engine, but a forced refresh can go to the service instead and a
 * download can go to both. Requests are moved from background threads to this object's thread and
 * waited for there. In the other direction each service message marks the service as ready, is
 * parsed, updates the sets of unfinished operations and is then turned into a local reaction. When
 * the service stops, whatever is left in those sets is replayed as failures along the same path.
 */
#include "tray/shell/DataSyncClientProxy.h"

#include "sync/connection/SAMLConnection.h"
#include "sync/core/Logger.h"
#include "sync/engine/DataSyncClient.h"
#include "sync/hosted/AuthorizationData.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/startup/WorkgroupStartable.h"
#include "tray/ipc/ServicePipeMessages.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSyncNotificationHandler.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"
#include "tray/shell/ServiceNotificationReactions.h"
#include "tray/signin/ErrorTextTable.h"

#include <boost/json/object.hpp>

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <tuple>

namespace VizoRuze {

namespace {

// How often a caller waiting for the main thread looks whether the application began to close.
constexpr std::chrono::milliseconds kProxyClosingCheckInterval{100};

// Without a hub there is no mode to set, and the call does nothing.
void SetProxyClientMode(uint32_t mode)
{
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        hub->SetClientMode(mode);
}

} // namespace

// The engine gets a copy of the handler and m_notificationHandler takes the original last. Members
// are initialized in the order of their declaration, so moving m_notificationHandler ahead of
// m_client would hand the engine an empty pointer.
DataSyncClientProxy::DataSyncClientProxy(std::shared_ptr<IDataSyncNotificationHandler> notificationHandler,
    std::shared_ptr<WorkgroupStartable> startable, std::shared_ptr<DataSyncSvcStateAndControl> svcStateAndControl)
    : m_client(DataSyncClient::Create(notificationHandler, std::move(startable), 0))
    , m_svcStateAndControl(std::move(svcStateAndControl))
    , m_dataSources(std::make_shared<DataSourceCollection>())
    , m_notificationHandler(std::move(notificationHandler))
{
    // TString travels as a named argument in Q_ARG calls, which Qt can queue between threads only
    // for a registered type.
    RegisterTStringMetaType();
    // Without a service control no signal arrives, and refreshes and downloads stay with the local
    // engine.
    if (!m_svcStateAndControl)
        return;
    connect(m_svcStateAndControl.get(), &DataSyncSvcStateAndControl::ServiceIsReady, this,
        &DataSyncClientProxy::OnServiceReady);
    connect(m_svcStateAndControl.get(), &DataSyncSvcStateAndControl::RequestResponseReceived, this,
        &DataSyncClientProxy::OnRequestResponseReceived);
    connect(m_svcStateAndControl.get(), &DataSyncSvcStateAndControl::ServiceIsStopped, this,
        &DataSyncClientProxy::EndOutstandingOperations);
}

DataSyncClientProxy::~DataSyncClientProxy()
{
    // An exception that leaves a destructor ends the process, so a std::exception from Stop is
    // logged here instead.
    try {
        m_client->Stop();
    } catch (const std::exception &exception) {
        Logger::LogWarning(TString(u"The sync engine did not stop cleanly: ") + TString::fromUtf8(exception.what()));
    }
}

void DataSyncClientProxy::Start()
{
    m_client->Start();
}

void DataSyncClientProxy::Stop()
{
    m_client->Stop();
}

void DataSyncClientProxy::EnableAutoStart()
{
    m_client->EnableAutoStart();
}

void DataSyncClientProxy::DisableAutoStart()
{
    m_client->DisableAutoStart();
}

void DataSyncClientProxy::StartMonitoringWorkflow(const TString &workflowId)
{
    m_client->StartMonitoringWorkflow(workflowId);
}

void DataSyncClientProxy::InitiateWorkflow(const TString &workflowId)
{
    m_client->InitiateWorkflow(workflowId);
}

std::pair<uint32_t, Duration> DataSyncClientProxy::GetWorkflowStatus(const TString &workflowId)
{
    return m_client->GetWorkflowStatus(workflowId);
}

std::shared_ptr<DataSourceHandler> DataSyncClientProxy::GetDataSourceHandler()
{
    return m_client->GetDataSourceHandler();
}

// The local path returns the engine's own value, the service path returns 0 whether or not the
// request was written. In mode 1 with no answer from the service yet, written stays false, so the
// row is told of the failure and no refresh starts anywhere.
uint64_t DataSyncClientProxy::RefreshDataSource(
    const TString &dataSourceUri, uint32_t refreshType, const Duration &waitTime)
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    if (!hub || hub->GetClientMode() == 0 || !m_svcStateAndControl)
        return m_client->RefreshDataSource(dataSourceUri, refreshType, waitTime);
    // The service runs the engine: the local one is not asked.
    bool written = false;
    if (m_serviceReady.load()) {
        // The lambda holds its own copies, because the queued call can still be pending after this
        // function has given up waiting and returned.
        const std::shared_ptr<DataSyncSvcStateAndControl> service = m_svcStateAndControl;
        written = SendOnMainThread([service, dataSourceUri, refreshType, waitTime] {
            return service->SendRefreshDataSourceRequest(dataSourceUri, static_cast<int32_t>(refreshType), waitTime);
        });
    }
    if (!written)
        ReportForcedRefreshNotHandedOver(dataSourceUri);
    return 0;
}

// The local engine downloads first in any case; if it throws, the service is not asked. Whether
// the service request was written is ignored, unlike for a forced refresh.
void DataSyncClientProxy::DownloadDataSources()
{
    m_client->DownloadDataSources();
    if (!m_serviceReady.load() || !m_svcStateAndControl)
        return;
    const std::shared_ptr<DataSyncSvcStateAndControl> service = m_svcStateAndControl;
    SendOnMainThread([service] { return service->SendDownloadDataSourcesRequest(); });
}

void DataSyncClientProxy::Logout()
{
    m_client->Logout();
}

IStartable &DataSyncClientProxy::GetSecondComponentGroup()
{
    return m_client->GetSecondComponentGroup();
}

void DataSyncClientProxy::RegisterClient(Connection &connection, bool replace)
{
    m_client->RegisterClient(connection, replace);
}

void DataSyncClientProxy::UnregisterClient()
{
    m_client->UnregisterClient();
}

void DataSyncClientProxy::LogOutAndUnregister()
{
    m_client->LogOutAndUnregister();
}

bool DataSyncClientProxy::IsClientRegistered()
{
    return m_client->IsClientRegistered();
}

bool DataSyncClientProxy::GetClientRegistrationState(int32_t &authorizationType)
{
    return m_client->GetClientRegistrationState(authorizationType);
}

void DataSyncClientProxy::DeleteSavedCookies()
{
    m_client->DeleteSavedCookies();
}

void DataSyncClientProxy::UpdateClientLoginInformation(std::unique_ptr<AuthorizationData> authorization)
{
    m_client->UpdateClientLoginInformation(std::move(authorization));
}

void DataSyncClientProxy::CheckSignIn(std::unique_ptr<AuthorizationData> authorization, const TString &siteUri)
{
    m_client->CheckSignIn(std::move(authorization), siteUri);
}

std::shared_ptr<ClientLoginInformation> DataSyncClientProxy::GetClientLoginInformation()
{
    return m_client->GetClientLoginInformation();
}

std::shared_ptr<SiteCollection> DataSyncClientProxy::GetSites(std::unique_ptr<AuthorizationData> authorization)
{
    return m_client->GetSites(std::move(authorization));
}

bool DataSyncClientProxy::QueryServerAuthenticationMode()
{
    return m_client->QueryServerAuthenticationMode();
}

std::shared_ptr<SAMLConnection> DataSyncClientProxy::SignIn(
    const TString &clientName, const TString &site, IWebAuthenticationDialog *dialog, const SiteChooser &siteChooser)
{
    return m_client->SignIn(clientName, site, dialog, siteChooser);
}

std::shared_ptr<SAMLConnection> DataSyncClientProxy::SignInWithRefreshToken(const TString &clientName,
    const WorkgroupConnection::OnlineCredential &onlineCredential, const NameChooser &nameChooser)
{
    return m_client->SignInWithRefreshToken(clientName, onlineCredential, nameChooser);
}

void DataSyncClientProxy::OnServiceReady()
{
    // Ready is set before the mode. In the other order, a background refresh starting from mode 0
    // could see mode 2 with the service not ready and be reported as failed.
    m_serviceReady = true;
    SetProxyClientMode(2);
}

void DataSyncClientProxy::OnRequestResponseReceived(TString payload)
{
    // A payload of any kind proves that the service answers, so it counts as ready even when the
    // text is not a JSON object and is dropped below.
    OnServiceReady();
    JsonHelper::Object message;
    if (!JsonHelper::TryParseObject(payload, message))
        return;
    DispatchNotification(message);
}

void DataSyncClientProxy::DispatchNotification(const JsonHelper::Object &message)
{
    int32_t code = 0;
    TString uri;
    int32_t requiredValue = 0;
    if (ReadServiceNotification(message, code, uri, requiredValue))
        React(code, message, uri, requiredValue);
}

// Keeps the record of unfinished operations, then passes the code on. A start adds the URI and any
// of its endings removes it; a repeated start leaves one entry, and an ending without a start
// removes nothing. After a start and a completion for the same URI, a later stop of the service
// reports nothing for it. Codes without a case leave the sets alone but still reach the reaction
// below.
void DataSyncClientProxy::React(
    int32_t code, const JsonHelper::Object &message, const TString &uri, int32_t requiredValue)
{
    switch (code) {
    case ServicePipe::kRefreshStarted:
        m_outstandingRefreshes.insert(uri);
        break;
    case ServicePipe::kRefreshCompleted:
    case ServicePipe::kRefreshFailed:
    case ServicePipe::kScheduledRefreshSkipped:
        m_outstandingRefreshes.erase(uri);
        break;
    case ServicePipe::kRemoteQueryStarted:
        m_outstandingQueries.insert(uri);
        break;
    case ServicePipe::kRemoteQueryCompleted:
    case ServicePipe::kRemoteQueryFailed:
        m_outstandingQueries.erase(uri);
        break;
    default:
        break;
    }
    // The handler comes from the local engine, also for work done in the service. This shared
    // pointer keeps it alive while the reaction uses the raw one.
    const std::shared_ptr<DataSourceHandler> handler = m_client->GetDataSourceHandler();
    ReactToServiceNotification(code, message, uri, requiredValue, handler.get(), m_dataSources);
}

void DataSyncClientProxy::EndOutstandingOperations()
{
    // No error record, none came. A refresh says that the service stopped during it; a live query
    // keeps category 15, the failed data source.
    constexpr int32_t kQueryEndedWithTheService = 15;
    const JsonHelper::Object none;
    // Each row holds a set, the failure code to replay and the error category. The sets are held
    // by pointer so that the members themselves are emptied, not copies.
    for (const auto &[outstanding, failed, category] :
        {std::make_tuple(
             &m_outstandingRefreshes, int32_t(ServicePipe::kRefreshFailed), ErrorTextTable::kServiceStoppedCategory),
            std::make_tuple(
                &m_outstandingQueries, int32_t(ServicePipe::kRemoteQueryFailed), kQueryEndedWithTheService)}) {
        // React erases the URI from the very set being ended, which would invalidate an iterator
        // over it, so the loop walks a copy.
        const std::set<TString> uris = *outstanding;
        for (const TString &uri : uris) {
            Logger::LogWarning(TString(u"The sync service stopped while it ran \"") + uri +
                u"\": it ends as failed, and the tray's task is free again");
            React(failed, none, uri, category);
        }
        outstanding->clear();
    }
}

// Posts the write to this object's thread and blocks until it ran or the application closes. Off
// that thread it needs a non-null m_svcStateAndControl, which both callers check first.
bool DataSyncClientProxy::SendOnMainThread(const std::function<bool()> &send)
{
    // Waiting here for a call queued to this same thread would never end, so the write runs
    // directly.
    if (QThread::currentThread() == thread())
        return send();
    struct PendingWrite
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        bool written = false;
    };
    // Shared by the caller and the queued call, since either may finish with it last.
    const auto pending = std::make_shared<PendingWrite>();
    const bool posted = QMetaObject::invokeMethod(
        this,
        [pending, send] {
            // The lock is held during the write, so the caller cannot abandon a write that is
            // under way. Either the call sees abandoned and sends nothing, or it sends and the
            // caller gets the real result.
            std::lock_guard<std::mutex> lock(pending->mutex);
            if (pending->abandoned)
                return;
            pending->written = send();
            pending->finished = true;
            pending->done.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted)
        return false;
    std::unique_lock<std::mutex> lock(pending->mutex);
    // The predicate guards against early wake-ups and a notification sent before the wait began.
    // If the main thread needs 250 ms to get to the call, the state is checked after about 100 and
    // 200 ms, and then the notification ends the wait.
    while (!pending->done.wait_for(lock, kProxyClosingCheckInterval, [&pending] { return pending->finished; })) {
        // A quitting main thread may never run the call again, or may wait for this very task.
        if (m_svcStateAndControl->GetState() == DataSyncSvcStateAndControl::Closing) {
            pending->abandoned = true;
            return false;
        }
    }
    return pending->written;
}

// The model is reachable only through a DataSyncNotificationHandler; with another handler, or
// none, the log line is all that happens. The automatic connection queues the call when the model
// lives on another thread than the caller.
void DataSyncClientProxy::ReportForcedRefreshNotHandedOver(const TString &uri)
{
    Logger::LogInfo(TString(u"The refresh of \"") + uri + u"\" could not be handed to the sync service");
    const auto *handler = dynamic_cast<const DataSyncNotificationHandler *>(m_notificationHandler.get());
    const std::shared_ptr<DataSourceListModel> model = handler ? handler->GetDataSourceListModel() : nullptr;
    if (model)
        QMetaObject::invokeMethod(model.get(), "OnForceRefreshFailed", Qt::AutoConnection, Q_ARG(TString, uri));
}

} // namespace VizoRuze
