/*
 * Loads the configuration from its JSON file, keeps one shared instance of it and writes it back.
 * GetInstance loads on first use and later reloads when the file is newer than the stored write
 * time; Save and Load refresh that time. While loading, the proxy password is taken from the file,
 * from process memory or from the password store, in that order. One mutex guards the shared
 * instance, a second the kept password and store, and each object has its own for its members; the
 * instance mutex is taken first when they nest.
 */
#include "sync/config/DataSyncConfiguration.h"

#include "platform/corcore/FileUtils.h"
#include "platform/corcore/TFile.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "sync/config/ConnectionSettings.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/config/DataSyncPaths.h"
#include "sync/config/DurationLimits.h"
#include "sync/config/ProxyServer.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/JsonLimits.h"
#include "sync/core/Logger.h"
#include "sync/core/SecureString.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/json.hpp>

#include <filesystem>
#include <limits>
#include <system_error>

namespace VizoRuze {

namespace {

const TString kServiceConnectionSettingsKey(u"serviceConnectionSettings");
const TString kDataSourceRefreshSettingsKey(u"dataSourceRefreshSettings");
const TString kDataSyncRestartIntervalKey(u"dataSyncRestartInterval");
const TString kInternetConnectionMonitorIntervalKey(u"internetConnectionMonitorInterval");
const TString kSecureStorageMonitorIntervalKey(u"secureStorageMonitorInterval");

// Passed as the upper bound so that IsWithinSeconds tests only the lower one. The minimums are one
// hour for restarts and 30 s for the two monitors; the workflow interval is instead capped at half
// an hour.
constexpr int64_t kNoUpperLimit = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinRestartIntervalSeconds = 3600;
constexpr int64_t kMinMonitorIntervalSeconds = 30;
constexpr int64_t kMaxWorkflowIntervalSeconds = 1800;

DataSyncExceptionFactorySingleton &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

// For example, a monitor interval of 10 s against a minimum of 30 raises (21, code, "30"), before
// the setter has changed anything.
void CheckMinimum(const Duration &interval, int64_t lowestSeconds, int code)
{
    if (!IsWithinSeconds(interval, lowestSeconds, kNoUpperLimit))
        throw Factory().CreateExceptionWithArgument(21, code, TString::number(lowestSeconds));
}

// The shared instance, and the lock under which it is loaded, replaced and copied out. Save takes it
// too, so that a reload check never sees the engine's own write half done.
std::mutex &InstanceMutex()
{
    // A static inside the function is created on the first call, and that creation is thread-safe,
    // so the mutex is ready even for callers that run during static initialisation.
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared pointer itself, so the caller must hold InstanceMutex for as
// long as it uses the reference.
DataSyncConfiguration::Ptr &Instance()
{
    static DataSyncConfiguration::Ptr instance;
    return instance;
}

// The file never keeps the proxy password (the writer leaves it out), so one read from the file
// stays in force for the life of the process: a later load of the same proxy without one gets it
// back. It is given back only to the same server, port and user, never to another host.
struct KeptProxyPassword
{
    TString serverName;
    uint32_t serverPort = 0;
    TString userName;
    SecureString::Ptr password;
};

std::mutex &KeptPasswordMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The caller must hold KeptPasswordMutex while using the reference; the same goes for
// PasswordStore below.
KeptProxyPassword &KeptPassword()
{
    static KeptProxyPassword kept;
    return kept;
}

std::shared_ptr<IProxyPasswordStore> &PasswordStore()
{
    static std::shared_ptr<IProxyPasswordStore> store;
    return store;
}

std::shared_ptr<IProxyPasswordStore> CurrentPasswordStore()
{
    // The pointer is copied out under the lock, so the store is called without it and stays alive
    // even if SetProxyPasswordStore replaces it meanwhile.
    std::lock_guard<std::mutex> lock(KeptPasswordMutex());
    return PasswordStore();
}

// Returns whether the file's password is new to this process, so that it is stored only once.
bool KeepInProcess(const ProxyServer &proxy)
{
    std::lock_guard<std::mutex> lock(KeptPasswordMutex());
    KeptProxyPassword &kept = KeptPassword();
    // Compared before the record is overwritten below, otherwise every password would look known.
    // The first load of a password gives true; loading the same server, port, user and password
    // again gives false, and a change in any of the four gives true.
    const bool known = kept.password && kept.serverName == proxy.GetServerName() &&
        kept.serverPort == proxy.GetServerPort() && kept.userName == proxy.GetUserName() &&
        kept.password->Get() == proxy.GetUserPassword().Get();
    // There is one record per process, so keeping a password for a second proxy forgets the first.
    kept.serverName = proxy.GetServerName();
    kept.serverPort = proxy.GetServerPort();
    kept.userName = proxy.GetUserName();
    kept.password = SecureString::MakeFromCopy(proxy.GetUserPassword().Get());
    return !known;
}

bool TakeKeptPassword(ProxyServer &proxy)
{
    std::lock_guard<std::mutex> lock(KeptPasswordMutex());
    const KeptProxyPassword &kept = KeptPassword();
    if (!kept.password || kept.serverName != proxy.GetServerName() || kept.serverPort != proxy.GetServerPort() ||
        kept.userName != proxy.GetUserName())
        return false;
    // The proxy gets its own copy, so that it and the record do not share one SecureString.
    proxy.SetUserPassword(SecureString::MakeFromCopy(kept.password->Get()));
    return true;
}

// The store is outside this record: its failure is logged (never with the password) and the
// configuration is read all the same.
void KeepProxyPassword(const DataSyncConfiguration &configuration)
{
    const std::shared_ptr<ServiceConnectionSettings> settings = configuration.GetServiceConnectionSettings();
    const std::shared_ptr<ProxyServer> proxy = settings->GetProxyServer();
    // Without a server name there is no proxy to match a password against.
    if (proxy->GetServerName().empty())
        return;
    // GetInstance holds InstanceMutex while this runs, so a store must not call GetInstance or
    // Save from its methods: the same thread would lock that mutex twice.
    const std::shared_ptr<IProxyPasswordStore> store = CurrentPasswordStore();
    try {
        if (!proxy->GetUserPassword().isEmpty()) {
            // KeepInProcess comes first in the condition so that the password is remembered even
            // when no store is set.
            if (KeepInProcess(*proxy) && store)
                store->SaveProxyPassword(settings->GetServiceUrl(), *proxy);
            return;
        }
        // Process memory is tried before the store. A password that comes from the store is not
        // put into the kept record, so the next load without one asks the store again.
        if (TakeKeptPassword(*proxy) || !store)
            return;
        if (SecureString::Ptr stored = store->LoadProxyPassword(settings->GetServiceUrl(), *proxy))
            proxy->SetUserPassword(std::move(stored));
    } catch (const std::exception &) {
        Logger::LogError(TString(u"The proxy password could not be kept in secure storage"));
    }
}

} // namespace

// These defaults bypass the setters, so they must satisfy the minimums by hand: 86400 s is 24
// hours, above the 3600 s minimum, and both monitors start exactly at 30 s.
DataSyncConfiguration::DataSyncConfiguration()
    : m_serviceConnectionSettings(std::make_shared<ServiceConnectionSettings>())
    , m_dataSourceRefreshSettings(std::make_shared<DataSourceRefreshSettings>())
    , m_dataSyncRestartInterval(boost::posix_time::seconds(86400))
    , m_internetConnectionMonitorInterval(boost::posix_time::seconds(30))
    , m_secureStorageMonitorInterval(boost::posix_time::seconds(30))
    , m_workflowMonitorInterval(boost::posix_time::seconds(2))
    , m_workflowMaxInterval(boost::posix_time::seconds(1800))
{ }

DataSyncConfiguration::~DataSyncConfiguration() = default;

DataSyncConfiguration::Ptr DataSyncConfiguration::CreateDefault()
{
    return std::make_shared<DataSyncConfiguration>();
}

DataSyncConfiguration::Ptr DataSyncConfiguration::ReadJson(const TString &text)
{
    // The parsed members and the UTF-8 form hold "userPassword": both are wiped, also on failure.
    JsonHelper::Object object;
    // Declared before parsing, so the members are wiped on every way out of the function,
    // exceptions included.
    const JsonHelper::WipedOnExit wiped(object);
    std::string utf8 = text.toUtf8();
    try {
        // The error argument is built from the length of the text, not from the text itself, which
        // may contain the password.
        JsonHelper::ParseObjectUtf8(utf8, object, JsonHelper::RedactedArgument(u"configuration", text.size()));
    } catch (const DataSyncException &) {
        WipeText(utf8);
        // Any parse failure becomes (21, 190). Errors from the sections read further down are not
        // translated and reach the caller with their own codes.
        throw Factory().CreateException(21, 190);
    } catch (...) {
        WipeText(utf8);
        throw;
    }
    WipeText(utf8);
    Ptr configuration = CreateDefault();
    JsonHelper::Object nested;
    const JsonHelper::WipedOnExit wipedNested(nested);
    // A missing section keeps the default object made by CreateDefault. A section that raises ends
    // the read, so a half-filled configuration is never returned.
    if (JsonHelper::TryGetObject(object, kServiceConnectionSettingsKey, nested))
        configuration->SetServiceConnectionSettings(ServiceConnectionSettings::FromJson(nested));
    if (JsonHelper::TryGetObject(object, kDataSourceRefreshSettingsKey, nested))
        configuration->SetDataSourceRefreshSettings(DataSourceRefreshSettings::FromJson(nested));
    // Shared by the three reads and used only when TryReadDuration returns true. The two workflow
    // intervals are not read from the file.
    Duration interval;
    if (JsonHelper::TryReadDuration(object, kDataSyncRestartIntervalKey, interval))
        configuration->SetDataSyncRestartInterval(interval);
    if (JsonHelper::TryReadDuration(object, kInternetConnectionMonitorIntervalKey, interval))
        configuration->SetInternetConnectionMonitorInterval(interval);
    if (JsonHelper::TryReadDuration(object, kSecureStorageMonitorIntervalKey, interval))
        configuration->SetSecureStorageMonitorInterval(interval);
    return configuration;
}

DataSyncConfiguration::Ptr DataSyncConfiguration::LoadFromFile(const TPath &path)
{
    TString text;
    try {
        text = TFile::LoadTextFile(path, kMaxJsonTextBytes);
    } catch (const CorvaneException &exception) {
        // The cause is logged here because the exception thrown next carries only (21, 190).
        Logger::LogError(exception.GetMessage());
        throw Factory().CreateException(21, 190);
    }
    try {
        Ptr configuration = ReadJson(text);
        WipeText(text);
        return configuration;
    } catch (...) {
        WipeText(text);
        throw;
    }
}

DataSyncConfiguration::Ptr DataSyncConfiguration::Load()
{
    const TPath path = GetConfigurationFilePath();
    // The folder must exist before the first write below.
    EnsureDirectoryExists(path.Parent());
    if (!FileExists(path)) {
        Ptr configuration = CreateDefault();
        configuration->WriteToFile(path);
        // Stamped with the time of the file just written, so that the next GetInstance does not
        // take it for an outside edit.
        configuration->SetLastWriteTime(LastWriteTime(path));
        return configuration;
    }
    // Taken before the read: an edit made while reading then counts as later and is read next time.
    const DateTime fileTime = LastWriteTime(path);
    Ptr configuration = LoadFromFile(path);
    configuration->SetLastWriteTime(fileTime);
    // Runs after reading, because it needs the proxy and service address from the file to find the
    // matching password.
    KeepProxyPassword(*configuration);
    return configuration;
}

// Returns null both when nothing changed and when the reload failed, so GetInstance keeps the
// current instance in either case. The current pointer must not be null.
DataSyncConfiguration::Ptr DataSyncConfiguration::ReloadIfChanged(const Ptr &current)
{
    try {
        // Only a strictly later time counts: a file with the same time, or one restored with an
        // older time, is not read again.
        if (!(LastWriteTime(GetConfigurationFilePath()) > current->GetLastWriteTime()))
            return nullptr;
        Ptr reloaded = Load();
        // The file does not hold this value, so without the copy each reload would set it back to
        // 1800 s.
        reloaded->SetWorkflowMaxInterval(current->GetWorkflowMaxInterval());
        return reloaded;
    } catch (const DataSyncException &) {
        // The current instance keeps its old write time, so the next GetInstance tries the file
        // again and, while it stays broken, logs again.
        Logger::LogError(TString(u"Config file parse error"));
        return nullptr;
    }
}

DataSyncConfiguration::Ptr DataSyncConfiguration::GetInstance()
{
    // Held through the file read, so concurrent first callers wait and share one load. If that
    // load throws, the instance stays empty and the next call tries again.
    std::lock_guard<std::mutex> lock(InstanceMutex());
    Ptr &instance = Instance();
    if (!instance) {
        instance = Load();
        return instance;
    }
    if (Ptr reloaded = ReloadIfChanged(instance))
        instance = std::move(reloaded);
    return instance;
}

void DataSyncConfiguration::SetProxyPasswordStore(std::shared_ptr<IProxyPasswordStore> store)
{
    std::lock_guard<std::mutex> lock(KeptPasswordMutex());
    PasswordStore() = std::move(store);
}

void DataSyncConfiguration::ResetInstanceForTesting()
{
    {
        std::lock_guard<std::mutex> lock(InstanceMutex());
        Instance().reset();
    }
    std::lock_guard<std::mutex> lock(KeptPasswordMutex());
    KeptPassword() = KeptProxyPassword();
}

TString DataSyncConfiguration::ToJsonText() const
{
    std::shared_ptr<ServiceConnectionSettings> serviceConnectionSettings;
    std::shared_ptr<DataSourceRefreshSettings> dataSourceRefreshSettings;
    Duration restartInterval, internetInterval, secureStorageInterval;
    {
        // Values are copied under one lock and turned into JSON after it is released, so this
        // mutex is not held while the nested settings take theirs. The two workflow intervals and
        // the write time are left out.
        std::lock_guard<std::mutex> lock(m_mutex);
        serviceConnectionSettings = m_serviceConnectionSettings;
        dataSourceRefreshSettings = m_dataSourceRefreshSettings;
        restartInterval = m_dataSyncRestartInterval;
        internetInterval = m_internetConnectionMonitorInterval;
        secureStorageInterval = m_secureStorageMonitorInterval;
    }
    JsonHelper::Object object;
    JsonHelper::AddObject(object, kServiceConnectionSettingsKey, serviceConnectionSettings->ToJson());
    JsonHelper::AddObject(object, kDataSourceRefreshSettingsKey, dataSourceRefreshSettings->ToJson());
    JsonHelper::AddDuration(object, kDataSyncRestartIntervalKey, restartInterval);
    JsonHelper::AddDuration(object, kInternetConnectionMonitorIntervalKey, internetInterval);
    JsonHelper::AddDuration(object, kSecureStorageMonitorIntervalKey, secureStorageInterval);
    return JsonHelper::ToString(object);
}

// Does not take InstanceMutex: Load calls it while GetInstance already holds that mutex, and
// locking again would deadlock. Save takes it instead.
void DataSyncConfiguration::WriteToFile(const TPath &path) const
{
    TFile::SaveTextFile(path, ToJsonText());
}

void DataSyncConfiguration::Save()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    const TPath path = GetConfigurationFilePath();
    WriteToFile(path);
    // Read after the write, so the engine's own change is not reloaded. The stamp goes to this
    // object only: if it is not the shared instance, the next GetInstance finds the file newer and
    // reloads it.
    SetLastWriteTime(LastWriteTime(path));
}

std::shared_ptr<ServiceConnectionSettings> DataSyncConfiguration::GetServiceConnectionSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serviceConnectionSettings;
}

