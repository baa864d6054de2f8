/*
 * Keeps the one-column list of data sources that views and background tasks share, and turns
 * engine events into changes of its rows. The rows sit in m_itemList, which after construction is
 * swapped or edited under the recursive m_mutex, while readers get copies. LoadFromClient
 * downloads and hands the collection to SetDataSourceCollection, whereas RefreshList rebuilds from
 * the handler's GetDataSources. The slots for refresh and query events change the stored item
 * first and emit afterwards, so a listener that reads the row back finds the new state.
 * InitializeIfNeeded records a baseline of names that CheckpointComplete later compares with.
 */
#include "tray/shell/DataSourceListModel.h"

#include "platform/corcore/DateTime.h"
#include "platform/corcore/LanguageCode.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/DataSourceHandler.h"
#include "tray/core/DataSyncServerState.h"
#include "tray/shell/DataSourceItemList.h"
#include "tray/shell/DataSyncApplication.h"

#include <QMetaObject>
#include <QThread>

#include <boost/date_time/gregorian/gregorian_types.hpp>

namespace VizoRuze {

namespace {

// The help site; the page's path and query follow it.
constexpr const char16_t *kHelpSiteBase = u"https://help.corvane.example";
constexpr int kRecentlyPublishedSeconds = 60;

// Null when there is no hub, so callers test the result before using it. The pointer is borrowed:
// callers must not delete it.
IDataSyncClient *EngineFacade()
{
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    return hub ? hub->GetDataSyncClient() : nullptr;
}

std::shared_ptr<DataSourceHandler> EngineDataSourceHandler()
{
    IDataSyncClient *client = EngineFacade();
    return client ? client->GetDataSourceHandler() : nullptr;
}

} // namespace

// Qt looks up the argument types of queued signals by the name written in the signature, hence the
// explicit unqualified names. The registration also lets data() wrap an item in a QVariant.
// Calling this again for a further model does no harm.
int RegisterDataSourceItemMetaTypes()
{
    qRegisterMetaType<DataSourceListCompareResult>("DataSourceListCompareResult");
    return qRegisterMetaType<DataSourceItem>("DataSourceItem");
}

// The first list is built without a previous one, so m_itemList is set before any method can
// dereference it. The creation time is kept for the time comparison in CheckpointComplete.
DataSourceListModel::DataSourceListModel(QObject *parent) : QAbstractTableModel(parent), m_createdAt(GetUtcNow())
{
    RegisterDataSourceItemMetaTypes();
    m_itemList = BuildList(nullptr, nullptr);
}

DataSourceListModel::~DataSourceListModel() = default;

// A null collection means "ask the handler", which needs a registered client; a given collection
// is used even when there is no client. An unregistered client or a DataSyncException gives an
// empty list instead of null, so callers can store the result unchecked. When previous is the
// current m_itemList, the caller must hold m_mutex for the whole call, or another thread could
// replace that list while it is being read.
std::unique_ptr<DataSourceItemList> DataSourceListModel::BuildList(
    const std::shared_ptr<DataSourceCollection> &collection, const DataSourceItemList *previous) const
{
    Logger::LogInfo(TString(u"Starting to initialize the list of data sources"));
    std::shared_ptr<DataSourceCollection> source = collection;
    std::shared_ptr<DataSourceHandler> handler;
    try {
        IDataSyncClient *client = EngineFacade();
        if (client)
            handler = client->GetDataSourceHandler();
        if (!source) {
            if (!client || !client->IsClientRegistered()) {
                Logger::LogInfo(TString(u"VizoRuze client is not logged in, stop initializing data source list."));
                return std::make_unique<DataSourceItemList>(nullptr, nullptr, nullptr);
            }
            if (handler)
                source = handler->GetDataSources();
        }
    } catch (const DataSyncException &exception) {
        Logger::LogError(TString(u"DataSyncException thrown when VizoRuze client tries to log in, stop initializing "
                                 u"the list of data source, exception message is ") +
            exception.GetMessage());
        return std::make_unique<DataSourceItemList>(nullptr, nullptr, nullptr);
    }
    return std::make_unique<DataSourceItemList>(source, previous, handler.get());
}

// The list is flat: a valid parent is itself a row and has no children, so only the invisible root
// reports rows.
int DataSourceListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return GetRowCount();
}

int DataSourceListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// Hands out the whole item by value under DisplayRole, so the receiver can use it after the lock
// is released and after the list is swapped. Other roles and rows that no longer exist give an
// invalid QVariant.
QVariant DataSourceListModel::data(const QModelIndex &index, int role) const
{
    DataSourceItem item;
    if (role != Qt::DisplayRole || !CopyItemIfExists(index, item))
        return QVariant();
    return QVariant::fromValue(item);
}

QVariant DataSourceListModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant(QString());
}

Qt::ItemFlags DataSourceListModel::flags(const QModelIndex &) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// Throws when no handler exists and lets exceptions from the download pass; InitializeIfNeeded
// catches DataSyncException, CheckpointComplete leaves it to its caller. Both read m_itemList
// right after this call, so they depend on the callback having run by the time it returns.
void DataSourceListModel::LoadFromClient()
{
    // The download runs outside the item lock: the windows keep reading rows meanwhile, and the
    // callback swaps the list under the lock.
    const std::shared_ptr<DataSourceHandler> handler = EngineDataSourceHandler();
    if (!handler)
        throw DataSyncException(2, TString(u"The sync engine has no data source handler."));
    handler->DownloadDataSources(
        [this](const std::shared_ptr<DataSourceCollection> &collection) { SetDataSourceCollection(collection); });
}

void DataSourceListModel::InitializeIfNeeded()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The lock covers just this check, not the download below, so two threads arriving
        // together may both download.
        if (m_loadState == 1)
            return;
    }
    try {
        LoadFromClient();
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_itemList->CollectNames(m_checkpointNames);
        // Set only after a successful download: a failure leaves the state as it was, and the next
        // call tries again.
        m_loadState = 1;
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(TString(u"Failed to download data sources: ") + exception.GetMessage());
    }
}

// Finds sources added since the last recorded names, in two passes. The first reports rows whose
// URI is not in m_checkpointNames. Only if it finds none does the second report rows published
// close to or after the model's creation. If the download throws, the load state, the recorded
// names and addedNames all stay untouched.
void DataSourceListModel::CheckpointComplete(std::vector<TString> &addedNames)
{
    LoadFromClient();
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_loadState = 2;
    addedNames.clear();
    const auto add = [&addedNames](const DataSourceItem &item) {
        addedNames.push_back(item.m_name);
        Logger::LogDebug(TFormatString(u"CheckpointComplete()... adding %1").arg(item.m_name));
    };
    for (int row = 0; row < m_itemList->GetRowCount(); ++row) {
        const DataSourceItem &item = *m_itemList->FindRow(row);
        if (m_checkpointNames.count(item.m_uri) == 0)
            add(item);
    }
    if (addedNames.empty()) {
        // With a model created at 12:00:00 the threshold is 11:59:00: a source published at
        // 11:59:00 or later is reported, one from 11:58:59 is not.
        const Time threshold = m_createdAt - boost::posix_time::seconds(kRecentlyPublishedSeconds);
        for (int row = 0; row < m_itemList->GetRowCount(); ++row) {
            const DataSourceItem &item = *m_itemList->FindRow(row);
            // Not a date-time compares as later than every time, so an unpublished one counts.
            if (!(item.m_lastPublishedAt < threshold))
                add(item);
        }
    }
    // Must come after both passes: recording the current rows earlier would make the first pass
    // find nothing. The next checkpoint compares with this state.
    m_itemList->CollectNames(m_checkpointNames);
}

// Emits no list signal itself; OnDownloadDataSourcesCompleted passes the result on. The lock is
// held from building to swapping, because BuildList reads the current list and Compare needs both
// lists stable.
DataSourceListCompareResult DataSourceListModel::RefreshList()
{
    Logger::LogInfo(TString(u"Refreshing the list of data sources. Trying to acquire mutex first."));
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::unique_ptr<DataSourceItemList> newer = BuildList(nullptr, m_itemList.get());
    const DataSourceListCompareResult result = m_itemList->Compare(*newer);
    // An unchanged result discards the new list and leaves the view flag alone, so the window has
    // no reason to rebuild its rows.
    if (result != Unchanged) {
        m_itemList = std::move(newer);
        m_viewUpToDate = false;
    }
    uint32_t refreshErrorType = 0;
    DataSyncApplication *application = DataSyncApplication::GetExistingInstance();
    if (application && m_itemList->FindFlaggedItemStatus(refreshErrorType)) {
        // The automatic connection calls the application directly when this runs on its thread and
        // queues the call otherwise. A direct call happens with m_mutex still held, which the
        // recursive mutex tolerates if it reads the model again on the same thread.
        QMetaObject::invokeMethod(application, "OnStateChanged", Qt::AutoConnection,
            Q_ARG(VizoRuze::DataSyncServerState, kServerStateNeedsAttention),
            Q_ARG(TString, DataSyncApplication::GetRefreshErrorText(refreshErrorType)));
    }
    return result;
}

