#include "tray/shell/DataSourceActions.h"

#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corsys/TStringMetaType.h"
#include "platform/corui/BalloonTipBox.h"
#include "platform/corwidgets/WaitCursor.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/hosted/UriBuilder.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/core/CustomUrl.h"
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"
#include "tray/dialogs/connection/DataSourceViewCredentialsDialog.h"
#include "tray/dialogs/connection/DataSyncDetailErrorDialog.h"
#include "tray/dialogs/connection/TabbedDataSourceConnDialog.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"
#include "tray/shell/WebAddressOpener.h"

#include <QMetaObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <csignal>

namespace VizoRuze {

namespace {

constexpr uint32_t kRemoveQuestionText = 222128822;
constexpr uint32_t kQuitWhileServiceRunsText = 663406428;
constexpr uint32_t kQuitWhileRefreshingText = 1240299725;
constexpr uint32_t kQuitQuestionText = 1749826452;
constexpr uint32_t kLogoutQuestionText = 1684028326;
constexpr uint32_t kUnauthorizedNoticeText = 1835325306;
// The balloon's place next to the tray icon.
constexpr int32_t kBalloonAlignment = 3;

// What the sign-in controller uses of the application object.
::DataSyncLogin::Application ApplicationHooks(DataSyncApplication *application)
{
    ::DataSyncLogin::Application hooks;
    hooks.object = application;
    hooks.engine = [application]() -> IDataSyncClient * { return application->GetDataSyncClient().get(); };
    hooks.setUiState = [application](int state) { application->SetUIState(state); };
    hooks.quit = [application] { application->Quit(); };
    return hooks;
}

void NoteReached(const char16_t *operation)
{
    Logger::LogDebug(TString(u"DataSourceActions::") + operation);
}

// The user-facing text of a failed engine call.
TString ActionFailureText(const DataSyncException &exception)
{
    if (const auto *webResponse = dynamic_cast<const DataSyncWebResponseException *>(&exception))
        return DataSyncApplication::GetServerErrorText(*webResponse);
    return DataSyncApplication::GetErrorTypeText(static_cast<int32_t>(exception.GetCategory()));
}

// The engine's data source handler, asked afresh for every call.
::DataSourceConnActions::HandlerGetter HandlerOf(DataSyncApplication *application)
{
    return [application]() -> std::shared_ptr<IDataSourceHandler> {
        const std::shared_ptr<IDataSyncClient> client = application ? application->GetDataSyncClient() : nullptr;
        return client ? client->GetDataSourceHandler() : nullptr;
    };
}

} // namespace

DataSourceActions::DataSourceActions(DataSyncApplication *application)
    : ::DataSyncLogin(ApplicationHooks(application))
    , ::DataSourceConnActions(HandlerOf(application))
    , m_application(application)
    , m_svcStateAndControl(application ? application->GetSvcStateAndControl() : nullptr)
    , m_listDialog(std::make_unique<DataSourceListDialog>(this, nullptr))
{
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance()) {
        connect(hub.get(), &ClientAdmin::OnClientLoggedOut, this, &DataSourceActions::OnForceToDismissUINotified);
        connect(hub.get(), &ClientAdmin::OnForceToDismissUI, this, &DataSourceActions::OnForceToDismissUINotified);
    }
}

DataSourceActions::~DataSourceActions()
{
    // The tabbed dialog is a child of the list window: it goes first.
    m_tabbedConnDialog.reset();
    m_detailErrorDialog.reset();
    m_credentialsDialog.reset();
    m_editPathDialog.reset();
    m_viewCredentialsDialog.reset();
    m_balloon.reset();
    m_listDialog.reset();
}

std::shared_ptr<DataSourceHandler> DataSourceActions::Handler() const
{
    std::shared_ptr<DataSourceHandler> handler = Engine().GetDataSourceHandler();
    if (!handler)
        throw DataSyncException(2, TString(u"The sync engine has no data source handler."));
    return handler;
}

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

