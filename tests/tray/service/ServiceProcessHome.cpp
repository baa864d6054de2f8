#include "tests/tray/service/ServiceProcessHome.h"

#include "platform/corcore/TCertificate.h"
#include "platform/os/ServiceControl.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/connection/SAMLConnection.h"
#include "sync/core/Time.h"
#include "sync/engine/ClientWorkgroupStartable.h"
#include "sync/engine/DataSyncClient.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/startup/AppConfigStartable.h"
#include "sync/storage/SecureProxyPasswordStore.h"
#include "tests/support/ScriptedSignIn.h"
#include "tests/sync/hub/CoreApplication.h"
#include "tray/core/TrayNames.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace CorTest {

using namespace VizoRuze;

namespace {

// Overrides nothing, so the base class's own handling applies; the engine made for registration
// needs a handler object, but no test looks at its events.
class NoServiceHomeNotifications : public IDataSyncNotificationHandler
{ };

// Whatever would send the service's requests elsewhere or keep its files outside the home.
const char *const kForeignEnvironment[] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
    "XDG_RUNTIME_DIR", "CORSYNC_ELEVATED", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
    "ALL_PROXY", "no_proxy", "NO_PROXY"};

// Replaces a value already set. With make false the folder is left uncreated, for a caller whose
// folder is made elsewhere.
void PointInto(const char *name, const std::filesystem::path &folder, bool make = true)
{
    if (make)
        std::filesystem::create_directories(folder);
    ::setenv(name, folder.c_str(), 1);
}

// Counts from the current UTC time; a negative number gives a past time, so -3600 is one hour ago.
std::string TimeFromNow(int seconds)
{
    return TimeToString(GetUtcNow() + boost::posix_time::seconds(seconds)).toUtf8();
}

