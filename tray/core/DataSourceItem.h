#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/Time.h"

#include <QMetaType>

#include <cstdint>
#include <memory>

namespace VizoRuze {

class DataSourceDefinition;
class DataSourceRefreshError;

// What the list shows of one data source: a flat copy of the engine's record with its display
// texts and the run-time state of its refreshes and live queries. Copied into every reader.
struct DataSourceItem
{
    // Statuses the tray sets itself; a positive status is the engine's error type.
    static constexpr int32_t kStatusNone = 0;
    static constexpr int32_t ForceRefreshFailedStatus = -1000;
    static constexpr int32_t CredentialsMissingStatus = -1001;
    static constexpr int32_t DefinitionParseErrorStatus = -1002;
    // The engine already held a refresh error for the data source when the item was built.
    static constexpr int32_t kStoredRefreshErrorStatus = 15;

    TString m_uri;
    TString m_databaseClass;
    TString m_databaseName;
    TString m_databaseTableName;
    TString m_databaseServerName;
    Time m_firstPublishedAt;
    Time m_lastPublishedAt;
    Time m_extractsUpdatedAt;
    TString m_name;
    TString m_updatedText;
    TString m_nextRefreshText;
    int32_t m_status = kStatusNone;
    uint32_t m_refreshErrorType = 0;
    TString m_errorMessage;
    TString m_errorTimeText;
    int32_t m_nextRefreshType = 0;
    bool m_inProgress = false;
    bool m_hasWarning = false;
    bool m_isFileBased = false;
    Time m_operationStartTime;
    std::shared_ptr<DataSourceDefinition> m_definition;
    bool m_assignedForLiveQuerying = false;
    std::shared_ptr<DataSourceRefreshError> m_refreshError;
};

// How much a newer list differs from the shown one.
enum DataSourceListCompareResult : int {
    Unchanged = 0,
    // The same data sources in the same rows; some shown value differs.
    ItemsUpdated = 1,
    // Rows added, removed or reordered, or a data source's identity changed.
    ListChanged = 2,
};

// Registers "DataSourceItem" and "DataSourceListCompareResult"; returns the item's type id.
int RegisterDataSourceItemMetaTypes();

} // namespace VizoRuze

Q_DECLARE_METATYPE(VizoRuze::DataSourceItem)
Q_DECLARE_METATYPE(VizoRuze::DataSourceListCompareResult)
