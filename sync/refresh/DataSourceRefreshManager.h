#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"
#include "sync/core/IStartable.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace boost {
class thread;
namespace system {
class error_code;
} // namespace system
} // namespace boost

class TCancelEvent;

namespace VizoRuze {

class DataSourceHandler;
class IClientRegistrationHandler;

// Refreshes the site's data sources on their schedules: one worker thread runs a download timer
// (the list, every "downloadDataSourcesInterval") and a check timer (every
// "checkRefreshDataSourcesInterval": is the first data source due, and may it be refreshed now).
// A strand keeps the two handlers apart, so a refresh runs to its end inside the check handler.
// Failures inside a handler never stop the schedule.
class DataSourceRefreshManager : public IStartable
{
public:
    // What tests control: a step the worker runs once its timers are armed, before it is ready.
    struct Seams
    {
        std::function<void()> beforeReady;
    };

    DataSourceRefreshManager(std::shared_ptr<DataSourceHandler> dataSourceHandler,
        std::shared_ptr<IClientRegistrationHandler> registration, Seams seams = {});
    ~DataSourceRefreshManager() override;
    DataSourceRefreshManager(const DataSourceRefreshManager &) = delete;
    DataSourceRefreshManager &operator=(const DataSourceRefreshManager &) = delete;

    // Returns once the worker has armed both timers; a worker that fails before that raises (0, 93)
    // with its message here, and the scheduler is not running then.
    void Start() override;
    // Asks a refresh in progress to cancel, then waits for the worker to end.
    void Stop() override;

    void CheckRefreshDataSourcesTimerCallback(const boost::system::error_code &error);
    void DownloadDataSourcesTimerCallback(const boost::system::error_code &error);
    // True when a refresh was attempted.
    bool CheckRefreshDataSources();
    // True when the list was downloaded.
    bool DownloadDataSources();

    bool IsRunning() const { return m_running.load(); }

private:
    struct Io;
    enum class StartState { Pending, Ready, Failed };

    void RunWorker();
    void ReportStart(StartState state, const TString &failure);
    void ArmCheckTimer(bool atOnce);
    void ArmDownloadTimer(bool atOnce);
    // The shape both handlers share: the aborted and not-running exits, the work with every
    // failure logged as a warning, and the re-arm.
    void RunTimerHandler(const boost::system::error_code &error, const char16_t *handlerName,
        const std::function<void()> &work, void (DataSourceRefreshManager::*rearm)(bool));

    std::atomic<bool> m_running{false};
    std::unique_ptr<Io> m_io;
    std::shared_ptr<boost::thread> m_worker;
    std::atomic<bool> m_ready{false};
    std::mutex m_startMutex;
    std::condition_variable m_startCondition;
    StartState m_startState = StartState::Pending;
    TString m_startFailure;
    std::mutex m_cancelMutex;
    RefCntPtr<TCancelEvent> m_cancelEvent;
    std::shared_ptr<DataSourceHandler> m_dataSourceHandler;
    std::shared_ptr<IClientRegistrationHandler> m_registrationHandler;
    Seams m_seams;
};

} // namespace VizoRuze
