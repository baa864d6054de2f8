/*
 * Shows the data source table through a fixed pool of live row widgets instead of painting cells,
 * and holds the queries and commands that work on a row. A paint copies the row's item from the
 * model, compares it with what the pooled widget was last given, and binds the widget only on a
 * difference. Commands copy the item again by index, go to the actions object, and after a
 * connection dialog may clear the model's warning. The model's refresh and live-query signals
 * adjust one running count that drives a one-second timer, are passed on as the delegate's own
 * signals, and end in a repaint request.
 */
#include "tray/shell/DataSourceStyledItemDelegate.h"

#include "platform/corcore/LookupTStr.h"
#include "sync/config/DataConnectionID.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/core/DataSourceItem.h"
#include "tray/dialogs/TextFitting.h"
#include "tray/dialogs/connection/ConnDialogSupport.h"
#include "tray/dialogs/connection/DataSourceConnWidget.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceItemList.h"
#include "tray/shell/DataSourceListItem.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/WebAddressOpener.h"

#include <QFontMetrics>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTableView>
#include <QToolTip>

namespace VizoRuze {

namespace {

const QRect kParkedGeometry(10000, 10000, 0, 0);
// The texts a connection dialog shows without a refresh error of the engine.
constexpr uint32_t kBlockingFilePathText = 598414448;
constexpr uint32_t kRefreshAlreadyRunningText = 1572202054;
constexpr uint32_t kCredentialsNeededText = 207316258;

// Refresh error types of a missing file that a refresh can still get past.
bool IsPassableFilePathErrorType(uint32_t type)
{
    return type == 5 || type == 5023 || type == 3 || type == 3001;
}

// Null stands both for an engine without an error for this URI and for an engine that cannot be
// reached yet (no application, client or handler), so callers cannot tell the two apart.
std::shared_ptr<DataSourceRefreshError> EngineRefreshError(const TString &uri)
{
    const DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
    if (!application || uri.empty())
        return nullptr;
    const std::shared_ptr<IDataSyncClient> client = application->GetDataSyncClient();
    if (!client)
        return nullptr;
    const std::shared_ptr<DataSourceHandler> handler = client->GetDataSourceHandler();
    return handler ? handler->GetRefreshError(uri) : nullptr;
}

} // namespace

// A snapshot of what one pooled widget was last given. paint builds a fresh one for the row and
// hands it to Shows to decide whether SetData is needed.
struct DataSourceStyledItemDelegate::Binding
{
    // False for a slot that was never bound or has been parked. Shows then answers false, so the
    // next paint of a row in that slot binds the widget again.
    bool bound = false;
    // A persistent index follows its row when the model moves rows and turns invalid on a model
    // reset, so after a reset it no longer equals the new index and the slot is bound afresh.
    QPersistentModelIndex index;
    DataSourceItem item;
    // Read by SetData besides the item: the process's live-query switch and the state of the
    // item's definition, which changes in place.
    bool liveQueryEnabled = false;
    bool parseError = false;
    bool credentialsMissing = false;

    static Binding Of(const QModelIndex &index, const DataSourceItem &item)
    {
        Binding binding;
        binding.bound = true;
        binding.index = index;
        binding.item = item;
        binding.liveQueryEnabled = ClientAdmin::IsLiveQueryEnabled(0);
        binding.parseError = HasParseError(item);
        binding.credentialsMissing = CredentialsMissing(item);
        return binding;
    }