std::shared_ptr<DataSourceRefreshSettings> DataSyncConfiguration::GetDataSourceRefreshSettings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataSourceRefreshSettings;
}

void DataSyncConfiguration::SetServiceConnectionSettings(std::shared_ptr<ServiceConnectionSettings> settings)
{
    // Null is refused here and in the next setter so that the getters never return null;
    // ToJsonText and the timeout getters dereference the result unchecked.
    if (!settings)
        throw Factory().CreateException(21, 190);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serviceConnectionSettings = std::move(settings);
}

void DataSyncConfiguration::SetDataSourceRefreshSettings(std::shared_ptr<DataSourceRefreshSettings> settings)
{
    if (!settings)
        throw Factory().CreateException(21, 75);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dataSourceRefreshSettings = std::move(settings);
}

// Looked up through the nested settings on each call, so replacing the service connection settings
// takes effect at once.
Duration DataSyncConfiguration::GetConnectTimeout() const
{
    return GetServiceConnectionSettings()->GetConnectionSettings()->GetConnectTimeout();
}

Duration DataSyncConfiguration::GetOperationTimeout() const
{
    return GetServiceConnectionSettings()->GetConnectionSettings()->GetOperationTimeout();
}

int32_t DataSyncConfiguration::GetMaxAttemptsToRedirectHttpRequests() const
{
    return GetServiceConnectionSettings()->GetConnectionSettings()->GetMaxAttemptsToRedirectHttpRequests();
}

