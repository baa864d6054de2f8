#pragma once

#include "platform/corcore/DateTime.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"
#include "sync/core/Time.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace VizoRuze {

class DataSourceRefreshSettings;
class ProxyServer;
class SecureString;
class ServiceConnectionSettings;

// Keeps the proxy password between runs, for the service the configuration names (secure storage
// is the one; the engine installs it). The file never holds the password after its next save.
class IProxyPasswordStore
{
public:
    virtual ~IProxyPasswordStore() = default;
    // Keeps the proxy's password for its host, port and user name.
    virtual void SaveProxyPassword(const TString &serviceUrl, const ProxyServer &proxy) = 0;
    // Null unless one is kept for exactly this proxy host, port and user name.
    virtual std::unique_ptr<SecureString> LoadProxyPassword(const TString &serviceUrl, const ProxyServer &proxy) = 0;
};

// The sync engine's configuration and its file "CorSyncClientConfiguration.txt" in the client's
// data folder. One process-wide instance, reloaded when the file's last-write time moves forward,
// so that an administrator can edit it while the client runs. Every member is read and replaced
// under the record's lock; the shared instance is loaded and replaced under a lock of its own.
class DataSyncConfiguration
{
public:
    using Ptr = std::shared_ptr<DataSyncConfiguration>;

    // The shared instance: loaded (the file written with the defaults when missing) on the first
    // call, then reloaded whenever the file changed. A failed first load reaches the caller and the
    // next call tries again; a failed reload logs "Config file parse error" and keeps the last good
    // record.
    static Ptr GetInstance();

    DataSyncConfiguration();
    DataSyncConfiguration(const DataSyncConfiguration &) = delete;
    DataSyncConfiguration &operator=(const DataSyncConfiguration &) = delete;
    ~DataSyncConfiguration();

    static Ptr CreateDefault();
    // Text that is not a JSON object raises (21, 190); a value outside its limit raises the code of
    // its setter; an unreadable duration raises (0, 105). The parse failure never names the text,
    // which may hold the proxy password.
    static Ptr ReadJson(const TString &text);
    // A file that cannot be read raises (21, 190) as well.
    static Ptr LoadFromFile(const TPath &path);
    // The file read (or written with the defaults when missing) and its last-write time recorded.
    static Ptr Load();
    // A new record when the file's last-write time is later than the one recorded in the current
    // record and it reads; otherwise none. Members that the file does not hold (the workflow
    // intervals) carry over from the current record.
    static Ptr ReloadIfChanged(const Ptr &current);

    TString ToJsonText() const;
    // Replaces the file in one step, as UTF-8.
    void WriteToFile(const TPath &path) const;
    // Writes to the configuration file and records its new last-write time, so that this write does
    // not count as an edit.
    void Save();

    std::shared_ptr<ServiceConnectionSettings> GetServiceConnectionSettings() const;
    std::shared_ptr<DataSourceRefreshSettings> GetDataSourceRefreshSettings() const;
    // Empty pointers raise (21, 190) and (21, 75).
    void SetServiceConnectionSettings(std::shared_ptr<ServiceConnectionSettings> settings);
    void SetDataSourceRefreshSettings(std::shared_ptr<DataSourceRefreshSettings> settings);

    Duration GetConnectTimeout() const;
    Duration GetOperationTimeout() const;
    int32_t GetMaxAttemptsToRedirectHttpRequests() const;

    Duration GetDataSyncRestartInterval() const;
    // Below 3,600 s raises (21, 168, "3600").
    void SetDataSyncRestartInterval(const Duration &interval);
    Duration GetInternetConnectionMonitorInterval() const;
    // Below 30 s raises (21, 169, "30").
    void SetInternetConnectionMonitorInterval(const Duration &interval);
    Duration GetSecureStorageMonitorInterval() const;
    // Below 30 s raises (21, 170, "30").
    void SetSecureStorageMonitorInterval(const Duration &interval);
    Duration GetWorkflowMonitorInterval() const;
    Duration GetWorkflowMaxInterval() const;
    // More than 1,800 s, or a negative interval, is not taken: a warning is logged and the value
    // stays.
    void SetWorkflowMaxInterval(const Duration &interval);

    DateTime GetLastWriteTime() const;
    void SetLastWriteTime(const DateTime &time);

    static void RemoveFile();
    // Creates the folder and its missing parents; an empty path, or one that cannot be made,
    // raises (9, 82).
    static void EnsureDirectoryExists(const TPath &folder);

    // Test seam: forgets the shared instance and the proxy password kept from the file.
    static void ResetInstanceForTesting();

    // A password found in the file is handed to the store when the file is read; when the file
    // holds none for a configured proxy, the stored one is used. Null: kept for this process only.
    static void SetProxyPasswordStore(std::shared_ptr<IProxyPasswordStore> store);

private:
    // A member read or replaced under the record's lock.
    Duration ReadInterval(const Duration &member) const;
    void WriteInterval(Duration &member, const Duration &interval);

    mutable std::mutex m_mutex;
    std::shared_ptr<ServiceConnectionSettings> m_serviceConnectionSettings;
    std::shared_ptr<DataSourceRefreshSettings> m_dataSourceRefreshSettings;
    Duration m_dataSyncRestartInterval;
    Duration m_internetConnectionMonitorInterval;
    Duration m_secureStorageMonitorInterval;
    Duration m_workflowMonitorInterval;
    Duration m_workflowMaxInterval;
    DateTime m_lastWriteTime;
};

} // namespace VizoRuze
