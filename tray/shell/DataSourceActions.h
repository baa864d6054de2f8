#pragma once

#include "tray/signin/DataSyncLogin.h"

namespace VizoRuze {

class DataSyncApplication;

// The user's actions on data sources, over the sign-in controller. The actions themselves are
// not built yet: each slot the application object invokes by name only logs that it was reached.
class DataSourceActions : public ::DataSyncLogin
{
    Q_OBJECT

public:
    explicit DataSourceActions(DataSyncApplication *application);

    // A dismissed sign-in dialog ends the requests that showed it.
    void OnLoginDialogDismissed() override;

public Q_SLOTS:
    void OnProcessCustomURL();
    void OnProcessWorkflow();
    void OnRestartToStartSvc();
    void OnRestartToStopSvc();
};

} // namespace VizoRuze
