#include "tray/shell/DataSourceActions.h"

#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"
#include "tray/dialogs/connection/DataSourceViewCredentialsDialog.h"
#include "tray/dialogs/connection/DataSyncDetailErrorDialog.h"
#include "tray/dialogs/connection/TabbedDataSourceConnDialog.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"

namespace VizoRuze {

namespace {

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

void NoteReached(const char16_t *operation, const TString &detail = TString())
{
    Logger::LogDebug(TString(u"DataSourceActions::") + operation + (detail.empty() ? TString() : u" " + detail));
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
    , m_listDialog(std::make_unique<DataSourceListDialog>(this, nullptr))
{ }

DataSourceActions::~DataSourceActions() = default;

void DataSourceActions::OnLoginDialogDismissed()
{
    ClearLoginRequests();
}

bool DataSourceActions::ShowDataSourceList(const TString &headerText)
{
    m_listDialog->SetHeader(headerText.toQString());
    return m_listDialog->ShowDialog();
}

bool DataSourceActions::NoDialogIsOpen()
{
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
    NoteReached(u"OpenHelp");
}

void DataSourceActions::RefreshDataSource(const TString &, uint32_t)
{
    NoteReached(u"RefreshDataSource");
}

const TString &DataSourceActions::GetDataSourceUrl(const TString &)
{
    NoteReached(u"GetDataSourceUrl");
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

void DataSourceActions::RemoveDataSource(const TString &)
{
    NoteReached(u"RemoveDataSource");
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

void DataSourceActions::OnClientUnauthorizedNotified(int errorType)
{
    NoteReached(u"OnClientUnauthorizedNotified", TFormatString(u"%1").arg(errorType));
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

void DataSourceActions::RestartElevated(bool)
{
    NoteReached(u"RestartElevated");
}

void DataSourceActions::OnProcessCustomURL()
{
    NoteReached(u"OnProcessCustomURL");
}

void DataSourceActions::OnProcessWorkflow()
{
    NoteReached(u"OnProcessWorkflow");
}

void DataSourceActions::OnRestartToStartSvc()
{
    NoteReached(u"OnRestartToStartSvc");
}

void DataSourceActions::OnRestartToStopSvc()
{
    NoteReached(u"OnRestartToStopSvc");
}

void DataSourceActions::OnDataSourceRefreshCompleted()
{
    NoteReached(u"OnDataSourceRefreshCompleted");
}

void DataSourceActions::OnWorkflowCompleted(TString workflowID, bool)
{
    NoteReached(u"OnWorkflowCompleted", workflowID);
}

} // namespace VizoRuze
