/*
 * Keeps data source records in a vector behind a shared mutex and converts the list to and from
 * JSON. Text comes in through FromJson, which fills a new collection by way of Add, and ToJson
 * writes the records back in their current order. Null pointers are refused on the way in, so the
 * other methods dereference entries without testing them. Adding appends without sorting, so the
 * order by refresh time holds only until the list or a record's time changes, and
 * SortByNextRefreshAt must then run again.
 */
#include "sync/records/DataSourceCollection.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/Logger.h"
#include "sync/records/DataSource.h"

#include <boost/json.hpp>

#include <algorithm>
#include <mutex>

namespace VizoRuze {

namespace {

const TString kDataSourcesKey(u"datasources");

// Not a date counts as no next refresh time, as +infinity does: both sort last. Comparing it as
// it is would break the sort's ordering.
Time SortKey(const DataSource &dataSource)
{
    const Time &time = dataSource.GetNextRefreshAt();
    return time.is_not_a_date_time() ? Time(boost::date_time::pos_infin) : time;
}

} // namespace

DataSourceCollection::DataSourceCollection() = default;

DataSourceCollection::~DataSourceCollection() = default;

std::shared_ptr<DataSourceCollection> DataSourceCollection::FromJson(const TString &text)
{
    JsonHelper::Object object;
    JsonHelper::ParseObject(text, object, JsonHelper::RedactedArgument(u"data source list", text.size()));
    auto collection = std::make_shared<DataSourceCollection>();
    JsonHelper::Array elements;
    // A list without this member gives an empty collection, not a failure.
    if (!JsonHelper::TryGetArray(object, kDataSourcesKey, elements))
        return collection;
    size_t position = 0;
    for (const boost::json::value &element : elements) {
        // Counted from 1 and before the type test, so skipped elements count too: if the second of
        // three elements is a number, the warning names element 2.
        ++position;
        if (!element.is_object()) {
            Logger::LogWarning(TString(u"Skipped the data source list's element ") + TString::number(position) +
                u": it is not an object.");
            continue;
        }
        // The try sits inside the loop, so one unreadable record costs only itself. Only
        // DataSyncException is absorbed; another exception type ends the whole read.
        try {
            collection->Add(DataSource::FromJson(element.get_object()));
        } catch (const DataSyncException &exception) {
            Logger::LogWarning(exception.GetMessage());
        }
    }
    return collection;
}

TString DataSourceCollection::ToJson() const
{
    JsonHelper::Array elements;
    {
        // Records are serialised under the lock, so a ForEach callable cannot alter one meanwhile.
        // The text is built after the release, from the local array alone.
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        for (const DataSourcePtr &dataSource : m_dataSources) {
            JsonHelper::Object element;
            dataSource->ToJson(element);
            elements.emplace_back(std::move(element));
        }
    }
    JsonHelper::Object object;
    JsonHelper::AddArray(object, kDataSourcesKey, elements);
    return JsonHelper::ToString(object);
}

void DataSourceCollection::Add(DataSourcePtr dataSource)
{
    if (!dataSource)
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, 68);
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_dataSources.push_back(std::move(dataSource));
}

void DataSourceCollection::AddOrMoveToEnd(const DataSourcePtr &dataSource)
{
    if (!dataSource)
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, 68);
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    // Compares pointers, not URIs: a different record with an equal URI stays where it is.
    m_dataSources.erase(std::remove(m_dataSources.begin(), m_dataSources.end(), dataSource), m_dataSources.end());
    m_dataSources.push_back(dataSource);
}

bool DataSourceCollection::Contains(const TString &uri) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return std::any_of(m_dataSources.begin(), m_dataSources.end(),
        [&uri](const DataSourcePtr &dataSource) { return dataSource->GetUri() == uri; });
}

DataSourceCollection::DataSourcePtr DataSourceCollection::Get(const TString &uri) const
{
    {
        // The inner scope releases the lock before the exception is built. The returned pointer
        // shares ownership, so the record outlives a later Remove.
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        for (const DataSourcePtr &dataSource : m_dataSources) {
            if (dataSource->GetUri() == uri)
                return dataSource;
        }
    }
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(7, 69, uri);
}

bool DataSourceCollection::Remove(const TString &uri)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    const auto found = std::find_if(m_dataSources.begin(), m_dataSources.end(),
        [&uri](const DataSourcePtr &dataSource) { return dataSource->GetUri() == uri; });
    if (found == m_dataSources.end())
        return false;
    // The copy is needed: std::remove takes the value by reference and shifts entries over it, so
    // passing *found would change the pointer being compared partway. With [A, B, A], removing A
    // gives [B]; with the reference it would give [B, A].
    const DataSourcePtr removed = *found;
    m_dataSources.erase(std::remove(m_dataSources.begin(), m_dataSources.end(), removed), m_dataSources.end());
    return true;
}

void DataSourceCollection::SortByNextRefreshAt()
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    // Times of none, 10:00 and 09:00 come out as 09:00, 10:00, none. Records with equal keys keep
    // their relative order.
    std::stable_sort(m_dataSources.begin(), m_dataSources.end(),
        [](const DataSourcePtr &left, const DataSourcePtr &right) { return SortKey(*left) < SortKey(*right); });
}

void DataSourceCollection::ForEach(const std::function<void(DataSource &)> &visit)
{
    // Held alone because the callable gets a mutable record, whose members the lookups and ToJson
    // read under the shared lock.
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    for (const DataSourcePtr &dataSource : m_dataSources)
        visit(*dataSource);
}

DataSourceCollection::DataSourcePtr DataSourceCollection::GetFirst() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_dataSources.empty() ? nullptr : m_dataSources.front();
}

size_t DataSourceCollection::GetCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_dataSources.size();
}

} // namespace VizoRuze
