#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"
#include "sync/core/Time.h"
#include "sync/refresh/SetRestoreValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class AutoTempFile;
class DataSourceException;
class WorkgroupConnection;
class WorkgroupObject;

namespace VizoRuze {

class ConnectionHandler;
class DataConnectionID;
class DataSourceDefinition;
class DataSourceHandler;
class UserCredentials;

// The data source handler's worker for everything that needs the service's copy of one published
// data source: the extract refresh (through the platform's extract action), definition downloads,
// connection tests, file paths, identifiers and trusted-ticket addresses. It keeps no state between
// calls; every failure of a refresh leaves as a DataSourceRefreshException (15, 110) carrying a
// refresh error, which the data source handler also keeps.
class WorkgroupDataSourceHandler
{
public:
    using ValidatorGuard = SetRestoreValue<void *>;
    using CredentialsByConnection = std::map<TString, std::unique_ptr<UserCredentials>>;

    WorkgroupDataSourceHandler(DataSourceHandler *owner, std::shared_ptr<ConnectionHandler> connectionHandler);
    ~WorkgroupDataSourceHandler();
    WorkgroupDataSourceHandler(const WorkgroupDataSourceHandler &) = delete;
    WorkgroupDataSourceHandler &operator=(const WorkgroupDataSourceHandler &) = delete;

    uint64_t RefreshDataSourceExtract(const TString &uri, const std::shared_ptr<DataSourceDefinition> &cached,
        uint32_t refreshType, const Duration &waitTime, bool scheduled);
    std::shared_ptr<DataSourceDefinition> LoadDataSourceDefinition(
        const std::shared_ptr<DataSourceDefinition> &cached, const TString &uri, bool reload);
    // A failed download is logged and gives a file with an empty path (a definition then reports a
    // parse error); the look-up's failure raises, and so does a refused reply (HTTPException) when
    // raiseRefusal is set: the live-query side answers nothing for it, where the list and a refresh
    // go on with the other data sources.
    std::shared_ptr<AutoTempFile> DownloadDefinitionFile(
        WorkgroupConnection &connection, const TString &uri, bool raiseRefusal = false);
    // Never empty: none raises (0, 121).
    RefCntPtr<WorkgroupObject> FindPublishedDataSource(WorkgroupConnection &connection, const TString &uri);
    // A refused sign-in gives false, with the data source's words in refusal when one is given.
    bool TestConnection(const TString &uri, const std::shared_ptr<DataSourceDefinition> &cached,
        CredentialsByConnection credentials, TString *refusal = nullptr);
    TPath GetDataSourceFilePath(
        const TString &uri, const std::shared_ptr<DataSourceDefinition> &cached, const DataConnectionID &connection);
    TString GetDataSourceId(const TString &dataSourceName, const TString &projectName);
    TString GetTrustedTicketUrl(const TString &url, const Duration &waitTime);

    // Takes client task 5 and installs the sync client's connection validators; the guard's end
    // restores them and releases the task, in that order.
    static std::unique_ptr<ValidatorGuard> MakeValidationMethodsGuard();
    // "Scheduled" or "Forced", the word of the refresh log lines.
    static TString RefreshKindText(bool scheduled);
    // The refresh type the extract action receives: 0 stays 0, anything else is 1.
    static uint32_t ExtractRefreshType(uint32_t refreshType);

private:
    RefCntPtr<WorkgroupConnection> GetUploadConnection(
        const Duration &waitTime, const bool *scheduled, const TString &uri);
    uint64_t RunRemoteExtractRefresh(const TString &uri, const std::shared_ptr<DataSourceDefinition> &definition,
        uint32_t refreshType, const Duration &waitTime, const bool &scheduled);

    DataSourceHandler *m_owner;
    std::shared_ptr<ConnectionHandler> m_connectionHandler;
};

} // namespace VizoRuze