    // Everything SetData shows of the item, field by field.
    bool Shows(const Binding &other) const
    {
        const DataSourceItem &a = item;
        const DataSourceItem &b = other.item;
        // The definition and the refresh error are compared as pointers, so a change inside the
        // same object goes unnoticed here. Whatever SetData reads from inside the definition
        // therefore needs its own value in Binding, as parseError and credentialsMissing have; a
        // new field shown by the row must be added to this comparison too, or the row keeps its
        // old content.
        return bound && other.bound && index == other.index && liveQueryEnabled == other.liveQueryEnabled &&
            parseError == other.parseError && credentialsMissing == other.credentialsMissing &&
            DataSourceItemList::CompareItems(a, b) == 0 && a.m_errorMessage == b.m_errorMessage &&
            a.m_inProgress == b.m_inProgress && a.m_hasWarning == b.m_hasWarning &&
            a.m_isFileBased == b.m_isFileBased && a.m_assignedForLiveQuerying == b.m_assignedForLiveQuerying &&
            a.m_operationStartTime == b.m_operationStartTime && a.m_definition == b.m_definition &&
            a.m_refreshError == b.m_refreshError;
    }
};

DataSourceStyledItemDelegate::DataSourceStyledItemDelegate(
    DataSourceActions *actions, QObject *parent, std::shared_ptr<DataSourceListModel> model)
    : QStyledItemDelegate(parent), m_actions(actions), m_model(std::move(model))
{
    // The widgets are made without a parent widget, so the delegate owns them until its destructor
    // deletes them. They start hidden and become visible through SetItemsHidden(false), which
    // UpdateItemLayout also calls.
    for (int itemIndex = 0; itemIndex < kPoolSize; ++itemIndex) {
        auto *item = new DataSourceListItem(this, nullptr);
        item->hide();
        m_items.append(item);
    }
    m_itemHeight = m_defaultItemHeight = m_items.front()->sizeHint().height();
    // A model passed in wins over the application's. With neither, the delegate still works but
    // CopyItem fails for every index, so queries answer false or empty and commands do nothing.
    if (!m_model) {
        if (const DataSyncApplication *application = DataSyncApplication::GetExistingInstance())
            m_model = application->GetDataSourceListModel();
    }
    if (m_model) {
        const DataSourceListModel *model = m_model.get();
        using M = DataSourceListModel;
        using D = DataSourceStyledItemDelegate;
        connect(model, &M::RefreshStarted, this, &D::OnRefreshStarted);
        connect(model, &M::RefreshCompleted, this, &D::OnRefreshCompleted);
        connect(model, &M::RefreshFailed, this, &D::OnRefreshFailed);
        connect(model, &M::ForceRefreshFailed, this, &D::OnForceRefreshFailed);
        connect(model, &M::RemoteQueryStarted, this, &D::OnRemoteQueryStarted);
        connect(model, &M::RemoteQueryCompleted, this, &D::OnRemoteQueryCompleted);
        connect(model, &M::RemoteQueryFailed, this, &D::OnRemoteQueryFailed);
    }
    connect(&m_timer, &QTimer::timeout, this, &DataSourceStyledItemDelegate::OnTimeout);
    m_timer.setInterval(1000);
    m_timer.setSingleShot(false);
}

// The pooled rows sit in the view's viewport once the window has laid them out, but they read the
// delegate: they go with it, before the window's own end hides its children and sends a row under
// the pointer its leave event.
DataSourceStyledItemDelegate::~DataSourceStyledItemDelegate()
{
    qDeleteAll(m_items);
}

// The gate for every query and command below. An index of another model, such as a proxy's, is
// refused before its row number could be applied to this model. Success also proves that m_model
// is set, which is why callers use it afterwards without a check.
bool DataSourceStyledItemDelegate::CopyItem(const QModelIndex &index, DataSourceItem &item) const
{
    return m_model && index.model() == m_model.get() && m_model->CopyItemIfExists(index, item);
}

// ClearData empties the widget, so a caller must also reset the slot's Binding; otherwise Shows
// would still match and the next paint would leave the widget blank.
void DataSourceStyledItemDelegate::Park(DataSourceListItem *item)
{
    item->setGeometry(kParkedGeometry);
    item->ClearData();
}

// Binds the row widgets, changing a widget only where its row, item or cell differs from what it
// holds: every change of a row widget asks the view for another paint, and binding on every paint
// kept an idle list painting itself hundreds of times a second. The height is taken after the
// binding: the widget's new content decides it (taken before, it was the previous state's).
void DataSourceStyledItemDelegate::paint(QPainter *, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Creates the bindings on the first paint; later calls keep the existing ones, since the pool
    // does not change size.
    m_bindings.resize(static_cast<size_t>(m_items.size()));
    DataSourceItem item;
    if (index.row() >= 0 && CopyItem(index, item)) {
        // Rows share widgets by remainder: with a pool of 10, rows 3 and 13 would both use slot 3.
        // The pool must therefore be at least as large as the number of rows on screen at once, or
        // two visible rows would take the same widget from each other.
        const int slot = index.row() % kPoolSize;
        DataSourceListItem *widget = m_items.at(slot);
        Binding &bound = m_bindings[static_cast<size_t>(slot)];
        // The cell's width first: the row fits its error band to it when it is bound.
        if (widget->width() != option.rect.width())
            widget->resize(option.rect.width(), widget->height());
        Binding wanted = Binding::Of(index, item);
        if (!bound.Shows(wanted)) {
            widget->SetData(index, item);
            bound = std::move(wanted);
        }
        // The cell's own height is ignored: the widget takes the height its content asks for, the
        // same figure sizeHint reports to the view for the row.
        QRect target = option.rect;
        target.setHeight(widget->sizeHint().height());
        if (widget->geometry() != target)
            widget->setGeometry(target);
    }
    // Looks at the horizontal position only: a widget at x 0 stays bound, one anywhere else is
    // parked and its binding dropped. This relies on the table's column starting at x 0, because a
    // widget just placed at another x would be parked again within the same paint.
    for (int slot = 0; slot < m_items.size(); ++slot) {
        DataSourceListItem *widget = m_items.at(slot);
        // Parked already: at the parked corner (its minimum size keeps it from 0 x 0).
        if (widget->geometry().x() != 0 && widget->geometry().topLeft() != kParkedGeometry.topLeft()) {
            Park(widget);
            m_bindings[static_cast<size_t>(slot)] = Binding();
        }
    }
}

// The height comes from whatever the slot's widget holds at the moment, even if that is not yet
// this row's item. After a widget's content changes height, the view has to ask again, as
// UpdateItemLayout makes it do. A negative row is left out because its remainder would index
// outside the pool.
QSize DataSourceStyledItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = option.rect.size();
    if (index.row() >= 0)
        size.setHeight(m_items.at(index.row() % kPoolSize)->sizeHint().height());
    return size;
}

