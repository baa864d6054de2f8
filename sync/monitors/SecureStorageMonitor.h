#pragma once

#include "sync/monitors/DataSyncMonitor.h"

namespace VizoRuze {

class ConnectionHandler;

// Logs a token sign-in out when secure storage no longer holds a token set for every pooled
// connection, and tells the hub.
class SecureStorageMonitor : public DataSyncMonitor
{
public:
    SecureStorageMonitor(Interval interval, std::shared_ptr<ConnectionHandler> connectionHandler,
        std::shared_ptr<DataSyncNotificationManager> notificationManager);
    ~SecureStorageMonitor() override;

protected:
    void Monitor() override;

private:
    std::shared_ptr<ConnectionHandler> m_connectionHandler;
};

} // namespace VizoRuze
