// A developer's run of the sync engine without the tray program's windows: it brings the process up
// as the tray program does, starts the engine, signs the account given in the environment in,
// registers this machine, stores the database login, lets the scheduler refresh every data source
// assigned to it, then stops and destroys the engine.
//
//   corsync-engine-demo [--service-url URL --ca-file FILE] [-DName=Value ...]
//
// With --service-url the configuration is made to name that service and the CA file goes into the
// "Root" certificate store; without it the configuration file is used as it is. The account comes
// from CORSYNC_USER and CORSYNC_PASSWORD, the database login from CORSYNC_DB_USER and
// CORSYNC_DB_PASSWORD; CORSYNC_CLIENT_NAME names this machine (default: its host name) and
// CORSYNC_SITE picks a site (default: the account's first). SIGINT and SIGTERM stop it cleanly.
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FaultReporting.h"
#include "platform/corcore/TApplication.h"
#include "platform/corcore/TCertificate.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/core/SecureString.h"
#include "sync/dataserver/InProcessDataServer.h"
#include "sync/engine/ClientWorkgroupStartable.h"
#include "sync/engine/DataSyncClient.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/startup/AppConfigStartable.h"
#include "sync/startup/StartableComponentManager.h"
#include "sync/startup/StartupOptions.h"
#include "sync/startup/TStartup.h"
#include "sync/storage/SecureProxyPasswordStore.h"
#include "tools/engine-demo/HeadlessSession.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace VizoRuze;

// The exit code of a run stopped by a signal, as a shell reports one.
constexpr int kStoppedBySignal = 130;

class NoNotificationHandler : public IDataSyncNotificationHandler
{ };

struct CommandLine
{
    std::string serviceUrl;
    std::string caFile;
    // The "-DName=Value" start-up arguments, for the application options.
    std::vector<TString> startupArguments;
};

bool ParseCommandLine(int argc, char **argv, CommandLine &commandLine)
{
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--service-url" && hasValue)
            commandLine.serviceUrl = argv[++index];
        else if (argument == "--ca-file" && hasValue)
            commandLine.caFile = argv[++index];
        else if (argument.rfind("-D", 0) == 0)
            commandLine.startupArguments.push_back(TString::fromUtf8(argument));
        else
            return false;
    }
    return commandLine.serviceUrl.empty() == commandLine.caFile.empty();
}

// Takes the variable out of the environment, so that no child process inherits a secret.
TString TakeEnvironment(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return TString();
    std::string text = value;
    unsetenv(name);
    TString result = TString::fromUtf8(text);
    WipeText(text);
    return result;
}

bool ReadAccount(HeadlessSession::Account &account)
{
    account.userName = TakeEnvironment("CORSYNC_USER");
    account.password = TakeEnvironment("CORSYNC_PASSWORD");
    account.databaseUser = TakeEnvironment("CORSYNC_DB_USER");
    account.databasePassword = TakeEnvironment("CORSYNC_DB_PASSWORD");
    account.site = TakeEnvironment("CORSYNC_SITE");
    account.clientName = TakeEnvironment("CORSYNC_CLIENT_NAME");
    if (account.clientName.empty())
        account.clientName = TString::fromQString(QSysInfo::machineHostName());
    return !account.userName.empty() && !account.password.empty();
}

// Names the service in the configuration file and trusts its CA as a root. The proxy password
// keeper goes in first, as the engine's creation does, so that this read keeps a password the
// file holds.
void ConfigureService(const CommandLine &commandLine)
{
    DataSyncConfiguration::SetProxyPasswordStore(std::make_shared<SecureProxyPasswordStore>());
    const std::shared_ptr<DataSyncConfiguration> configuration = DataSyncConfiguration::GetInstance();
    configuration->GetServiceConnectionSettings()->SetServiceUrl(TString::fromUtf8(commandLine.serviceUrl));
    configuration->Save();

    const std::filesystem::path rootStore = TCertificate::GetStoresFolder().StdPath() / "Root";
    std::filesystem::create_directories(rootStore);
    std::filesystem::copy_file(
        commandLine.caFile, rootStore / "service-ca.pem", std::filesystem::copy_options::overwrite_existing);
}