// Dropping all bindings along with the content makes the next paint bind every visible row anew,
// even when no item has changed.
void DataSourceStyledItemDelegate::ParkAllItems()
{
    for (DataSourceListItem *item : m_items)
        Park(item);
    m_bindings.assign(static_cast<size_t>(m_items.size()), Binding());
}

void DataSourceStyledItemDelegate::SetItemsHidden(bool hidden)
{
    for (DataSourceListItem *item : m_items)
        item->setHidden(hidden);
}

// Collapsing comes before resizeRowsToContents, because that call reads each widget's sizeHint and
// would otherwise keep the expanded heights. With a null item and collapseOthers set, every open
// detail closes, the rows are resized, m_itemHeight stays at the default and no signal is sent.
void DataSourceStyledItemDelegate::UpdateItemLayout(DataSourceListItem *item, bool collapseOthers)
{
    if (collapseOthers) {
        for (DataSourceListItem *other : m_items) {
            if (other != item && !other->IsDetailHidden())
                other->SetDetailHidden(true);
        }
        m_itemHeight = m_defaultItemHeight;
    }
    SetItemsHidden(false);
    if (m_tableView)
        m_tableView->resizeRowsToContents();
    if (!item)
        return;
    m_itemHeight = item->sizeHint().height();
    Q_EMIT OnItemUpdated(item, 0);
}

QVariant DataSourceStyledItemDelegate::GetItemData(const QModelIndex &index) const
{
    DataSourceItem item;
    if (!CopyItem(index, item))
        return QVariant();
    return QVariant::fromValue(item);
}

bool DataSourceStyledItemDelegate::HasWarning(const QModelIndex &index) const
{
    DataSourceItem item;
    return CopyItem(index, item) && item.m_hasWarning;
}

bool DataSourceStyledItemDelegate::IsInProgress(const QModelIndex &index) const
{
    DataSourceItem item;
    return CopyItem(index, item) && item.m_inProgress;
}

bool DataSourceStyledItemDelegate::IsForceRefreshFailed(const QModelIndex &index) const
{
    DataSourceItem item;
    return CopyItem(index, item) && item.m_status == DataSourceItem::ForceRefreshFailedStatus;
}

// An item without a definition counts as having no parse error; CredentialsMissing treats it the
// same way, so such an item is never held back for credentials.
bool DataSourceStyledItemDelegate::HasParseError(const DataSourceItem &item)
{
    return item.m_definition && item.m_definition->HasParseError();
}

bool DataSourceStyledItemDelegate::CredentialsMissing(const DataSourceItem &item)
{
    return item.m_definition && item.m_definition->RequiresCredentials() && !item.m_definition->HasStoredCredentials();
}

