#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Time.h"

#include <cstdint>
#include <memory>

namespace VizoRuze {

class DataSourceDefinition;
class DataSourceRefreshError;

// What the hosted service says about a data source's last failed refresh.
struct RefreshErrorData
{
    uint32_t errorServerCode = 0;
    TString errorDetails;
    Time errorAt;
};

// One published data source as the hosted service lists it for this client. Built on one thread;
// afterwards only its definition and refresh error are replaced (by the data source handler).
class DataSource
{
public:
    using RefreshType = uint32_t;
    static constexpr RefreshType kRefreshTypeFull = 0;
    static constexpr RefreshType kRefreshTypeIncremental = 1;

    // An empty name raises (0, 181).
    DataSource(uint32_t dataSourceId, uint32_t unifiedDataSourceId, const TString &name, const TString &uri,
        const Time &firstPublishedAt, const Time &lastPublishedAt, bool lastUpdateIncremental,
        const Time &lastExtractUpdateAt, const Time &lastRefreshErrorAt, const TString &databaseClass,
        const TString &databaseName, const TString &databaseTableName, const TString &databaseServerName,
        uint32_t databaseServerPort, const TString &databaseUserName, RefreshType nextRefreshType,
        const Time &nextRefreshAt, std::shared_ptr<RefreshErrorData> refreshErrorData, bool assignedForLiveQuerying);
    DataSource(const DataSource &) = delete;
    DataSource &operator=(const DataSource &) = delete;
    ~DataSource();

    // One element of the service's list. "datasourceName" is required (0, 112); a time that cannot
    // be read raises (0, 105) and a refresh type other than FULL or INCREMENTAL (0, 165).
    // "assignedForLiveQuerying" is read only when live query is on.
    static std::shared_ptr<DataSource> FromJson(const JsonHelper::Object &object);
    // The element FromJson reads back, for a list handed on to another process: times that are not
    // set stay out, and a refresh error goes as its type, name and time (not its connections).
    void ToJson(JsonHelper::Object &object) const;

    // "FULL" for 0, "INCREMENTAL" for 1; any other number raises (0, 165, "Unknown").
    static TString GetRefreshTypeName(RefreshType type);
    // "FULL" or "INCREMENTAL" in any letter case; any other text raises (0, 165) with the text.
    static RefreshType ParseRefreshType(const TString &text);
    // The codes by which the service reports a wrong file path: 47 and 5043.
    static bool IsFilePathErrorCode(uint32_t code);
    // Whether connections of the class read a local file (a file path, no credentials).
    static bool IsFileBasedConnectionClass(const TString &connectionClass);
    // The same question for the record's database class.
    bool IsFileBased() const;

    uint32_t GetDatasourceId() const { return m_dataSourceId; }
    uint32_t GetUnifiedDatasourceId() const { return m_unifiedDataSourceId; }
    const TString &GetName() const { return m_name; }
    // An empty name raises (0, 181).
    void SetName(const TString &name);
    const TString &GetUri() const { return m_uri; }
    const Time &GetFirstPublishedAt() const { return m_firstPublishedAt; }
    const Time &GetLastPublishedAt() const { return m_lastPublishedAt; }
    bool IsLastRefreshIncremental() const { return m_lastUpdateIncremental; }
    const Time &GetLastExtractUpdateAt() const { return m_lastExtractUpdateAt; }
    const Time &GetLastRefreshErrorAt() const { return m_lastRefreshErrorAt; }
    const TString &GetDatabaseClass() const { return m_databaseClass; }
    const TString &GetDatabaseName() const { return m_databaseName; }
    const TString &GetDatabaseTableName() const { return m_databaseTableName; }
    const TString &GetDatabaseServerName() const { return m_databaseServerName; }
    uint32_t GetDatabaseServerPort() const { return m_databaseServerPort; }
    const TString &GetDatabaseUserName() const { return m_databaseUserName; }
    RefreshType GetNextRefreshType() const { return m_nextRefreshType; }
    const Time &GetNextRefreshAt() const { return m_nextRefreshAt; }
    bool IsAssignedForLiveQuerying() const { return m_assignedForLiveQuerying; }

    std::shared_ptr<RefreshErrorData> GetRefreshErrorData() const;
    void SetRefreshErrorData(std::shared_ptr<RefreshErrorData> refreshErrorData);
    std::shared_ptr<DataSourceDefinition> GetDefinition() const;
    void SetDefinition(std::shared_ptr<DataSourceDefinition> definition);
    std::shared_ptr<DataSourceRefreshError> GetRefreshError() const;
    void SetRefreshError(std::shared_ptr<DataSourceRefreshError> refreshError);

private:
    uint32_t m_dataSourceId;
    uint32_t m_unifiedDataSourceId;
    TString m_name;
    TString m_uri;
    Time m_firstPublishedAt;
    Time m_lastPublishedAt;
    bool m_lastUpdateIncremental;
    Time m_lastExtractUpdateAt;
    Time m_lastRefreshErrorAt;
    TString m_databaseClass;
    TString m_databaseName;
    TString m_databaseTableName;
    TString m_databaseServerName;
    uint32_t m_databaseServerPort;
    TString m_databaseUserName;
    RefreshType m_nextRefreshType;
    Time m_nextRefreshAt;
    std::shared_ptr<RefreshErrorData> m_refreshErrorData;
    bool m_assignedForLiveQuerying;
    // Replaced by the handler while the windows read them.
    std::shared_ptr<DataSourceDefinition> m_definition;
    std::shared_ptr<DataSourceRefreshError> m_refreshError;
};

} // namespace VizoRuze