Duration DataSyncConfiguration::GetDataSyncRestartInterval() const
{
    return ReadInterval(m_dataSyncRestartInterval);
}

void DataSyncConfiguration::SetDataSyncRestartInterval(const Duration &interval)
{
    // For example, 1800 s is below 3600 and raises (21, 168, "3600"), leaving the old interval in
    // place.
    CheckMinimum(interval, kMinRestartIntervalSeconds, 168);
    WriteInterval(m_dataSyncRestartInterval, interval);
}

Duration DataSyncConfiguration::GetInternetConnectionMonitorInterval() const
{
    return ReadInterval(m_internetConnectionMonitorInterval);
}

void DataSyncConfiguration::SetInternetConnectionMonitorInterval(const Duration &interval)
{
    CheckMinimum(interval, kMinMonitorIntervalSeconds, 169);
    WriteInterval(m_internetConnectionMonitorInterval, interval);
}

Duration DataSyncConfiguration::GetSecureStorageMonitorInterval() const
{
    return ReadInterval(m_secureStorageMonitorInterval);
}

void DataSyncConfiguration::SetSecureStorageMonitorInterval(const Duration &interval)
{
    CheckMinimum(interval, kMinMonitorIntervalSeconds, 170);
    WriteInterval(m_secureStorageMonitorInterval, interval);
}

