#pragma once

#include "tray/core/DataSourceItem.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace VizoRuze {

class DataSource;
class DataSourceCollection;
class IDataSourceHandler;

// One version of the shown list: the items by URI and the rows in display order (warnings and
// errors first, then by name). Built once from a collection; never extended afterwards.
class DataSourceItemList
{
public:
    // From the collection in its order (none gives an empty list), with the run-time state of the
    // previous list carried over. The handler, when given, tells which data sources hold a refresh
    // error. A URI the collection repeats keeps its last record, in one row.
    DataSourceItemList(const std::shared_ptr<DataSourceCollection> &collection, const DataSourceItemList *previous,
        IDataSourceHandler *handler);
    DataSourceItemList(const DataSourceItemList &) = delete;
    DataSourceItemList &operator=(const DataSourceItemList &) = delete;

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    // The item of the row, or null when the row does not exist.
    const DataSourceItem *FindRow(int row) const;
    DataSourceItem *FindRow(int row);
    bool Contains(const TString &uri) const;
    // A URI not in the list is logged and raises CorvaneException.
    const DataSourceItem &GetItem(const TString &uri) const;
    // Takes every value of the item stored under the same URI, then sorts the rows again; an
    // unknown URI changes nothing.
    void UpdateItem(const DataSourceItem &item);
    // Unchanged, ItemsUpdated or ListChanged from this list to the newer one, row by row.
    DataSourceListCompareResult Compare(const DataSourceItemList &newer) const;
    // The refresh error type of the first flagged item in URI order.
    bool FindFlaggedItemStatus(uint32_t &refreshErrorType) const;
    // Replaces the map's content with every item's URI and name.
    void CollectNames(std::map<TString, TString> &names) const;

    // Positive statuses first, then lower-cased names ascending.
    static bool LessThan(const DataSourceItem *left, const DataSourceItem *right);
    // 2 when the identity differs, 1 when a shown value differs, else 0.
    static int CompareItems(const DataSourceItem &left, const DataSourceItem &right);
    // Fills an item from the engine's record; the handler (may be null) supplies the stored refresh error.
    static DataSourceItem MakeItem(DataSource &dataSource, IDataSourceHandler *handler);

private:
    void Sort();

    std::map<TString, DataSourceItem> m_items;
    // Into m_items, whose nodes never move.
    std::vector<DataSourceItem *> m_rows;
};

} // namespace VizoRuze
