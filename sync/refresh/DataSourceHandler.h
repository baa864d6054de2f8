#pragma once

#include "sync/refresh/IDataSourceHandler.h"
#include "sync/remote/RemoteAgentProxy.h"

#include <map>
#include <memory>
#include <mutex>

class DataSourceException;

namespace VizoRuze {

class ConnectionHandler;
class DataSyncNotificationManager;
class IDataSyncClient;
class RefreshInformation;
class SecureStorage;
class WorkgroupDataSourceHandler;

// The engine's keeper of the site's data sources: the list assigned to this client (sorted by next
// refresh time), the downloaded definitions, the last refresh error of each data source, their
// stored database credentials and configured file paths, and the entry of every refresh.
//
// Locks, outermost first: client task 0 (a refresh), client task 1 (the list), the handler mutex
// (credential access and the operations that borrow server connections for one data source),
// client task 5, the connection handler's. The definition cache, the refresh errors and the
// collection pointer sit under a lock of their own that is only held for a lookup or a store.
class DataSourceHandler : public IDataSourceHandler
{
public:
    using WorkgroupConnectionGetter = RemoteAgentProxy::WorkgroupConnectionGetter;

    // Installs the hub's credential lookup and the secure storage's known-URI provider; the
    // destructor takes both out again.
    DataSourceHandler(IDataSyncClient *owner, std::shared_ptr<ConnectionHandler> connectionHandler,
        std::shared_ptr<RemoteAgentProxy> remoteAgentProxy,
        std::shared_ptr<DataSyncNotificationManager> notificationManager);
    ~DataSourceHandler() override;
    DataSourceHandler(const DataSourceHandler &) = delete;
    DataSourceHandler &operator=(const DataSourceHandler &) = delete;

    void DownloadDataSources(const DownloadCallback &callback) override;
    CollectionPtr DownloadDataSources() override;
    CollectionPtr GetDataSources() override;
    void RemoveDataSource(const TString &uri) override;
    void AddDataSource(const TString &uri) override;
    void SaveDataSourceCredentials(const TString &uri, Credentials credentials) override;
    Credentials LoadDataSourceCredentials(const TString &uri, bool createIfMissing) override;
    bool HasDataSourceCredentials(const TString &uri) override;
    void DeleteDataSourceCredentials(const TString &uri) override;
    bool TestConnection(const TString &uri, CredentialsByConnection credentials) override;
    bool TestConnection(const TString &uri, Credentials credentials) override;
    TString GetConnectionTestRefusal() override;
    TPath GetFilePath(const TString &uri, const DataConnectionID &connection) override;
    TPath GetFilePath(const TString &uri) override;
    void SetDataSourceFilePath(const TString &uri, const TPath &path) override;
    TString GetDataSourceId(const TString &dataSourceName, const TString &projectName) override;
    TString GetWebUrl(const Duration &waitTime) override;
    TString GetWebUrl(const TString &uri, const Duration &waitTime) override;
    TPath GetConfiguredFilePath(const TString &uri, const DataConnectionID &connection) override;
    void SetConnectionFilePath(const TString &uri, const DataConnectionID &connection, const TPath &path) override;
    Credentials LoadConnectionCredentials(
        const TString &uri, const DataConnectionID &connection, bool createIfMissing) override;
    void SaveConnectionCredentials(
        const TString &uri, const DataConnectionID &connection, Credentials credentials) override;
    bool UsesWindowsAuthentication(const TString &uri) override;
    bool IsFileBased(const TString &uri) override;
    void DeleteConnectionCredentials(const TString &uri, const DataConnectionID &connection) override;
    void ClearRefreshError(const TString &uri) override;
    std::shared_ptr<DataSourceRefreshError> GetRefreshError(const TString &uri) override;
    std::shared_ptr<DataSourceDefinition> GetDefinition(const TString &uri) override;
    void ResetDefinitionFlags(const TString &uri) override;
    uint64_t RefreshDataSourceForced(const TString &uri, uint32_t refreshType, const Duration &waitTime) override;
    void SetRefreshError(const TString &uri, std::shared_ptr<DataSourceRefreshError> refreshError) override;

