#pragma once

#include "platform/corsys/TString.h"

#include <functional>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace VizoRuze {

class DataSource;

// The client's list of data sources, in insertion or sorted order. URIs need not be unique: a
// lookup gives the first match. Lookups share the lock; every change, and ForEach, holds it alone.
// The lock is not recursive: a ForEach callable must not call the same collection.
class DataSourceCollection
{
public:
    using DataSourcePtr = std::shared_ptr<DataSource>;

    DataSourceCollection();
    DataSourceCollection(const DataSourceCollection &) = delete;
    DataSourceCollection &operator=(const DataSourceCollection &) = delete;
    ~DataSourceCollection();

    // The service's list: text that is not a JSON object raises (0, 105) (naming only its length);
    // an element that cannot be read is skipped with a warning. Read in list order, not sorted.
    static std::shared_ptr<DataSourceCollection> FromJson(const TString &text);
    // The text FromJson reads back: {"datasources": [...]} in the collection's order.
    TString ToJson() const;

    // An empty pointer raises (0, 68).
    void Add(DataSourcePtr dataSource);
    // Removes every entry that is this very record and appends it.
    void AddOrMoveToEnd(const DataSourcePtr &dataSource);
    bool Contains(const TString &uri) const;
    // The first record of the URI; none raises (7, 69) with the URI.
    DataSourcePtr Get(const TString &uri) const;
    // The record due first once sorted; none when the collection is empty.
    DataSourcePtr GetFirst() const;
    // Removes the first record of the URI and every other entry of that object.
    bool Remove(const TString &uri);
    // Stable, ascending by next refresh time; a record without one sorts last.
    void SortByNextRefreshAt();
    void ForEach(const std::function<void(DataSource &)> &visit);
    size_t GetCount() const;

private:
    mutable std::shared_mutex m_mutex;
    std::vector<DataSourcePtr> m_dataSources;
};

} // namespace VizoRuze
