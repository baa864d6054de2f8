/*
 * Keeps the client's data source list current and refreshes due data sources on one worker thread,
 * which Start launches and Stop ends. Two timers drive it: one downloads the list, the other looks
 * at the list's first entry, refreshes it when due and then has the list downloaded again. Both go
 * through RunTimerHandler, which checks the running flag, catches what the work throws and re-arms
 * the timer afterwards. Start blocks until the worker reports itself ready or failed. Stop signals
 * the cancel event published by the worker, because stopping the io_context does not interrupt a
 * handler that is already running.
 */
#include "sync/refresh/DataSourceRefreshManager.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/hub/IClientRegistrationHandler.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/startup/ThreadContextScope.h"

#include <QMetaObject>
#include <filesystem>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/thread/thread.hpp>

namespace VizoRuze {

// The strand and the timers refer to the service, so it must stay the first member: it is built
// before them and destroyed after them.
struct DataSourceRefreshManager::Io
{
    boost::asio::io_context service;
    boost::asio::io_context::strand strand{service};
    boost::asio::deadline_timer downloadTimer{service};
    boost::asio::deadline_timer checkTimer{service};
};

namespace {

// Nothing is kept here: each arming with a delay and each refresh asks the configuration again.
std::shared_ptr<DataSourceRefreshSettings> RefreshSettings()
{
    return DataSyncConfiguration::GetInstance()->GetDataSourceRefreshSettings();
}

// An empty path, a directory and a path that cannot be queried all give false; the error_code
// overload reports a failed query without throwing.
bool FileExists(const TPath &path)
{
    std::error_code error;
    return !path.IsEmpty() && std::filesystem::is_regular_file(path.StdPath(), error);
}

// Called on the worker thread. The queued call copies its arguments and runs later in the hub's
// own thread, so the worker does not wait for it. Without a hub the notice is dropped.
void EmitSkipped(const TString &uri, ScheduledRefreshSkippedReason reason)
{
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(hub.get(), "OnScheduledRefreshSkipped", Qt::QueuedConnection, Q_ARG(TString, uri),
            Q_ARG(VizoRuze::Time, GetUtcNow()), Q_ARG(VizoRuze::ScheduledRefreshSkippedReason, reason));
}

TString Text(const char16_t *format, const TString &argument)
{
    return TFormatString(TString(format)).arg(argument);
}

} // namespace

DataSourceRefreshManager::DataSourceRefreshManager(std::shared_ptr<DataSourceHandler> dataSourceHandler,
    std::shared_ptr<IClientRegistrationHandler> registration, Seams seams)
    : m_io(std::make_unique<Io>())
    , m_dataSourceHandler(std::move(dataSourceHandler))
    , m_registrationHandler(std::move(registration))
    , m_seams(std::move(seams))
{ }

DataSourceRefreshManager::~DataSourceRefreshManager()
{
    // The engine stops the scheduler first; a worker still running here would outlive its timers.
    if (m_running.load() && m_worker && m_worker->joinable())
        Stop();
    boost::system::error_code ignored;
    m_io->downloadTimer.cancel(ignored);
    m_io->checkTimer.cancel(ignored);
    m_cancelEvent = nullptr;
    m_worker.reset();
}

void DataSourceRefreshManager::Start()
{
    Logger::LogInfo(TString(u"The DataSourceRefreshManager::Start."));
    // Set before the thread exists: the first timer handlers may run at once, and one that finds
    // the flag false returns without re-arming its timer.
    m_running = true;
    std::unique_lock<std::mutex> lock(m_startMutex);
    // Stop leaves the io_context stopped, and run() would then return immediately. The restart is
    // what makes a Start after a Stop work.
    m_io->service.restart();
    m_ready = false;
    m_startState = StartState::Pending;
    m_startFailure.clear();
    m_worker = std::make_shared<boost::thread>([this] { RunWorker(); });
    // The lock has been held since before the thread was created, so the worker's report cannot
    // arrive before this wait. The predicate also covers spurious wake-ups.
    m_startCondition.wait(lock, [this] { return m_startState != StartState::Pending; });
    if (m_startState == StartState::Ready)
        return;
    // A worker that failed before it was ready has ended or is ending; it is not left behind.
    const TString failure = m_startFailure;
    lock.unlock();
    m_running = false;
    m_worker->join();
    throw DataSyncExceptions().CreateExceptionWithArgument(0, 93, failure);
}

// The flag is cleared first so that a handler in progress does not re-arm, then its blocking work
// is cancelled, and only then is the thread joined. Must not be called on the worker itself, which
// would be joining its own thread. A second call finds nothing left to join.
void DataSourceRefreshManager::Stop()
{
    m_running = false;
    {
        std::lock_guard<std::mutex> lock(m_cancelMutex);
        if (m_cancelEvent)
            m_cancelEvent->Signal();
    }
    m_io->service.stop();
    if (m_worker && m_worker->joinable())
        m_worker->join();
}

// Only the first report after a Start counts. If the worker fails after it has reported Ready, the
// later Failed report changes nothing and the failure appears only in the log.
void DataSourceRefreshManager::ReportStart(StartState state, const TString &failure)
{
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
        if (m_startState != StartState::Pending)
            return;
        m_startState = state;
        m_startFailure = failure;
        m_ready = state == StartState::Ready;
    }
    m_startCondition.notify_all();
}

