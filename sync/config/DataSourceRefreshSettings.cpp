/*
 * Holds the refresh timing and a map from URI to data source settings, and moves both between JSON
 * and memory. FromJson starts from the defaults, passes each duration it finds through a
 * range-checking setter, then builds a fresh map and installs it with SetDataSources. The map is
 * shared state: readers take the current pointer under the mutex and use it after unlocking, while
 * writers copy the map, change the copy and swap the pointer. Only the map is frozen in this way;
 * the DataSourceSettings objects in it are shared between old and new maps.
 */
#include "sync/config/DataSourceRefreshSettings.h"

#include "sync/config/DataSourceSettings.h"
#include "sync/config/DurationLimits.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kShutdownTimeoutKey(u"shutdownTimeoutInSeconds");
const TString kDownloadIntervalKey(u"downloadDataSourcesInterval");
const TString kCheckIntervalKey(u"checkRefreshDataSourcesInterval");
const TString kDataSourcesKey(u"dataSources");
const TString kConnectionsKey(u"connections");

// The limits in seconds and the detail code raised when a duration falls outside them. Both limits
// also become the arguments of the exception, so a change here changes the message too.
struct SecondsRange
{
    int64_t lowest;
    int64_t highest;
    int code;
};

constexpr SecondsRange kShutdownTimeoutRange{15, 180, 172};
constexpr SecondsRange kDownloadIntervalRange{300, 10800, 166};
constexpr SecondsRange kCheckIntervalRange{0, 60, 158};

// Throws before the calling setter takes its lock, so a rejected value leaves the old one in
// force. For example, a shutdown timeout of 200 s fails against 15 to 180 and raises (21, 172)
// with "15" and "180".
void CheckRange(const Duration &duration, const SecondsRange &range)
{
    if (IsWithinSeconds(duration, range.lowest, range.highest))
        return;
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithTwoArguments(
        21, range.code, TString::number(range.lowest), TString::number(range.highest));
}

// The noreturn promise holds only while JsonHelper::ThrowUnreadableValue throws on every path;
// returning from here would be undefined behaviour.
[[noreturn]] void ThrowNotAnObject(const TString &key)
{
    JsonHelper::ThrowUnreadableValue(key, TString(u"an element that is not an object"));
}

// An element that is not an object fails the whole read, which must not be mistaken for the
// failure of one element (skipped with a warning): so the shape is checked before any element is
// read.
void CheckElementsAreObjects(const JsonHelper::Array &dataSources)
{
    for (const boost::json::value &element : dataSources) {
        // With [{"uri":"a"}, 5] the second element raises here, before "a" has been read.
        if (!element.is_object())
            ThrowNotAnObject(kDataSourcesKey);
        const boost::json::value *connections = element.get_object().if_contains(kConnectionsKey.toUtf8());
        // Missing connections are allowed, and a value that is not an array is left to the read in
        // DataSourceSettings::FromJson, where a failure costs just that one data source.
        if (!connections || !connections->is_array())
            continue;
        for (const boost::json::value &connection : connections->get_array()) {
            if (!connection.is_object())
                ThrowNotAnObject(kConnectionsKey);
        }
    }
}

void RequireSettings(const std::shared_ptr<DataSourceSettings> &settings)
{
    if (!settings)
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(21, 183);
}

} // namespace

// The constructor copies these straight into the members without CheckRange, so they must be kept
// inside the ranges above by hand: 30 lies in 15 to 180, 1800 in 300 to 10800, and 5 in 0 to 60.
// The refresh timeout has no range, no setter and no JSON key, so it stays at 900 s.
const Duration DataSourceRefreshSettings::kDefaultShutdownTimeout = boost::posix_time::seconds(30);
const Duration DataSourceRefreshSettings::kDefaultRefreshTimeout = boost::posix_time::seconds(900);
const Duration DataSourceRefreshSettings::kDefaultDownloadDataSourcesInterval = boost::posix_time::seconds(1800);
const Duration DataSourceRefreshSettings::kDefaultCheckRefreshDataSourcesInterval = boost::posix_time::seconds(5);

// 15 * 60 = 900 s, the same length as kDefaultRefreshTimeout but a separate value: changing one
// does not change the other.
Duration DataSourceRefreshSettings::MakeFifteenMinuteTimeout()
{
    return boost::posix_time::seconds(900);
}

Duration DataSourceRefreshSettings::MakeFiveSecondTimeout()
{
    return boost::posix_time::seconds(5);
}

DataSourceRefreshSettings::DataSourceRefreshSettings()
    : m_shutdownTimeout(kDefaultShutdownTimeout)
    , m_refreshTimeout(kDefaultRefreshTimeout)
    , m_downloadDataSourcesInterval(kDefaultDownloadDataSourcesInterval)
    , m_checkRefreshDataSourcesInterval(kDefaultCheckRefreshDataSourcesInterval)
    , m_dataSources(std::make_shared<const DataSourceSettingsMap>())
{ }

DataSourceRefreshSettings::~DataSourceRefreshSettings() = default;

