#pragma once

#include "sync/core/IStartable.h"

#include "platform/corsys/TString.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace VizoRuze {

class DataSyncNotificationManager;

// A startable component with a worker thread of its own that calls Monitor when its timer
// expires: at once after Start, then after each interval.
class DataSyncMonitor : public IStartable
{
public:
    using Interval = std::chrono::milliseconds;

    DataSyncMonitor(Interval interval, std::shared_ptr<DataSyncNotificationManager> notificationManager);
    ~DataSyncMonitor() override;
    DataSyncMonitor(const DataSyncMonitor &) = delete;
    DataSyncMonitor &operator=(const DataSyncMonitor &) = delete;

    // Returns once the worker has queued its first check, or raises (0, 94) with the worker's
    // message when it failed before that; the monitor is then not running.
    void Start() override;
    // The running check finishes; none runs after Stop returns.
    void Stop() override;

    bool IsRunning() const { return m_running.load(); }

protected:
    virtual void Monitor() = 0;
    virtual void OnBeforeMonitor() { }
    // Called by Stop after the running flag is cleared, before the worker is joined: a check that
    // waits wakes here.
    virtual void OnStopping() { }
    // The worker's preparation before its first check (the platform's contexts); a failure here
    // is reported by Start.
    virtual void InitializeWorker();

    // Read by long-running checks, which end when it turns false.
    std::atomic<bool> m_running{false};
    Interval m_interval;
    Interval m_defaultInterval;

private:
    struct Worker;

    void Run();
    void ScheduleCheck(Interval delay);
    void MonitorCallback();
    void ReportStarted();
    void ReportFailure(const TString &message);

    std::unique_ptr<Worker> m_worker;
    std::mutex m_mutex;
    std::condition_variable m_threadStartedCondition;
    bool m_threadStarted = false;
    bool m_threadFailed = false;
    TString m_failureMessage;
    std::shared_ptr<DataSyncNotificationManager> m_notificationManager;
};

} // namespace VizoRuze