void DataSourceRefreshManager::RunWorker()
{
    TString failure;
    bool platformFailure = false;
    CorvaneException inner;
    try {
        ThreadContextScope contexts;
        contexts.SetExtendedContextInfo(true, true);
        CancelMgr::InitThread();
        {
            // Published before the worker reports ready, so once Start has returned, Stop has an
            // event to signal. The mutex pairs with the one taken in Stop.
            std::lock_guard<std::mutex> lock(m_cancelMutex);
            m_cancelEvent = CancelMgr::GetCancelEvent();
        }
        ArmDownloadTimer(true);
        ArmCheckTimer(true);
        // Runs while Start is still waiting. An exception from here takes the failure path below,
        // so Start throws.
        if (m_seams.beforeReady)
            m_seams.beforeReady();
        ReportStart(StartState::Ready, TString());
        // Each handler arms its timer again, which keeps run() supplied with work; it returns
        // after Stop. An exception that leaves a handler comes out here and ends the worker.
        m_io->service.run();
        CancelMgr::CleanupThread();
        return;
    } catch (const CorvaneException &exception) {
        failure = exception.GetConcatenatedMessages();
        inner = exception;
        platformFailure = true;
    } catch (...) {
        failure = DescribeCurrentException();
    }
    Logger::LogError(
        Text(u"Exception thrown in DataSource Refresh manager worker thread, error message is %1", failure));
    if (m_running.load()) {
        DataSyncException exception = DataSyncExceptions().CreateExceptionWithArgument(0, 93, failure);
        if (platformFailure)
            exception.SetInnerException(inner);
        Logger::LogError(
            Text(u"CorvaneException thrown in DataSourceRefreshManager worker thread, error message is %1", failure));
    }
    // Releases a Start that is still waiting. Without it, a failure before the ready report would
    // leave the caller blocked.
    ReportStart(StartState::Failed, failure);
    CancelMgr::CleanupThread();
}

void DataSourceRefreshManager::ArmDownloadTimer(bool atOnce)
{
    // An immediate arming does not read the settings, so it still works when reading the interval
    // has just failed.
    const Duration delay = atOnce ? Duration(0, 0, 0) : RefreshSettings()->GetDownloadDataSourcesInterval();
    // Setting a new expiry cancels a wait still pending from before a Stop; its handler then gets
    // operation_aborted and leaves without doing any work.
    m_io->downloadTimer.expires_from_now(delay);
    m_io->downloadTimer.async_wait(boost::asio::bind_executor(
        m_io->strand, [this](const boost::system::error_code &error) { DownloadDataSourcesTimerCallback(error); }));
}