    // The definition callback of the list download: the cached definition while it is not older
    // than the publication time and its file exists, else a new download (cached).
    std::shared_ptr<DataSourceDefinition> GetDataSourceDefinition(
        const WorkgroupConnectionGetter &connection, const TString &uri, const Time &publishedAt);
    // A new definition, leaving the cache as it is (the push client's): a refused download raises
    // HTTPException here.
    std::shared_ptr<DataSourceDefinition> DownloadDataSourceDefinition(
        const WorkgroupConnectionGetter &connection, const TString &uri, const Time &publishedAt);
    // The scheduler's entry; raises DataSourceRefreshException when the refresh fails.
    uint64_t RefreshScheduledDataSource(const TString &uri, uint32_t refreshType, const Duration &waitTime);
    TPath GetConfiguredFilePath(const TString &uri);

    // The refresh run (both entries): takes client task 0 at once or fails with (28, 196).
    uint64_t RefreshDataSource(const TString &uri, uint32_t refreshType, const Duration &waitTime, bool scheduled);
    uint64_t ExecuteRefresh(const TString &uri, uint32_t refreshType, const Duration &waitTime, bool scheduled);
    void HandleRefreshFailure(const TString &uri, uint32_t category, const TString &message, RefreshInformation &report,
        const std::shared_ptr<DataSourceRefreshError> &refreshError);
    void NotifyRefreshFailed(const TString &uri, uint32_t category);
    void SendRefreshReport(const RefreshInformation &report, const TString &uri);
    void ReportRefreshError(const DataSourceRefreshError &refreshError);
    // Whether a platform failure of a refresh is a connection file whose path does not exist.
    static bool IsConnectionFilePathInvalid(const DataSourceException &exception, IDataSourceHandler &handler,
        const TString &uri, const TString &dataSourceName, const std::shared_ptr<DataSourceDefinition> &definition);

    const std::shared_ptr<WorkgroupDataSourceHandler> &GetWorkgroupDataSourceHandler() const
    {
        return m_workgroupHandler;
    }

private:
    std::shared_ptr<DataSourceDefinition> MakeDefinition(
        const WorkgroupConnectionGetter &connection, const TString &uri, const Time &publishedAt, bool raiseRefusal);
    std::shared_ptr<DataSourceDefinition> FindCachedDefinition(const TString &uri) const;
    void StoreDefinition(const TString &uri, std::shared_ptr<DataSourceDefinition> definition);
    // The cache entry of the URI, created empty when missing.
    std::shared_ptr<DataSourceDefinition> TouchDefinitionEntry(const TString &uri);
    void ResetCachedFlags(const TString &uri);
    void PruneDataSourceSettings(const DataSourceCollection &collection);
    CollectionPtr DownloadAndApply(bool storeRefreshErrors);
    // Loads the credentials for the validators: a connection's, or the data source's for an empty id.
    Credentials LoadCredentialsForRefresh(const TString &uri, const DataConnectionID &connection) const;

    std::mutex m_mutex;
    // Under m_mutex.
    TString m_connectionTestRefusal;
    std::shared_ptr<ConnectionHandler> m_connectionHandler;
    std::shared_ptr<SecureStorage> m_secureStorage;
    std::shared_ptr<RemoteAgentProxy> m_remoteAgentProxy;
    std::shared_ptr<DataSyncNotificationManager> m_notificationManager;
    std::shared_ptr<WorkgroupDataSourceHandler> m_workgroupHandler;

    mutable std::mutex m_stateMutex;
    CollectionPtr m_collection;
    std::map<TString, std::shared_ptr<DataSourceDefinition>> m_definitions;
    std::map<TString, std::shared_ptr<DataSourceRefreshError>> m_refreshErrors;

    IDataSyncClient *m_owner;
};

} // namespace VizoRuze
