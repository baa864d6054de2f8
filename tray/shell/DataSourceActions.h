#pragma once

#include "platform/corsys/TString.h"
#include "tray/shell/DataSyncLogin.h"

namespace VizoRuze {

// The user's actions on data sources, as far as the application object and the notification
// handler invoke them until the actions exist: each slot only logs that it was reached.
class DataSourceActions : public DataSyncLogin
{
    Q_OBJECT

public:
    explicit DataSourceActions(DataSyncApplication *application);

    // Whether the sync service runs (the service control's answer).
    virtual bool IsServiceRunning();
    virtual void StopServiceForUnauthorizedClient();

public Q_SLOTS:
    virtual void OnClientUnauthorizedNotified(int errorType);
    virtual void OnDataSourceRefreshCompleted();
    virtual void OnProcessCustomURL();
    virtual void OnProcessWorkflow();
    virtual void OnRestartToStartSvc();
    virtual void OnRestartToStopSvc();
    virtual void OnWorkflowCompleted(TString workflowID, bool firstTime);
};

} // namespace VizoRuze
