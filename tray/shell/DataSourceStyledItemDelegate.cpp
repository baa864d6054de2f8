#include "tray/shell/DataSourceStyledItemDelegate.h"

#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceItem.h"
#include "tray/shell/DataSourceListItem.h"
#include "tray/shell/DataSourceListModel.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/WebAddressOpener.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTableView>
#include <QToolTip>

namespace VizoRuze {

namespace {

const QRect kParkedGeometry(10000, 10000, 0, 0);

// Refresh error types of a missing file that a refresh can still get past.
bool IsPassableFilePathErrorType(uint32_t type)
{
    return type == 5 || type == 5023 || type == 3 || type == 3001;
}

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

DataSourceStyledItemDelegate::DataSourceStyledItemDelegate(
    DataSourceActions *actions, QObject *parent, std::shared_ptr<DataSourceListModel> model)
    : QStyledItemDelegate(parent), m_actions(actions), m_model(std::move(model))
{
    for (int itemIndex = 0; itemIndex < kPoolSize; ++itemIndex) {
        auto *item = new DataSourceListItem(this, nullptr);
        item->hide();
        m_items.append(item);
    }
    m_itemHeight = m_defaultItemHeight = m_items.front()->sizeHint().height();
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

// The pooled rows belong to the view's viewport once the window has laid them out; rows never
// handed to a window (a delegate of its own in a test) are the delegate's.
DataSourceStyledItemDelegate::~DataSourceStyledItemDelegate()
{
    for (DataSourceListItem *item : m_items) {
        if (!item->parent())
            delete item;
    }
}

bool DataSourceStyledItemDelegate::CopyItem(const QModelIndex &index, DataSourceItem &item) const
{
    return m_model && index.model() == m_model.get() && m_model->CopyItemIfExists(index, item);
}

void DataSourceStyledItemDelegate::Park(DataSourceListItem *item)
{
    item->setGeometry(kParkedGeometry);
    item->ClearData();
}

void DataSourceStyledItemDelegate::paint(QPainter *, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    DataSourceItem item;
    if (index.row() >= 0 && CopyItem(index, item)) {
        DataSourceListItem *widget = m_items.at(index.row() % kPoolSize);
        QRect target = option.rect;
        target.setHeight(widget->sizeHint().height());
        widget->SetData(index, item);
        widget->setGeometry(target);
    }
    for (DataSourceListItem *widget : m_items) {
        if (widget->geometry().x() != 0)
            Park(widget);
    }
}

QSize DataSourceStyledItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = option.rect.size();
    if (index.row() >= 0)
        size.setHeight(m_items.at(index.row() % kPoolSize)->sizeHint().height());
    return size;
}

void DataSourceStyledItemDelegate::ParkAllItems()
{
    for (DataSourceListItem *item : m_items)
        Park(item);
}

void DataSourceStyledItemDelegate::SetItemsHidden(bool hidden)
{
    for (DataSourceListItem *item : m_items)
        item->setHidden(hidden);
}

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

bool ItemIsFilePathError(const DataSourceItem &item)
{
    return item.m_hasWarning && item.m_status == DataSourceItem::kStoredRefreshErrorStatus && item.m_isFileBased &&
        DataSource::IsFilePathErrorCode(item.m_refreshErrorType);
}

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

std::shared_ptr<DataSourceRefreshError> DataSourceStyledItemDelegate::GetEngineRefreshError(const TString &uri) const
{
    return m_refreshErrorLookup ? m_refreshErrorLookup(uri) : EngineRefreshError(uri);
}

void DataSourceStyledItemDelegate::SetRefreshErrorLookupForTesting(RefreshErrorLookup lookup)
{
    m_refreshErrorLookup = std::move(lookup);
}

void DataSourceStyledItemDelegate::ClearForceRefreshError(const QModelIndex &index)
{
    DataSourceItem item;
    if (CopyItem(index, item))
        m_model->ClearItemError(item.m_uri);
}

void DataSourceStyledItemDelegate::Refresh(const QModelIndex &index)
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !m_actions)
        return;
    m_actions->RefreshDataSource(item.m_uri, static_cast<uint32_t>(item.m_nextRefreshType));
}

void DataSourceStyledItemDelegate::OpenSchedule(const QModelIndex &index)
{
    DataSourceItem item;
    if (!CopyItem(index, item) || !m_actions)
        return;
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

Time DataSourceStyledItemDelegate::Now() const
{
    return m_clock ? m_clock() : GetUtcNow();
}

void DataSourceStyledItemDelegate::SetClockForTesting(Clock clock)
{
    m_clock = std::move(clock);
}

void DataSourceStyledItemDelegate::StartRunning()
{
    if (m_runningCount == 0)
        m_timer.start();
    ++m_runningCount;
}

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
}

