#include "tray/shell/DataSourceActions.h"

#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"

namespace VizoRuze {

namespace {

void NoteReached(const char16_t *operation, const TString &detail = TString())
{
    Logger::LogDebug(TString(u"DataSourceActions::") + operation + (detail.empty() ? TString() : u" " + detail));
}

} // namespace

DataSourceActions::DataSourceActions(DataSyncApplication *application) : DataSyncLogin(application)
{ }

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

void DataSourceActions::OnDataSourceRefreshCompleted()
{
    NoteReached(u"OnDataSourceRefreshCompleted");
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

void DataSourceActions::OnWorkflowCompleted(TString workflowID, bool)
{
    NoteReached(u"OnWorkflowCompleted", workflowID);
}

} // namespace VizoRuze
