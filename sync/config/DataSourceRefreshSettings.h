#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Time.h"

#include <map>
#include <memory>
#include <mutex>

namespace VizoRuze {

class DataSourceSettings;

// The refresh scheduler's timing and the user's per-data-source settings. The scheduler's thread
// reads it while the main thread changes the map, so every member is read and replaced under one
// lock, and the map itself is never changed in place: a change makes a new map, so a map handed
// out stays as it was for its holder.
class DataSourceRefreshSettings
{
public:
    using DataSourceSettingsMap = std::map<TString, std::shared_ptr<DataSourceSettings>>;

    static const Duration kDefaultShutdownTimeout;
    static const Duration kDefaultRefreshTimeout;
    static const Duration kDefaultDownloadDataSourcesInterval;
    static const Duration kDefaultCheckRefreshDataSourcesInterval;

    // The tray application's request time-outs: a forced refresh, and every other request.
    static Duration MakeFifteenMinuteTimeout();
    static Duration MakeFiveSecondTimeout();

    DataSourceRefreshSettings();
    DataSourceRefreshSettings(const DataSourceRefreshSettings &) = delete;
    DataSourceRefreshSettings &operator=(const DataSourceRefreshSettings &) = delete;
    ~DataSourceRefreshSettings();

    // Durations only as duration texts, through the setters and their limits. An element of
    // "dataSources" (or of a "connections" in it) that is not an object fails the read with
    // (0, 105); an element that raises otherwise is skipped with a warning. A later element of a
    // URI replaces an earlier one.
    static std::shared_ptr<DataSourceRefreshSettings> FromJson(const JsonHelper::Object &object);
    JsonHelper::Object ToJson() const;

    Duration GetShutdownTimeout() const;
    Duration GetRefreshTimeout() const;
    Duration GetDownloadDataSourcesInterval() const;
    Duration GetCheckRefreshDataSourcesInterval() const;
    // Outside 15 s to 180 s raises (21, 172, "15", "180").
    void SetShutdownTimeout(const Duration &timeout);
    // Outside 300 s to 10,800 s raises (21, 166, "300", "10800").
    void SetDownloadDataSourcesInterval(const Duration &interval);
    // Outside 0 s to 60 s raises (21, 158, "0", "60").
    void SetCheckRefreshDataSourcesInterval(const Duration &interval);

    // The map as it is now; later changes make a new one.
    std::shared_ptr<const DataSourceSettingsMap> GetDataSources() const;
    // An empty pointer raises (21, 184). The map is taken as it is and never changed in place.
    void SetDataSources(std::shared_ptr<const DataSourceSettingsMap> dataSources);
    bool HasDataSourceSettings(const TString &uri) const;
    // A URI without settings raises (21, 183).
    std::shared_ptr<DataSourceSettings> GetDataSourceSettings(const TString &uri) const;
    // Stored under its own URI, replacing what was there; an empty pointer raises (21, 183).
    void SetDataSourceSettings(std::shared_ptr<DataSourceSettings> settings);
    void RemoveDataSourceSettings(const TString &uri);
    void ClearDataSourceSettings();

private:
    mutable std::mutex m_mutex;
    Duration m_shutdownTimeout;
    Duration m_refreshTimeout;
    Duration m_downloadDataSourcesInterval;
    Duration m_checkRefreshDataSourcesInterval;
    std::shared_ptr<const DataSourceSettingsMap> m_dataSources;
};

} // namespace VizoRuze