void DataSourceRefreshManager::ArmCheckTimer(bool atOnce)
{
    const Duration delay = atOnce ? Duration(0, 0, 0) : RefreshSettings()->GetCheckRefreshDataSourcesInterval();
    m_io->checkTimer.expires_from_now(delay);
    m_io->checkTimer.async_wait(boost::asio::bind_executor(
        m_io->strand, [this](const boost::system::error_code &error) { CheckRefreshDataSourcesTimerCallback(error); }));
}

// The timer is re-armed only after the work, so the interval counts from the end of the work and
// runs of one timer never overlap. With an interval of 60 seconds and work that takes 10, the next
// run starts about 70 seconds after the previous one.
void DataSourceRefreshManager::RunTimerHandler(const boost::system::error_code &error, const char16_t *handlerName,
    const std::function<void()> &work, void (DataSourceRefreshManager::*rearm)(bool))
{
    const TString prefix = TString(u"The DataSourceRefreshManager::") + handlerName;
    const TString notRunning = prefix + TString(u" aborted because the refresh manager is not running.");
    if (error == boost::asio::error::operation_aborted) {
        Logger::LogInfo(prefix + TString(u" aborted as requested. This is not an error."));
        return;
    }
    if (!m_running.load()) {
        Logger::LogInfo(notRunning);
        return;
    }
    Logger::LogDebug(prefix + TString(u" Started."));
    try {
        work();
    } catch (...) {
        Logger::LogWarning(DescribeCurrentException());
    }
    // A Stop during the work: no re-arm, and for the check no second download either.
    if (!m_running.load()) {
        Logger::LogInfo(notRunning);
        return;
    }
    try {
        (this->*rearm)(false);
    } catch (...) {
        // Without a re-armed timer its work would never run again: the shortest delay instead.
        Logger::LogWarning(DescribeCurrentException());
        (this->*rearm)(true);
    }
    Logger::LogDebug(prefix + TString(u" Ended."));
}

void DataSourceRefreshManager::CheckRefreshDataSourcesTimerCallback(const boost::system::error_code &error)
{
    RunTimerHandler(
        error, u"CheckRefreshDataSourcesTimerCallback",
        [this] {
            // True means a refresh was attempted, so the list is fetched again at once for the new
            // refresh times instead of waiting for the download timer.
            if (CheckRefreshDataSources() && m_running.load())
                DownloadDataSources();
        },
        &DataSourceRefreshManager::ArmCheckTimer);
}

void DataSourceRefreshManager::DownloadDataSourcesTimerCallback(const boost::system::error_code &error)
{
    RunTimerHandler(
        error, u"DownloadDataSourcesTimerCallback", [this] { DownloadDataSources(); },
        &DataSourceRefreshManager::ArmDownloadTimer);
}

// Only a DataSyncException is turned into false here; anything else goes up to RunTimerHandler,
// which logs it and still re-arms the timer.
bool DataSourceRefreshManager::DownloadDataSources()
{
    if (!m_registrationHandler->IsClientRegistered()) {
        Logger::LogInfo(
            TString(u"Skipping the download process of the data sources since the client is not logged-in."));
        return false;
    }
    try {
        m_dataSourceHandler->DownloadDataSources();
        Logger::LogInfo(TString(u"The data sources have been downloaded successfully."));
        return true;
    } catch (const DataSyncException &exception) {
        const TString text = DataSyncExceptions().GetMessages()->GetMessage(89, exception.GetMessage());
        // A Stop cancels the download: that is no failure.
        if (m_running.load())
            Logger::LogWarning(text);
        else
            Logger::LogInfo(TString(u"The download of the data sources was stopped: ") + text);
        return false;
    }
}

