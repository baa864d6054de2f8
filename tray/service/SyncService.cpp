/*
 * Connects the tray's pipes with the sync engine. A frame's text arrives through the pipes'
 * RequestReceived signal and OnRequest sorts it: handshake and state are answered at once on the
 * same connection, while download and refresh are queued for the single worker thread. Their
 * outcome does not come back as a reply but as hub signals, which the notification table turns
 * into broadcasts. The job queue and the stopping flag are shared between the threads under
 * m_jobMutex.
 */
#include "tray/service/SyncService.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "platform/os/InternetState.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "tray/ipc/ServicePipeMessages.h"
#include "tray/ipc/ServiceRequest.h"
#include "tray/service/ServiceNotificationTable.h"

#include <QLocalSocket>

namespace VizoRuze {

// Without a hub there is no notification table: requests are still served, but nothing is
// broadcast and the client connection is reported as down. The raw engine pointer in the lambda
// stays valid because m_engine is declared before m_notifications and so is destroyed after it.
SyncService::SyncService(std::shared_ptr<IDataSyncClient> engine, const QString &requestPipeName, QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_pipes(requestPipeName)
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    if (hub) {
        IDataSyncClient *client = m_engine.get();
        m_notifications = std::make_unique<ServiceNotificationTable>(
            *hub, [client] { return client->GetDataSourceHandler(); },
            [this](const TString &jsonText) { m_pipes.Broadcast(jsonText); });
    }
    connect(&m_pipes, &SyncServicePipes::RequestReceived, this, &SyncService::OnRequest);
    // Started last, when the queue, mutex and condition variable that RunJobs uses are built.
    m_worker = std::thread(&SyncService::RunJobs, this);
}

// The thread must be joined before its member is destroyed, as a std::thread that is still
// joinable ends the program.
SyncService::~SyncService()
{
    Stop();
}

bool SyncService::Start()
{
    if (!m_pipes.Listen())
        return false;
    m_pipes.StartNotificationLink();
    return true;
}

// May be called again, as the destructor does: closing twice has no effect and a joined thread is
// no longer joinable. It is final, though, because m_stopping is not reset. A running job is not
// interrupted, so the call can block for as long as a refresh takes.
void SyncService::Stop()
{
    m_pipes.Close();
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        // Set under the mutex; otherwise the worker could test its condition, miss the
        // notification and then sleep on while the join waits for it.
        m_stopping = true;
        m_jobs.clear();
    }
    m_jobReady.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void SyncService::OnRequest(QLocalSocket *connection, const TString &jsonText)
{
    const ServiceRequest request = ServiceRequest::Read(jsonText);
    switch (request.kind) {
    case ServiceRequest::kHandshake:
        Logger::LogInfo(TString(u"Service: handshake answered"));
        m_pipes.Reply(connection, ServiceNotificationTable::MakeNotification(ServicePipe::kHandshakeAnswered));
        return;
    case ServiceRequest::kGetState:
        AnswerState(connection);
        return;
    case ServiceRequest::kDownloadDataSources:
        RunLater(u"the data source download", [engine = m_engine] { engine->DownloadDataSources(); });
        return;
    case ServiceRequest::kRefreshDataSource:
        Logger::LogInfo(TString(u"Service: refresh of ") + request.uri + u" requested by the tray");
        // The job copies the engine pointer and the request, since both locals of this call are
        // gone when the worker gets to it.
        RunLater(u"the refresh", [engine = m_engine, request] {
            engine->RefreshDataSource(request.uri, request.refreshType, request.timeout);
        });
        return;
    case ServiceRequest::kIgnored:
        break;
    }
    // The text is outside input: only its length goes into the log.
    Logger::LogWarning(TFormatString(u"Service: a request of %1 characters that is none the service serves was ignored")
                           .arg(static_cast<unsigned long long>(jsonText.size()))
                           .str());
}

// Sends two frames in a fixed order: code 6 or 7 for the client connection, then code 8 with the
// internet state.
void SyncService::AnswerState(QLocalSocket *connection)
{
    const bool clientUp = m_notifications && m_notifications->IsClientConnectionUp();
    m_pipes.Reply(connection,
        ServiceNotificationTable::MakeNotification(
            clientUp ? ServicePipe::kClientConnectionUp : ServicePipe::kClientConnectionDown));
    unsigned long flags = 0;
    m_pipes.Reply(
        connection, ServiceNotificationTable::MakeInternetStateNotification(Os::InternetGetConnectedState(&flags, 0)));
}

void SyncService::RunLater(const char16_t *what, std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    if (m_stopping)
        return;
    // Only the pointer to the description is stored, so it must outlive the job; the callers pass
    // string literals. The catch-all is needed because an exception that left the thread function
    // would end the program.
    m_jobs.push_back([what, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // The engine has told the hub of a refresh that failed; what is left is the log.
            Logger::LogError(TString(u"Service: ") + what + u" failed: " + DescribeCurrentException());
        }
    });
    m_jobReady.notify_one();
}

void SyncService::RunJobs()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(m_jobMutex);
            m_jobReady.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Stopping is tested before the queue is used, so a stop wins over waiting jobs.
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs outside the lock, so that RunLater on the main thread can queue further jobs and
        // Stop can set its flag meanwhile.
        job();
    }
}

} // namespace VizoRuze
