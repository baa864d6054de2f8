#include "tray/shell/DataSourceActions.h"

#include "sync/core/Logger.h"

namespace VizoRuze {

DataSourceActions::DataSourceActions(DataSyncApplication *application) : DataSyncLogin(application)
{ }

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
