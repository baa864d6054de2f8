/*
 * Samples the machine's connection state on the worker thread and passes it to the hub, whether or
 * not it changed since the last check.
 */
#include "sync/monitors/InternetConnectionMonitor.h"

#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"

#include "platform/os/InternetState.h"

#include <QMetaObject>

namespace VizoRuze {

InternetConnectionMonitor::InternetConnectionMonitor(
    Interval interval, std::shared_ptr<DataSyncNotificationManager> notificationManager)
    : DataSyncMonitor(interval, std::move(notificationManager))
{ }

InternetConnectionMonitor::~InternetConnectionMonitor()
{
    // Must happen here: once the base destructor runs, this class's Monitor is gone and the worker
    // could call a pure virtual function.
    Stop();
}

void InternetConnectionMonitor::Monitor()
{
    Logger::LogDebug(TString(u"The InternetConnectionMonitor::Monitor Started..."));
    unsigned long flags = 0;
    const bool connected = Os::InternetGetConnectedState(&flags, 0);
    // Without a hub the sample is dropped.
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(
            hub.get(), "OnInternetConnectionUpdate", Qt::QueuedConnection, Q_ARG(bool, connected));
    Logger::LogDebug(TString(u"The InternetConnectionMonitor::Monitor Ended..."));
}

} // namespace VizoRuze
