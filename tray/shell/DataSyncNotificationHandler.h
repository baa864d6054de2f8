#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/Time.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/hub/ScheduledRefreshSkippedReason.h"
#include "sync/hub/WorkflowStatus.h"
#include "tray/core/DataSyncServerState.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace VizoRuze {

class DataSourceActions;
class DataSourceListModel;
class QuitWatchdog;

// The engine's events as the tray program receives them (queued onto the GUI thread): each
// updates the list model, invokes the data source actions by name and reports a state for the
// tray. It also runs the quit with its watchdog.
class DataSyncNotificationHandler : public QObject, public IDataSyncNotificationHandler
{
    Q_OBJECT

public:
    DataSyncNotificationHandler();
    ~DataSyncNotificationHandler() override;

    void SetDataSourceActions(const std::shared_ptr<DataSourceActions> &actions) { m_dataSourceActions = actions; }
    void SetDataSourceListModel(const std::shared_ptr<DataSourceListModel> &model) { m_dataSourceListModel = model; }
    std::shared_ptr<DataSourceListModel> GetDataSourceListModel() const { return m_dataSourceListModel.lock(); }
    // Set by the quit (also the application's); never cleared.
    void SetQuitting(bool quitting) { m_quitting = quitting; }
    bool IsQuitting() const { return m_quitting; }
    bool IsQuitWatchdogArmed() const;

    // Test seam: the watchdog's wait (30 s) and how it ends the process (TerminateCurrentProcess).
    static void SetQuitWatchdogForTesting(std::chrono::milliseconds wait, std::function<void()> terminate);

Q_SIGNALS:
    void OnStateChanged(VizoRuze::DataSyncServerState state, TString errMsg = TString());

public Q_SLOTS:
    // The quit did not finish within the watchdog's wait: logs, closes the log, ends the process
    // with exit code 9. Runs on the watchdog's thread.
    void OnQuitTimeout();
    void OnQuitNotified();
    void OnClientUnauthorizedNotified();
    void OnClientNotFoundNotified();
    void OnMissingAuthTokenNotified();
    void OnDataSourcesDownloadCompletedNotified();
    void OnInternetConnectionUpdateNotified(bool state);
    void OnClientConnectionUpdateNotified(bool state);
    void OnWorkflowUpdateNotified(TString workflowID, VizoRuze::WorkflowStatus status);
    void OnDataSourceRefreshStartedNotified(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRefreshCompletedNotified(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRefreshFailedNotified(TString dataSourceUri, VizoRuze::Time time, int errorType);
    void OnScheduledRefreshSkippedNotified(
        TString dataSourceUri, VizoRuze::Time time, VizoRuze::ScheduledRefreshSkippedReason reason);
    void OnDataSourceRemoteQueryStartedNotified(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRemoteQueryCompletedNotified(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRemoteQueryFailedNotified(TString dataSourceUri, VizoRuze::Time time, int errorType);
    void OnForceToQuitSyncClientNotified();

private:
    // With the service option on and the service not running, the run-as-service entry is off
    // while a refresh or live query runs. Runs even while quitting.
    void CheckService(bool enable);
    void InvokeUnauthorized(int errorType);

    // Weak: the engine keeps the handler past the application object, which owns both.
    std::weak_ptr<DataSourceActions> m_dataSourceActions;
    std::weak_ptr<DataSourceListModel> m_dataSourceListModel;
    bool m_quitting = false;
    mutable std::mutex m_watchdogMutex;
    std::unique_ptr<QuitWatchdog> m_quitWatchdog;
};

} // namespace VizoRuze