// A killed child stays in the process table as a zombie until its parent collects it, so states Z
// and X count as gone, as does a stat file that cannot be read.
bool IsGoneProcess(uint32_t processId)
{
    std::ifstream file("/proc/" + std::to_string(processId) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return true;
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // search is for the last one. In "41 (a) b) Z 1" that is the one before " Z", and two
    // characters on is the state.
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

} // namespace

ServiceProcessHome::ServiceProcessHome()
{
    // Each case is a process of its own: the environment is set once, before any reader.
    for (const char *name : kForeignEnvironment)
        ::unsetenv(name);
    PointInto("HOME", m_root / "home");
    // The platform makes the events' folder itself, private to the user.
    PointInto("CORSYNC_EVENT_DIR", m_root / "events", false);
    PointInto("CORSYNC_REGISTRY_DIR", m_root / "registry");
    PointInto("CORSYNC_CREDENTIAL_DIR", m_root / "credentials");
    PointInto("CORSYNC_CERTSTORE_DIR", m_root / "stores");
    PointInto("CORSYNC_LOG_DIR", m_root / "logs");
    // Comes after the environment is in place, so that nothing the application object sets up sees
    // the old folders.
    CoreApplication();
    QtServiceController::setStopPollIntervalForTesting(std::chrono::milliseconds(200));

    // The service finds the same root store through CORSYNC_CERTSTORE_DIR.
    m_trust = std::make_unique<StandinTrust>(m_standin, m_root.StdPath());

    // The same repository and configuration file as the service's start-up finds.
    AppConfigStartable appConfig;
    appConfig.Start();
    DataSyncConfiguration::SetProxyPasswordStore(std::make_shared<SecureProxyPasswordStore>());
    const std::shared_ptr<DataSyncConfiguration> configuration = DataSyncConfiguration::GetInstance();
    // The URL must be set before Save, because the service process learns it from the saved file
    // and not from this object.
    configuration->GetServiceConnectionSettings()->SetServiceUrl(TString::fromUtf8(m_standin.ServiceUrl()));
    configuration->Save();

    std::filesystem::create_directories(m_root / "text");
    WriteFile(m_root / "text" / "sales.csv", "region,amount\nnorth,1\nsouth,2\neast,3\n");
    CorStandin::PublishedDataSource sales;
    sales.siteUri = CorStandin::Demo::kSiteUri;
    sales.uri = kTextDataSource;
    sales.name = "Sales text";
    // Published an hour ago and next due in an hour, so a refresh seen during a short test is one
    // the test asked for.
    sales.firstPublishedAt = TimeFromNow(-3600);
    sales.lastPublishedAt = TimeFromNow(-3600);
    sales.nextRefreshAt = TimeFromNow(3600);
    sales.databaseClass = "textscan";
    sales.definition = "<?xml version='1.0' encoding='utf-8' ?>\n<datasource formatted-name='sales' inline='true' "
                       "version='18.1'><connection class='textscan' directory='" +
        (m_root / "text").string() +
        "/' filename='sales.csv'><relation name='sales' table='[sales#csv]' type='table' /></connection>"
        "</datasource>";
    m_standin.Model().AddDataSource(sales);
    // Registration goes first: the assignment below refers to the client by the name "client" that
    // it registers.
    SignInAndRegister();
    m_standin.Model().AssignDataSource(CorStandin::Demo::kSiteUri, "client", kTextDataSource);

    // Kept as a member because ServicePid later finds the service's table entry by this same name.
    m_serviceName = GetServiceName();
    m_controller = std::make_unique<DataSyncSvcController>(m_serviceName);
    if (!m_controller->Install(TString(), TString(), false))
        throw std::runtime_error("the service cannot be installed");
}

ServiceProcessHome::~ServiceProcessHome()
{
    if (const uint32_t processId = ServicePid()) {
        ::kill(static_cast<pid_t>(processId), SIGKILL);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!IsGoneProcess(processId) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_controller.reset();
    DataSyncConfiguration::SetProxyPasswordStore(nullptr);
    DataSyncConfiguration::ResetInstanceForTesting();
    m_trust.reset();
}

// The registration the tray's sign-in makes, by an engine of this process that is gone before
// the service starts (one engine per process, and the service's is another process's).
void ServiceProcessHome::SignInAndRegister()
{
    ClientAdmin::ResetInstanceForTesting();
    {
        // The inner scope ends the engine, and the connection obtained from it, before the
        // singletons are reset below.
        std::shared_ptr<DataSyncClient> engine = DataSyncClient::Create(
            std::make_shared<NoServiceHomeNotifications>(), std::make_shared<ClientWorkgroupStartable>(), 1);
        ScriptedDialog dialog;
        const std::shared_ptr<SAMLConnection> saml = engine->SignIn(TString(u"client"), TString(), &dialog,
            [](const std::vector<std::pair<TString, TString>> &, TString &, TString &, uint32_t) { return true; });
        if (!saml)
            throw std::runtime_error("the demo user cannot sign in");
        engine->RegisterClient(*saml->GetConnection(), false);
    }
    ClientAdmin::ResetInstanceForTesting();
    DataSyncConfiguration::ResetInstanceForTesting();
}

// Looks the service up by name among installed services, running or not; a name missing from the
// list gives 0, the same answer as a stopped service.
uint32_t ServiceProcessHome::ServicePid() const
{
    std::vector<Os::ENUM_SERVICE_STATUS_PROCESS> services;
    Os::SC_HANDLE manager = Os::OpenSCManager(nullptr, nullptr, Os::SC_MANAGER_ENUMERATE_SERVICE);
    Os::EnumServicesStatusEx(manager, Os::SERVICE_WIN32, Os::SERVICE_STATE_ALL, &services);
    Os::CloseServiceHandle(manager);
    for (const Os::ENUM_SERVICE_STATUS_PROCESS &service : services) {
        if (service.serviceName == m_serviceName)
            return service.processId;
    }
    return 0;
}

// Joins the files whose name contains the service's log prefix, in subfolders too. Directory order
// is unspecified, so with several files a caller can search for a line but not rely on the order
// between files.
std::string ServiceProcessHome::ServiceLog() const
{
    std::string text;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_root / "logs")) {
        if (entry.path().filename().string().find("CorSyncSvc-log") != std::string::npos)
            text += ReadFile(entry.path());
    }
    return text;
}

QString ServiceProcessHome::RequestPipeName() const
{
    return GetRequestPipeName();
}

} // namespace CorTest
