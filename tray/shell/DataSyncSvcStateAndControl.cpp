/*
 * Follows the sync service through a state kept by two pipes and two timers, and hands installing,
 * starting and stopping to the service controller. A connected notification pipe makes the state
 * Live and starts connecting the request pipe; that connection sends the handshake, and its answer
 * makes the state Ready. Either pipe closing leads to Stopped. Other payloads are passed on to
 * listeners as they came. The pipe and timer handlers do nothing once the state is Closing, so
 * SetClosing has to come before the teardown.
 */
#include "tray/shell/DataSyncSvcStateAndControl.h"

#include "sync/core/JsonHelper.h"
#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "tray/core/TrayNames.h"
#include "tray/ipc/ServicePipeMessages.h"

#include <boost/json/object.hpp>

#include <QThread>

#include <algorithm>

namespace VizoRuze {

namespace {

// A function-local static is built on first use, so the order in which static objects are
// initialised does not matter.
std::mutex &SvcIntervalsMutex()
{
    static std::mutex mutex;
    return mutex;
}

DataSyncSvcStateAndControl::Intervals &SvcTestIntervals()
{
    static DataSyncSvcStateAndControl::Intervals intervals;
    return intervals;
}

// The copy is taken under the lock, so a constructor gets both intervals from the same setting.
DataSyncSvcStateAndControl::Intervals CurrentSvcIntervals()
{
    std::lock_guard<std::mutex> lock(SvcIntervalsMutex());
    return SvcTestIntervals();
}

} // namespace

DataSyncSvcStateAndControl::DataSyncSvcStateAndControl(const TString &serviceName)
    : DataSyncSvcStateAndControl(serviceName, GetRequestPipeName())
{ }

DataSyncSvcStateAndControl::DataSyncSvcStateAndControl(const TString &serviceName, const QString &requestPipeName)
    : m_controller(serviceName), m_ipc(requestPipeName)
{
    connect(&m_ipc, &DataSyncClientIPC::SvcChannelIsConnected, this,
        &DataSyncSvcStateAndControl::OnRequestChannelConnected);
    connect(&m_ipc, &DataSyncClientIPC::SvcChannelIsDisconnected, this,
        &DataSyncSvcStateAndControl::OnRequestChannelDisconnected);
    connect(&m_ipc, &DataSyncClientIPC::SvcChannelResponseReceived, this,
        &DataSyncSvcStateAndControl::OnRequestResponseReceived);
    connect(&m_ipc, &DataSyncClientIPC::SvcNotificationPipeIsConnected, this,
        &DataSyncSvcStateAndControl::OnServiceAliveNotified);
    connect(&m_ipc, &DataSyncClientIPC::SvcNotificationPipeIsDisconnected, this,
        &DataSyncSvcStateAndControl::OnServiceStopNotified);
    connect(&m_startTimer, &QTimer::timeout, this, &DataSyncSvcStateAndControl::OnTimeout);
    connect(&m_connectRetryTimer, &QTimer::timeout, this, &DataSyncSvcStateAndControl::OnConnectRetry);
    const Intervals intervals = CurrentSvcIntervals();
    // A coarse timer may fire 5 % early: the start is given its whole interval.
    m_startTimer.setTimerType(Qt::PreciseTimer);
    m_startTimer.setInterval(static_cast<int>(intervals.start.count()));
    m_connectRetryTimer.setInterval(static_cast<int>(intervals.connectRetry.count()));
}

DataSyncSvcStateAndControl::~DataSyncSvcStateAndControl()
{
    // The pipes' last signals find nothing to change.
    SetClosing();
    // Members are destroyed in reverse order, so the timers and m_stateMutex go before m_ipc. A
    // signal emitted while m_ipc is destroyed would otherwise run a slot that locks a destroyed
    // mutex.
    m_ipc.disconnect(this);
}

void DataSyncSvcStateAndControl::SetIntervalsForTesting(const Intervals &intervals)
{
    std::lock_guard<std::mutex> lock(SvcIntervalsMutex());
    SvcTestIntervals() = intervals;
}

void DataSyncSvcStateAndControl::ResetIntervalsForTesting()
{
    SetIntervalsForTesting(Intervals());
}

void DataSyncSvcStateAndControl::Initialize()
{
    // Asked once, so that the state, the client mode and the signal all follow the same answer.
    // The start timer is not started here, so this path alone never leads to ServiceFailedToStart.
    const bool running = m_controller.IsRunning();
    SetState(running ? Live : Stopped);
    SetClientMode(running ? 2 : 0);
    if (!running) {
        Q_EMIT ServiceIsStopped();
        return;
    }
    Q_EMIT ServiceIsLive();
    ConnectRequestPipe();
}

// The lock covers a single read. A handler's check and its later SetState are two separate steps,
// which holds together because the transitions run on one thread.
DataSyncSvcStateAndControl::ServiceState DataSyncSvcStateAndControl::GetState() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

void DataSyncSvcStateAndControl::SetState(ServiceState state)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = state;
}

