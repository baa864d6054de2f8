/*
 * Builds the rows of the data source list from the service's records and keeps them sorted for
 * display. Each record becomes an item stored by URI in m_items, while m_rows holds pointers to
 * those same items in display order, so a lookup by URI and one by row reach the same object. The
 * constructor converts the records, carries state over from the previous list and only then sorts,
 * because the carried state can affect the order. Later updates overwrite an item in place and
 * sort again. Compare tells two sorted lists apart row by row.
 */
#include "tray/shell/DataSourceItemList.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/IDataSourceHandler.h"
#include "tray/shell/DataSourceListModel.h"

#include <algorithm>

namespace VizoRuze {

namespace {

constexpr uint32_t kFullRefreshLabelText = 643636974;
constexpr uint32_t kIncrementalRefreshLabelText = 2146545522;
constexpr uint32_t kNoUpdateTimeText = 661074396;
constexpr uint32_t kNoNextRefreshTimeText = 767099414;

TString RefreshLabel(bool incremental)
{
    return LookupTStr(incremental ? kIncrementalRefreshLabelText : kFullRefreshLabelText);
}

} // namespace

// Copies the record's fields, formats its two time texts and derives one status from the possible
// problems. The handler may be null; stored refresh errors are then not looked up.
DataSourceItem DataSourceItemList::MakeItem(DataSource &dataSource, IDataSourceHandler *handler)
{
    DataSourceItem item;
    item.m_uri = dataSource.GetUri();
    item.m_databaseClass = dataSource.GetDatabaseClass();
    item.m_databaseName = dataSource.GetDatabaseName();
    item.m_databaseTableName = dataSource.GetDatabaseTableName();
    item.m_databaseServerName = dataSource.GetDatabaseServerName();
    item.m_name = dataSource.GetName();
    item.m_firstPublishedAt = dataSource.GetFirstPublishedAt();
    item.m_lastPublishedAt = dataSource.GetLastPublishedAt();
    item.m_extractsUpdatedAt = dataSource.GetLastExtractUpdateAt();
    item.m_nextRefreshType = static_cast<int32_t>(dataSource.GetNextRefreshType());
    item.m_definition = dataSource.GetDefinition();
    item.m_isFileBased = dataSource.IsFileBased();
    item.m_assignedForLiveQuerying = dataSource.IsAssignedForLiveQuerying();

    item.m_updatedText = DataSourceListModel::FormatTimeWithLabel(
        item.m_extractsUpdatedAt, RefreshLabel(dataSource.IsLastRefreshIncremental()), kNoUpdateTimeText);
    // The item holds the refresh type as int32_t, so the enumerator is cast before the two are
    // compared.
    item.m_nextRefreshText = DataSourceListModel::FormatTimeWithLabel(dataSource.GetNextRefreshAt(),
        RefreshLabel(item.m_nextRefreshType == static_cast<int32_t>(DataSource::kRefreshTypeIncremental)),
        kNoNextRefreshTimeText);

    const std::shared_ptr<DataSourceRefreshError> refreshError =
        handler ? handler->GetRefreshError(item.m_uri) : nullptr;
    const std::shared_ptr<DataSourceDefinition> &definition = item.m_definition;
    // The first matching case wins: a stored refresh error hides a definition error, and both hide
    // missing credentials. A source assigned for live querying skips only the credentials check,
    // so it can still carry one of the first two warnings. When no case applies, the status stays
    // as DataSourceItem initialises it.
    if (refreshError) {
        item.m_status = DataSourceItem::kStoredRefreshErrorStatus;
        item.m_hasWarning = true;
        item.m_refreshErrorType = refreshError->GetErrorType();
        item.m_errorTimeText = DataSourceListModel::FormatTime(refreshError->GetLastRefreshErrorAt());
    } else if (definition && definition->HasParseError()) {
        item.m_status = DataSourceItem::DefinitionParseErrorStatus;
        item.m_hasWarning = true;
    } else if (item.m_assignedForLiveQuerying) {
        item.m_status = DataSourceItem::kStatusNone;
    } else if (definition && definition->RequiresCredentials() && !definition->HasStoredCredentials()) {
        item.m_status = DataSourceItem::CredentialsMissingStatus;
        item.m_hasWarning = true;
    }
    item.m_inProgress = false;
    return item;
}

// A null collection gives an empty list, and a null previous list means there is nothing to carry
// over.
DataSourceItemList::DataSourceItemList(const std::shared_ptr<DataSourceCollection> &collection,
    const DataSourceItemList *previous, IDataSourceHandler *handler)
{
    Logger::LogInfo(TString(u"Adding data sources to the tableview."));
    if (collection) {
        collection->ForEach([this, handler](DataSource &dataSource) {
            DataSourceItem item = MakeItem(dataSource, handler);
            // The service lists each URI once; should it repeat one, the last record is shown, once.
            const auto [position, inserted] = m_items.insert_or_assign(item.m_uri, std::move(item));
            // Only a new URI adds a row. For a repeated one the existing item was overwritten in
            // place, so the row pointer already stored shows the newer record.
            if (inserted)
                m_rows.push_back(&position->second);
        });
    }

    Logger::LogInfo(TString(u"Updating old list of data sources."));
    if (previous) {
        // Items are matched by URI. One that exists only in the previous list is dropped, and one
        // that exists only in the new list keeps the values from its record.
        for (const auto &[uri, old] : previous->m_items) {
            const auto found = m_items.find(uri);
            if (found == m_items.end())
                continue;
            DataSourceItem &item = found->second;
            item.m_errorMessage = old.m_errorMessage;
            item.m_refreshErrorType = old.m_refreshErrorType;
            // A warning found in the new record takes precedence. Otherwise the flag, status and
            // error time are taken over together, so that they still describe the same problem.
            if (!item.m_hasWarning) {
                item.m_hasWarning = old.m_hasWarning;
                item.m_status = old.m_status;
                item.m_errorTimeText = old.m_errorTimeText;
            }
            // MakeItem sets this to false, so without the old value a rebuild would lose the
            // progress mark of a running operation.
            if (!item.m_inProgress)
                item.m_inProgress = old.m_inProgress;
            item.m_operationStartTime = old.m_operationStartTime;
            item.m_firstPublishedAt = old.m_firstPublishedAt;
            item.m_lastPublishedAt = old.m_lastPublishedAt;
            item.m_extractsUpdatedAt = old.m_extractsUpdatedAt;
            item.m_assignedForLiveQuerying = old.m_assignedForLiveQuerying;
        }
    }

    Logger::LogInfo(TString(u"Sort the list in ascending order with warnings/errors on top"));
    // Must follow the carry-over, since LessThan reads m_status, which that step may have changed.
    Sort();
}

// Null for a negative row or one past the end, which covers every row of an empty list.
const DataSourceItem *DataSourceItemList::FindRow(int row) const
{
    if (row < 0 || row >= GetRowCount())
        return nullptr;
    return m_rows[static_cast<size_t>(row)];
}

// Changing the name or status through this pointer does not move the row; UpdateItem also sorts.
DataSourceItem *DataSourceItemList::FindRow(int row)
{
    if (row < 0 || row >= GetRowCount())
        return nullptr;
    return m_rows[static_cast<size_t>(row)];
}

bool DataSourceItemList::Contains(const TString &uri) const
{
    return m_items.count(uri) != 0;
}

// Unlike FindRow, a miss is an error here: it is logged and thrown as CorvaneException, so check
// with Contains first when the URI may be gone.
const DataSourceItem &DataSourceItemList::GetItem(const TString &uri) const
{
    const auto found = m_items.find(uri);
    if (found != m_items.end())
        return found->second;
    const TString text = TFormatString(u"DataSourceItemList, datasource not found for uri %1").arg(uri);
    Logger::LogError(text);
    throw CorvaneException(text);
}

// An unknown URI is ignored, so this never adds a row.
void DataSourceItemList::UpdateItem(const DataSourceItem &item)
{
    const auto found = m_items.find(item.m_uri);
    if (found == m_items.end())
        return;
    // Assigning in place keeps the pointer in m_rows valid. The sort that follows may move the
    // item, so row numbers obtained earlier can then refer to other items.
    found->second = item;
    Sort();
}

void DataSourceItemList::Sort()
{
    std::sort(m_rows.begin(), m_rows.end(), &DataSourceItemList::LessThan);
}

// Items with a status above zero come first, then names in ascending order regardless of case: a
// failed "beta" precedes a healthy "Alpha", while two healthy ones sort as "Alpha", "beta".
bool DataSourceItemList::LessThan(const DataSourceItem *left, const DataSourceItem *right)
{
    const bool leftFailed = left->m_status > 0;
    const bool rightFailed = right->m_status > 0;
    if (leftFailed != rightFailed)
        return leftFailed;
    return left->m_name.toLower() < right->m_name.toLower();
}

// Returns 2 when the identity differs (URI, name or database fields), 1 when only the shown texts,
// status, error or refresh type differ, and 0 otherwise. A change in m_inProgress or
// m_errorMessage alone gives 0.
int DataSourceItemList::CompareItems(const DataSourceItem &left, const DataSourceItem &right)
{
    if (left.m_uri != right.m_uri || left.m_databaseClass != right.m_databaseClass ||
        left.m_databaseName != right.m_databaseName || left.m_databaseTableName != right.m_databaseTableName ||
        left.m_databaseServerName != right.m_databaseServerName || left.m_name != right.m_name)
        return 2;
    if (left.m_updatedText != right.m_updatedText || left.m_nextRefreshText != right.m_nextRefreshText ||
        left.m_status != right.m_status || left.m_refreshErrorType != right.m_refreshErrorType ||
        left.m_errorTimeText != right.m_errorTimeText || left.m_nextRefreshType != right.m_nextRefreshType)
        return 1;
    return 0;
}

// Rows are compared by position, so a changed order counts as a changed list: rows A, B against B,
// A differ in URI at row 0 and give ListChanged.
DataSourceListCompareResult DataSourceItemList::Compare(const DataSourceItemList &newer) const
{
    if (GetRowCount() != newer.GetRowCount())
        return ListChanged;
    DataSourceListCompareResult result = Unchanged;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const int difference = CompareItems(*m_rows[row], *newer.m_rows[row]);
        if (difference == 2)
            return ListChanged;
        // The loop goes on after a smaller difference, because a later row may still turn the
        // result into ListChanged.
        if (difference == 1)
            result = ItemsUpdated;
    }
    return result;
}

// Reports the first flagged item in the order of m_items, which need not be the top row. Without a
// flagged item the output argument is left untouched.
bool DataSourceItemList::FindFlaggedItemStatus(uint32_t &refreshErrorType) const
{
    for (const auto &entry : m_items) {
        if (entry.second.m_hasWarning) {
            refreshErrorType = entry.second.m_refreshErrorType;
            return true;
        }
    }
    return false;
}

// Replaces whatever the map held with one URI-to-name entry per item.
void DataSourceItemList::CollectNames(std::map<TString, TString> &names) const
{
    names.clear();
    for (const auto &entry : m_items)
        names.emplace(entry.first, entry.second.m_name);
}

} // namespace VizoRuze
