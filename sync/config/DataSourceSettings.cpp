/*
 * Keeps one data source's URI, local path and connections, and converts them to and from JSON.
 * FromJson fills a new object through SetConnections, which skips null entries and swaps in a
 * complete map. The URI is fixed at construction and read without a lock; the path and the
 * connection map are guarded by the object's mutex.
 */
#include "sync/config/DataSourceSettings.h"

#include "sync/config/DataConnectionSettings.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kUriKey(u"uri");
const TString kSourceConnectionFilePathKey(u"connectionFilePath");
const TString kSourceConnectionsKey(u"connections");

} // namespace

DataSourceSettings::DataSourceSettings(const TString &uri, const TPath &connectionFilePath)
    : m_uri(uri), m_connectionFilePath(connectionFilePath)
{ }

DataSourceSettings::~DataSourceSettings() = default;

std::shared_ptr<DataSourceSettings> DataSourceSettings::FromJson(const JsonHelper::Object &object)
{
    TString uri;
    // The results are ignored, so a missing URI or path does not stop the read.
    JsonHelper::TryGetString(object, kUriKey, uri);
    TString path;
    JsonHelper::TryGetString(object, kSourceConnectionFilePathKey, path);
    auto settings = std::make_shared<DataSourceSettings>(uri, TPath(path));

    JsonHelper::Array elements;
    if (!JsonHelper::TryGetArray(object, kSourceConnectionsKey, elements))
        return settings;
    std::vector<std::shared_ptr<DataConnectionSettings>> connections;
    for (const boost::json::value &element : elements) {
        // This check sits outside the try block on purpose: inside it, the exception could be
        // caught below and the element merely skipped.
        if (!element.is_object())
            JsonHelper::ThrowUnreadableValue(kSourceConnectionsKey, TString(u"an element that is not an object"));
        try {
            connections.push_back(DataConnectionSettings::FromJson(element.get_object()));
        } catch (const DataSyncException &exception) {
            Logger::LogWarning(exception.GetMessage());
        }
    }
    settings->SetConnections(connections);
    return settings;
}

JsonHelper::Object DataSourceSettings::ToJson() const
{
    // The lock is held while each connection writes itself, so that code must not call back into
    // this object's locking methods: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    JsonHelper::Object object;
    JsonHelper::AddString(object, kUriKey, m_uri);
    if (!m_connectionFilePath.IsEmpty())
        JsonHelper::AddString(object, kSourceConnectionFilePathKey, m_connectionFilePath.String());
    JsonHelper::Array connections;
    for (const auto &entry : m_connections)
        connections.emplace_back(entry.second->ToJson());
    JsonHelper::AddArray(object, kSourceConnectionsKey, connections);
    return object;
}

int DataSourceSettings::Compare(const DataSourceSettings &other) const
{
    if (const int byUri = CompareInverted(m_uri, other.m_uri))
        return byUri;
    // Each getter locks and unlocks in turn, so two locks are never held at once and comparing an
    // object with itself does not deadlock.
    return ComparePaths(GetConnectionFilePath(), other.GetConnectionFilePath());
}

TPath DataSourceSettings::GetConnectionFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionFilePath;
}

void DataSourceSettings::SetConnectionFilePath(const TPath &connectionFilePath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectionFilePath = connectionFilePath;
}

std::shared_ptr<DataConnectionSettings> DataSourceSettings::GetConnectionSettings(
    const DataConnectionID &connection) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_connections.find(connection);
    return found == m_connections.end() ? nullptr : found->second;
}

void DataSourceSettings::SetConnectionSettings(std::shared_ptr<DataConnectionSettings> connectionSettings)
{
    if (!connectionSettings)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The key is read before the pointer is moved into the map.
    const DataConnectionID connection = connectionSettings->GetConnection();
    m_connections.insert_or_assign(connection, std::move(connectionSettings));
}

void DataSourceSettings::SetConnections(const std::vector<std::shared_ptr<DataConnectionSettings>> &connections)
{
    // The new map is built before locking, so readers see either the old set or the whole new one.
    ConnectionMap replacement;
    for (const auto &connection : connections) {
        if (connection)
            replacement.insert_or_assign(connection->GetConnection(), connection);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections = std::move(replacement);
}

// Returns a copy of the map, so adding or removing entries in it does not affect this object; the
// connection settings it points to are still shared.
DataSourceSettings::ConnectionMap DataSourceSettings::GetConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

} // namespace VizoRuze
