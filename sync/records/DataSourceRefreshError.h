#pragma once

#include "sync/config/DataConnectionID.h"
#include "sync/records/ErrorInformation.h"

#include <map>
#include <memory>
#include <vector>

namespace VizoRuze {

class DataConnectionRefreshError;

// A failed refresh of one data source: the catalogue message, which data source, its refresh type,
// the error type (a platform DataSourceException type: 47 a connection file with an invalid stored
// path, 48 several failed connections) and one entry per failed connection. Built on one thread,
// then shared read-only.
class DataSourceRefreshError : public ErrorInformation
{
public:
    using ConnectionErrorPtr = std::shared_ptr<DataConnectionRefreshError>;

    // Chooses the second constructor: message fields, data source and types, no connection errors.
    struct WithoutConnectionErrors
    { };

    DataSourceRefreshError();
    // The error type name becomes the platform's name of the error type, and the last refresh
    // error at the error time.
    DataSourceRefreshError(uint32_t errorId, const std::vector<TString> &errorArguments, const TString &errorFormat,
        const TString &errorFormatUs, const TString &dataSourceName, const TString &dataSourceUri, uint32_t refreshType,
        uint32_t errorType, const Time &errorTime);
    DataSourceRefreshError(const DataSourceRefreshError &other, WithoutConnectionErrors);
    DataSourceRefreshError(const DataSourceRefreshError &) = default;
    DataSourceRefreshError &operator=(const DataSourceRefreshError &) = default;
    ~DataSourceRefreshError() override;

    // The base members, then "datasourceRefreshError" holding "datasourceName", "datasourceUri",
    // "refreshType", "errorType", "errorTypeName" and "connectionErrors". A refresh type other than
    // 0 or 1 raises (0, 165).
    void ToJson(JsonHelper::Object &object) const override;
    // Reads what ToJson wrote, the connection errors and the error type name included, so that a
    // record that crossed the service pipe keeps them. Without "errorType" the error type is the
    // service's "errorServerCode", or the number of a non-empty "errorTypeName".
    void FromJson(const JsonHelper::Object &object) override;

    // A data source object of the service's list whose "inErrorState" is true.
    static std::shared_ptr<DataSourceRefreshError> FromDataSourceJson(const JsonHelper::Object &object);
    // What FromDataSourceJson reads besides the data source's own members: the error type name,
    // when there is one.
    void AddToDataSourceJson(JsonHelper::Object &object) const;

    // Appended, and indexed under its connection (replacing an index entry of the same name).
    void AddConnectionError(ConnectionErrorPtr connectionError);
    // The indexed error of that connection name, or none.
    ConnectionErrorPtr FindConnectionError(const DataConnectionID &connection) const;
    // The entry at that position, or none when the index is negative or not below the count.
    ConnectionErrorPtr GetConnectionError(int index) const;
    const std::vector<ConnectionErrorPtr> &GetConnectionErrors() const { return m_connectionErrors; }
    int GetConnectionErrorCount() const { return static_cast<int>(m_connectionErrors.size()); }

    const TString &GetDataSourceName() const { return m_dataSourceName; }
    const TString &GetDataSourceUri() const { return m_dataSourceUri; }
    const TString &GetErrorTypeName() const { return m_errorTypeName; }
    uint32_t GetRefreshType() const { return m_refreshType; }
    uint32_t GetErrorType() const { return m_errorType; }
    void SetErrorType(uint32_t errorType) { m_errorType = errorType; }
    const Time &GetLastRefreshErrorAt() const { return m_lastRefreshErrorAt; }
    void SetLastRefreshErrorAt(const Time &time) { m_lastRefreshErrorAt = time; }

private:
    TString m_dataSourceName;
    TString m_dataSourceUri;
    TString m_errorTypeName;
    uint32_t m_refreshType;
    uint32_t m_errorType;
    Time m_lastRefreshErrorAt;
    std::vector<ConnectionErrorPtr> m_connectionErrors;
    std::map<DataConnectionID, ConnectionErrorPtr> m_connectionErrorIndex;
};

} // namespace VizoRuze
