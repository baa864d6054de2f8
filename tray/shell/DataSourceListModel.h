#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/Time.h"
#include "tray/core/DataSourceItem.h"

#include <QAbstractTableModel>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace VizoRuze {

class DataSourceCollection;
class DataSourceHandler;
class DataSourceItemList;
class DataSourceRefreshError;

// The one store of what the tray shows about the site's data sources: a one-column table model
// whose rows carry DataSourceItem copies. Built from the engine's collection; the notification
// handler feeds the engine's refresh and live-query events into its slots, which it re-emits.
//
// The list is swapped whole, also from a background task (CheckpointComplete), while the windows
// read it on the GUI thread: every reader takes its item through CopyItemIfExists, which checks the
// row and copies under one lock, so no reference into a list outlives the lock.
class DataSourceListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit DataSourceListModel(QObject *parent = nullptr);
    ~DataSourceListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // A copy of the row's item for the display role of an existing row, else nothing.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Loads the list from the engine unless it was loaded already (load state 1); a failed
    // download is logged and leaves the state as it was.
    void InitializeIfNeeded();
    // Reloads from the engine and fills addedNames with the data sources new since the previous
    // checkpoint, else those published within a minute before the model was made or later.
    // Exceptions reach the caller.
    void CheckpointComplete(std::vector<TString> &addedNames);
    // Rebuilds from the engine's current collection without downloading; swaps the list unless
    // it is unchanged, and shows a flagged item in the tray.
    DataSourceListCompareResult RefreshList();
    void SetDataSourceCollection(const std::shared_ptr<DataSourceCollection> &collection);
    bool FindFlaggedItemStatus(uint32_t &refreshErrorType) const;

    // The one way to read an item: copies the row's item into out when the row exists (an index
    // of this model, row and column not negative, row below the count). False leaves out alone.
    bool CopyItemIfExists(const QModelIndex &index, DataSourceItem &out) const;
    bool CopyItemIfExists(int row, DataSourceItem &out) const;
    bool IsValidIndex(const QModelIndex &index) const;
    bool Contains(const TString &uri) const;
    int GetRowCount() const;

    // Clears status, error texts, running and warning flags; an unknown URI changes nothing.
    void ClearItemError(const TString &uri);
    void ClearWarning(int row);
    void ClearWarningIfCredentialsStored(int row);
    void ClearWarningIfFileBased(int row);

    // The engine's address of the site's data source page (5 s), kept and returned.
    QString GetDataSourcesUrl();
    QString GetHelpUrl() const;
    bool IsViewUpToDate() const;
    void SetViewUpToDate();

    // Local date-time text (format 45); empty for a special time, a time before 1970 or one the
    // calendar cannot hold.
    static TString FormatTime(const Time &time);
    // FormatTime, " - " and the label; the fallback string's text when there is no time text.
    static TString FormatTimeWithLabel(const Time &time, const TString &label, uint32_t fallbackStringId);

    int GetLoadState() const;
    // Test seam: the creation time CheckpointComplete measures "recently published" from.
    void SetCreatedAtForTesting(const Time &createdAt);

Q_SIGNALS:
    void RefreshStarted(TString dataSourceUri);
    void RefreshCompleted(TString dataSourceUri);
    void RefreshFailed(
        TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg);
    void RemoteQueryStarted(TString dataSourceUri);
    void RemoteQueryCompleted(TString dataSourceUri);
    void RemoteQueryFailed(
        TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg);
    void ForceRefreshFailed(TString dataSourceUri);
    void CurrentDataSourcesUpdated(VizoRuze::DataSourceListCompareResult dsStatus);

public Q_SLOTS:
    void OnRefreshStarted(TString dataSourceUri, VizoRuze::Time startTime);
    void OnRefreshCompleted(TString dataSourceUri);
    void OnRefreshFailed(TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType,
        TString refreshErrorMsg, std::shared_ptr<VizoRuze::DataSourceRefreshError> refreshError);
    void OnRemoteQueryStarted(TString dataSourceUri, VizoRuze::Time startTime);
    void OnRemoteQueryCompleted(TString dataSourceUri);
    void OnRemoteQueryFailed(
        TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg);
    void OnDownloadDataSourcesCompleted();
    void OnForceRefreshFailed(TString dataSourceUri);

private:
    // A list from the collection, or from the engine's current one when none is given.
    std::unique_ptr<DataSourceItemList> BuildList(
        const std::shared_ptr<DataSourceCollection> &collection, const DataSourceItemList *previous) const;
    void LoadFromClient();
    // Copies the stored item, lets change edit the copy and writes it back (re-sorting); false
    // when the URI is not in the list.
    template<typename Change>
    bool UpdateStoredItem(const TString &uri, Change change);

    std::unique_ptr<DataSourceItemList> m_itemList;
    QString m_dataSourcesUrl;
    mutable std::recursive_mutex m_mutex;
    std::atomic<bool> m_viewUpToDate{false};
    Time m_createdAt;
    int32_t m_loadState = 0;
    std::map<TString, TString> m_checkpointNames;
};

} // namespace VizoRuze
