/*
 * Turns the engine's notices into calls on the list model and the data source actions, and into
 * state changes for the application. Model and actions are held weakly and called by slot name, so
 * a notice skips a target that is gone, and Qt queues the call if the target lives on another
 * thread. Once a quit has begun, m_quitting silences the notices that check it. The quit itself
 * runs under a watchdog that ends the process if the application does not finish in time.
 */
#include "tray/shell/DataSyncNotificationHandler.h"

#include "platform/corcore/LogImpl.h"
#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/records/RefreshErrorMetaType.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/startup/ProcessHelpers.h"
#include "sync/startup/StartupOptions.h"
#include "tray/core/TrayNames.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/QuitWatchdog.h"

#include <QMetaObject>

namespace VizoRuze {

namespace {

// 30000 ms give the quit half a minute.
constexpr std::chrono::milliseconds kQuitWatchdogWait{30000};

// One instance serves all handlers. The mutex is needed because a test sets the values on its
// thread while the watchdog's timeout reads terminate on another.
struct QuitWatchdogSeam
{
    std::mutex mutex;
    std::chrono::milliseconds wait = kQuitWatchdogWait;
    std::function<void()> terminate;
};

QuitWatchdogSeam &WatchdogSeam()
{
    static QuitWatchdogSeam seam;
    return seam;
}

// Log wording only; a status without its own case reads "failed".
TString WorkflowStatusText(WorkflowStatus status)
{
    switch (status) {
    case WorkflowStatus::Started:
        return TString(u"started");
    case WorkflowStatus::Complete:
        return TString(u"completed");
    case WorkflowStatus::Timeout:
        return TString(u"timeout");
    case WorkflowStatus::InitFailed:
        return TString(u"init-failed");
    default:
        return TString(u"failed");
    }
}

// Null when the application, its facade or the facade's handler does not exist, so callers must
// check the result.
std::shared_ptr<DataSourceHandler> FacadeDataSourceHandler()
{
    DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
    const std::shared_ptr<IDataSyncClient> client = application ? application->GetDataSyncClient() : nullptr;
    return client ? client->GetDataSourceHandler() : nullptr;
}

std::shared_ptr<DataSourceListModel> ApplicationListModel()
{
    DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
    return application ? application->GetDataSourceListModel() : nullptr;
}

} // namespace

DataSyncNotificationHandler::DataSyncNotificationHandler() = default;

DataSyncNotificationHandler::~DataSyncNotificationHandler() = default;

// The wait is read when a watchdog is armed, terminate only when it expires. An empty terminate
// brings back the real end of the process.
void DataSyncNotificationHandler::SetQuitWatchdogForTesting(
    std::chrono::milliseconds wait, std::function<void()> terminate)
{
    QuitWatchdogSeam &seam = WatchdogSeam();
    std::lock_guard<std::mutex> lock(seam.mutex);
    seam.wait = wait;
    seam.terminate = std::move(terminate);
}

bool DataSyncNotificationHandler::IsQuitWatchdogArmed() const
{
    std::lock_guard<std::mutex> lock(m_watchdogMutex);
    return m_quitWatchdog != nullptr;
}

// Notices call this with false when a refresh or live query starts and with true when it ends, so
// the run-as-service action is disabled in between. The action is left alone when the service is
// not enabled, when it already runs, or when the actions object is gone.
void DataSyncNotificationHandler::CheckService(bool enable)
{
    const std::shared_ptr<DataSourceActions> actions = m_dataSourceActions.lock();
    if (!IsServiceEnabled() || !actions || actions->IsServiceRunning())
        return;
    if (DataSyncApplication *application = DataSyncApplication::GetExistingInstance())
        application->SetRunAsServiceActionEnabled(enable);
}

// Common path of the three refusals, which differ only in the type they pass: 5 for unauthorized,
// 3 for client not found and 27 for a missing token. The state change is emitted even when the
// actions object is gone.
void DataSyncNotificationHandler::InvokeUnauthorized(int errorType)
{
    if (m_quitting)
        return;
    // A request the engine began before the user logged out is refused once the client is gone:
    // that is no reason to tell the user the client was lost, nor to ask for a sign-in.
    if (const DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
        application && application->GetServerState() == kServerStateSignedOut) {
        Logger::LogInfo(TFormatString(u"A refusal of type %1 after the log-out is ignored.").arg(errorType));
        return;
    }
    // The slot is found by its name and argument types at run time. Renaming it or changing its
    // signature still compiles, but the call then fails with no more than a Qt warning.
    if (const std::shared_ptr<DataSourceActions> actions = m_dataSourceActions.lock())
        QMetaObject::invokeMethod(
            actions.get(), "OnClientUnauthorizedNotified", Qt::AutoConnection, Q_ARG(int, errorType));
    Q_EMIT OnStateChanged(kServerStateUnauthorized);
}

void DataSyncNotificationHandler::OnClientUnauthorizedNotified()
{
    InvokeUnauthorized(5);
}

void DataSyncNotificationHandler::OnClientNotFoundNotified()
{
    InvokeUnauthorized(3);
}

void DataSyncNotificationHandler::OnMissingAuthTokenNotified()
{
    InvokeUnauthorized(27);
}

void DataSyncNotificationHandler::OnDataSourcesDownloadCompletedNotified()
{
    if (m_quitting)
        return;
    if (const std::shared_ptr<DataSourceListModel> model = m_dataSourceListModel.lock())
        QMetaObject::invokeMethod(model.get(), "OnDownloadDataSourcesCompleted", Qt::AutoConnection);
    Q_EMIT OnStateChanged(kServerStateListDownloaded);
}

void DataSyncNotificationHandler::OnInternetConnectionUpdateNotified(bool)
{
    if (m_quitting)
        return;
    Q_EMIT OnStateChanged(kServerStateInternetChanged);
}

void DataSyncNotificationHandler::OnClientConnectionUpdateNotified(bool state)
{
    if (m_quitting)
        return;
    Q_EMIT OnStateChanged(state ? kServerStateClientConnectionUp : kServerStateClientConnectionDown);
}

// There is no check of m_quitting here, so a workflow's end is passed on during a quit too. The
// slot is called for each status, failures and timeouts included, and the status itself goes only
// to the log.
void DataSyncNotificationHandler::OnWorkflowUpdateNotified(TString workflowID, VizoRuze::WorkflowStatus status)
{
    Logger::LogInfo(TFormatString(u"Workflow %1: %2").arg(workflowID).arg(WorkflowStatusText(status)));
    DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
    // Without an application the update counts as the first show.
    const bool firstTime = application ? application->IsFirstShow() : true;
    if (const std::shared_ptr<DataSourceActions> actions = m_dataSourceActions.lock())
        QMetaObject::invokeMethod(actions.get(), "OnWorkflowCompleted", Qt::AutoConnection, Q_ARG(TString, workflowID),
            Q_ARG(bool, firstTime));
}

void DataSyncNotificationHandler::OnDataSourceRefreshStartedNotified(TString dataSourceUri, VizoRuze::Time time)
{
    // Runs ahead of the m_quitting check, here and in the other start and end notices, so the menu
    // action follows the work even during a quit.
    CheckService(false);
    if (m_quitting)
        return;
    if (const std::shared_ptr<DataSourceListModel> model = m_dataSourceListModel.lock())
        QMetaObject::invokeMethod(model.get(), "OnRefreshStarted", Qt::AutoConnection, Q_ARG(TString, dataSourceUri),
            Q_ARG(VizoRuze::Time, time));
    Q_EMIT OnStateChanged(kServerStateRefreshStarted);
}

void DataSyncNotificationHandler::OnDataSourceRefreshCompletedNotified(TString dataSourceUri, VizoRuze::Time)
{
    CheckService(true);
    if (m_quitting)
        return;
    // This call is direct and runs on the notice's own thread, before the named calls that may be
    // queued.
    if (const std::shared_ptr<DataSourceListModel> applicationModel = ApplicationListModel())
        applicationModel->RefreshList();
    if (const std::shared_ptr<DataSourceActions> actions = m_dataSourceActions.lock())
        QMetaObject::invokeMethod(actions.get(), "OnDataSourceRefreshCompleted", Qt::AutoConnection);
    if (const std::shared_ptr<DataSourceListModel> model = m_dataSourceListModel.lock())
        QMetaObject::invokeMethod(model.get(), "OnRefreshCompleted", Qt::AutoConnection, Q_ARG(TString, dataSourceUri));
    Q_EMIT OnStateChanged(kServerStateRefreshCompleted);
}

// Reports the failure in two levels of detail: errorType comes with the notice, and the engine's
// error record, if there is one, adds a finer type, a message and an id.
void DataSyncNotificationHandler::OnDataSourceRefreshFailedNotified(
    TString dataSourceUri, VizoRuze::Time time, int errorType)
{
    CheckService(true);
    if (m_quitting)
        return;
    if (const std::shared_ptr<DataSourceListModel> applicationModel = ApplicationListModel())
        applicationModel->RefreshList();
    const std::shared_ptr<DataSourceHandler> handler = FacadeDataSourceHandler();
    const std::shared_ptr<DataSourceRefreshError> record = handler ? handler->GetRefreshError(dataSourceUri) : nullptr;
    const uint refreshErrorType = record ? record->GetErrorType() : 0;
    TString refreshErrorMsg;
    // The message is the second argument, so at least two are needed: with one argument, or no
    // record, it stays empty.
    if (record && record->GetErrorArguments().size() > 1)
        refreshErrorMsg = record->GetErrorArguments()[1];
    if (const std::shared_ptr<DataSourceListModel> model = m_dataSourceListModel.lock())
        QMetaObject::invokeMethod(model.get(), "OnRefreshFailed", Qt::AutoConnection, Q_ARG(TString, dataSourceUri),
            Q_ARG(int, errorType), Q_ARG(TString, DataSourceListModel::FormatTime(time)), Q_ARG(uint, refreshErrorType),
            Q_ARG(TString, refreshErrorMsg), Q_ARG(std::shared_ptr<VizoRuze::DataSourceRefreshError>, record));
    // The record's id selects the text when a record exists; otherwise the general text for
    // errorType is used.
    Q_EMIT OnStateChanged(kServerStateRefreshFailed,
        record ? DataSyncApplication::GetRefreshErrorText(record->GetErrorId())
               : DataSyncApplication::GetErrorTypeText(errorType));
}

// A skipped refresh only resets the definition's flags. The list model gets no call and no state
// change is emitted.
void DataSyncNotificationHandler::OnScheduledRefreshSkippedNotified(
    TString dataSourceUri, VizoRuze::Time, VizoRuze::ScheduledRefreshSkippedReason)
{
    if (const std::shared_ptr<DataSourceHandler> handler = FacadeDataSourceHandler())
        handler->ResetDefinitionFlags(dataSourceUri);
}

void DataSyncNotificationHandler::OnDataSourceRemoteQueryStartedNotified(TString dataSourceUri, VizoRuze::Time time)
{
    CheckService(false);
    if (m_quitting)
        return;
    if (const std::shared_ptr<DataSourceListModel> model = m_dataSourceListModel.lock())
        QMetaObject::invokeMethod(model.get(), "OnRemoteQueryStarted", Qt::AutoConnection,
            Q_ARG(TString, dataSourceUri), Q_ARG(VizoRuze::Time, time));
    Q_EMIT OnStateChanged(kServerStateLiveQueryStarted);
}

void DataSyncNotificationHandler::OnDataSourceRemoteQueryCompletedNotified(TString dataSourceUri, VizoRuze::Time)
{
    CheckService(true);
    if (m_quitting)
        return;
    if (const std::shared_ptr<DataSourceListModel> model = m_dataSourceListModel.lock())
        QMetaObject::invokeMethod(
            model.get(), "OnRemoteQueryCompleted", Qt::AutoConnection, Q_ARG(TString, dataSourceUri));
    Q_EMIT OnStateChanged(kServerStateLiveQueryCompleted);
}

// No error record is looked up for a live query: errorType serves as both the category and the
// finer type, and the message is empty.
void DataSyncNotificationHandler::OnDataSourceRemoteQueryFailedNotified(
    TString dataSourceUri, VizoRuze::Time time, int errorType)
{
    CheckService(true);
    if (m_quitting)
        return;
    if (const std::shared_ptr<DataSourceListModel> model = m_dataSourceListModel.lock())
        QMetaObject::invokeMethod(model.get(), "OnRemoteQueryFailed", Qt::AutoConnection, Q_ARG(TString, dataSourceUri),
            Q_ARG(int, errorType), Q_ARG(TString, DataSourceListModel::FormatTime(time)),
            Q_ARG(uint, static_cast<uint>(errorType)), Q_ARG(TString, TString()));
    Q_EMIT OnStateChanged(kServerStateLiveQueryFailed, DataSyncApplication::GetErrorTypeText(errorType));
}

void DataSyncNotificationHandler::OnForceToQuitSyncClientNotified()
{
    // Goes through the slot's name so that a notice from another thread is queued to this object's
    // thread, while one from that thread quits at once.
    QMetaObject::invokeMethod(this, "OnQuitNotified", Qt::AutoConnection);
}

void DataSyncNotificationHandler::OnQuitNotified()
{
    Logger::LogInfo(TString(u"Online sync client is quitting."));
    // Set before anything is dismissed or stopped, so that notices raised by the shutdown itself
    // return early.
    m_quitting = true;
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        Q_EMIT hub->OnForceToDismissUI();

    // Armed before the quit, off the GUI thread: a Stop that blocks there must still end the process.
    std::chrono::milliseconds wait;
    {
        QuitWatchdogSeam &seam = WatchdogSeam();
        std::lock_guard<std::mutex> lock(seam.mutex);
        wait = seam.wait;
    }
    // Tells the call that armed the watchdog from one that arrives during the quit; only the first
    // may cancel it.
    bool armedHere = false;
    {
        // A forced quit that arrives while the quit runs keeps the first watchdog.
        std::lock_guard<std::mutex> lock(m_watchdogMutex);
        if (!m_quitWatchdog) {
            m_quitWatchdog = std::make_unique<QuitWatchdog>(wait, [this] { OnQuitTimeout(); });
            armedHere = true;
        }
    }
    // The watchdog's mutex is free at this point. A forced quit arriving inside Quit takes it
    // again on the same thread, which would deadlock if it were still held.
    if (DataSyncApplication *application = DataSyncApplication::GetExistingInstance())
        application->Quit();
    if (!armedHere)
        return;
    std::unique_ptr<QuitWatchdog> finished;
    {
        std::lock_guard<std::mutex> lock(m_watchdogMutex);
        // Taking the pointer out under the lock makes IsQuitWatchdogArmed false at once, and
        // destroying it after the lock is released keeps the join from blocking that method.
        finished = std::move(m_quitWatchdog);
    }
    // The quit completed: the watchdog is cancelled and its thread joined.
    finished.reset();
}

// Called by the watchdog when the wait runs out, while Quit may still be blocked, so nothing here
// waits for the GUI thread. The warning has to come before the log is closed.
void DataSyncNotificationHandler::OnQuitTimeout()
{
    Logger::LogWarning(TString(u"Failed to quit ") + kClientDisplayName);
    LogImpl::Get().Close();
    std::function<void()> terminate;
    {
        QuitWatchdogSeam &seam = WatchdogSeam();
        std::lock_guard<std::mutex> lock(seam.mutex);
        // Copied so that it runs without the lock; a terminate function that calls
        // SetQuitWatchdogForTesting would otherwise deadlock.
        terminate = seam.terminate;
    }
    if (terminate) {
        terminate();
        return;
    }
    TerminateCurrentProcess();
}

} // namespace VizoRuze
