#include "tray/shell/DataSyncNotificationHandler.h"

#include "sync/core/Logger.h"
#include "tray/shell/DataSyncApplication.h"

#include <QMetaObject>

namespace VizoRuze {

namespace {

void Note(const char16_t *slot, const TString &detail = TString())
{
    Logger::LogDebug(TString(u"DataSyncNotificationHandler::") + slot + (detail.empty() ? TString() : u" " + detail));
}

} // namespace

void DataSyncNotificationHandler::OnClientUnauthorizedNotified()
{
    Note(u"OnClientUnauthorizedNotified");
}

void DataSyncNotificationHandler::OnClientNotFoundNotified()
{
    Note(u"OnClientNotFoundNotified");
}

void DataSyncNotificationHandler::OnDataSourcesDownloadCompletedNotified()
{
    Note(u"OnDataSourcesDownloadCompletedNotified");
}

void DataSyncNotificationHandler::OnMissingAuthTokenNotified()
{
    Note(u"OnMissingAuthTokenNotified");
}

void DataSyncNotificationHandler::OnInternetConnectionUpdateNotified(bool state)
{
    Note(u"OnInternetConnectionUpdateNotified", state ? TString(u"up") : TString(u"down"));
}

void DataSyncNotificationHandler::OnClientConnectionUpdateNotified(bool state)
{
    Note(u"OnClientConnectionUpdateNotified", state ? TString(u"up") : TString(u"down"));
}

void DataSyncNotificationHandler::OnWorkflowUpdateNotified(TString workflowID, WorkflowStatus)
{
    Note(u"OnWorkflowUpdateNotified", workflowID);
}

void DataSyncNotificationHandler::OnDataSourceRefreshStartedNotified(TString dataSourceUri, VizoRuze::Time)
{
    Note(u"OnDataSourceRefreshStartedNotified", dataSourceUri);
}

void DataSyncNotificationHandler::OnDataSourceRefreshCompletedNotified(TString dataSourceUri, VizoRuze::Time)
{
    Note(u"OnDataSourceRefreshCompletedNotified", dataSourceUri);
}

void DataSyncNotificationHandler::OnDataSourceRefreshFailedNotified(TString dataSourceUri, VizoRuze::Time, int)
{
    Note(u"OnDataSourceRefreshFailedNotified", dataSourceUri);
}

void DataSyncNotificationHandler::OnScheduledRefreshSkippedNotified(
    TString dataSourceUri, VizoRuze::Time, VizoRuze::ScheduledRefreshSkippedReason)
{
    Note(u"OnScheduledRefreshSkippedNotified", dataSourceUri);
}

void DataSyncNotificationHandler::OnDataSourceRemoteQueryStartedNotified(TString dataSourceUri, VizoRuze::Time)
{
    Note(u"OnDataSourceRemoteQueryStartedNotified", dataSourceUri);
}

void DataSyncNotificationHandler::OnDataSourceRemoteQueryCompletedNotified(TString dataSourceUri, VizoRuze::Time)
{
    Note(u"OnDataSourceRemoteQueryCompletedNotified", dataSourceUri);
}

void DataSyncNotificationHandler::OnDataSourceRemoteQueryFailedNotified(TString dataSourceUri, VizoRuze::Time, int)
{
    Note(u"OnDataSourceRemoteQueryFailedNotified", dataSourceUri);
}

void DataSyncNotificationHandler::OnForceToQuitSyncClientNotified()
{
    Note(u"OnForceToQuitSyncClientNotified");
    OnQuitNotified();
}

void DataSyncNotificationHandler::OnQuitNotified()
{
    if (DataSyncApplication *application = DataSyncApplication::GetExistingInstance())
        application->Quit();
}

} // namespace VizoRuze
