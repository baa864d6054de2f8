#pragma once

#include "platform/corsys/TString.h"
#include "tray/core/DataSourceItem.h"
#include "tray/dialogs/IDataSyncServiceDelegate.h"
#include "tray/dialogs/connection/DataSourceConnActions.h"
#include "tray/signin/DataSyncLogin.h"

#include <QMessageBox>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BalloonTipBox;
class DataSourceConnWidget;
class DataSourceCredentialsDialog;
class DataSourceEditPathDialog;
class DataSourceViewCredentialsDialog;
class DataSyncDetailErrorDialog;
class DataSyncInstallSvcDialog;
class QWidget;
class TabbedDataSourceConnDialog;

namespace VizoRuze {

class DataSourceHandler;
class DataSourceListDialog;
class DataSyncApplication;
class DataSyncSvcStateAndControl;

// The user's actions on data sources, over the sign-in controller: the list window, the data
// source operations of the windows (credentials, file paths, tests, the page address, refresh and
// removal, from its base), the questions around quitting and logging out, the reactions to an unauthorized client
// and a lost server, the balloon of new data sources, and the custom URL or workflow a second
// instance hands over; and the switch to and from running the engine as the sync service under the
// user's own account. Everything runs on the Qt main thread; a refresh, a list download and the
// follow-up of a workflow run as background tasks that come back only through queued invocations.
// The actions are virtual so that a test can watch them.
class DataSourceActions : public ::DataSyncLogin, public ::DataSourceConnActions, public ::IDataSyncServiceDelegate
{
    Q_OBJECT

public:
    explicit DataSourceActions(DataSyncApplication *application);
    ~DataSourceActions() override;

    DataSourceListDialog &GetListDialog() { return *m_listDialog; }
    BalloonTipBox *GetBalloon() const { return m_balloon.get(); }

    // Sets the list window's header and shows it (hides it when shown); false when the server
    // state does not allow the list. A hidden window reloads the list first.
    virtual bool ShowDataSourceList(const TString &headerText);
    // No question box of an action and no data source dialog is open.
    virtual bool NoDialogIsOpen();
    virtual void OpenHelp();
    // Starts the refresh in the background and returns at once.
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
    // Asks, then removes the data source at the service and from the list.
    virtual void RemoveDataSource(const TString &uri);
    // The list model's reload from the engine, then a list download in the background.
    void ReloadDataSourceList();

    // Whether the sync service runs (the service control's answer).
    virtual bool IsServiceRunning();
    // Stops the service when it runs (a log-out, an unauthorized client, the debug menu).
    virtual void StopServiceForUnauthorizedClient();
    virtual void StopService();
    // Installs the service when it is not (the install dialog, for an administrator) and starts it.
    virtual void RunAsService();
    // Stops the service and, once it has stopped, takes the engine back into this process.
    virtual void StopRunAsService();
    virtual void UninstallService();
    // Starts the service unless it runs; a failed logon asks for the password once (unless this
    // start follows a password update), any other failure shows its text.
    virtual void StartService(bool afterPasswordUpdate);
    // Runs the install dialog (password update mode with the flag) for an administrator; without
    // the flag nothing is asked once the service is installed.
    virtual void CheckLocalAdminRights(bool updatePassword);
    // Checks the password and the administrator, then grants the account the service's rights; each
    // refusal shows its box and answers false.
    virtual bool PrepareServiceAccount(const SecureString &password);
    virtual bool IsUserInAdministratorsGroup();
    // True while the service mode is being switched (tray icon clicks are ignored then).
    bool IsSwitchingServiceMode();
    DataSyncInstallSvcDialog *GetInstallSvcDialog() const { return m_installSvcDialog.get(); }
    // Test seam: how the stop polling waits (a real sleep unless set).
    using StopPollSleep = std::function<void(std::chrono::milliseconds)>;
    void SetStopPollSleep(StopPollSleep sleep) { m_stopPollSleep = std::move(sleep); }

    // IDataSyncServiceDelegate: the account is the application's user; both answer false only when
    // the account was refused.
    TString GetServiceAccountName() override;
    bool InstallService(const SecureString &password) override;
    bool UpdateServicePassword(const SecureString &password) override;
    // Starts the program again as administrator, asked to start (true) or stop the service mode.
    virtual void RestartElevated(bool startService);

    // The question before quitting: an information box while the service runs, a warning while a
    // refresh runs, else a question. True for Ok or Yes.
    bool ConfirmQuit(bool refreshRunning);
    // The debug menu's crash: logs its line and ends the process by an access violation.
    void DoCrashApp();

    // IDataSyncLoginDelegate: both ask first.
    void QuitApplication() override;
    void LogoutClient() override;
    void OnLogoutNotToldToService(const DataSyncException &failure) override;

    // A dismissed sign-in dialog ends the requests that showed it.
    void OnLoginDialogDismissed() override;

Q_SIGNALS:
    void ServiceStateChanged();

public Q_SLOTS:
    virtual void OnClientUnauthorizedNotified(int errorType);
    virtual void OnServerLostNotificatified();
    virtual void OnDataSourceRefreshCompleted();
    virtual void OnProcessCustomURL();
    virtual void OnProcessWorkflow();
    virtual void OnRestartToStartSvc();
    virtual void OnRestartToStopSvc();
    virtual void OnWorkflowCompleted(TString workflowID, bool firstTime);
    virtual void OnDisplayBalloon(const std::vector<TString> &newDataSources, bool firstTime);
    virtual void OnBalloonIsClicked();
    virtual void OnForceToDismissUINotified();
    virtual void OnServiceLive();
    virtual void OnServiceStopped();
    virtual void OnServiceFailedToStart();

protected:
    // The engine's data source handler; the platform's logic exception when there is none.
    std::shared_ptr<DataSourceHandler> Handler() const;
    // A box over the list window.
    QMessageBox::StandardButton Ask(uint32_t textId, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton);
    // The critical box of a failed engine call over the list window.
    void ShowFailure(const TString &text);
    // Opens what a click on the tray icon opens.
    void ActivateTrayIcon();
    // A box without parent (a top-level window), as the service mode shows them.
    void ShowServiceBox(uint32_t textId, QMessageBox::Icon icon);
    void SetSwitchingServiceMode(bool switching);
    void SetClientMode(uint32_t mode);

    DataSyncApplication *m_application;
    // The application's service state and control; empty without an application.
    std::shared_ptr<DataSyncSvcStateAndControl> m_svcStateAndControl;
    // Made after the base, so that the window can reach this object's getters.
    std::unique_ptr<DataSourceListDialog> m_listDialog;
    std::unique_ptr<BalloonTipBox> m_balloon;
    TString m_dataSourceUrl;
    bool m_busy = false;
    // The dialogs keep pointers to these copies for as long as they live.
    DataSourceItem m_credentialsItem;
    DataSourceItem m_editPathItem;
    std::unique_ptr<::DataSourceCredentialsDialog> m_credentialsDialog;
    std::unique_ptr<::DataSourceEditPathDialog> m_editPathDialog;
    std::unique_ptr<::DataSourceViewCredentialsDialog> m_viewCredentialsDialog;
    std::unique_ptr<::DataSyncDetailErrorDialog> m_detailErrorDialog;
    std::unique_ptr<::TabbedDataSourceConnDialog> m_tabbedConnDialog;
    // Only while CheckLocalAdminRights runs it.
    std::unique_ptr<::DataSyncInstallSvcDialog> m_installSvcDialog;
    std::mutex m_actionMutex;
    bool m_switchingServiceMode = false;
    StopPollSleep m_stopPollSleep;
};

} // namespace VizoRuze