std::shared_ptr<DataSourceRefreshSettings> DataSourceRefreshSettings::FromJson(const JsonHelper::Object &object)
{
    auto settings = std::make_shared<DataSourceRefreshSettings>();
    // One variable serves all three reads; it is used only after TryReadDuration has returned
    // true, so a missing key keeps the default and never picks up the previous duration. A value
    // out of range throws from its setter and ends the whole read.
    Duration duration;
    if (JsonHelper::TryReadDuration(object, kShutdownTimeoutKey, duration))
        settings->SetShutdownTimeout(duration);
    if (JsonHelper::TryReadDuration(object, kDownloadIntervalKey, duration))
        settings->SetDownloadDataSourcesInterval(duration);
    if (JsonHelper::TryReadDuration(object, kCheckIntervalKey, duration))
        settings->SetCheckRefreshDataSourcesInterval(duration);

    JsonHelper::Array elements;
    // Without the key the empty map made by the constructor stays in place, so GetDataSources
    // still returns a usable pointer.
    if (!JsonHelper::TryGetArray(object, kDataSourcesKey, elements))
        return settings;
    CheckElementsAreObjects(elements);
    auto dataSources = std::make_shared<DataSourceSettingsMap>();
    for (const boost::json::value &element : elements) {
        try {
            std::shared_ptr<DataSourceSettings> dataSource = DataSourceSettings::FromJson(element.get_object());
            // The URI is copied out first because the next line moves the pointer away.
            const TString uri = dataSource->GetUri();
            dataSources->insert_or_assign(uri, std::move(dataSource));
        } catch (const DataSyncException &exception) {
            Logger::LogWarning(exception.GetMessage());
        }
    }
    settings->SetDataSources(std::move(dataSources));
    return settings;
}

JsonHelper::Object DataSourceRefreshSettings::ToJson() const
{
    Duration shutdownTimeout, downloadInterval, checkInterval;
    // The values are copied under one lock so that they belong to the same moment. The entries are
    // turned into JSON after unlocking, so this mutex is not held while each DataSourceSettings
    // takes its own. The refresh timeout is not written.
    std::shared_ptr<const DataSourceSettingsMap> dataSources;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        shutdownTimeout = m_shutdownTimeout;
        downloadInterval = m_downloadDataSourcesInterval;
        checkInterval = m_checkRefreshDataSourcesInterval;
        dataSources = m_dataSources;
    }
    JsonHelper::Object object;
    JsonHelper::AddDuration(object, kShutdownTimeoutKey, shutdownTimeout);
    JsonHelper::AddDuration(object, kDownloadIntervalKey, downloadInterval);
    JsonHelper::AddDuration(object, kCheckIntervalKey, checkInterval);
    JsonHelper::Array array;
    for (const auto &entry : *dataSources)
        array.emplace_back(entry.second->ToJson());
    JsonHelper::AddArray(object, kDataSourcesKey, array);
    return object;
}

Duration DataSourceRefreshSettings::GetShutdownTimeout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shutdownTimeout;
}

Duration DataSourceRefreshSettings::GetRefreshTimeout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refreshTimeout;
}

Duration DataSourceRefreshSettings::GetDownloadDataSourcesInterval() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_downloadDataSourcesInterval;
}

Duration DataSourceRefreshSettings::GetCheckRefreshDataSourcesInterval() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_checkRefreshDataSourcesInterval;
}

void DataSourceRefreshSettings::SetShutdownTimeout(const Duration &timeout)
{
    CheckRange(timeout, kShutdownTimeoutRange);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shutdownTimeout = timeout;
}

void DataSourceRefreshSettings::SetDownloadDataSourcesInterval(const Duration &interval)
{
    CheckRange(interval, kDownloadIntervalRange);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_downloadDataSourcesInterval = interval;
}

void DataSourceRefreshSettings::SetCheckRefreshDataSourcesInterval(const Duration &interval)
{
    CheckRange(interval, kCheckIntervalRange);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_checkRefreshDataSourcesInterval = interval;
}

// The pointer keeps its map alive after a later change has replaced it, so a caller can loop over
// it without a lock. Two calls may return different maps; take one pointer for work that needs a
// consistent view.
std::shared_ptr<const DataSourceRefreshSettings::DataSourceSettingsMap>
DataSourceRefreshSettings::GetDataSources() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dataSources;
}

void DataSourceRefreshSettings::SetDataSources(std::shared_ptr<const DataSourceSettingsMap> dataSources)
{
    // Refusing null keeps m_dataSources always set, which the other methods rely on when they
    // dereference it unchecked.
    if (!dataSources)
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(21, 184);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dataSources = std::move(dataSources);
}

bool DataSourceRefreshSettings::HasDataSourceSettings(const TString &uri) const
{
    return GetDataSources()->count(uri) > 0;
}

std::shared_ptr<DataSourceSettings> DataSourceRefreshSettings::GetDataSourceSettings(const TString &uri) const
{
    // Find and end must come from the same map, so one pointer is held for both; it also keeps the
    // iterator valid if another thread swaps the map meanwhile.
    const std::shared_ptr<const DataSourceSettingsMap> dataSources = GetDataSources();
    const auto found = dataSources->find(uri);
    if (found == dataSources->end())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(21, 183);
    return found->second;
}

void DataSourceRefreshSettings::SetDataSourceSettings(std::shared_ptr<DataSourceSettings> settings)
{
    RequireSettings(settings);
    // The lock covers copy, change and swap together. If it were released in between, two threads
    // could start from the same map and the second swap would lose the first one's entry.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto changed = std::make_shared<DataSourceSettingsMap>(*m_dataSources);
    const TString uri = settings->GetUri();
    changed->insert_or_assign(uri, std::move(settings));
    m_dataSources = std::move(changed);
}

void DataSourceRefreshSettings::RemoveDataSourceSettings(const TString &uri)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unknown URI returns before the copy, so the current map stays the same object.
    if (m_dataSources->count(uri) == 0)
        return;
    auto changed = std::make_shared<DataSourceSettingsMap>(*m_dataSources);
    changed->erase(uri);
    m_dataSources = std::move(changed);
}

void DataSourceRefreshSettings::ClearDataSourceSettings()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Holders of the earlier map keep its entries; only later calls see the empty one.
    m_dataSources = std::make_shared<const DataSourceSettingsMap>();
}

} // namespace VizoRuze
