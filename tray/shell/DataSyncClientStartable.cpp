/*
 * Hooks the tray into the engine's start and stop: it prepares the converter, the session context
 * and the application's identity, passes the screen's pixel ratio to the session, and asks Qt's
 * event loop to quit when the process is being taken down.
 */
#include "tray/shell/DataSyncClientStartable.h"

#include "platform/corcore/SessionContext.h"
#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "sync/startup/TStartup.h"
#include "tray/shell/DataSyncApplication.h"

#include <QCoreApplication>

#include <cmath>

namespace VizoRuze {

DataSyncClientStartable::DataSyncClientStartable(DataSyncApplication *application) : m_application(application)
{ }

DataSyncClientStartable::~DataSyncClientStartable() = default;

void DataSyncClientStartable::InitializeProcess(bool)
{
    WorkgroupStartable::InitializeProcess(true);
    TStartup::FixDefaultConverter();
    TStartup::InitializeSessionContext(false, false);
    DataSyncApplication::SetApplicationIdentity();
}

void DataSyncClientStartable::UninitializeProcess()
{
    WorkgroupStartable::UninitializeProcess();
}

void DataSyncClientStartable::OnProcessInitialized()
{
    // The resource library of the platform's user interface does not exist here (nothing to load).
    const double ratio = DataSyncApplication::GetDevicePixelRatio();
    // Without a session context the ratio is only logged.
    if (SessionContext::HasSessionContext())
        SessionContext::GetMutable().SetDevicePixelRatio(ratio);
    // Rounds to whole tenths for the log alone: 1.25 gives 13 and reads "1.3", while the session
    // keeps 1.25.
    const long long tenths = std::llround(ratio * 10.0);
    Logger::LogInfo(TFormatString(u"Device Pixel Ratio: %1.%2").arg(tenths / 10).arg(tenths % 10));
}

void DataSyncClientStartable::OnProcessUninitializing()
{
    QCoreApplication::quit();
}

} // namespace VizoRuze
