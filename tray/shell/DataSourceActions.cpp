/*
 * Carries out what the user asks for from the tray and the data source list: signing out,
 * quitting, running connection dialogs, refreshing and removing sources, and moving the refresh
 * work between this process and the sync service. Connection dialogs run through the list window,
 * while refreshes and list downloads run as background tasks holding weak pointers. Client mode 2
 * stands for a live service and mode 0 for this process doing the work; the service control's
 * signals set it. The flag m_busy marks an open question box, and a mutex guards the flag of a
 * service switch in progress.
 */
#include "tray/shell/DataSourceActions.h"

#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corsys/TStringMetaType.h"
#include "platform/corui/BalloonTipBox.h"
#include "platform/corwidgets/WaitCursor.h"
#include "platform/os/AccountRights.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/hosted/UriBuilder.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/core/CustomUrl.h"
#include "tray/core/TrayNames.h"
#include "tray/dialogs/DataSyncInstallSvcDialog.h"
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"
#include "tray/dialogs/connection/DataSourceViewCredentialsDialog.h"
#include "tray/dialogs/connection/DataSyncDetailErrorDialog.h"
#include "tray/dialogs/connection/TabbedDataSourceConnDialog.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"
#include "tray/shell/ServiceAccountRights.h"
#include "tray/shell/WebAddressOpener.h"

#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QThread>

#include <csignal>

namespace VizoRuze {

namespace {

// Text ids, which LookupTStr turns into the displayed text when a box opens.
constexpr uint32_t kRemoveQuestionText = 222128822;
constexpr uint32_t kQuitWhileServiceRunsText = 663406428;
constexpr uint32_t kQuitWhileRefreshingText = 1240299725;
constexpr uint32_t kQuitQuestionText = 1749826452;
constexpr uint32_t kLogoutQuestionText = 1684028326;
constexpr uint32_t kLogoutNotToldText = 1931731117;
constexpr uint32_t kUnauthorizedNoticeText = 1835325306;
constexpr uint32_t kNotAdministratorText = 874480571;
constexpr uint32_t kInstallFailedText = 1874072667;
constexpr uint32_t kPasswordUpdateFailedText = 1870455700;
constexpr uint32_t kWrongPasswordText = 1507745447;
constexpr uint32_t kRightsNotGrantedText = 1009218729;
constexpr uint32_t kServiceDidNotStopText = 578715668;
constexpr uint32_t kServiceFailedToStartText = 38105139;
// The service controller's code of a start whose logon failed.
constexpr uint32_t kLogonFailedCode = 1;
// The stop is followed for at most 200 ms + 5 x 500 ms.
constexpr int kFirstStopPollMilliseconds = 200;
constexpr int kStopPollMilliseconds = 500;
constexpr int kStopPollCount = 5;

// The text of a failed start by the controller's code.
uint32_t StartFailureText(uint32_t code)
{
    struct StartFailure
    {
        uint32_t code;
        uint32_t textId;
    };
    // Code 1 is looked up here when the start follows a password update; on a plain start
    // StartService sends that code to CheckLocalAdminRights instead.
    static constexpr StartFailure kStartFailures[] = {
        {1, 610409297},
        {2, 1629287025},
        {3, 1729170229},
        {4, 1883505353},
        {5, 1779409497},
        {6, 553965830},
    };
    for (const StartFailure &failure : kStartFailures) {
        if (failure.code == code)
            return failure.textId;
    }
    // A code outside 1 to 6, such as 0 or 7, ends up with this text.
    return 1437093279;
}
// The balloon's place next to the tray icon.
constexpr int32_t kBalloonAlignment = 3;

// What the sign-in controller uses of the application object.
::DataSyncLogin::Application ApplicationHooks(DataSyncApplication *application)
{
    ::DataSyncLogin::Application hooks;
    hooks.object = application;
    // The engine is handed out as a bare pointer that does not keep it alive, so its user relies
    // on the application holding the engine for the length of the call.
    hooks.engine = [application]() -> IDataSyncClient * { return application->GetDataSyncClient().get(); };
    hooks.setUiState = [application](int state) { application->SetUIState(state); };
    hooks.quit = [application] { application->Quit(); };
    return hooks;
}

// The user-facing text of a failed engine call.
TString ActionFailureText(const DataSyncException &exception)
{
    // The derived type is tried first: a web response also has a category, and the line below
    // would show that category's text in place of the server's.
    if (const auto *webResponse = dynamic_cast<const DataSyncWebResponseException *>(&exception))
        return DataSyncApplication::GetServerErrorText(*webResponse);
    return DataSyncApplication::GetErrorTypeText(static_cast<int32_t>(exception.GetCategory()));
}

// The engine's data source handler, asked afresh for every call.
::DataSourceConnActions::HandlerGetter HandlerOf(DataSyncApplication *application)
{
    // Without an application or an engine the getter yields null, so whoever calls it has to test
    // the result.
    return [application]() -> std::shared_ptr<IDataSourceHandler> {
        const std::shared_ptr<IDataSyncClient> client = application ? application->GetDataSyncClient() : nullptr;
        return client ? client->GetDataSourceHandler() : nullptr;
    };
}

} // namespace

// The base classes are built before m_application is set, so they reach the engine through
// functions made from the parameter. Without an application there is no service control, and the
// service signals stay unconnected.
DataSourceActions::DataSourceActions(DataSyncApplication *application)
    : ::DataSyncLogin(ApplicationHooks(application))
    , ::DataSourceConnActions(HandlerOf(application))
    , m_application(application)
    , m_svcStateAndControl(application ? application->GetSvcStateAndControl() : nullptr)
    , m_listDialog(std::make_unique<DataSourceListDialog>(this, nullptr))
{
    if (m_svcStateAndControl) {
        connect(m_svcStateAndControl.get(), &DataSyncSvcStateAndControl::ServiceIsLive, this,
            &DataSourceActions::OnServiceLive);
        connect(m_svcStateAndControl.get(), &DataSyncSvcStateAndControl::ServiceIsStopped, this,
            &DataSourceActions::OnServiceStopped);
        connect(m_svcStateAndControl.get(), &DataSyncSvcStateAndControl::ServiceFailedToStart, this,
            &DataSourceActions::OnServiceFailedToStart);
    }
    // A log-out and a request to dismiss the UI are treated alike: both close the list window. The
    // connections are made only if the hub exists when the actions are built.
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance()) {
        connect(hub.get(), &ClientAdmin::OnClientLoggedOut, this, &DataSourceActions::OnForceToDismissUINotified);
        connect(hub.get(), &ClientAdmin::OnForceToDismissUI, this, &DataSourceActions::OnForceToDismissUINotified);
    }
}

