#pragma once

#include "tray/shell/DataSyncLogin.h"

namespace VizoRuze {

// The user's actions on data sources, as far as the application object invokes them by name
// until the actions exist: each slot only logs that it was reached.
class DataSourceActions : public DataSyncLogin
{
    Q_OBJECT

public:
    explicit DataSourceActions(DataSyncApplication *application);

public Q_SLOTS:
    void OnProcessCustomURL();
    void OnProcessWorkflow();
    void OnRestartToStartSvc();
    void OnRestartToStopSvc();
};

} // namespace VizoRuze
