#pragma once

#include "platform/corsys/TString.h"
#include "platform/corsys/TStringMetaType.h"
#include "sync/core/Time.h"
#include "sync/service/DataSyncSvcController.h"
#include "tray/ipc/DataSyncClientIPC.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace VizoRuze {

// The tray program's view of the user's sync service: whether it is installed and runs (the service
// controller), whether it is alive and has answered the handshake (the two pipes), and the controls
// over it. The application makes one whatever the option "SERVICE" says, so that the notification
// pipe is always listened on, and calls Initialize only when the option is on.
//
// A started service that has not answered the handshake within the start interval fails to start.
// While the service is alive and the request pipe is not connected, the connection is tried again
// every retry interval until the service answers, a pipe closes, or the start interval has passed.
// Everything but GetState runs on the Qt main thread; a pipe write from another thread is refused.
class DataSyncSvcStateAndControl : public QObject
{
    Q_OBJECT

public:
    enum ServiceState : uint32_t {
        Initial = 0,
        // The application is quitting: every later pipe and timer event is ignored.
        Closing = 1,
        // The service runs; the request pipe is being connected.
        Live = 2,
        // The service answered the handshake.
        Ready = 3,
        // The service does not run, or one of the pipes closed.
        Stopped = 4,
    };

    struct Intervals
    {
        std::chrono::milliseconds start{30000};
        std::chrono::milliseconds connectRetry{1000};
    };

    // The service's name (the controller's instance) and the request pipe's name; the notification
    // pipe is listened on from here on.
    explicit DataSyncSvcStateAndControl(const TString &serviceName);
    DataSyncSvcStateAndControl(const TString &serviceName, const QString &requestPipeName);
    ~DataSyncSvcStateAndControl() override;

    // Test seam: the intervals of the objects made from now on; Reset restores 30 s and 1 s.
    static void SetIntervalsForTesting(const Intervals &intervals);
    static void ResetIntervalsForTesting();

    // Asks the controller whether the service runs: Live with client mode 2, ServiceIsLive and a
    // connection of the request pipe; else Stopped with client mode 0 and ServiceIsStopped.
    void Initialize();

    ServiceState GetState() const;
    void SetState(ServiceState state);
    // Called first when the application quits.
    void SetClosing();

    bool IsServiceInstalled();
    bool IsServiceRunning();
    // The controller installs the service program of this installation at automatic start. The
    // password goes to the controller only.
    bool InstallService(const TString &account, const TString &password);
    // On success the start timer runs.
    bool StartService();
    // The controller waits a bounded time and leaves the service at demand start.
    void StopService();
    bool UninstallService();
    bool UpdateServiceCredential(const TString &account, const TString &password);
    // The start failure code of the last failed operation (DataSyncSvcController::ErrorCode).
    uint32_t GetLastErrorCode() const;

    // The requests; each tells whether it was written (false while the pipe is down, or when
    // called off this object's thread).
    bool SendGetStateRequest();
    bool SendDownloadDataSourcesRequest();
    bool SendRefreshDataSourceRequest(const TString &uri, int32_t refreshType, const Duration &timeout);

    // The integer "ipc-notification" of a JSON object text; false for anything else.
    static bool ReadNotificationCode(const TString &payload, int32_t &code);

    bool IsStartTimerActive() const { return m_startTimer.isActive(); }
    bool IsConnectRetryActive() const { return m_connectRetryTimer.isActive(); }
    const DataSyncClientIPC &GetPipes() const { return m_ipc; }

Q_SIGNALS:
    void RequestResponseReceived(TString payload);
    void ServiceIsLive();
    void ServiceIsStopped();
    void ServiceIsReady();
    void ServiceFailedToStart();

public Q_SLOTS:
    void OnRequestChannelConnected();
    void OnRequestChannelDisconnected();
    void OnServiceAliveNotified();
    void OnServiceStopNotified();
    void OnRequestResponseReceived(TString payload);
    void OnTimeout();

private:
    // Every pipe write: refused off this object's thread, where the socket cannot be used.
    bool SendRequestOnOwnThread(const char *what, const std::function<bool()> &send);
    void ConnectRequestPipe();
    void OnConnectRetry();
    void BecomeStopped();
    static void SetClientMode(uint32_t mode);

    ServiceState m_state = Initial;
    DataSyncSvcController m_controller;
    DataSyncClientIPC m_ipc;
    mutable std::mutex m_stateMutex;
    QTimer m_startTimer;
    QTimer m_connectRetryTimer;
    // Retries left before the service counts as having had its start interval.
    int m_connectRetriesLeft = 0;
};

} // namespace VizoRuze
