#pragma once

#include "sync/monitors/DataSyncMonitor.h"

namespace VizoRuze {

// Tells the hub on every check whether the machine has an Internet connection.
class InternetConnectionMonitor : public DataSyncMonitor
{
public:
    InternetConnectionMonitor(Interval interval, std::shared_ptr<DataSyncNotificationManager> notificationManager);
    ~InternetConnectionMonitor() override;

protected:
    void Monitor() override;
};

} // namespace VizoRuze