void DataSourceListModel::SetDataSourceCollection(const std::shared_ptr<DataSourceCollection> &collection)
{
    // The attached views keep their own idea of the rows until the model is reset. They live on the
    // model's thread, so a swap on a background task (a checkpoint) resets them by a queued call;
    // until it arrives they read the new rows through CopyItemIfExists, which checks every row.
    const bool onViewThread = QThread::currentThread() == thread();
    // On the view thread the reset brackets the swap, as Qt requires. Both reset calls stay
    // outside the lock, so views reacting to them do not run while other threads wait for m_mutex.
    if (onViewThread)
        beginResetModel();
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        std::unique_ptr<DataSourceItemList> newer = BuildList(collection, m_itemList.get());
        m_itemList = std::move(newer);
        m_viewUpToDate = false;
    }
    if (onViewThread) {
        endResetModel();
        return;
    }
    // Passing this as the context object makes the lambda run on the model's thread, and Qt drops
    // the call if the model is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            beginResetModel();
            endResetModel();
        },
        Qt::QueuedConnection);
}

bool DataSourceListModel::FindFlaggedItemStatus(uint32_t &refreshErrorType) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_itemList->FindFlaggedItemStatus(refreshErrorType);
}

// The model check also turns away default-constructed indexes, whose model is null, and indexes
// from a proxy, whose row numbers may mean other rows here.
bool DataSourceListModel::CopyItemIfExists(const QModelIndex &index, DataSourceItem &out) const
{
    if (index.model() != this || index.column() < 0)
        return false;
    return CopyItemIfExists(index.row(), out);
}

// The pointer from FindRow is good only while the lock is held, since a swap destroys the old
// list. Copying inside the lock is what lets callers keep the item. When the row is missing, out
// is left unchanged.
bool DataSourceListModel::CopyItemIfExists(int row, DataSourceItem &out) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const DataSourceItem *item = m_itemList->FindRow(row);
    if (!item)
        return false;
    out = *item;
    return true;
}

// The answer describes the moment of the call: the list may shrink right after it. Code that needs
// the row's content should rely on the result of CopyItemIfExists instead of checking here first.
bool DataSourceListModel::IsValidIndex(const QModelIndex &index) const
{
    if (index.row() < 0 || index.column() < 0 || index.model() == nullptr)
        return false;
    return index.row() < GetRowCount();
}

bool DataSourceListModel::Contains(const TString &uri) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_itemList->Contains(uri);
}

int DataSourceListModel::GetRowCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_itemList->GetRowCount();
}

// Finding, changing and storing the item happen under one lock, so no update from another thread
// is lost in between. Contains guards GetItem against unknown URIs. The lock is gone when this
// returns, which lets the slots emit their signals without holding it; on false they emit nothing,
// as there is no row to report on.
template<typename Change>
bool DataSourceListModel::UpdateStoredItem(const TString &uri, Change change)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_itemList->Contains(uri))
        return false;
    DataSourceItem item = m_itemList->GetItem(uri);
    change(item);
    m_itemList->UpdateItem(item);
    return true;
}

void DataSourceListModel::ClearItemError(const TString &uri)
{
    // Reached from a hover-leave handler: an unknown URI must not throw out of a Qt event.
    UpdateStoredItem(uri, [](DataSourceItem &item) {
        item.m_status = DataSourceItem::kStatusNone;
        item.m_errorMessage.clear();
        item.m_errorTimeText.clear();
        item.m_inProgress = false;
        item.m_hasWarning = false;
    });
}

void DataSourceListModel::ClearWarning(int row)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (DataSourceItem *item = m_itemList->FindRow(row))
        item->m_hasWarning = false;
}