Duration DataSyncConfiguration::GetWorkflowMonitorInterval() const
{
    return ReadInterval(m_workflowMonitorInterval);
}

Duration DataSyncConfiguration::GetWorkflowMaxInterval() const
{
    return ReadInterval(m_workflowMaxInterval);
}

// Unlike the other setters this one does not throw: a value outside 0 to 1800 s is logged and the
// previous one stays. 2400 s is refused, and so is a negative value.
void DataSyncConfiguration::SetWorkflowMaxInterval(const Duration &interval)
{
    if (!IsWithinSeconds(interval, 0, kMaxWorkflowIntervalSeconds)) {
        // A special duration, such as infinity or not-a-date-time, has no count of seconds, so 0
        // is logged for it.
        const long long seconds = interval.is_special() ? 0 : WholeSeconds(interval);
        Logger::LogWarning(TFormatString(u"Max Workflow Monitor internval cannot be too large: %1").arg(seconds));
        return;
    }
    WriteInterval(m_workflowMaxInterval, interval);
}

// The member comes in by reference so that it is read only once the lock is held; passed by value,
// it would be copied before locking.
Duration DataSyncConfiguration::ReadInterval(const Duration &member) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return member;
}

// The reference must be to a member of this same object, since m_mutex guards no other.
void DataSyncConfiguration::WriteInterval(Duration &member, const Duration &interval)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    member = interval;
}

DateTime DataSyncConfiguration::GetLastWriteTime() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastWriteTime;
}

void DataSyncConfiguration::SetLastWriteTime(const DateTime &time)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastWriteTime = time;
}

void DataSyncConfiguration::RemoveFile()
{
    std::error_code error;
    // With the error_code overload a missing file is not an error and a failed removal does not
    // throw; the outcome is not reported.
    std::filesystem::remove(GetConfigurationFilePath().StdPath(), error);
}

void DataSyncConfiguration::EnsureDirectoryExists(const TPath &folder)
{
    if (folder.IsEmpty())
        throw Factory().CreateException(9, 82);
    std::error_code error;
    // Creates missing parent folders too. The error code is not looked at; what counts is whether
    // the folder exists afterwards, so one that was already there passes.
    std::filesystem::create_directories(folder.StdPath(), error);
    if (!DirectoryExists(folder))
        throw Factory().CreateException(9, 82);
}

} // namespace VizoRuze