// The start timer may still be running; OnTimeout stops it and reports nothing in this state.
void DataSyncSvcStateAndControl::SetClosing()
{
    SetState(Closing);
    m_connectRetryTimer.stop();
}

bool DataSyncSvcStateAndControl::IsServiceInstalled()
{
    return m_controller.IsInstalled();
}

bool DataSyncSvcStateAndControl::IsServiceRunning()
{
    return m_controller.IsRunning();
}

bool DataSyncSvcStateAndControl::InstallService(const TString &account, const TString &password)
{
    return m_controller.Install(account, password, true);
}

bool DataSyncSvcStateAndControl::StartService()
{
    if (!m_controller.Start())
        return false;
    // Runs only after the controller reported success. Starting a running timer begins its
    // interval anew, so a second start gets the full time. The state is left alone here and moves
    // on with the pipes' events.
    m_startTimer.start();
    return true;
}

void DataSyncSvcStateAndControl::StopService()
{
    m_controller.Stop();
}

bool DataSyncSvcStateAndControl::UninstallService()
{
    return m_controller.Uninstall();
}

bool DataSyncSvcStateAndControl::UpdateServiceCredential(const TString &account, const TString &password)
{
    return m_controller.ChangeCredentials(account, password);
}

uint32_t DataSyncSvcStateAndControl::GetLastErrorCode() const
{
    return m_controller.GetLastErrorCode();
}

bool DataSyncSvcStateAndControl::SendRequestOnOwnThread(const char *what, const std::function<bool()> &send)
{
    if (QThread::currentThread() != thread()) {
        // The socket belongs to the main thread: a write from elsewhere would race its notifiers.
        Logger::LogError(TString(u"Service request off the main thread refused: ") + TString::fromUtf8(what));
        return false;
    }
    return send();
}

bool DataSyncSvcStateAndControl::SendGetStateRequest()
{
    return SendRequestOnOwnThread("get state", [this] { return m_ipc.SendGetStateRequest(); });
}

bool DataSyncSvcStateAndControl::SendDownloadDataSourcesRequest()
{
    return SendRequestOnOwnThread("download", [this] { return m_ipc.SendDownloadDataSourcesRequest(); });
}

bool DataSyncSvcStateAndControl::SendRefreshDataSourceRequest(
    const TString &uri, int32_t refreshType, const Duration &timeout)
{
    // Capturing by reference is sound because the callable is run, or dropped, before this call
    // returns.
    return SendRequestOnOwnThread(
        "refresh", [&] { return m_ipc.SendRefreshDataSourceRequest(uri, refreshType, timeout); });
}

bool DataSyncSvcStateAndControl::ReadNotificationCode(const TString &payload, int32_t &code)
{
    JsonHelper::Object message;
    return JsonHelper::TryParseObject(payload, message) &&
        ServicePipe::TryGetWireInt(message, ServicePipe::kNotificationKey, code);
}

void DataSyncSvcStateAndControl::OnRequestChannelConnected()
{
    if (GetState() == Closing)
        return;
    m_connectRetryTimer.stop();
    // The state stays as it is until OnRequestResponseReceived sees the answer. If none comes, a
    // running start timer reports the failure.
    m_ipc.SendRequest(ServicePipe::MakeRequest(ServicePipe::kHandshakeRequest));
}

