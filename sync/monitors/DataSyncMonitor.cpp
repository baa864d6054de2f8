/*
 * Runs a derived monitor's check repeatedly on one worker thread, driven by a Boost.Asio timer.
 * Start launches Run and blocks until the worker reports that its first check is queued or that it
 * failed. Each check arms the timer for the next one as it ends, so checks do not overlap and the
 * interval counts from the end of a check. Stop clears the running flag, lets the derived class
 * wake a waiting check, then stops the io_context and joins.
 */
#include "sync/monitors/DataSyncMonitor.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/notify/DataSyncNotificationManager.h"
#include "sync/startup/ThreadContextScope.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <thread>

namespace VizoRuze {

struct DataSyncMonitor::Worker
{
    boost::asio::io_context ioService{1};
    // Declared after the io_context it is bound to, so that it is destroyed first.
    boost::asio::steady_timer timer{ioService};
    std::thread thread;
};

DataSyncMonitor::DataSyncMonitor(Interval interval, std::shared_ptr<DataSyncNotificationManager> notificationManager)
    : m_interval(interval)
    , m_defaultInterval(interval)
    , m_worker(std::make_unique<Worker>())
    , m_notificationManager(std::move(notificationManager))
{ }

DataSyncMonitor::~DataSyncMonitor()
{
    // A derived monitor stops itself while its Monitor can still run; this only catches a caller
    // that never stopped.
    if (m_worker->thread.joinable()) {
        m_running = false;
        m_worker->ioService.stop();
        m_worker->thread.join();
    }
}

void DataSyncMonitor::Start()
{
    // A thread that has ended but was not joined still counts as joinable, so Stop has to come
    // before another Start.
    if (m_worker->thread.joinable())
        return;
    m_running = true;
    // Taken before the thread exists: the worker cannot set its start flags until the wait below
    // releases the mutex.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_threadStarted = false;
    m_threadFailed = false;
    m_failureMessage.clear();
    // After a stop, run returns at once until the io_context is restarted, so a second Start
    // depends on this.
    m_worker->ioService.restart();
    m_worker->thread = std::thread([this] { Run(); });
    m_threadStartedCondition.wait(lock, [this] { return m_threadStarted || m_threadFailed; });
    if (!m_threadFailed)
        return;
    const TString message = m_failureMessage;
    lock.unlock();
    m_running = false;
    // Joining leaves the thread object empty, so a later Start can try again.
    m_worker->thread.join();
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(0, 94, message);
}

void DataSyncMonitor::Stop()
{
    // Cleared before OnStopping, so that a check woken there already sees false and ends.
    m_running = false;
    OnStopping();
    m_worker->ioService.stop();
    if (m_worker->thread.joinable())
        m_worker->thread.join();
}

void DataSyncMonitor::InitializeWorker()
{
    InitializeThreadContexts();
    CancelMgr::InitThread();
    ProgressMgr::InitThread(RefCntPtr<IProgressFactory>(new NullProgressFactory(false)));
}

void DataSyncMonitor::Run()
{
    // Nothing may leave the thread: an escaping exception would end the process.
    try {
        InitializeWorker();
        // Queued before run is called, because run returns as soon as it has no work left.
        ScheduleCheck(Interval::zero());
        ReportStarted();
        m_worker->ioService.run();
        CleanupThreadContexts();
    } catch (const CorvaneException &exception) {
        ReportFailure(exception.GetConcatenatedMessages());
    } catch (const std::exception &exception) {
        ReportFailure(TString::fromUtf8(exception.what()));
    } catch (...) {
        ReportFailure(TString(u"unknown error"));
    }
}

void DataSyncMonitor::ScheduleCheck(Interval delay)
{
    // Setting a new expiry cancels a wait left pending by an earlier run; its handler then
    // receives an error code and does nothing.
    m_worker->timer.expires_after(delay);
    m_worker->timer.async_wait([this](const boost::system::error_code &waitError) {
        if (!waitError)
            MonitorCallback();
    });
}

void DataSyncMonitor::MonitorCallback()
{
    if (!m_running)
        return;
    Logger::LogDebug(TString(u"The DataSyncMonitor::MonitorCallback Started..."));
    // An exception of these types costs only the current check, since the timer is armed again
    // below. Another type leaves run and ends the worker in the handlers of Run.
    try {
        OnBeforeMonitor();
        Monitor();
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(exception.GetMessage());
    } catch (const std::exception &exception) {
        Logger::LogWarning(TString::fromUtf8(exception.what()));
    }
    // Read after Monitor has returned, so a check can choose the delay to the next one by changing
    // m_interval.
    ScheduleCheck(m_interval);
    Logger::LogDebug(TString(u"The DataSyncMonitor::MonitorCallback Ended..."));
}

void DataSyncMonitor::ReportStarted()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threadStarted = true;
    }
    m_threadStartedCondition.notify_all();
}

void DataSyncMonitor::ReportFailure(const TString &message)
{
    Logger::LogError(
        TFormatString(TString(u"Exception thrown in DataSyncMonitor worker thread, error message is %1")).arg(message));
    bool reportedToStart = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only a failure before the start was reported is handed to Start, which is still waiting
        // for it.
        if (!m_threadStarted) {
            m_threadFailed = true;
            m_failureMessage = message;
            reportedToStart = true;
        }
    }
    m_threadStartedCondition.notify_all();
    // After the start the failure can only be logged: (0, 94) logs its catalogue text as it is made.
    if (!reportedToStart && m_running)
        (void)DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(0, 94, message);
}

} // namespace VizoRuze
