#pragma once

#include "platform/corsys/TPath.h"
#include "sync/config/DataConnectionID.h"
#include "sync/config/JsonTemplate.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace VizoRuze {

class DataConnectionSettings;

// The user's settings of one data source, by URI: the local path of its data file and a local
// path per connection. The handler changes them while other threads read them, so the path and the
// connections are read and replaced under a lock.
class DataSourceSettings final : public JsonTemplate<DataSourceSettings>
{
public:
    using ConnectionMap = std::map<DataConnectionID, std::shared_ptr<DataConnectionSettings>>;

    DataSourceSettings(const TString &uri, const TPath &connectionFilePath);
    DataSourceSettings(const DataSourceSettings &) = delete;
    DataSourceSettings &operator=(const DataSourceSettings &) = delete;
    ~DataSourceSettings();

    // "uri", "connectionFilePath" and "connections", each when present. A "connections" element
    // that is not an object raises (0, 105); a connection that raises otherwise is skipped with a
    // warning.
    static std::shared_ptr<DataSourceSettings> FromJson(const JsonHelper::Object &object);
    // "uri"; "connectionFilePath" when set; "connections" in ascending connection name.
    JsonHelper::Object ToJson() const override;
    // By URI (inverted sign), then the paths in their own order.
    int Compare(const DataSourceSettings &other) const override;

    const TString &GetUri() const { return m_uri; }
    TPath GetConnectionFilePath() const;
    void SetConnectionFilePath(const TPath &connectionFilePath);
    // The settings of that connection name, or none.
    std::shared_ptr<DataConnectionSettings> GetConnectionSettings(const DataConnectionID &connection) const;
    // Stored under its own connection, replacing one of the same name. A null one is ignored.
    void SetConnectionSettings(std::shared_ptr<DataConnectionSettings> connectionSettings);
    // Replaces every connection; a later entry of a name replaces an earlier one.
    void SetConnections(const std::vector<std::shared_ptr<DataConnectionSettings>> &connections);
    ConnectionMap GetConnections() const;

private:
    const TString m_uri;
    mutable std::mutex m_mutex;
    TPath m_connectionFilePath;
    ConnectionMap m_connections;
};

} // namespace VizoRuze
