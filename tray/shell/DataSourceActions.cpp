#include "tray/shell/DataSourceActions.h"

#include "sync/core/Logger.h"
#include "sync/hub/IDataSyncClient.h"
#include "tray/shell/DataSyncApplication.h"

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

} // namespace

DataSourceActions::DataSourceActions(DataSyncApplication *application) : ::DataSyncLogin(ApplicationHooks(application))
{ }

void DataSourceActions::OnLoginDialogDismissed()
{
    ClearLoginRequests();
}

void DataSourceActions::OnProcessCustomURL()
{
    Logger::LogDebug(TString(u"DataSourceActions::OnProcessCustomURL"));
}

void DataSourceActions::OnProcessWorkflow()
{
    Logger::LogDebug(TString(u"DataSourceActions::OnProcessWorkflow"));
}

void DataSourceActions::OnRestartToStartSvc()
{
    Logger::LogDebug(TString(u"DataSourceActions::OnRestartToStartSvc"));
}

void DataSourceActions::OnRestartToStopSvc()
{
    Logger::LogDebug(TString(u"DataSourceActions::OnRestartToStopSvc"));
}

} // namespace VizoRuze