bool DataSourceStyledItemDelegate::HasParseError(const QModelIndex &index) const
{
    DataSourceItem item;
    return CopyItem(index, item) && HasParseError(item);
}

bool DataSourceStyledItemDelegate::CredentialsMissing(const QModelIndex &index) const
{
    DataSourceItem item;
    return CopyItem(index, item) && CredentialsMissing(item);
}

namespace {

// All four conditions must hold: the path code alone is not enough when the item has no warning,
// has another status or is not file based.
bool ItemIsFilePathError(const DataSourceItem &item)
{
    return item.m_hasWarning && item.m_status == DataSourceItem::kStoredRefreshErrorStatus && item.m_isFileBased &&
        DataSource::IsFilePathErrorCode(item.m_refreshErrorType);
}

// Looks at the item's own code first and then at each connection's, so one failing connection
// among several is enough. Neither the warning flag nor the status is consulted; a caller that
// needs a current warning checks it itself, as HasErrorDetails does.
bool ItemIsCredentialError(const DataSourceItem &item)
{
    if (DataSourceStyledItemDelegate::IsCredentialErrorCode(item.m_refreshErrorType))
        return true;
    if (!item.m_refreshError)
        return false;
    for (const auto &connectionError : item.m_refreshError->GetConnectionErrors()) {
        if (connectionError && DataSourceStyledItemDelegate::IsCredentialErrorCode(connectionError->GetErrorType()))
            return true;
    }
    return false;
}

} // namespace

bool DataSourceStyledItemDelegate::IsFilePathError(const QModelIndex &index) const
{
    DataSourceItem item;
    return CopyItem(index, item) && ItemIsFilePathError(item);
}

// A file path error minus the types a refresh may get past: with type 3 or 5 the answer is false
// even though IsFilePathError may be true.
bool DataSourceStyledItemDelegate::IsBlockingFilePathError(const QModelIndex &index) const
{
    DataSourceItem item;
    return CopyItem(index, item) && item.m_hasWarning && ItemIsFilePathError(item) &&
        !IsPassableFilePathErrorType(item.m_refreshErrorType);
}

bool DataSourceStyledItemDelegate::IsCredentialError(const QModelIndex &index) const
{
    DataSourceItem item;
    return CopyItem(index, item) && ItemIsCredentialError(item);
}

// True only for a stored refresh error that is neither a credential nor a file path error, has a
// message to show, and belongs to a definition with stored credentials or Windows authentication.
// An item without a definition has no details.
bool DataSourceStyledItemDelegate::HasErrorDetails(const QModelIndex &index) const
{
    DataSourceItem item;
    if (!CopyItem(index, item))
        return false;
    if (!item.m_hasWarning || item.m_status != DataSourceItem::kStoredRefreshErrorStatus || ItemIsCredentialError(item))
        return false;
    const bool storedOrWindows = item.m_definition &&
        (item.m_definition->HasStoredCredentials() || item.m_definition->UsesWindowsAuthentication());
    return storedOrWindows && !ItemIsFilePathError(item) && !item.m_errorMessage.empty();
}

// Missing credentials answer at once, without the engine. Otherwise the engine's error type must
// fit the kind of source: 47 counts only for a file-based one and 41 only for one that requires
// credentials, so 41 on a source that needs none gives false.
bool DataSourceStyledItemDelegate::NeedsConnectionFix(const QModelIndex &index) const
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !item.m_hasWarning)
        return false;
    if (item.m_status == DataSourceItem::CredentialsMissingStatus)
        return true;
    const std::shared_ptr<DataSourceRefreshError> refreshError = GetEngineRefreshError(item.m_uri);
    if (!refreshError || !item.m_definition)
        return false;
    const uint32_t type = refreshError->GetErrorType();
    return (type == 47 && item.m_definition->IsFileBased()) || (type == 41 && item.m_definition->RequiresCredentials());
}

// A lookup set for testing replaces the engine entirely, even when it returns null.
std::shared_ptr<DataSourceRefreshError> DataSourceStyledItemDelegate::GetEngineRefreshError(const TString &uri) const
{
    return m_refreshErrorLookup ? m_refreshErrorLookup(uri) : EngineRefreshError(uri);
}

void DataSourceStyledItemDelegate::SetRefreshErrorLookupForTesting(RefreshErrorLookup lookup)
{
    m_refreshErrorLookup = std::move(lookup);
}

