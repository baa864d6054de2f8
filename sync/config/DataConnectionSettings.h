#pragma once

#include "platform/corsys/TPath.h"
#include "sync/config/DataConnectionID.h"
#include "sync/config/JsonTemplate.h"

#include <memory>

namespace VizoRuze {

// The user's local file for one connection of a data source definition.
class DataConnectionSettings : public JsonTemplate<DataConnectionSettings>
{
public:
    DataConnectionSettings() = default;
    DataConnectionSettings(const DataConnectionID &connection, const TPath &connectionFilePath);
    virtual ~DataConnectionSettings();

    // "connection" and "caption" give the connection only when both are strings.
    static std::shared_ptr<DataConnectionSettings> FromJson(const JsonHelper::Object &object);
    // "connection", "caption", "connectionFilePath", always.
    JsonHelper::Object ToJson() const override;
    // By name, then caption (inverted sign), then the paths in their own order.
    int Compare(const DataConnectionSettings &other) const override;

    const DataConnectionID &GetConnection() const { return m_connection; }
    const TPath &GetConnectionFilePath() const { return m_connectionFilePath; }

private:
    DataConnectionID m_connection;
    TPath m_connectionFilePath;
};

// The platform's order of two paths, usual sign: negative when the first sorts before.
int ComparePaths(const TPath &left, const TPath &right);

} // namespace VizoRuze