// Handles at most one data source per call. Returns true when a refresh ran, even if it failed
// with DataSourceRefreshException, and false when nothing was due or the entry was skipped.
bool DataSourceRefreshManager::CheckRefreshDataSources()
{
    if (!m_registrationHandler->IsClientRegistered()) {
        Logger::LogInfo(TString(u"Skipping the refresh process of the next scheduled data source because the client "
                                u"is not logged-in."));
        return false;
    }
    const std::shared_ptr<DataSourceCollection> collection = m_dataSourceHandler->GetDataSources();
    // The list is sorted by next refresh time, so if the first entry is not due, no later one is
    // either. A missing list is treated like an empty one.
    const DataSourceCollection::DataSourcePtr dataSource = collection ? collection->GetFirst() : nullptr;
    if (!dataSource)
        return false;
    // The due time itself counts as due: for 10:00:00, a check at 09:59:59 returns and one at
    // 10:00:00 goes on.
    if (GetUtcNow() < dataSource->GetNextRefreshAt())
        return false;
    // A refresh takes this task at once or fails, so a busy task ends the check here. The entry
    // keeps its place and is looked at again next time.
    if (ClientAdmin::IsTaskBusy(ClientTask::Refresh)) {
        Logger::LogInfo(TString(u"Currently there is another data source being refresh, skipping refreshed."));
        return false;
    }
    const TString &uri = dataSource->GetUri();
    const TString &name = dataSource->GetName();
    m_dataSourceHandler->ResetDefinitionFlags(uri);

    bool skip = false;
    ScheduledRefreshSkippedReason reason = ScheduledRefreshSkippedReason::FileMissing;
    const std::shared_ptr<DataSourceDefinition> definition = dataSource->GetDefinition();
    if (dataSource->IsFileBased()) {
        Logger::LogDebug(Text(u"Checking if file-based data source %1 has correct path", name));
        const std::shared_ptr<RefreshErrorData> errorData = dataSource->GetRefreshErrorData();
        // The path is examined only when the last refresh error was a file path error. Without
        // such an error the refresh goes ahead and finds a bad path itself; with one, it is
        // retried only once the file exists.
        if (errorData && DataSource::IsFilePathErrorCode(errorData->errorServerCode)) {
            if (definition && definition->IsFederated()) {
                // One missing file is enough to skip. With a database connection and two file
                // connections of which the second has no file, the first is passed over, the next
                // is accepted and the last sets skip.
                for (const auto &connection : definition->GetConnections()) {
                    if (!connection->IsFileBased())
                        continue;
                    if (!FileExists(m_dataSourceHandler->GetConfiguredFilePath(uri, connection->GetConnectionId()))) {
                        skip = true;
                        break;
                    }
                }
                if (skip)
                    Logger::LogDebug(Text(u"Skipping data source refresh for %1, as one of the file-based data "
                                          u"connections does not have connection path or the path does not point to "
                                          u"an existing file",
                        name));
            } else if (!FileExists(m_dataSourceHandler->GetConfiguredFilePath(uri))) {
                skip = true;
                Logger::LogDebug(Text(u"Skipping data source refresh for %1, the connection does not have a path or "
                                      u"the path does not point to an existing file",
                    name));
            }
        }
    } else if (definition && definition->RequiresCredentials() && !definition->HasStoredCredentials()) {
        // Reached only for data sources that are not file-based. Without a definition nothing is
        // known about credentials, and the refresh is tried.
        skip = true;
        reason = ScheduledRefreshSkippedReason::CredentialsNotStored;
        Logger::LogDebug(Text(u"Data source %1 contains credential based connection but there are no related "
                              u"credentials in vault, skipping refresh",
            name));
    }
    if (skip) {
        Logger::LogDebug(Text(u"Data source %1 is skipped in scheduled refresh.", name));
        // Left in first place, this entry would be picked by each following check and hold up the
        // others that are due.
        collection->AddOrMoveToEnd(dataSource);
        EmitSkipped(uri, reason);
        return false;
    }
    try {
        m_dataSourceHandler->RefreshScheduledDataSource(
            uri, dataSource->GetNextRefreshType(), RefreshSettings()->GetRefreshTimeout());
    } catch (const DataSourceRefreshException &) {
        Logger::LogError(TString(u"Ignoring the error for refreshing data source: ") + uri +
            TString(u" for updating the next refresh schedules."));
    } catch (...) {
        // No report went out, so the service keeps this data source first: behind the others, the
        // next check takes the one due after it instead of failing on this one again.
        collection->AddOrMoveToEnd(dataSource);
        throw;
    }
    // Also reached after a DataSourceRefreshException, so that a failed refresh gets its next
    // schedule too.
    return true;
}

} // namespace VizoRuze