// Clears whatever error the item holds without looking at its status, so IsForceRefreshFailed is
// the question to ask beforehand if only that state should go.
void DataSourceStyledItemDelegate::ClearForceRefreshError(const QModelIndex &index)
{
    DataSourceItem item;
    if (CopyItem(index, item))
        m_model->ClearItemError(item.m_uri);
}

QWidget *DataSourceStyledItemDelegate::ListWindow() const
{
    return m_tableView ? m_tableView->window() : nullptr;
}

bool DataSourceStyledItemDelegate::UsesWindowsAuthentication(const TString &uri) const
{
    if (m_windowsAuthenticationLookup)
        return m_windowsAuthenticationLookup(uri);
    const DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
    const std::shared_ptr<IDataSyncClient> client = application ? application->GetDataSyncClient() : nullptr;
    const std::shared_ptr<DataSourceHandler> handler = client ? client->GetDataSourceHandler() : nullptr;
    return handler && handler->UsesWindowsAuthentication(uri);
}

void DataSourceStyledItemDelegate::SetWindowsAuthenticationLookupForTesting(WindowsAuthenticationLookup lookup)
{
    m_windowsAuthenticationLookup = std::move(lookup);
}

// An item without a definition is handled as a single connection. For several connections, one
// record is made per connection, each with its own error text, and the records stay in
// m_connWidgets after the dialog closes, until the next such edit replaces them.
void DataSourceStyledItemDelegate::Edit(const QModelIndex &index)
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !m_actions)
        return;
    if (!item.m_definition || item.m_definition->IsSingleConnection()) {
        EditSingleConnection(index);
        return;
    }
    ConnDialogSupport::ReportEngineErrors(ListWindow(), [&] {
        m_connWidgets.clear();
        // Kept only once all are made: when the engine raises part-way, the pages made go with their records.
        std::vector<std::shared_ptr<::DataSourceConnWidget>> records;
        for (const std::shared_ptr<DataSourceConnection> &connection : item.m_definition->GetConnections()) {
            records.push_back(std::make_shared<::DataSourceConnWidget>(connection->GetClassDisplayName(),
                connection->GetConnectionId(), connection->GetAttributes(), item.m_uri, item.m_databaseName,
                GetConnectionErrorText(index, connection->GetConnectionId()), m_actions));
        }
        m_connWidgets = std::move(records);
        if (m_actions->ShowTabbedConnectionDialog(item, m_connWidgets))
            UpdateWarningAfterEdit(index);
    });
}

// The order of the cases matters: a file-based source gets the path dialog before authentication
// is considered, and a source using Windows authentication gets the view dialog, which returns
// without touching the warning. The other two dialogs update it only when they report success.
void DataSourceStyledItemDelegate::EditSingleConnection(const QModelIndex &index)
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !m_actions)
        return;
    ConnDialogSupport::ReportEngineErrors(ListWindow(), [&] {
        const TString errorText = GetConnectionErrorText(index, DataConnectionID());
        if (item.m_isFileBased) {
            if (m_actions->ShowEditPathDialog(item, errorText))
                UpdateWarningAfterEdit(index);
            return;
        }
        if (UsesWindowsAuthentication(item.m_uri)) {
            m_actions->ShowViewCredentialsDialog(item.m_uri, item.m_databaseName, item.m_databaseName);
            return;
        }
        if (m_actions->ShowCredentialsDialog(item, errorText))
            UpdateWarningAfterEdit(index);
    });
}

