#pragma once

#include "platform/corsys/TString.h"
#include "tray/dialogs/connection/DataSourceConnActions.h"
#include "tray/shell/DataSourceItem.h"
#include "tray/signin/DataSyncLogin.h"

#include <cstdint>
#include <memory>
#include <vector>

class DataSourceConnWidget;
class DataSourceCredentialsDialog;
class DataSourceEditPathDialog;
class DataSourceViewCredentialsDialog;
class DataSyncDetailErrorDialog;
class QWidget;
class TabbedDataSourceConnDialog;

namespace VizoRuze {

class DataSourceListDialog;
class DataSyncApplication;

// The user's actions on data sources, over the sign-in controller, as far as the application
// object, the notification handler, the list window and its rows invoke them: the list window is
// real, each other action only logs that it was reached. The actions are virtual so that a test
// can watch them.
class DataSourceActions : public ::DataSyncLogin, public ::DataSourceConnActions
{
    Q_OBJECT

public:
    explicit DataSourceActions(DataSyncApplication *application);
    ~DataSourceActions() override;

    DataSourceListDialog &GetListDialog() { return *m_listDialog; }

    // Sets the list window's header and shows it (hides it when shown); false when the server
    // state does not allow the list.
    virtual bool ShowDataSourceList(const TString &headerText);
    // No question box of an action and no data source dialog is open.
    virtual bool NoDialogIsOpen();
    virtual void OpenHelp();
    virtual void RefreshDataSource(const TString &uri, uint32_t refreshType);
    // The web address of the data source's page.
    virtual const TString &GetDataSourceUrl(const TString &uri);
    // The connection and error dialogs over the list window, each replacing the one shown before;
    // true when the dialog was accepted.
    virtual bool ShowCredentialsDialog(const DataSourceItem &item, const TString &errorText);
    virtual bool ShowEditPathDialog(const DataSourceItem &item, const TString &errorText);
    virtual void ShowViewCredentialsDialog(
        const TString &uri, const TString &dataSourceText, const TString &databaseText);
    virtual bool ShowTabbedConnectionDialog(
        const DataSourceItem &item, const std::vector<std::shared_ptr<::DataSourceConnWidget>> &records);
    virtual void ShowDetailErrorDialog(const TString &errorText);
    virtual void RemoveDataSource(const TString &uri);
    // Whether the sync service runs (the service control's answer).
    virtual bool IsServiceRunning();
    virtual void StopServiceForUnauthorizedClient();
    virtual void RunAsService();
    virtual void StopRunAsService();
    virtual bool IsUserInAdministratorsGroup();
    // Starts the program again as administrator, asked to start (true) or stop the service mode.
    virtual void RestartElevated(bool startService);

    // A dismissed sign-in dialog ends the requests that showed it.
    void OnLoginDialogDismissed() override;

Q_SIGNALS:
    void ServiceStateChanged();

public Q_SLOTS:
    virtual void OnClientUnauthorizedNotified(int errorType);
    virtual void OnDataSourceRefreshCompleted();
    virtual void OnProcessCustomURL();
    virtual void OnProcessWorkflow();
    virtual void OnRestartToStartSvc();
    virtual void OnRestartToStopSvc();
    virtual void OnWorkflowCompleted(TString workflowID, bool firstTime);

protected:
    DataSyncApplication *m_application;
    TString m_dataSourceUrl;
    // Made after the base, so that the window can reach this object's getters.
    std::unique_ptr<DataSourceListDialog> m_listDialog;
    // The dialogs keep pointers to these copies for as long as they live.
    DataSourceItem m_credentialsItem;
    DataSourceItem m_editPathItem;
    std::unique_ptr<::DataSourceCredentialsDialog> m_credentialsDialog;
    std::unique_ptr<::DataSourceEditPathDialog> m_editPathDialog;
    std::unique_ptr<::DataSourceViewCredentialsDialog> m_viewCredentialsDialog;
    std::unique_ptr<::DataSyncDetailErrorDialog> m_detailErrorDialog;
    std::unique_ptr<::TabbedDataSourceConnDialog> m_tabbedConnDialog;
};

} // namespace VizoRuze
