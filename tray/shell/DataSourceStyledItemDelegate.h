#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/Time.h"

#include <QList>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DataSourceConnWidget;
class QFontMetrics;
class QTableView;

namespace VizoRuze {

class DataConnectionID;
class DataSourceActions;
class DataSourceListItem;
class DataSourceListModel;
class DataSourceRefreshError;
struct DataSourceItem;

// Shows the list model's rows through a fixed pool of row widgets: a paint binds the pool widget
// of the row (row modulo the pool size) to the row's item and moves it over the cell; a paint
// that finds the widget bound to the same row and item, over the same cell, changes nothing, so
// that an idle list does not repaint itself. It relays the
// model's refresh and live-query signals to every pooled row, runs the one-second progress timer
// while anything runs, and carries out the row buttons through the data source actions.
//
// Every read of an item copies it through the model's one locked copy-if-exists, so a list
// swapped by a background task is never read out of range or after it was freed.
class DataSourceStyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kPoolSize = 15;

    using Clock = std::function<Time()>;
    using RefreshErrorLookup = std::function<std::shared_ptr<DataSourceRefreshError>(const TString &uri)>;
    using WindowsAuthenticationLookup = std::function<bool(const TString &uri)>;

    // The model is the application's; a test may hand in its own.
    explicit DataSourceStyledItemDelegate(
        DataSourceActions *actions, QObject *parent = nullptr, std::shared_ptr<DataSourceListModel> model = nullptr);
    ~DataSourceStyledItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // For the list window.
    void SetTableView(QTableView *tableView) { m_tableView = tableView; }
    QList<DataSourceListItem *> GetItems() const { return m_items; }
    int GetItemHeight() const { return m_itemHeight; }
    void ParkAllItems();
    void SetItemsHidden(bool hidden);
    void UpdateItemLayout(DataSourceListItem *item, bool collapseOthers);
    const std::shared_ptr<DataSourceListModel> &GetModel() const { return m_model; }
    int GetRunningCount() const { return m_runningCount; }
    bool IsTimerActive() const { return m_timer.isActive(); }

    // For the rows: each copies the index's item first; an index that no longer addresses a row
    // gives false, an empty result or no action.
    QVariant GetItemData(const QModelIndex &index) const;
    bool HasWarning(const QModelIndex &index) const;
    bool IsInProgress(const QModelIndex &index) const;
    bool IsForceRefreshFailed(const QModelIndex &index) const;
    bool HasParseError(const QModelIndex &index) const;
    bool CredentialsMissing(const QModelIndex &index) const;
    bool IsFilePathError(const QModelIndex &index) const;
    bool IsBlockingFilePathError(const QModelIndex &index) const;
    bool IsCredentialError(const QModelIndex &index) const;
    bool HasErrorDetails(const QModelIndex &index) const;
    bool NeedsConnectionFix(const QModelIndex &index) const;
    void ClearForceRefreshError(const QModelIndex &index);
    // The engine's last refresh error of the data source; none without an engine.
    std::shared_ptr<DataSourceRefreshError> GetEngineRefreshError(const TString &uri) const;

    // The row buttons. Edit opens the connection dialog the item needs: the tabbed one for several
    // connections, else by EditSingleConnection; both show an engine failure over the list window.
    void Edit(const QModelIndex &index);
    void EditSingleConnection(const QModelIndex &index);
    void Refresh(const QModelIndex &index);
    void OpenSchedule(const QModelIndex &index);
    void ShowErrorDetails(const QModelIndex &index);
    void Remove(const QModelIndex &index);

    // The text a connection dialog shows above its fields (empty without a warning).
    TString GetConnectionErrorText(const QModelIndex &index, const DataConnectionID &connection) const;
    // After a connection dialog: clears the row's warning when what it lacked is now there.
    void UpdateWarningAfterEdit(const QModelIndex &index);
    // The records of the last tabbed connection dialog.
    const std::vector<std::shared_ptr<::DataSourceConnWidget>> &GetConnWidgets() const { return m_connWidgets; }

    // The progress texts' clock: the engine's UTC now unless a test sets one (null puts it back).
    Time Now() const;
    void SetClockForTesting(Clock clock);
    // The engine's refresh errors as a test gives them (null asks the engine again).
    void SetRefreshErrorLookupForTesting(RefreshErrorLookup lookup);
    // The handler's Windows-authentication answer as a test gives it (null asks the engine again).
    void SetWindowsAuthenticationLookupForTesting(WindowsAuthenticationLookup lookup);

    // The same questions of an item copy the caller holds; a missing definition has neither.
    static bool HasParseError(const DataSourceItem &item);
    static bool CredentialsMissing(const DataSourceItem &item);

    // 0, 23, 41, 2001 and 2101 (0 counts: the service leaves the type unset on a sign-in refusal).
    static bool IsCredentialErrorCode(uint32_t code);
    // The refresh error's text for status 15, else the engine error type's.
    static TString ErrorText(int status, uint32_t refreshErrorType);
    // TextFitting::ElideToBox.
    static TString ElideToBox(const TString &text, int width, int height, const QFontMetrics &metrics);
    // The text broken into lines no wider than maxWidth in the tool tip font, breaking at the last
    // blank where there is one and inside a word otherwise; no character is lost.
    static TString WrapToolTip(TString text, int maxWidth);

Q_SIGNALS:
    void RefreshStarted(TString dataSourceUri);
    void RefreshCompleted(TString dataSourceUri);
    void RefreshFailed(
        TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg);
    void RemoteQueryStarted(TString dataSourceUri);
    void RemoteQueryCompleted(TString dataSourceUri);
    void RemoteQueryFailed(
        TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg);
    void OnTimerSetOff();
    void OnItemUpdated(VizoRuze::DataSourceListItem *fromItem, int minHeight);

public Q_SLOTS:
    void OnRefreshStarted(TString dataSourceUri);
    void OnRefreshCompleted(TString dataSourceUri);
    void OnRefreshFailed(
        TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg);
    void OnRemoteQueryStarted(TString dataSourceUri);
    void OnRemoteQueryCompleted(TString dataSourceUri);
    void OnRemoteQueryFailed(
        TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg);
    void OnForceRefreshFailed(TString dataSourceUri);
    void OnTimeout();

private:
    bool CopyItem(const QModelIndex &index, DataSourceItem &item) const;
    bool UsesWindowsAuthentication(const TString &uri) const;
    QWidget *ListWindow() const;
    void StartRunning();
    void StopRunning();
    static void Park(DataSourceListItem *item);
    void RepaintRows();

    // What a pooled widget was last bound to by a paint: a paint binds it again only when its
    // row, its item or what the widget reads besides the item differs.
    struct Binding;

    QTableView *m_tableView = nullptr;
    QList<DataSourceListItem *> m_items;
    DataSourceActions *m_actions;
    std::shared_ptr<DataSourceListModel> m_model;
    QTimer m_timer;
    int32_t m_runningCount = 0;
    int32_t m_itemHeight = 0;
    int32_t m_defaultItemHeight = 0;
    Clock m_clock;
    RefreshErrorLookup m_refreshErrorLookup;
    WindowsAuthenticationLookup m_windowsAuthenticationLookup;
    std::vector<std::shared_ptr<::DataSourceConnWidget>> m_connWidgets;
    // One per pooled widget; empty ones for widgets not bound (parked).
    mutable std::vector<Binding> m_bindings;
};

} // namespace VizoRuze