void DataSourceStyledItemDelegate::OnRefreshCompleted(TString dataSourceUri)
{
    StopRunning();
    Q_EMIT RefreshCompleted(dataSourceUri);
}

void DataSourceStyledItemDelegate::OnRefreshFailed(
    TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg)
{
    StopRunning();
    Q_EMIT RefreshFailed(dataSourceUri, errorType, errorTimeString, refreshErrorType, refreshErrorMsg);
}

void DataSourceStyledItemDelegate::OnRemoteQueryStarted(TString dataSourceUri)
{
    StartRunning();
    Q_EMIT RemoteQueryStarted(dataSourceUri);
}

void DataSourceStyledItemDelegate::OnRemoteQueryCompleted(TString dataSourceUri)
{
    StopRunning();
    Q_EMIT RemoteQueryCompleted(dataSourceUri);
}

void DataSourceStyledItemDelegate::OnRemoteQueryFailed(
    TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg)
{
    StopRunning();
    Q_EMIT RemoteQueryFailed(dataSourceUri, errorType, errorTimeString, refreshErrorType, refreshErrorMsg);
}

void DataSourceStyledItemDelegate::OnForceRefreshFailed(TString dataSourceUri)
{
    Q_EMIT RefreshFailed(dataSourceUri, DataSourceItem::ForceRefreshFailedStatus, TString(), 0, TString());
}

void DataSourceStyledItemDelegate::OnTimeout()
{
    Q_EMIT OnTimerSetOff();
}

bool DataSourceStyledItemDelegate::IsCredentialErrorCode(uint32_t code)
{
    return code == 0 || code == 23 || code == 41 || code == 2001 || code == 2101;
}

TString DataSourceStyledItemDelegate::ErrorText(int status, uint32_t refreshErrorType)
{
    if (status == DataSourceItem::kStoredRefreshErrorStatus)
        return DataSyncApplication::GetRefreshErrorText(refreshErrorType);
    return DataSyncApplication::GetErrorTypeText(status);
}

TString DataSourceStyledItemDelegate::ElideToBox(
    const TString &text, int width, int height, const QFontMetrics &metrics)
{
    if (width <= 0 || height <= 0)
        return TString();
    const int lineSpacing = metrics.lineSpacing();
    const int fitting = lineSpacing > 0 ? height / lineSpacing : 0;
    QStringList lines;
    const QString blank = QStringLiteral(" ");
    for (const QString &part : text.toQString().split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(part) < width) {
            lines << part;
            continue;
        }
        QString current;
        for (const QString &word : part.split(QLatin1Char(' '))) {
            if (!current.isEmpty() && metrics.horizontalAdvance(current + blank + word) >= width) {
                lines << current;
                current.clear();
            }
            current = current.isEmpty() ? word : current + blank + word;
        }
        lines << current;
    }
    const bool dropped = lines.size() > fitting;
    while (lines.size() > fitting)
        lines.removeLast();
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    if (dropped && !lines.isEmpty())
        lines.last() += QStringLiteral("...");
    return TString::fromQString(lines.join(blank));
}

TString DataSourceStyledItemDelegate::WrapToolTip(TString text, int maxWidth)
{
    const QFontMetrics metrics(QToolTip::font());
    QString remaining = text.toQString();
    QString result;
    while (!remaining.isEmpty()) {
        // A prefix's width grows with its length, so a remaining text no wider than the limit has
        // no prefix wider than it either; this keeps a long text from being measured prefix by prefix.
        if (metrics.horizontalAdvance(remaining) <= maxWidth)
            break;
        int prefixLength = remaining.size() == 1 ? 1 : 2;
        while (prefixLength < remaining.size() && metrics.horizontalAdvance(remaining.left(prefixLength)) <= maxWidth)
            ++prefixLength;
        const int lastCharacter = prefixLength - 1;
        const int lastBlank = remaining.lastIndexOf(QLatin1Char(' '), lastCharacter);
        const int breakAt = lastBlank >= 1 ? lastBlank : lastCharacter;
        // A single character wider than the limit: breaking before it would take nothing and never
        // end, so it stays on its line.
        if (breakAt == 0)
            break;
        result += remaining.left(breakAt) + QLatin1Char('\n');
        remaining = remaining.at(breakAt) == QLatin1Char(' ') ? remaining.mid(breakAt + 1) : remaining.mid(breakAt);
        if (breakAt >= remaining.size())
            break;
    }
    return TString::fromQString(result + remaining);
}

} // namespace VizoRuze
