#include "tray/shell/PeriodicRestart.h"

#include "platform/corcore/AsyncTask.h"
#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "tray/shell/TSingleApplication.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <mutex>

namespace VizoRuze {

struct PeriodicRestart::Shared
{
    // Null once the application object is gone; the task then restarts nothing.
    TSingleApplication *application = nullptr;
    // Guards application and refreshLock; the task holds it while it restarts.
    std::mutex mutex;
    // Held from the lock's acquisition until the process ends (or the restart failed).
    std::unique_ptr<ClientAdmin::Lock> refreshLock;
    // Touched on the main thread only.
    bool taskStarted = false;
};

namespace {

void LogPeriodicRestart(const char16_t *text)
{
    Logger::LogInfo(TString(text));
}

} // namespace

PeriodicRestart::PeriodicRestart(TSingleApplication &application) : m_shared(std::make_shared<Shared>())
{
    m_shared->application = &application;
}

PeriodicRestart::~PeriodicRestart()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->application = nullptr;
}

std::optional<int> PeriodicRestart::GetTimerInterval(bool optionGiven, int optionSeconds, const Duration &configured)
{
    if (optionGiven)
        return optionSeconds;
    if (configured.is_special())
        return std::nullopt;
    // A QTimer's interval is an int of milliseconds; a longer interval restarts at the longest.
    const long long seconds = configured.total_seconds();
    return static_cast<int>(std::clamp<long long>(seconds, 1, std::numeric_limits<int>::max()));
}

void PeriodicRestart::StartTimer(QTimer &timer, const Duration &configured)
{
    m_timeouts = 0;
    const TSingleApplication *application = m_shared->application;
    const std::optional<int> interval =
        GetTimerInterval(application->IsRestartIntervalSet(), application->GetRestartInterval(), configured);
    if (!interval)
        return;
    timer.setSingleShot(false);
    timer.start(*interval);
}

void PeriodicRestart::ReleaseForTesting()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->application = nullptr;
    m_shared->refreshLock.reset();
}

bool PeriodicRestart::IsTaskStarted() const
{
    return m_shared->taskStarted;
}

void PeriodicRestart::OnTimeout()
{
    if (++m_timeouts < kTimeoutsPerRestart)
        return;
    m_timeouts = 0;
    if (m_shared->taskStarted) {
        LogPeriodicRestart(u"Restart task already started, not starting another one.");
        return;
    }
    m_shared->taskStarted = true;
    LogPeriodicRestart(u"Starting restart async task.");
    AsyncTask::RunAsync(AsyncTask::kLaunchDedicatedThread, [shared = m_shared] { RunTask(shared); });
}

void PeriodicRestart::RunTask(const std::shared_ptr<Shared> &shared)
{
    LogPeriodicRestart(u"Periodic restart is triggered, acquiring data source refresh task lock...");
    auto refreshLock = std::make_unique<ClientAdmin::Lock>(ClientTask::Refresh);
    LogPeriodicRestart(u"Data source refresh task lock acquired, restarting.");
    std::lock_guard<std::mutex> lock(shared->mutex);
    TSingleApplication *application = shared->application;
    if (!application)
        return;
    shared->refreshLock = std::move(refreshLock);
    application->Restart();
    if (application->IsRestarting())
        return;
    // Keeping the lock and the started flag would leave this process neither refreshing nor ever
    // trying to restart again.
    shared->refreshLock.reset();
    Logger::LogError(TString(u"Periodic restart could not start the new instance; the data source refresh task lock "
                             u"is released and the next interval tries again."));
    QMetaObject::invokeMethod(
        application, [shared] { shared->taskStarted = false; }, Qt::QueuedConnection);
}

} // namespace VizoRuze
