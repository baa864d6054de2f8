#include "tray/service/SyncServiceProgram.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/CorvaneCmdLine.h"
#include "platform/corcore/FaultReporting.h"
#include "platform/corcore/TApplication.h"
#include "platform/cormetrics/MetricsManager.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/dataserver/InProcessDataServer.h"
#include "sync/engine/ClientWorkgroupStartable.h"
#include "sync/engine/DataSyncClient.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/startup/AppConfigStartable.h"
#include "sync/startup/StartableComponentManager.h"
#include "sync/startup/StartupOptions.h"
#include "sync/startup/TStartup.h"
#include "tray/core/TrayNames.h"
#include "tray/service/SyncService.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace VizoRuze {

namespace {

const TString kServiceLogFileName(u"CorSyncSvc-log.txt");
constexpr int kStartFailedExitCode = 1;
constexpr int kStopTooSlowExitCode = 2;
// The service manager polls a stop ten times 200 ms apart; what has not ended by then is cut short,
// so that the manager sees the service stopped.
constexpr std::chrono::milliseconds kStopBudget(1500);

// The service has no windows: the hub's events go to the tray over the pipes instead.
class ServiceNotificationHandler : public IDataSyncNotificationHandler
{ };

// SIGTERM (the service manager's stop) and SIGINT come through a descriptor the event loop reads;
// they are blocked before any thread starts, so that every thread leaves them to it.
int BlockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    if (::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr) != 0)
        return -1;
    return ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

// The service's own options from its arguments. The tray's stored start-up arguments are the
// tray's: the service reads its own without writing them.
AppOptions::Map ServiceOptions()
{
    std::vector<TString> arguments = TApplication::GetCommandLineArguments();
    if (arguments.empty())
        return AppOptions::Map();
    arguments.insert(arguments.begin(), TString(u"notused"));
    return CorvaneCmdLine::ParseCmdLine(arguments);
}

void CutShortAfterBudget()
{
    std::thread([] {
        std::this_thread::sleep_for(kStopBudget);
        Logger::LogError(TString(u"Service: the stop did not end in time; the process ends now"));
        std::_Exit(kStopTooSlowExitCode);
    }).detach();
}

int ServeUntilStopped(int argc, char **argv, int stopSignals)
{
    QCoreApplication application(argc, argv);
    std::shared_ptr<DataSyncClient> engine = DataSyncClient::Create(
        std::make_shared<ServiceNotificationHandler>(), std::make_shared<ClientWorkgroupStartable>(), 0);
    engine->Start();
    int exitCode = 0;
    {
        SyncService service(engine, GetRequestPipeName());
        if (!service.Start()) {
            exitCode = kStartFailedExitCode;
        } else {
            QSocketNotifier stopNotifier(stopSignals, QSocketNotifier::Read);
            QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, [&service, stopSignals] {
                signalfd_siginfo received{};
                [[maybe_unused]] const ssize_t bytes = ::read(stopSignals, &received, sizeof(received));
                Logger::LogInfo(TString(u"Service: stopping on signal ") + TString::number(received.ssi_signo));
                CutShortAfterBudget();
                // The tray sees the pipes close at once, before the engine winds down.
                service.Stop();
                QCoreApplication::quit();
            });
            Logger::LogInfo(TString(u"Service: running"));
            application.exec();
        }
    }
    engine->Stop();
    engine.reset();
    return exitCode;
}

} // namespace

int RunSyncService(int argc, char **argv)
{
    const int stopSignals = BlockStopSignals();
    AppConfigStartable appConfig;
    TApplication::SetCommandLineArguments(argc, argv);
    TStartup::FixDefaultConverter();
    TStartup::CacheGeocodingNamespaces();
    TStartup::InitializeStaticRepository();
    Metrics::MetricsManager::GetInstance().Disable();
    TStartup::StartOpenSSL();
    StartableComponentManager components(&appConfig);
    int exitCode = kStartFailedExitCode;
    try {
        components.Start();
        TStartup::InitializeFaultReporting(TString(u"CorSyncSvc-error"));
        AppConfig::GetInstance().SetAppOptions(ServiceOptions());
        Logger::Init(kServiceLogFileName, GetLogLevelOption(), GetLogDetailOption());
        TStartup::ApplyFeatureFlags(true);
        // Live queries reach the process's own data server; it is in place before the engine.
        InProcessDataServer::Install();
        if (stopSignals < 0)
            Logger::LogError(TString(u"Service: the stop signals cannot be watched"));
        else
            exitCode = ServeUntilStopped(argc, argv, stopSignals);
    } catch (...) {
        Logger::LogError(TString(u"Service: the engine did not start: ") + DescribeCurrentException());
    }
    try {
        FaultReporting::DestroyFaultReporting();
        TStartup::DeinitializeStaticRepository();
    } catch (const CorvaneException &exception) {
        Logger::LogError(TString(u"Service: shutting down failed: ") + exception.GetConcatenatedMessages());
    }
    Logger::CloseLog();
    components.Stop();
    return exitCode;
}

} // namespace VizoRuze