void DataSyncSvcStateAndControl::OnRequestChannelDisconnected()
{
    if (GetState() == Closing)
        return;
    BecomeStopped();
}

void DataSyncSvcStateAndControl::OnServiceAliveNotified()
{
    if (GetState() == Closing)
        return;
    SetState(Live);
    Q_EMIT ServiceIsLive();
    ConnectRequestPipe();
}

void DataSyncSvcStateAndControl::OnServiceStopNotified()
{
    if (GetState() == Closing)
        return;
    BecomeStopped();
}

void DataSyncSvcStateAndControl::OnRequestResponseReceived(TString payload)
{
    const ServiceState state = GetState();
    if (state == Closing)
        return;
    int32_t code = 0;
    // Testing the state first means that payloads are no longer parsed once Ready. Before that, a
    // payload that is not the handshake answer still falls through to the listeners.
    if (state != Ready && ReadNotificationCode(payload, code) && code == ServicePipe::kHandshakeAnswered) {
        m_startTimer.stop();
        m_connectRetryTimer.stop();
        SetState(Ready);
        Q_EMIT ServiceIsReady();
        return;
    }
    Q_EMIT RequestResponseReceived(payload);
}

void DataSyncSvcStateAndControl::OnTimeout()
{
    // The timer repeats by default; stopping it here gives one start at most one failure report.
    m_startTimer.stop();
    // The start interval has decided: no more connection attempts.
    m_connectRetryTimer.stop();
    const ServiceState state = GetState();
    if (state == Closing || state == Ready)
        return;
    // A service that is Live but has not answered counts as failed too. The state is not changed,
    // only the signal is sent.
    Q_EMIT ServiceFailedToStart();
}

void DataSyncSvcStateAndControl::ConnectRequestPipe()
{
    // A new notification connection while the request pipe is up keeps that connection.
    if (!m_ipc.IsConnected())
        m_ipc.ConnectToService();
    // The state is read again because a slot of ServiceIsLive may have called SetClosing, and then
    // no retry may be armed.
    if (m_ipc.IsConnected() || GetState() != Live) {
        m_connectRetryTimer.stop();
        return;
    }
    // A service that connects to the notification pipe before it listens on the request pipe is
    // not lost: the connection is tried again for as long as a start may take.
    const int retryMilliseconds = std::max(1, m_connectRetryTimer.interval());
    // With 30000 ms and 1000 ms this gives 30 retries, and the 31st tick finds none left and stops
    // the timer. The lower bound on the divisor prevents a division by zero; the one here leaves
    // one retry when the start interval is the shorter, as 500 / 1000 is 0.
    m_connectRetriesLeft = std::max(1, m_startTimer.interval() / retryMilliseconds);
    m_connectRetryTimer.start();
}

void DataSyncSvcStateAndControl::OnConnectRetry()
{
    if (GetState() != Live || m_ipc.IsConnected() || m_connectRetriesLeft <= 0) {
        m_connectRetryTimer.stop();
        return;
    }
    --m_connectRetriesLeft;
    m_ipc.ConnectToService();
    if (m_ipc.IsConnected())
        m_connectRetryTimer.stop();
}

void DataSyncSvcStateAndControl::BecomeStopped()
{
    m_connectRetryTimer.stop();
    // The first of the two pipes to close tells the stop; the second finds it told.
    if (GetState() == Stopped)
        return;
    // Set before the signal, so a slot that asks for the state sees Stopped, and the other pipe
    // closing meanwhile is not told twice. The start timer keeps running: a pending start can
    // still become Ready within its interval or be reported by OnTimeout.
    SetState(Stopped);
    SetClientMode(0);
    Q_EMIT ServiceIsStopped();
}

void DataSyncSvcStateAndControl::SetClientMode(uint32_t mode)
{
    // The shared pointer keeps the hub alive during the call; without a hub the mode is dropped.
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        hub->SetClientMode(mode);
}

} // namespace VizoRuze