DataSourceActions::~DataSourceActions()
{
    // The tabbed dialog is a child of the list window: it goes first.
    m_tabbedConnDialog.reset();
    // Several of these dialogs were given this object, so they go while it is still whole, and
    // before the list window that ran them.
    m_installSvcDialog.reset();
    m_detailErrorDialog.reset();
    m_credentialsDialog.reset();
    m_editPathDialog.reset();
    m_viewCredentialsDialog.reset();
    m_balloon.reset();
    m_listDialog.reset();
}

// Turns a missing handler into a DataSyncException, so that callers need no null test.
// RemoveDataSource and OnProcessCustomURL show it like any other engine failure, while
// GetDataSourceUrl passes it on to its caller.
std::shared_ptr<DataSourceHandler> DataSourceActions::Handler() const
{
    std::shared_ptr<DataSourceHandler> handler = Engine().GetDataSourceHandler();
    if (!handler)
        throw DataSyncException(2, TString(u"The sync engine has no data source handler."));
    return handler;
}

// Blocks until the user answers. A caller that wants NoDialogIsOpen to know of the question sets
// m_busy around the call.
QMessageBox::StandardButton DataSourceActions::Ask(uint32_t textId, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return TMessageBox::Show(m_listDialog.get(), LookupTStr(textId), icon, buttons, defaultButton, Qt::WindowModal);
}

