/*
 * Takes the tray process from its arguments to its exit code. RunTrayProgram brings up the
 * platform, options and log, then creates the application object, whose state decides whether the
 * event loop runs. Every outcome that returns normally passes through the same teardown at the
 * end.
 */
#include "tray/shell/TrayProgram.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FaultReporting.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TApplication.h"
#include "platform/cormetrics/MetricsManager.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/startup/AppConfigStartable.h"
#include "sync/startup/StartableComponentManager.h"
#include "sync/startup/StartupOptions.h"
#include "sync/startup/TStartup.h"
#include "tray/shell/DataSyncApplication.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace VizoRuze {

namespace {

const TString kLogFileName(u"log.txt");

void InitializeClientProcess()
{
    AppConfig::GetInstance().SetDesktopProcessType(1, {});
    TStartup::FixDefaultConverter();
    TStartup::CacheGeocodingNamespaces();
    TStartup::InitializeStaticRepository();
    Metrics::MetricsManager::GetInstance().Disable();
    TStartup::StartOpenSSL();
}

// Exceptions are logged and swallowed, so the caller still closes the log and returns its exit
// code. If the first step throws, the second is skipped.
void ShutDownPlatform()
{
    try {
        FaultReporting::DestroyFaultReporting();
        TStartup::DeinitializeStaticRepository();
    } catch (const CorvaneException &exception) {
        Logger::LogError(TString(u"Got exception during shutdown"));
        for (const TString &message : exception.GetMessages())
            Logger::LogError(message);
    } catch (...) {
        Logger::LogError(TString(u"Got unknown exception during shutdown"));
    }
}

} // namespace

int RunTrayProgram(int argc, char **argv)
{
    // Declared before the component manager that receives its address, so it is destroyed after
    // it.
    AppConfigStartable appConfig;
    // The arguments reach the options only through the platform, handed over once.
    TApplication::SetCommandLineArguments(argc, argv);
    InitializeClientProcess();
    StartableComponentManager components(&appConfig);
    components.Start();
    TStartup::InitializeFaultReporting(TString(u"CorSyncClient-error"));
    AppConfig::GetInstance().SetAppOptions(ClientAdmin::LoadStartupArguments());
    const TString logLevel = GetLogLevelOption();
    const TString logDetail = GetLogDetailOption();
    Logger::Init(kLogFileName, logLevel, logDetail);
    TStartup::ApplyFeatureFlags(true);

    DataSyncApplication *application = DataSyncApplication::GetInstance();
    TStartup::PreloadImageFormats();
    // This value stands when the loop is not entered, as after a handover to a running instance or
    // a failed start.
    int exitCode = application->GetExitCode();
    if (!application->IsRunning() && !application->IsDoNotRun()) {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            DataSyncApplication::ShowCriticalMessage(LookupTStr(kNoSystemTrayStringId));
            exitCode = kNoSystemTrayExitCode;
        } else {
            // The program lives in the tray, so closing its last window must not end the event
            // loop.
            QGuiApplication::setQuitOnLastWindowClosed(false);
            exitCode = application->Run();
        }
    }

    // The application object goes while the platform is still up, and the log closes last because
    // ShutDownPlatform may write to it.
    DataSyncApplication::DestroyInstance();
    ShutDownPlatform();
    Logger::CloseLog();
    return exitCode;
}

} // namespace VizoRuze