// The first matching source of text wins: the engine's error for this connection, then the item's
// own error, then a fixed text. Empty means there is nothing to show for this connection, for
// instance when the engine has an error but names another of several connections.
TString DataSourceStyledItemDelegate::GetConnectionErrorText(
    const QModelIndex &index, const DataConnectionID &connection) const
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !item.m_hasWarning)
        return TString();
    const bool single = !item.m_definition || item.m_definition->IsSingleConnection();
    // With the error time "10:15" and the text "Failed" this gives "10:15 - Failed"; without a
    // time the text stands alone.
    const auto withTime = [&item](const TString &text) {
        return item.m_errorTimeText.empty() ? text : item.m_errorTimeText + u" - " + text;
    };
    if (const std::shared_ptr<DataSourceRefreshError> refreshError = GetEngineRefreshError(item.m_uri)) {
        if (const auto connectionError = refreshError->FindConnectionError(connection))
            return ErrorText(item.m_status, connectionError->GetErrorType());
        // The item's own error can be pinned on the connection only when there is just one. With
        // several, a connection the engine did not name gets no text.
        return single ? withTime(ErrorText(item.m_status, item.m_refreshErrorType)) : TString();
    }
    if (IsBlockingFilePathError(index))
        return LookupTStr(kBlockingFilePathText);
    // Stored credentials rule out the "credentials needed" text below, so the status decides: a
    // failed forced refresh has its fixed text, a leftover missing-credentials status shows
    // nothing, and anything else gives the item's error with its time.
    if (item.m_definition && item.m_definition->HasStoredCredentials()) {
        if (item.m_status == DataSourceItem::ForceRefreshFailedStatus)
            return LookupTStr(kRefreshAlreadyRunningText);
        if (item.m_status == DataSourceItem::CredentialsMissingStatus)
            return TString();
        return withTime(ErrorText(item.m_status, item.m_refreshErrorType));
    }
    // The test of single must come first: it is true when there is no definition, and only its
    // being false guarantees that m_definition can be dereferenced.
    if (single || item.m_definition->IsMissingCredentials(connection))
        return LookupTStr(kCredentialsNeededText);
    return TString();
}

// Takes a new copy of the item, since the dialog may have changed what the model or the definition
// holds. With several connections the warning goes only if it was about missing credentials, the
// engine has no error and the credentials are now stored; file-based and other single sources
// leave the decision to the model's conditional clear methods.
void DataSourceStyledItemDelegate::UpdateWarningAfterEdit(const QModelIndex &index)
{
    DataSourceItem item;
    if (!CopyItem(index, item))
        return;
    const int row = index.row();
    const std::shared_ptr<DataSourceRefreshError> refreshError = GetEngineRefreshError(item.m_uri);
    // The item's status can still say that credentials are missing while its definition already
    // has them; this combination is what marks the warning as outdated. An engine error keeps it,
    // because then something else has failed as well.
    const bool credentialsNowStored = item.m_status == DataSourceItem::CredentialsMissingStatus && !refreshError &&
        item.m_definition && item.m_definition->RequiresCredentials() && item.m_definition->HasStoredCredentials();
    if (item.m_definition && !item.m_definition->IsSingleConnection()) {
        if (credentialsNowStored)
            m_model->ClearWarning(row);
        return;
    }
    if (item.m_isFileBased) {
        m_model->ClearWarningIfFileBased(row);
        return;
    }
    if (credentialsNowStored)
        m_model->ClearWarning(row);
    m_model->ClearWarningIfCredentialsStored(row);
}

// With credentials missing, the dialog takes the place of the refresh: nothing is started
// afterwards, even if credentials were entered, and the user has to ask again. The warning is
// updated whatever the dialog's result, unlike in Edit.
void DataSourceStyledItemDelegate::Refresh(const QModelIndex &index)
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !m_actions)
        return;
    if (CredentialsMissing(item)) {
        m_actions->ShowCredentialsDialog(item, TString());
        UpdateWarningAfterEdit(index);
        return;
    }
    m_actions->RefreshDataSource(item.m_uri, static_cast<uint32_t>(item.m_nextRefreshType));
}

// Missing credentials are asked for first here too, and the web page is then not opened. Unlike
// Refresh, the dialog is given the connection's error text.
void DataSourceStyledItemDelegate::OpenSchedule(const QModelIndex &index)
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !m_actions)
        return;
    if (CredentialsMissing(item)) {
        m_actions->ShowCredentialsDialog(item, GetConnectionErrorText(index, DataConnectionID()));
        UpdateWarningAfterEdit(index);
        return;
    }
    OpenWebAddress(m_actions->GetDataSourceUrl(item.m_uri).toQString());
}

void DataSourceStyledItemDelegate::ShowErrorDetails(const QModelIndex &index)
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !m_actions)
        return;
    m_actions->ShowDetailErrorDialog(item.m_errorMessage);
}

void DataSourceStyledItemDelegate::Remove(const QModelIndex &index)
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !m_actions)
        return;
    m_actions->RemoveDataSource(item.m_uri);
}

// The time source that a test can replace; without a clock it is the current UTC time.
Time DataSourceStyledItemDelegate::Now() const
{
    return m_clock ? m_clock() : GetUtcNow();
}

