#include "tray/shell/DataSourceActions.h"

#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "sync/hub/IDataSyncClient.h"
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

} // namespace

DataSourceActions::DataSourceActions(DataSyncApplication *application)
    : ::DataSyncLogin(ApplicationHooks(application))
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

void DataSourceActions::ShowDetailErrorDialog(const TString &)
{
    NoteReached(u"ShowDetailErrorDialog");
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