void DataSourceActions::ShowFailure(const TString &text)
{
    TMessageBox::Show(
        m_listDialog.get(), text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
}

void DataSourceActions::OnLoginDialogDismissed()
{
    ClearLoginRequests();
}

// Returns false with nothing shown when the server state is not usable; otherwise the result is
// that of ShowDialog.
bool DataSourceActions::ShowDataSourceList(const TString &headerText)
{
    if (m_application && !m_application->IsServerStateUsable())
        return false;
    try {
        m_listDialog->SetHeader(headerText.toQString());
        // A visible list is not reloaded, as showing it again may be the click that hides it.
        if (!m_listDialog->isVisible())
            ReloadDataSourceList();
    } catch (const DataSyncException &exception) {
        // A failed reload does not keep the window from opening: the error text is left with the
        // window, and ShowDialog still follows.
        m_listDialog->SetPendingMessage(ActionFailureText(exception));
    }
    return m_listDialog->ShowDialog();
}

bool DataSourceActions::NoDialogIsOpen()
{
    // Question boxes are not members and cannot be found by the loop below, so m_busy stands in
    // for them. The list window, the service installation dialog and the balloon do not count as
    // open dialogs here.
    if (m_busy)
        return false;
    const QWidget *dialogs[] = {m_tabbedConnDialog.get(), m_detailErrorDialog.get(), m_credentialsDialog.get(),
        m_editPathDialog.get(), m_viewCredentialsDialog.get()};
    for (const QWidget *dialog : dialogs) {
        if (dialog && dialog->isVisible())
            return false;
    }
    return true;
}

void DataSourceActions::OpenHelp()
{
    // The help address comes from the list model, so nothing opens while there is none.
    const std::shared_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel();
    if (model)
        OpenWebAddress(model->GetHelpUrl());
}

void DataSourceActions::RefreshDataSource(const TString &uri, uint32_t refreshType)
{
    // The task holds weak pointers so that a refresh still waiting to run does not keep the list
    // or the engine alive; it finds them gone and does nothing.
    const std::weak_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel();
    const std::weak_ptr<IDataSyncClient> engine = m_application->GetDataSyncClient();
    // The type has to be registered before a TString can travel in the queued call below.
    RegisterTStringMetaType();
    // The result is not read: in process it is the extract action's number, and a refresh that the
    // service link could not hand over is reported to the row by the link itself.
    AsyncTask::RunAsync<void>(AsyncTask::kLaunchPoolOrThread, [model, engine, uri, refreshType] {
        try {
            // A second refresh is not queued behind a running one: its row is told that it failed,
            // and the task ends. The blocking call waits until the list's thread has run the slot,
            // so this code must not run on that thread, where it would wait for itself.
            if (ClientAdmin::IsTaskBusy(ClientTask::Refresh)) {
                if (const std::shared_ptr<DataSourceListModel> list = model.lock())
                    QMetaObject::invokeMethod(
                        list.get(), "OnForceRefreshFailed", Qt::BlockingQueuedConnection, Q_ARG(TString, uri));
                return;
            }
            if (const std::shared_ptr<IDataSyncClient> client = engine.lock())
                client->RefreshDataSource(uri, refreshType, DataSourceRefreshSettings::MakeFifteenMinuteTimeout());
        } catch (const DataSyncException &) {
            // The row learns of a failed refresh from the engine's own notices.
        }
    });
}

// The reference is to a member that the next call overwrites, so a caller that keeps the address
// must copy it. If the engine throws, the member still holds the earlier address.
const TString &DataSourceActions::GetDataSourceUrl(const TString &uri)
{
    m_dataSourceUrl = Handler()->GetWebUrl(uri, DataSourceRefreshSettings::MakeFiveSecondTimeout());
    return m_dataSourceUrl;
}

bool DataSourceActions::ShowCredentialsDialog(const DataSourceItem &item, const TString &errorText)
{
    // The old dialog goes first, because it was given the address of the item that the next line
    // overwrites. The item is copied into a member so that this address stays valid however long
    // the dialog object lives, which is until the next call or the destructor.
    m_credentialsDialog.reset();
    m_credentialsItem = item;
    m_credentialsDialog = std::make_unique<::DataSourceCredentialsDialog>(&m_credentialsItem, errorText, this, nullptr);
    return m_listDialog->ExecDialog(m_credentialsDialog.get());
}

bool DataSourceActions::ShowEditPathDialog(const DataSourceItem &item, const TString &errorText)
{
    // The same order as in ShowCredentialsDialog, with a separate copy of the item, so that
    // opening one dialog does not change the item under the other.
    m_editPathDialog.reset();
    m_editPathItem = item;
    m_editPathDialog = std::make_unique<::DataSourceEditPathDialog>(&m_editPathItem, errorText, this, nullptr);
    return m_listDialog->ExecDialog(m_editPathDialog.get());
}

void DataSourceActions::ShowViewCredentialsDialog(
    const TString &uri, const TString &dataSourceText, const TString &databaseText)
{
    m_viewCredentialsDialog.reset();
    m_viewCredentialsDialog = std::make_unique<::DataSourceViewCredentialsDialog>(
        uri.toQString(), dataSourceText.toQString(), databaseText.toQString(), this, nullptr);
    m_listDialog->ExecDialog(m_viewCredentialsDialog.get());
}

bool DataSourceActions::ShowTabbedConnectionDialog(
    const DataSourceItem &item, const std::vector<std::shared_ptr<::DataSourceConnWidget>> &records)
{
    m_tabbedConnDialog.reset();
    // The dialog gets the address of the caller's records, so the caller must leave that vector in
    // place while the dialog runs. The list window is its parent, which is why the destructor
    // removes this dialog first.
    m_tabbedConnDialog = std::make_unique<::TabbedDataSourceConnDialog>(item.m_name, &records, m_listDialog.get());
    m_tabbedConnDialog->AddTabs();
    return m_listDialog->ExecDialog(m_tabbedConnDialog.get());
}

void DataSourceActions::ShowDetailErrorDialog(const TString &errorText)
{
    m_detailErrorDialog.reset();
    m_detailErrorDialog = std::make_unique<::DataSyncDetailErrorDialog>(this, errorText, nullptr);
    m_listDialog->ExecDialog(m_detailErrorDialog.get());
}

void DataSourceActions::RemoveDataSource(const TString &uri)
{
    // While the question is open, NoDialogIsOpen answers false. The flag is cleared on the
    // exception path too, or it would stay set and that method would go on answering false.
    m_busy = true;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    try {
        answer = Ask(kRemoveQuestionText, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    if (answer != QMessageBox::Yes && answer != QMessageBox::Ok)
        return;
    // Created after the answer, so the question itself is not shown under the wait cursor.
    WaitCursor waitCursor;
    try {
        // If the removal throws, the reload is skipped and the list stays as it was.
        Handler()->RemoveDataSource(uri);
        ReloadDataSourceList();
    } catch (const DataSyncException &exception) {
        ShowFailure(ActionFailureText(exception));
    }
}

// Runs the model's completion step at once and then starts another download in the background
// without waiting for it. The download starts even when there is no list model.
void DataSourceActions::ReloadDataSourceList()
{
    if (const std::shared_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel())
        model->OnDownloadDataSourcesCompleted();
    OnDataSourceRefreshCompleted();
}

void DataSourceActions::OnDataSourceRefreshCompleted()
{
    // If the engine is gone by the time the task runs, nothing is downloaded.
    const std::weak_ptr<IDataSyncClient> engine = m_application->GetDataSyncClient();
    AsyncTask::RunAsync<void>(AsyncTask::kLaunchPoolOrThread, [engine] {
        try {
            if (const std::shared_ptr<IDataSyncClient> client = engine.lock())
                client->DownloadDataSources();
        } catch (const DataSyncException &) {
            // The engine tells the hub of a lost or unauthorized client itself.
        }
    });
}

bool DataSourceActions::IsServiceRunning()
{
    return m_svcStateAndControl && m_svcStateAndControl->IsServiceRunning();
}

// Does the same as StopService; only the log line differs, as it gives the reason.
void DataSourceActions::StopServiceForUnauthorizedClient()
{
    if (!IsServiceRunning())
        return;
    Logger::LogInfo(TString(u"Stopping the Sync Service due to unauthorized client"));
    m_svcStateAndControl->StopService();
}

// Asks for the stop and returns without confirming it. StopRunAsService is the method that waits
// for the service to go down.
void DataSourceActions::StopService()
{
    if (!IsServiceRunning())
        return;
    Logger::LogInfo(TString(u"Stopping the Sync Service"));
    m_svcStateAndControl->StopService();
}

// Installs the service if need be and starts it. The installation dialog has closed by the time
// CheckLocalAdminRights returns, so the second look at the installed state tells whether there is
// anything to start: a user who cancelled ends up with no start. The switching flag covers both
// steps and is cleared on an exception as well.
void DataSourceActions::RunAsService()
{
    SetSwitchingServiceMode(true);
    try {
        CheckLocalAdminRights(false);
        if (m_svcStateAndControl && m_svcStateAndControl->IsServiceInstalled())
            StartService(false);
    } catch (...) {
        SetSwitchingServiceMode(false);
        throw;
    }
    SetSwitchingServiceMode(false);
}

void DataSourceActions::StopRunAsService()
{
    Logger::LogInfo(TString(u"Stopping VizoRuze Client run as service."));
    if (!IsServiceRunning())
        return;
    SetSwitchingServiceMode(true);
    try {
        m_listDialog->reject();
        m_svcStateAndControl->StopService();
        // A pause function set in m_stopPollSleep replaces the real one. The default puts the
        // calling thread to sleep, so its events wait until the polling is over.
        StopPollSleep sleep = m_stopPollSleep;
        if (!sleep)
            sleep = [](std::chrono::milliseconds pause) { QThread::msleep(static_cast<unsigned long>(pause.count())); };
        sleep(std::chrono::milliseconds(kFirstStopPollMilliseconds));
        bool running = m_svcStateAndControl->IsServiceRunning();
        // Leaves as soon as the service is down. If the third check finds it stopped, the pauses
        // add up to 200 + 2 x 500 = 1200 ms.
        for (int poll = 0; running && poll < kStopPollCount; ++poll) {
            sleep(std::chrono::milliseconds(kStopPollMilliseconds));
            running = m_svcStateAndControl->IsServiceRunning();
        }
        if (running) {
            Ask(kServiceDidNotStopText, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton);
            m_application->SetRunAsServiceActionEnabled(true);
        } else {
            // The mode goes back to 0 only once the service is seen stopped, so that the service
            // and this process do not both refresh the sources.
            SetClientMode(0);
            m_application->SetRunAsServiceActionEnabled(false);
        }
    } catch (...) {
        SetSwitchingServiceMode(false);
        throw;
    }
    SetSwitchingServiceMode(false);
}

void DataSourceActions::UninstallService()
{
    if (!m_svcStateAndControl || !m_svcStateAndControl->IsServiceInstalled())
        return;
    Logger::LogInfo(TString(u"Uninstalling the Sync Service"));
    m_svcStateAndControl->UninstallService();
}

// Does nothing when the service already runs. A successful request ends here too; whether the
// service then answers is told later by the ServiceIsLive or ServiceFailedToStart signal.
void DataSourceActions::StartService(bool afterPasswordUpdate)
{
    if (!m_svcStateAndControl || m_svcStateAndControl->IsServiceRunning())
        return;
    Logger::LogInfo(TString(u"Starting the Sync Service"));
    if (m_svcStateAndControl->StartService())
        return;
    const uint32_t code = m_svcStateAndControl->GetLastErrorCode();
    Logger::LogInfo(TFormatString(u"Failed to start the Sync Service: %1").arg(code));
    // The parameter breaks a circle: UpdateServicePassword starts the service with true, so a
    // logon that fails again is shown as an error instead of opening the password dialog once
    // more.
    if (code == kLogonFailedCode && !afterPasswordUpdate) {
        CheckLocalAdminRights(true);
        return;
    }
    ShowServiceBox(StartFailureText(code), QMessageBox::Critical);
}

// With false this offers the installation and returns early if the service is installed; with true
// it offers the password update for an installed service. In both cases the list window is closed
// first, and a user outside the administrators group gets a notice instead of the dialog.
void DataSourceActions::CheckLocalAdminRights(bool updatePassword)
{
    m_listDialog->reject();
    if (!updatePassword && m_svcStateAndControl && m_svcStateAndControl->IsServiceInstalled())
        return;
    Logger::LogInfo(TString(u"Check if user has local admin right"));
    if (!IsUserInAdministratorsGroup()) {
        ShowServiceBox(kNotAdministratorText, QMessageBox::Warning);
        return;
    }
    m_installSvcDialog.reset();
    m_installSvcDialog = std::make_unique<::DataSyncInstallSvcDialog>(this, updatePassword, nullptr);
    m_installSvcDialog->show();
    m_installSvcDialog->activateWindow();
    // Blocks until the dialog is closed; RunAsService relies on this when it checks for the
    // installed service afterwards.
    m_installSvcDialog->exec();
    m_installSvcDialog.reset();
}

TString DataSourceActions::GetServiceAccountName()
{
    // The qualified name picks the namespace's own function when there is no application to ask.
    return m_application ? m_application->GetUserName() : VizoRuze::GetUserName();
}

// False means that the account did not pass PrepareServiceAccount. A failed installation shows a
// box but still returns true, so true does not prove that the service is installed;
// IsServiceInstalled tells that.
bool DataSourceActions::InstallService(const SecureString &password)
{
    if (!PrepareServiceAccount(password))
        return false;
    Logger::LogInfo(TString(u"Installing the Sync Service"));
    if (!m_svcStateAndControl || m_svcStateAndControl->IsServiceInstalled())
        return true;
    if (!m_svcStateAndControl->InstallService(GetServiceAccountName(), password.Get()))
        ShowServiceBox(kInstallFailedText, QMessageBox::Information);
    return true;
}

// Returns false in the same case as InstallService. A failed update is shown and returns true
// without a start; a successful one starts the service at once.
bool DataSourceActions::UpdateServicePassword(const SecureString &password)
{
    if (!PrepareServiceAccount(password))
        return false;
    Logger::LogInfo(TString(u"Updating password for the Sync Service"));
    if (!m_svcStateAndControl ||
        !m_svcStateAndControl->UpdateServiceCredential(GetServiceAccountName(), password.Get())) {
        ShowServiceBox(kPasswordUpdateFailedText, QMessageBox::Information);
        return true;
    }
    StartService(true);
    return true;
}

// The steps run in order and the first failure shows its own box and ends the method. The rights
// come last, so they are granted only after the password has proved right and the user has been
// found among the administrators.
bool DataSourceActions::PrepareServiceAccount(const SecureString &password)
{
    const TString account = GetServiceAccountName();
    Logger::LogInfo(TString(u"validate user password"));
    if (!Os::ValidateUserPassword(account, password.Get())) {
        ShowServiceBox(kWrongPasswordText, QMessageBox::Critical);
        return false;
    }
    Logger::LogInfo(TString(u"Check if user has local admin right"));
    if (!IsUserInAdministratorsGroup()) {
        ShowServiceBox(kNotAdministratorText, QMessageBox::Warning);
        return false;
    }
    Logger::LogInfo(TString(u"Grant user Service Logon and Interactive rights"));
    // The interactive right is not attempted when the service logon right fails. If the second
    // grant fails, the first is not taken back here.
    if (!GrantServiceLogon(account) || !GrantInteractiveLogon(account)) {
        ShowServiceBox(kRightsNotGrantedText, QMessageBox::Warning);
        return false;
    }
    return true;
}

bool DataSourceActions::IsUserInAdministratorsGroup()
{
    return Os::IsUserInAdministratorsGroup();
}

bool DataSourceActions::IsSwitchingServiceMode()
{
    // The lock lets other threads ask while a switch is going on. It covers the flag alone and is
    // not held during the switch.
    std::lock_guard<std::mutex> lock(m_actionMutex);
    return m_switchingServiceMode;
}

void DataSourceActions::SetSwitchingServiceMode(bool switching)
{
    std::lock_guard<std::mutex> lock(m_actionMutex);
    m_switchingServiceMode = switching;
}

void DataSourceActions::SetClientMode(uint32_t mode)
{
    // Without a hub the change of mode is dropped.
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        hub->SetClientMode(mode);
}

// Shown without a parent, unlike the boxes from Ask, so it does not depend on the list window,
// which CheckLocalAdminRights closes beforehand.
void DataSourceActions::ShowServiceBox(uint32_t textId, QMessageBox::Icon icon)
{
    TMessageBox::Show(nullptr, LookupTStr(textId), icon, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
}

void DataSourceActions::OnServiceLive()
{
    // The mode is set before the signal goes out, so that receivers that ask the hub see the new
    // one.
    SetClientMode(2);
    Q_EMIT ServiceStateChanged();
}

void DataSourceActions::OnServiceStopped()
{
    SetClientMode(0);
    Q_EMIT ServiceStateChanged();
}

void DataSourceActions::OnServiceFailedToStart()
{
    // A service that came up without answering still runs its own scheduler: it is stopped before
    // this process takes the refreshes back, so that no source is refreshed by both.
    StopService();
    Q_EMIT ServiceStateChanged();
    ShowServiceBox(kServiceFailedToStartText, QMessageBox::Critical);
    SetClientMode(0);
}

void DataSourceActions::RestartElevated(bool startService)
{
    m_application->RestartElevated(startService);
}

// The running service is asked about first and outweighs a running refresh. Its box offers Ok
// alone, while the other two let the user decline and have the declining button as default.
bool DataSourceActions::ConfirmQuit(bool refreshRunning)
{
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (IsServiceRunning())
        answer = Ask(kQuitWhileServiceRunsText, QMessageBox::Information, QMessageBox::Ok, QMessageBox::NoButton);
    else if (refreshRunning)
        answer = Ask(
            kQuitWhileRefreshingText, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    else
        answer = Ask(kQuitQuestionText, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // The service and refresh boxes are confirmed with Ok and the plain question with Yes, so
    // either counts; any other result leaves the application running.
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

void DataSourceActions::QuitApplication()
{
    Logger::LogInfo(TString(u"User initiated quitting Online sync client."));
    m_busy = true;
    bool confirmed = false;
    try {
        bool registered = false;
        bool refreshRunning = false;
        try {
            registered = Engine().IsClientRegistered();
            // A refresh is looked for only when this client is registered and no service runs,
            // since ConfirmQuit asks the service question first anyway.
            refreshRunning = registered && !IsServiceRunning() && ClientAdmin::IsTaskBusy(ClientTask::Refresh);
        } catch (const DataSyncException &) {
            // Without an answer the plain question is asked.
            registered = true;
        }
        // An unregistered client quits without a question.
        confirmed = !registered || ConfirmQuit(refreshRunning);
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    if (!confirmed)
        return;
    Logger::LogInfo(TString(u"Confirmed to quit data sync client, terminating all pending jobs"));
    // Reached only after confirmation; the list window closes before the base class ends the
    // application.
    m_listDialog->reject();
    ::DataSyncLogin::QuitApplication();
}

void DataSourceActions::LogoutClient()
{
    if (m_balloon)
        m_balloon->FadeOutToHide();
    try {
        // A client that is not registered has nothing to confirm and goes straight to the base
        // class's log-out.
        if (!Engine().IsClientRegistered()) {
            ::DataSyncLogin::LogoutClient();
            return;
        }
        m_busy = true;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        try {
            answer = Ask(
                kLogoutQuestionText, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        } catch (...) {
            m_busy = false;
            throw;
        }
        m_busy = false;
        if (answer != QMessageBox::Ok)
            return;
        m_listDialog->reject();
        // The stop is requested before the log-out, but its completion is not awaited.
        StopService();
        ::DataSyncLogin::LogoutClient();
    } catch (const DataSyncWebResponseException &exception) {
        // This handler has to stand before the next one, whose base type would also catch a web
        // response and show the category's text.
        Logger::LogError(
            TFormatString(u"DataSyncWebResponseException caught, message is %1").arg(exception.GetMessage()));
        ShowFailure(DataSyncApplication::GetServerErrorText(exception));
    } catch (const DataSyncException &exception) {
        Logger::LogError(TFormatString(u"DataSyncException caught, message is %1").arg(exception.GetMessage()));
        ShowFailure(DataSyncApplication::GetErrorTypeText(static_cast<int32_t>(exception.GetCategory())));
    }
}

// Told in the list window, where the log-out was asked: the user learns that the site still
// lists this computer, and why the service could not be told.
void DataSourceActions::OnLogoutNotToldToService(const DataSyncException &failure)
{
    ShowFailure(LookupTStr(kLogoutNotToldText) + u"\n\n" +
        DataSyncApplication::GetErrorTypeText(static_cast<int32_t>(failure.GetCategory())));
}

// Closes the list, tells the user why the sign-in is no longer accepted, and then opens a new
// login. The order matters: the message comes before the login window, and the saved cookies are
// deleted in between so that the new login does not start from them.
void DataSourceActions::OnClientUnauthorizedNotified(int errorType)
{
    // When handling may not begin, the notice is dropped before any window is touched.
    if (!BeginUnauthorizedHandling())
        return;
    m_listDialog->reject();
    // Type 5, for example, is shown with its own text, while type 4 gets the general notice.
    const bool known = errorType == 3 || errorType == 5 || errorType == 27;
    ShowFailure(known ? DataSyncApplication::GetErrorTypeText(errorType) : LookupTStr(kUnauthorizedNoticeText));
    try {
        Engine().DeleteSavedCookies();
    } catch (const DataSyncException &exception) {
        // A failed deletion is logged and does not keep the login from opening.
        Logger::LogError(TString(u"Could not delete the saved sign-in cookies: ") + exception.GetMessage());
    }
    ShowLoginForReauthentication(true);
    ClearLoginRequests();
}

void DataSourceActions::OnServerLostNotificatified()
{
    // An open login dialog is left alone, and the notice is dropped.
    if (IsLoginDialogVisible())
        return;
    m_listDialog->reject();
    ShowServerLostDialog();
}

void DataSourceActions::OnForceToDismissUINotified()
{
    m_listDialog->reject();
}

void DataSourceActions::OnProcessCustomURL()
{
    // The address is taken and cleared before it is checked, so a rejected or failed claim is not
    // tried again on the next call.
    const TString url = m_application->GetCommandLineUrl();
    m_application->ClearCommandLineUrl();
    TString site;
    TString identifier;
    if (!SplitClaimScheduleUrl(url, site, identifier))
        return;
    try {
        // Only the signed-in site is claimed for, with this client's own sign-in; an empty site
        // names the default site.
        if (!IsClientRegistered())
            return;
        const TString &signedInSite = GetSiteUri();
        // A client signed in to site A accepts an address for A and drops one for B; an address
        // without a site passes only if A is the default site.
        if (site != signedInSite && !(site.empty() && signedInSite == ClientLoginInformation::kDefaultSite))
            return;
        // The encoded forms are for the log line; the handler gets the identifier as it was split
        // from the address.
        Logger::LogInfo(TFormatString(u"Claiming the refresh schedule of data source %1 on site %2")
                            .arg(UriBuilder::Encode(identifier))
                            .arg(UriBuilder::Encode(signedInSite))
                            .str());
        Handler()->AddDataSource(identifier);
        ReloadDataSourceList();
    } catch (const DataSyncException &exception) {
        ShowFailure(ActionFailureText(exception));
    }
}

void DataSourceActions::OnProcessWorkflow()
{
    // With the service in charge, the method returns before it takes the workflow, so the workflow
    // stays with the application.
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    if (hub && hub->GetClientMode() == 2)
        return;
    const TString workflow = m_application->GetCommandLineWorkflow();
    m_application->ClearCommandLineWorkflow();
    try {
        if (!workflow.empty() && IsClientRegistered()) {
            // The list is initialized before the monitoring starts, so that it is ready when
            // OnWorkflowCompleted asks it for new sources.
            if (const std::shared_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel())
                model->InitializeIfNeeded();
            Engine().StartMonitoringWorkflow(workflow);
            return;
        }
    } catch (const DataSyncException &exception) {
        ShowFailure(ActionFailureText(exception));
        return;
    }
    // Reached when there is no workflow to follow or the client is not registered. The direct
    // calls run in order, so the icon is shown before it is activated.
    QMetaObject::invokeMethod(m_application, "ShowTrayIcon", Qt::DirectConnection);
    ActivateTrayIcon();
}

void DataSourceActions::OnRestartToStartSvc()
{
    RunAsService();
    ActivateTrayIcon();
}

void DataSourceActions::OnRestartToStopSvc()
{
    StopRunAsService();
    ActivateTrayIcon();
}

void DataSourceActions::ActivateTrayIcon()
{
    // The reason Unknown makes this an activation that claims no particular kind of click. The
    // direct connection means that the slot has finished when the call returns.
    QMetaObject::invokeMethod(m_application, "TrayIconActivated", Qt::DirectConnection,
        Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Unknown));
}

void DataSourceActions::OnWorkflowCompleted(TString, bool firstTime)
{
    const std::weak_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel();
    // Becomes null when this object is destroyed, so the task can tell that nobody is left to show
    // the balloon.
    const QPointer<DataSourceActions> self(this);
    RegisterTStringVectorMetaType();
    AsyncTask::RunAsync<void>(AsyncTask::kLaunchPoolOrThread, [model, self, firstTime] {
        // The tray's list update is held until the balloon shows.
        ClientAdmin::Lock listUpdate(ClientTask::TrayListUpdate);
        try {
            std::vector<TString> added;
            if (const std::shared_ptr<DataSourceListModel> list = model.lock())
                list->CheckpointComplete(added);
            // With no new sources there is nothing to announce, and no balloon appears.
            if (added.empty() || !self)
                return;
            // Waits until OnDisplayBalloon has returned, which keeps the list update lock held
            // until then. This object's thread must therefore not wait for that lock in the
            // meantime, or both would stand still.
            QMetaObject::invokeMethod(self.data(), "OnDisplayBalloon", Qt::BlockingQueuedConnection,
                Q_ARG(std::vector<TString>, added), Q_ARG(bool, firstTime));
        } catch (const DataSyncException &) {
            // A list that cannot be downloaded shows no balloon; the engine reports the failure.
        }
    });
}

void DataSourceActions::OnDisplayBalloon(const std::vector<TString> &newDataSources, bool firstTime)
{
    // Replaces an earlier balloon, which is destroyed together with its click connection.
    m_balloon = std::make_unique<BalloonTipBox>();
    connect(m_balloon.get(), &BalloonTipWidget::MouseClicked, this, &DataSourceActions::OnBalloonIsClicked);
    m_balloon->SetText(newDataSources);
    QMetaObject::invokeMethod(m_application, "ShowTrayIcon", Qt::DirectConnection);
    // The text and the icon have to be in place by now: the size hint depends on the text, and the
    // position is worked out next to the icon.
    const QPoint position = m_application->GetTrayPopupPosition(m_balloon->sizeHint(), kBalloonAlignment);
    m_balloon->ShowMessage(firstTime, position);
}

void DataSourceActions::OnBalloonIsClicked()
{
    // The balloon is faded out, not destroyed, because this slot runs from the balloon's own
    // signal.
    if (m_balloon)
        m_balloon->FadeOutToHide();
    ActivateTrayIcon();
}

void DataSourceActions::DoCrashApp()
{
    Logger::LogInfo(TString(u"We purposely crash the Sync client in DoCrashApp()"));
    // The access violation of the debug menu: the fault handling in force ends the process. Should
    // a handler return, the default action ends it all the same.
    std::raise(SIGSEGV);
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
}

} // namespace VizoRuze