void DataSourceStyledItemDelegate::SetClockForTesting(Clock clock)
{
    m_clock = std::move(clock);
}

// One count covers refreshes and live queries of all data sources. The timer starts only on the
// step from 0 to 1, so a second start does not restart the running interval.
void DataSourceStyledItemDelegate::StartRunning()
{
    if (m_runningCount == 0)
        m_timer.start();
    ++m_runningCount;
}

// With two operations running, the first end leaves the count at 1 and the timer going; the second
// brings it to 0 and stops it. An end without a counted start, as when the operation began before
// this delegate was connected, leaves the count at 0 instead of making it negative.
void DataSourceStyledItemDelegate::StopRunning()
{
    if (m_runningCount > 0)
        --m_runningCount;
    if (m_runningCount == 0)
        m_timer.stop();
}

void DataSourceStyledItemDelegate::OnRefreshStarted(TString dataSourceUri)
{
    StartRunning();
    Q_EMIT RefreshStarted(dataSourceUri);
    RepaintRows();
}

void DataSourceStyledItemDelegate::OnRefreshCompleted(TString dataSourceUri)
{
    StopRunning();
    Q_EMIT RefreshCompleted(dataSourceUri);
    RepaintRows();
}

void DataSourceStyledItemDelegate::OnRefreshFailed(
    TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg)
{
    StopRunning();
    Q_EMIT RefreshFailed(dataSourceUri, errorType, errorTimeString, refreshErrorType, refreshErrorMsg);
    RepaintRows();
}

void DataSourceStyledItemDelegate::OnRemoteQueryStarted(TString dataSourceUri)
{
    StartRunning();
    Q_EMIT RemoteQueryStarted(dataSourceUri);
    RepaintRows();
}

void DataSourceStyledItemDelegate::OnRemoteQueryCompleted(TString dataSourceUri)
{
    StopRunning();
    Q_EMIT RemoteQueryCompleted(dataSourceUri);
    RepaintRows();
}

void DataSourceStyledItemDelegate::OnRemoteQueryFailed(
    TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg)
{
    StopRunning();
    Q_EMIT RemoteQueryFailed(dataSourceUri, errorType, errorTimeString, refreshErrorType, refreshErrorMsg);
    RepaintRows();
}

// Passed on as an ordinary RefreshFailed whose error type is the forced-refresh status, with no
// time or message, so receivers recognise it by that type. The running count and the timer are
// left as they are.
void DataSourceStyledItemDelegate::OnForceRefreshFailed(TString dataSourceUri)
{
    Q_EMIT RefreshFailed(dataSourceUri, DataSourceItem::ForceRefreshFailedStatus, TString(), 0, TString());
    RepaintRows();
}

// The model changes a row's item in place, without dataChanged: a paint binds the row's widget
// to its new item. (Paints that changed widgets kept the list painting, which did it before.)
void DataSourceStyledItemDelegate::RepaintRows()
{
    if (m_tableView)
        m_tableView->viewport()->update();
}

// Fires once a second while the running count is above zero, giving receivers a tick for anything
// that depends on elapsed time.
void DataSourceStyledItemDelegate::OnTimeout()
{
    Q_EMIT OnTimerSetOff();
}

// Applied both to an item's refresh error type and to the error types of single connections. Code
// 0 counts as well, so a type of 0 is not a "no error" value here.
bool DataSourceStyledItemDelegate::IsCredentialErrorCode(uint32_t code)
{
    return code == 0 || code == 23 || code == 41 || code == 2001 || code == 2101;
}

// The status chooses the table: for a stored refresh error the text comes from refreshErrorType,
// and for any other status that status is itself the error type and refreshErrorType is ignored.
TString DataSourceStyledItemDelegate::ErrorText(int status, uint32_t refreshErrorType)
{
    if (status == DataSourceItem::kStoredRefreshErrorStatus)
        return DataSyncApplication::GetRefreshErrorText(refreshErrorType);
    return DataSyncApplication::GetErrorTypeText(status);
}

TString DataSourceStyledItemDelegate::ElideToBox(
    const TString &text, int width, int height, const QFontMetrics &metrics)
{
    return TextFitting::ElideToBox(text, width, height, metrics);
}

TString DataSourceStyledItemDelegate::WrapToolTip(TString text, int maxWidth)
{
    return TextFitting::WrapToolTip(std::move(text), maxWidth);
}

} // namespace VizoRuze
