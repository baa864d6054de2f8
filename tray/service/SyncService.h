#pragma once

#include "platform/corsys/TString.h"
#include "tray/service/SyncServicePipes.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QLocalSocket;

namespace VizoRuze {

class IDataSyncClient;
class ServiceNotificationTable;

// The sync service's work over its engine: the pipes to the tray, the requests the tray sends, and
// the hub's events sent back as notifications. Requests that reach the hosted service (download,
// refresh) run one after another on a worker thread, so that the pipes and the hub's signals keep
// moving on the Qt main thread while a refresh runs.
class SyncService : public QObject
{
    Q_OBJECT

public:
    SyncService(std::shared_ptr<IDataSyncClient> engine, const QString &requestPipeName, QObject *parent = nullptr);
    ~SyncService() override;

    // Listens on the request pipe and starts the link to the notification pipe; false when the
    // request pipe cannot listen.
    bool Start();
    // Closes both pipes at once (the tray sees the stop), drops the requests not started, and waits
    // for the one that runs.
    void Stop();

    SyncServicePipes &GetPipes() { return m_pipes; }

private:
    void OnRequest(QLocalSocket *connection, const TString &jsonText);
    void AnswerState(QLocalSocket *connection);
    void RunLater(const char16_t *what, std::function<void()> job);
    void RunJobs();

    std::shared_ptr<IDataSyncClient> m_engine;
    SyncServicePipes m_pipes;
    std::unique_ptr<ServiceNotificationTable> m_notifications;

    std::mutex m_jobMutex;
    std::condition_variable m_jobReady;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace VizoRuze