bool DataSourceActions::ShowDataSourceList(const TString &headerText)
{
    if (m_application && !m_application->IsServerStateUsable())
        return false;
    try {
        m_listDialog->SetHeader(headerText.toQString());
        if (!m_listDialog->isVisible())
            ReloadDataSourceList();
    } catch (const DataSyncException &exception) {
        m_listDialog->SetPendingMessage(ActionFailureText(exception));
    }
    return m_listDialog->ShowDialog();
}

bool DataSourceActions::NoDialogIsOpen()
{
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
    const std::shared_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel();
    if (model)
        OpenWebAddress(model->GetHelpUrl());
}

void DataSourceActions::RefreshDataSource(const TString &uri, uint32_t refreshType)
{
    const std::weak_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel();
    const std::weak_ptr<IDataSyncClient> engine = m_application->GetDataSyncClient();
    RegisterTStringMetaType();
    // The result is not read: in process it is the extract action's number, and a refresh that the
    // service link could not hand over is reported to the row by the link itself.
    AsyncTask::RunAsync<void>(AsyncTask::kLaunchPoolOrThread, [model, engine, uri, refreshType] {
        try {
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

const TString &DataSourceActions::GetDataSourceUrl(const TString &uri)
{
    m_dataSourceUrl = Handler()->GetWebUrl(uri, DataSourceRefreshSettings::MakeFiveSecondTimeout());
    return m_dataSourceUrl;
}

bool DataSourceActions::ShowCredentialsDialog(const DataSourceItem &item, const TString &errorText)
{
    m_credentialsDialog.reset();
    m_credentialsItem = item;
    m_credentialsDialog = std::make_unique<::DataSourceCredentialsDialog>(&m_credentialsItem, errorText, this, nullptr);
    return m_listDialog->ExecDialog(m_credentialsDialog.get());
}

bool DataSourceActions::ShowEditPathDialog(const DataSourceItem &item, const TString &errorText)
{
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
    WaitCursor waitCursor;
    try {
        Handler()->RemoveDataSource(uri);
        ReloadDataSourceList();
    } catch (const DataSyncException &exception) {
        ShowFailure(ActionFailureText(exception));
    }
}

void DataSourceActions::ReloadDataSourceList()
{
    if (const std::shared_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel())
        model->OnDownloadDataSourcesCompleted();
    OnDataSourceRefreshCompleted();
}

void DataSourceActions::OnDataSourceRefreshCompleted()
{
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
    const std::shared_ptr<DataSyncSvcStateAndControl> control =
        m_application ? m_application->GetSvcStateAndControl() : nullptr;
    return control && control->IsServiceRunning();
}

void DataSourceActions::StopServiceForUnauthorizedClient()
{
    NoteReached(u"StopServiceForUnauthorizedClient");
}

void DataSourceActions::StopService()
{
    NoteReached(u"StopService");
}

void DataSourceActions::RunAsService()
{
    NoteReached(u"RunAsService");
}

void DataSourceActions::StopRunAsService()
{
    NoteReached(u"StopRunAsService");
}

bool DataSourceActions::IsUserInAdministratorsGroup()
{
    return false;
}

void DataSourceActions::RestartElevated(bool startService)
{
    m_application->RestartElevated(startService);
}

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
            refreshRunning = registered && !IsServiceRunning() && ClientAdmin::IsTaskBusy(ClientTask::Refresh);
        } catch (const DataSyncException &) {
            // Without an answer the plain question is asked.
            registered = true;
        }
        confirmed = !registered || ConfirmQuit(refreshRunning);
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
    if (!confirmed)
        return;
    Logger::LogInfo(TString(u"Confirmed to quit data sync client, terminating all pending jobs"));
    m_listDialog->reject();
    ::DataSyncLogin::QuitApplication();
}

void DataSourceActions::LogoutClient()
{
    if (m_balloon)
        m_balloon->FadeOutToHide();
    try {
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
        StopService();
        ::DataSyncLogin::LogoutClient();
    } catch (const DataSyncWebResponseException &exception) {
        Logger::LogError(
            TFormatString(u"DataSyncWebResponseException caught, message is %1").arg(exception.GetMessage()));
        ShowFailure(DataSyncApplication::GetServerErrorText(exception));
    } catch (const DataSyncException &exception) {
        Logger::LogError(TFormatString(u"DataSyncException caught, message is %1").arg(exception.GetMessage()));
        ShowFailure(DataSyncApplication::GetErrorTypeText(static_cast<int32_t>(exception.GetCategory())));
    }
}

void DataSourceActions::OnClientUnauthorizedNotified(int errorType)
{
    if (!BeginUnauthorizedHandling())
        return;
    m_listDialog->reject();
    const bool known = errorType == 3 || errorType == 5 || errorType == 27;
    ShowFailure(known ? DataSyncApplication::GetErrorTypeText(errorType) : LookupTStr(kUnauthorizedNoticeText));
    try {
        Engine().DeleteSavedCookies();
    } catch (const DataSyncException &exception) {
        Logger::LogError(TString(u"Could not delete the saved sign-in cookies: ") + exception.GetMessage());
    }
    ShowLoginForReauthentication(true);
    ClearLoginRequests();
}

void DataSourceActions::OnServerLostNotificatified()
{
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
        if (site != signedInSite && !(site.empty() && signedInSite == ClientLoginInformation::kDefaultSite))
            return;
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
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    if (hub && hub->GetClientMode() == 2)
        return;
    const TString workflow = m_application->GetCommandLineWorkflow();
    m_application->ClearCommandLineWorkflow();
    try {
        if (!workflow.empty() && IsClientRegistered()) {
            if (const std::shared_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel())
                model->InitializeIfNeeded();
            Engine().StartMonitoringWorkflow(workflow);
            return;
        }
    } catch (const DataSyncException &exception) {
        ShowFailure(ActionFailureText(exception));
        return;
    }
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
    QMetaObject::invokeMethod(m_application, "TrayIconActivated", Qt::DirectConnection,
        Q_ARG(QSystemTrayIcon::ActivationReason, QSystemTrayIcon::Unknown));
}

void DataSourceActions::OnWorkflowCompleted(TString, bool firstTime)
{
    const std::weak_ptr<DataSourceListModel> model = m_application->GetDataSourceListModel();
    const QPointer<DataSourceActions> self(this);
    RegisterTStringVectorMetaType();
    AsyncTask::RunAsync<void>(AsyncTask::kLaunchPoolOrThread, [model, self, firstTime] {
        // The tray's list update is held until the balloon shows.
        ClientAdmin::Lock listUpdate(ClientTask::TrayListUpdate);
        try {
            std::vector<TString> added;
            if (const std::shared_ptr<DataSourceListModel> list = model.lock())
                list->CheckpointComplete(added);
            if (added.empty() || !self)
                return;
            QMetaObject::invokeMethod(self.data(), "OnDisplayBalloon", Qt::BlockingQueuedConnection,
                Q_ARG(std::vector<TString>, added), Q_ARG(bool, firstTime));
        } catch (const DataSyncException &) {
            // A list that cannot be downloaded shows no balloon; the engine reports the failure.
        }
    });
}

void DataSourceActions::OnDisplayBalloon(const std::vector<TString> &newDataSources, bool firstTime)
{
    m_balloon = std::make_unique<BalloonTipBox>();
    connect(m_balloon.get(), &BalloonTipWidget::MouseClicked, this, &DataSourceActions::OnBalloonIsClicked);
    m_balloon->SetText(newDataSources);
    QMetaObject::invokeMethod(m_application, "ShowTrayIcon", Qt::DirectConnection);
    const QPoint position = m_application->GetTrayPopupPosition(m_balloon->sizeHint(), kBalloonAlignment);
    m_balloon->ShowMessage(firstTime, position);
}

void DataSourceActions::OnBalloonIsClicked()
{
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
