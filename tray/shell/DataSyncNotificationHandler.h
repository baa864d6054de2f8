#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/Time.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/hub/ScheduledRefreshSkippedReason.h"
#include "sync/hub/WorkflowStatus.h"
#include "tray/core/DataSyncServerState.h"

#include <QObject>

#include <memory>

namespace VizoRuze {

class DataSourceActions;
class DataSourceListModel;

// The engine's signals as the tray program receives them, until the handler does more than take
// them: each slot logs what arrived; a quit request ends the program.
class DataSyncNotificationHandler : public QObject, public IDataSyncNotificationHandler
{
    Q_OBJECT

public:
    DataSyncNotificationHandler() = default;

    void SetDataSourceActions(const std::shared_ptr<DataSourceActions> &actions) { m_actions = actions; }
    void SetDataSourceListModel(const std::shared_ptr<DataSourceListModel> &model) { m_model = model; }
    void SetQuitting(bool quitting) { m_quitting = quitting; }
    bool IsQuitting() const { return m_quitting; }

Q_SIGNALS:
    void OnStateChanged(VizoRuze::DataSyncServerState state, TString errMsg);

public Q_SLOTS:
    void OnClientUnauthorizedNotified();
    void OnClientNotFoundNotified();
    void OnDataSourcesDownloadCompletedNotified();
    void OnMissingAuthTokenNotified();
    void OnInternetConnectionUpdateNotified(bool state);
    void OnClientConnectionUpdateNotified(bool state);
    void OnWorkflowUpdateNotified(TString workflowID, WorkflowStatus status);
    void OnDataSourceRefreshStartedNotified(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRefreshCompletedNotified(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRefreshFailedNotified(TString dataSourceUri, VizoRuze::Time time, int errorType);
    void OnScheduledRefreshSkippedNotified(
        TString dataSourceUri, VizoRuze::Time time, VizoRuze::ScheduledRefreshSkippedReason reason);
    void OnDataSourceRemoteQueryStartedNotified(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRemoteQueryCompletedNotified(TString dataSourceUri, VizoRuze::Time time);
    void OnDataSourceRemoteQueryFailedNotified(TString dataSourceUri, VizoRuze::Time time, int errorType);
    void OnForceToQuitSyncClientNotified();
    void OnQuitNotified();

private:
    std::weak_ptr<DataSourceActions> m_actions;
    std::weak_ptr<DataSourceListModel> m_model;
    bool m_quitting = false;
};

} // namespace VizoRuze
