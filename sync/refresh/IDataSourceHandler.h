#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"
#include "sync/core/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace VizoRuze {

class DataConnectionID;
class DataSourceCollection;
class DataSourceDefinition;
class DataSourceRefreshError;
class UserCredentials;

// The engine's keeper of the site's data sources, as the windows, the push client and the
// scheduler see it.
class IDataSourceHandler
{
public:
    using Credentials = std::unique_ptr<UserCredentials>;
    using CredentialsByConnection = std::map<TString, std::unique_ptr<UserCredentials>>;
    using CollectionPtr = std::shared_ptr<DataSourceCollection>;
    using DownloadCallback = std::function<void(const CollectionPtr &)>;

    // The list download; the callback form calls the callback in place of the signal.
    virtual void DownloadDataSources(const DownloadCallback &callback) = 0;
    virtual CollectionPtr DownloadDataSources() = 0;
    virtual CollectionPtr GetDataSources() = 0;
    virtual void RemoveDataSource(const TString &uri) = 0;
    virtual void AddDataSource(const TString &uri) = 0;
    virtual void SaveDataSourceCredentials(const TString &uri, Credentials credentials) = 0;
    virtual Credentials LoadDataSourceCredentials(const TString &uri, bool createIfMissing) = 0;
    virtual bool HasDataSourceCredentials(const TString &uri) = 0;
    virtual void DeleteDataSourceCredentials(const TString &uri) = 0;
    // False when the data source refused the sign-in (a wrong password, an unknown user).
    virtual bool TestConnection(const TString &uri, CredentialsByConnection credentials) = 0;
    virtual bool TestConnection(const TString &uri, Credentials credentials) = 0;
    // The data source's own words for refusing the last connection test, for the user; empty
    // after a test that passed or failed otherwise.
    virtual TString GetConnectionTestRefusal() = 0;
    virtual TPath GetFilePath(const TString &uri, const DataConnectionID &connection) = 0;
    virtual TPath GetFilePath(const TString &uri) = 0;
    virtual void SetDataSourceFilePath(const TString &uri, const TPath &path) = 0;
    virtual TString GetDataSourceId(const TString &dataSourceName, const TString &projectName) = 0;
    virtual TString GetWebUrl(const Duration &waitTime) = 0;
    virtual TString GetWebUrl(const TString &uri, const Duration &waitTime) = 0;
    virtual TPath GetConfiguredFilePath(const TString &uri, const DataConnectionID &connection) = 0;
    virtual void SetConnectionFilePath(const TString &uri, const DataConnectionID &connection, const TPath &path) = 0;
    virtual Credentials LoadConnectionCredentials(
        const TString &uri, const DataConnectionID &connection, bool createIfMissing) = 0;
    virtual void SaveConnectionCredentials(
        const TString &uri, const DataConnectionID &connection, Credentials credentials) = 0;
    virtual bool UsesWindowsAuthentication(const TString &uri) = 0;
    virtual bool IsFileBased(const TString &uri) = 0;
    virtual void DeleteConnectionCredentials(const TString &uri, const DataConnectionID &connection) = 0;
    virtual void ClearRefreshError(const TString &uri) = 0;
    virtual std::shared_ptr<DataSourceRefreshError> GetRefreshError(const TString &uri) = 0;
    virtual std::shared_ptr<DataSourceDefinition> GetDefinition(const TString &uri) = 0;
    virtual void ResetDefinitionFlags(const TString &uri) = 0;
    // 0 full, 1 incremental; returns the extract action's result.
    virtual uint64_t RefreshDataSourceForced(const TString &uri, uint32_t refreshType, const Duration &waitTime) = 0;
    virtual void SetRefreshError(const TString &uri, std::shared_ptr<DataSourceRefreshError> refreshError) = 0;
    virtual ~IDataSourceHandler() = default;
};

} // namespace VizoRuze