// The definition may be null, in which case the warning stays. Finding the row and changing it
// share one lock, so the flag cannot land on a list that has just been replaced.
void DataSourceListModel::ClearWarningIfCredentialsStored(int row)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    DataSourceItem *item = m_itemList->FindRow(row);
    if (item && item->m_definition && item->m_definition->HasStoredCredentials())
        item->m_hasWarning = false;
}

void DataSourceListModel::ClearWarningIfFileBased(int row)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    DataSourceItem *item = m_itemList->FindRow(row);
    if (item && item->m_isFileBased)
        item->m_hasWarning = false;
}

// Without a handler the address from the last successful call is returned, or the member's initial
// value if there was none. An exception from GetWebUrl is not caught here and leaves the
// remembered address as it was.
QString DataSourceListModel::GetDataSourcesUrl()
{
    const std::shared_ptr<DataSourceHandler> handler = EngineDataSourceHandler();
    if (!handler)
        return m_dataSourcesUrl;
    m_dataSourcesUrl = handler->GetWebUrl(DataSourceRefreshSettings::MakeFiveSecondTimeout()).toQString();
    return m_dataSourcesUrl;
}

// The session's language wins over that of the user interface when a session exists. Its web code
// goes in twice, as the first path segment and as the lang parameter.
QString DataSourceListModel::GetHelpUrl() const
{
    const LanguageCode language =
        SessionContext::HasSessionContext() ? SessionContext::Get().GetLanguage() : LanguageCode::GetUILanguageCode();
    const TString webLanguage = language.GetWebLanguageCode();
    return TString(TFormatString(TString(kHelpSiteBase) + u"/%1/app/sync-client1?edition=online&lang=%2&version=0.0")
                       .arg(webLanguage)
                       .arg(webLanguage))
        .toQString();
}

bool DataSourceListModel::IsViewUpToDate() const
{
    return m_viewUpToDate;
}

void DataSourceListModel::SetViewUpToDate()
{
    m_viewUpToDate = true;
}

int DataSourceListModel::GetLoadState() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_loadState;
}

void DataSourceListModel::SetCreatedAtForTesting(const Time &createdAt)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_createdAt = createdAt;
}

// Converts a UTC time to local display text. Special values such as not-a-date-time, times before
// 1970 and failures while converting or formatting all give an empty string, which
// FormatTimeWithLabel takes as "no time to show".
TString DataSourceListModel::FormatTime(const Time &time)
{
    static const Time kEpoch(boost::gregorian::date(1970, 1, 1));
    if (time.is_special() || time < kEpoch)
        return TString();
    try {
        // The offset is added before the date is split off, because it can move the day: 23:30 on
        // 1 March with an offset of +2 hours becomes 01:30 on 2 March.
        const Time local = time + GetUtcOffset(time);
        const boost::gregorian::date date = local.date();
        const Duration timeOfDay = local.time_of_day();
        const DateTime shown(static_cast<int>(date.year()), static_cast<int>(date.month()),
            static_cast<int>(date.day()), static_cast<int>(timeOfDay.hours()), static_cast<int>(timeOfDay.minutes()),
            static_cast<int>(timeOfDay.seconds()));
        return shown.Format(LookupDateTimeParsingFormatString(DTPF_DISPLAY));
    } catch (const CorvaneException &) {
        return TString();
    } catch (const std::exception &) {
        return TString();
    }
}

// A usable time gives "time - label"; otherwise the fallback string stands alone and the label is
// dropped.
TString DataSourceListModel::FormatTimeWithLabel(const Time &time, const TString &label, uint32_t fallbackStringId)
{
    const TString text = FormatTime(time);
    if (text.empty())
        return LookupTStr(fallbackStringId);
    return text + u" - " + label;
}

namespace {

void MarkOperationStarted(DataSourceItem &item, const Time &startTime)
{
    item.m_inProgress = true;
    item.m_operationStartTime = startTime;
}

// Clears the progress, warning and status marks but leaves the error message and its time text in
// the item, unlike ClearItemError, which empties them too.
void MarkOperationCompleted(DataSourceItem &item)
{
    item.m_inProgress = false;
    item.m_hasWarning = false;
    item.m_status = DataSourceItem::kStatusNone;
}

void MarkOperationFailed(DataSourceItem &item, int errorType, const TString &errorTimeString, uint refreshErrorType,
    const TString &refreshErrorMsg)
{
    item.m_hasWarning = true;
    item.m_inProgress = false;
    item.m_status = errorType;
    item.m_errorTimeText = errorTimeString;
    item.m_refreshErrorType = refreshErrorType;
    item.m_errorMessage = refreshErrorMsg;
}

} // namespace