int g_stopPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_stopRequested = 0;

void OnStopSignal(int)
{
    g_stopRequested = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_stopPipe[1], &byte, 1);
}

void InstallStopSignals()
{
    if (pipe(g_stopPipe) != 0)
        throw std::runtime_error("no pipe for the stop signals");
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The application object's life: the engine is made, started, used, stopped and destroyed in it.
int RunEngine(int argc, char **argv, const CommandLine &commandLine, HeadlessSession::Account account)
{
    QCoreApplication application(argc, argv);
    if (!commandLine.serviceUrl.empty())
        ConfigureService(commandLine);

    std::shared_ptr<DataSyncClient> engine = DataSyncClient::Create(
        std::make_shared<NoNotificationHandler>(), std::make_shared<ClientWorkgroupStartable>(), 0);
    std::printf("engine created\n");
    engine->Start();
    std::printf("engine started\n");
    std::fflush(stdout);

    int exitCode = 0;
    {
        HeadlessSession session(engine, std::move(account));
        QObject::connect(&session, &HeadlessSession::Finished, &application, [&exitCode](int code) {
            exitCode = code;
            QCoreApplication::exit(code);
        });
        QSocketNotifier stopNotifier(g_stopPipe[0], QSocketNotifier::Read);
        QObject::connect(&stopNotifier, &QSocketNotifier::activated, &application, [&exitCode] {
            std::printf("stopping on a signal\n");
            exitCode = kStoppedBySignal;
            QCoreApplication::exit(kStoppedBySignal);
        });
        QTimer::singleShot(0, &session, &HeadlessSession::Run);
        application.exec();
    }
    // A step that failed because a signal stopped it mid-way still ends as stopped.
    if (g_stopRequested)
        exitCode = kStoppedBySignal;

    engine->Stop();
    engine.reset();
    std::printf("engine stopped and destroyed\n");
    return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    // Line by line also into a pipe, so that what a run printed before it was stopped is not lost.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    CommandLine commandLine;
    if (!ParseCommandLine(argc, argv, commandLine)) {
        std::fprintf(stderr, "usage: corsync-engine-demo [--service-url URL --ca-file FILE] [-DName=Value ...]\n");
        return 2;
    }
    HeadlessSession::Account account;
    if (!ReadAccount(account)) {
        std::fprintf(stderr, "corsync-engine-demo: CORSYNC_USER and CORSYNC_PASSWORD must name the account\n");
        return 2;
    }

    int exitCode = 1;
    AppConfigStartable appConfig;
    StartableComponentManager components(&appConfig);
    bool faultReporting = false;
    try {
        InstallStopSignals();
        AppConfigStartable::InitializeAppConfig();
        TStartup::FixDefaultConverter();
        TStartup::CacheGeocodingNamespaces();
        components.Start();
        TStartup::InitializeFaultReporting(TString());
        faultReporting = true;
        TApplication::SetCommandLineArguments(commandLine.startupArguments);
        AppConfig::GetInstance().SetAppOptions(ClientAdmin::LoadStartupArguments());
        Logger::Init(TString(u"log.txt"), GetLogLevelOption(), GetLogDetailOption());
        TStartup::ApplyFeatureFlags(true);
        TStartup::StartOpenSSL();
        InProcessDataServer::Install();
        exitCode = RunEngine(argc, argv, commandLine, std::move(account));
    } catch (const DataSyncException &exception) {
        std::fprintf(stderr, "corsync-engine-demo: %s\n", exception.GetMessage().toUtf8().c_str());
    } catch (const CorvaneException &exception) {
        std::fprintf(stderr, "corsync-engine-demo: %s\n", exception.GetConcatenatedMessages().toUtf8().c_str());
    } catch (const std::exception &exception) {
        std::fprintf(stderr, "corsync-engine-demo: %s\n", exception.what());
    }

    if (faultReporting)
        FaultReporting::DestroyFaultReporting();
    const TPath logFile = Logger::GetLogFilePath(TString(u"log.txt"));
    Logger::CloseLog();
    components.Stop();
    std::printf("log: %s\n", logFile.Utf8().c_str());
    return exitCode;
}