void DataSourceListModel::OnRefreshStarted(TString dataSourceUri, VizoRuze::Time startTime)
{
    if (!UpdateStoredItem(dataSourceUri, [&startTime](DataSourceItem &item) { MarkOperationStarted(item, startTime); }))
        return;
    Q_EMIT RefreshStarted(dataSourceUri);
}

void DataSourceListModel::OnRefreshCompleted(TString dataSourceUri)
{
    if (!UpdateStoredItem(dataSourceUri, &MarkOperationCompleted))
        return;
    Q_EMIT RefreshCompleted(dataSourceUri);
}

// The error object is stored in the item but not carried by RefreshFailed, so a listener that
// needs it must read the item. That works because the item is updated before the signal goes out.
void DataSourceListModel::OnRefreshFailed(TString dataSourceUri, int errorType, TString errorTimeString,
    uint refreshErrorType, TString refreshErrorMsg, std::shared_ptr<VizoRuze::DataSourceRefreshError> refreshError)
{
    if (!UpdateStoredItem(dataSourceUri, [&](DataSourceItem &item) {
            MarkOperationFailed(item, errorType, errorTimeString, refreshErrorType, refreshErrorMsg);
            item.m_refreshError = refreshError;
        }))
        return;
    // Lowered before the signals, so a directly connected listener that asks IsViewUpToDate
    // already gets false.
    m_viewUpToDate = false;
    Q_EMIT RefreshFailed(dataSourceUri, errorType, errorTimeString, refreshErrorType, refreshErrorMsg);
    Q_EMIT CurrentDataSourcesUpdated(ListChanged);
}

void DataSourceListModel::OnRemoteQueryStarted(TString dataSourceUri, VizoRuze::Time startTime)
{
    if (!UpdateStoredItem(dataSourceUri, [&startTime](DataSourceItem &item) { MarkOperationStarted(item, startTime); }))
        return;
    Q_EMIT RemoteQueryStarted(dataSourceUri);
}

void DataSourceListModel::OnRemoteQueryCompleted(TString dataSourceUri)
{
    if (!UpdateStoredItem(dataSourceUri, &MarkOperationCompleted))
        return;
    Q_EMIT RemoteQueryCompleted(dataSourceUri);
}

// Takes no error object, so m_refreshError keeps whatever an earlier refresh failure stored there.
void DataSourceListModel::OnRemoteQueryFailed(
    TString dataSourceUri, int errorType, TString errorTimeString, uint refreshErrorType, TString refreshErrorMsg)
{
    if (!UpdateStoredItem(dataSourceUri, [&](DataSourceItem &item) {
            MarkOperationFailed(item, errorType, errorTimeString, refreshErrorType, refreshErrorMsg);
        }))
        return;
    m_viewUpToDate = false;
    Q_EMIT RemoteQueryFailed(dataSourceUri, errorType, errorTimeString, refreshErrorType, refreshErrorMsg);
    Q_EMIT CurrentDataSourcesUpdated(ListChanged);
}

// Emits even when the result is Unchanged, so listeners learn that the download has finished and
// must look at the result themselves.
void DataSourceListModel::OnDownloadDataSourcesCompleted()
{
    const DataSourceListCompareResult result = RefreshList();
    Q_EMIT CurrentDataSourcesUpdated(result);
}

// Sets just the flags and the status: the error message, error time and error type in the item
// remain those of an earlier failure, if there was one.
void DataSourceListModel::OnForceRefreshFailed(TString dataSourceUri)
{
    if (!UpdateStoredItem(dataSourceUri, [](DataSourceItem &item) {
            item.m_inProgress = false;
            item.m_hasWarning = true;
            item.m_status = DataSourceItem::ForceRefreshFailedStatus;
        }))
        return;
    Q_EMIT ForceRefreshFailed(dataSourceUri);
}

} // namespace VizoRuze
