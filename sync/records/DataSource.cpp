/*
 * Turns one element of the hosted service's data source list into a record, and writes a record
 * back in the same keys for another process to read. FromJson gathers the values, fills gaps with
 * defaults, builds the record and attaches a refresh error last, if the element reports one.
 * ToJson relies on those defaults when it leaves out unset times, so a change on one side needs
 * its match on the other. The error data, definition and refresh error are shared pointers that
 * can be replaced while others read them, hence the atomic loads and stores in their accessors.
 */
#include "sync/records/DataSource.h"

#include "sync/core/ExceptionFactory.h"
#include "sync/definitions/ConnectionHelpers.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/records/DataSourceRefreshError.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kDataSourceIdKey(u"datasourceId");
const TString kUnifiedDataSourceIdKey(u"unifiedDatasourceId");
const TString kNameKey(u"datasourceName");
const TString kUriKey(u"datasourceUri");
const TString kFirstPublishedAtKey(u"firstPublishedAt");
const TString kLastPublishedAtKey(u"lastPublishedAt");
const TString kExtractsRefreshedAtKey(u"extractsRefreshedAt");
const TString kExtractsIncrementedAtKey(u"extractsIncrementedAt");
const TString kLastRefreshErrorAtKey(u"lastRefreshErrorAt");
const TString kDatabaseClassKey(u"databaseClass");
const TString kDatabaseNameKey(u"databaseName");
const TString kDatabaseTableNameKey(u"databaseTableName");
const TString kDatabaseServerNameKey(u"databaseServerName");
const TString kDatabaseServerPortKey(u"databaseServerPort");
const TString kDatabaseUserNameKey(u"databaseUserName");
const TString kNextRefreshTypeKey(u"nextRefreshType");
const TString kNextRefreshAtKey(u"nextRefreshAt");
const TString kInErrorStateKey(u"inErrorState");
const TString kErrorServerCodeKey(u"errorServerCode");
const TString kErrorDetailsKey(u"errorDetails");
const TString kErrorAtKey(u"errorAt");
const TString kAssignedForLiveQueryingKey(u"assignedForLiveQuerying");

const TString kFull(u"FULL");
const TString kIncremental(u"INCREMENTAL");

TString ReadText(const JsonHelper::Object &object, const TString &key)
{
    TString text;
    JsonHelper::TryGetString(object, key, text);
    return text;
}

// A missing time yields the fallback, but one that is present and unreadable raises.
Time ReadOptionalTime(const JsonHelper::Object &object, const TString &key, const Time &fallback)
{
    Time time = fallback;
    JsonHelper::TryReadTime(object, key, time);
    return time;
}

// Special values are not-a-date-time and both infinities. An unset publishing time and a next
// refresh at plus infinity therefore both stay out, and FromJson puts the same defaults back.
void AddSetTime(JsonHelper::Object &object, const TString &key, const Time &time)
{
    if (!time.is_special())
        JsonHelper::AddString(object, key, TimeToString(time));
}

} // namespace

DataSource::DataSource(uint32_t dataSourceId, uint32_t unifiedDataSourceId, const TString &name, const TString &uri,
    const Time &firstPublishedAt, const Time &lastPublishedAt, bool lastUpdateIncremental,
    const Time &lastExtractUpdateAt, const Time &lastRefreshErrorAt, const TString &databaseClass,
    const TString &databaseName, const TString &databaseTableName, const TString &databaseServerName,
    uint32_t databaseServerPort, const TString &databaseUserName, RefreshType nextRefreshType,
    const Time &nextRefreshAt, std::shared_ptr<RefreshErrorData> refreshErrorData, bool assignedForLiveQuerying)
    : m_dataSourceId(dataSourceId)
    , m_unifiedDataSourceId(unifiedDataSourceId)
    , m_uri(uri)
    , m_firstPublishedAt(firstPublishedAt)
    , m_lastPublishedAt(lastPublishedAt)
    , m_lastUpdateIncremental(lastUpdateIncremental)
    , m_lastExtractUpdateAt(lastExtractUpdateAt)
    , m_lastRefreshErrorAt(lastRefreshErrorAt)
    , m_databaseClass(databaseClass)
    , m_databaseName(databaseName)
    , m_databaseTableName(databaseTableName)
    , m_databaseServerName(databaseServerName)
    , m_databaseServerPort(databaseServerPort)
    , m_databaseUserName(databaseUserName)
    , m_nextRefreshType(nextRefreshType)
    , m_nextRefreshAt(nextRefreshAt)
    , m_refreshErrorData(std::move(refreshErrorData))
    , m_assignedForLiveQuerying(assignedForLiveQuerying)
{
    // The name goes through SetName, not the initializer list, so that the ban on empty names
    // holds for construction too.
    SetName(name);
}

DataSource::~DataSource() = default;

std::shared_ptr<DataSource> DataSource::FromJson(const JsonHelper::Object &object)
{
    const uint32_t dataSourceId = JsonHelper::GetUnsignedOr(object, kDataSourceIdKey, 0);
    const uint32_t unifiedDataSourceId = JsonHelper::GetUnsignedOr(object, kUnifiedDataSourceIdKey, 0);
    const TString name = JsonHelper::GetString(object, kNameKey);
    const TString uri = ReadText(object, kUriKey);
    const Time notADate(boost::date_time::not_a_date_time);
    const Time firstPublishedAt = ReadOptionalTime(object, kFirstPublishedAtKey, notADate);
    const Time lastPublishedAt = ReadOptionalTime(object, kLastPublishedAtKey, notADate);

    // The element may carry a full and an incremental refresh time; the later one is kept and the
    // flag records which it was. Full at 08:00 and incremental at 09:30 gives 09:30 and true.
    // Equal times stay with the full one, as the comparison is strict. Without a full time the
    // incremental one is taken uncompared, since not-a-date-time is no point to compare with.
    Time lastExtractUpdateAt = notADate;
    bool lastUpdateIncremental = false;
    const bool refreshed = JsonHelper::TryReadTime(object, kExtractsRefreshedAtKey, lastExtractUpdateAt);
    Time incrementedAt;
    if (JsonHelper::TryReadTime(object, kExtractsIncrementedAtKey, incrementedAt) &&
        (!refreshed || lastExtractUpdateAt < incrementedAt)) {
        lastExtractUpdateAt = incrementedAt;
        lastUpdateIncremental = true;
    }

    const Time lastRefreshErrorAt = ReadOptionalTime(object, kLastRefreshErrorAtKey, notADate);
    // A missing type counts as full, while an unknown text raises and so fails the whole element.
    RefreshType nextRefreshType = kRefreshTypeFull;
    TString refreshTypeText;
    if (JsonHelper::TryGetString(object, kNextRefreshTypeKey, refreshTypeText))
        nextRefreshType = ParseRefreshType(refreshTypeText);
    // Having no next refresh is held as plus infinity, which compares later than a real time; the
    // other times default to not-a-date-time.
    const Time nextRefreshAt = ReadOptionalTime(object, kNextRefreshAtKey, Time(boost::date_time::pos_infin));

    std::shared_ptr<RefreshErrorData> refreshErrorData;
    bool inErrorState = false;
    // The presence of the key, not its value, decides whether there is error data: "inErrorState"
    // with false still gives a RefreshErrorData, and only true leads to the DataSourceRefreshError
    // further down. A null pointer thus means that the element did not mention an error state.
    if (object.contains(kInErrorStateKey.toUtf8())) {
        JsonHelper::TryGetBool(object, kInErrorStateKey, inErrorState);
        refreshErrorData = std::make_shared<RefreshErrorData>();
        refreshErrorData->errorServerCode = JsonHelper::GetUnsignedOr(object, kErrorServerCodeKey, 0);
        refreshErrorData->errorDetails = ReadText(object, kErrorDetailsKey);
        refreshErrorData->errorAt = ReadOptionalTime(object, kErrorAtKey, notADate);
    }

    bool assignedForLiveQuerying = false;
    // With live query off the flag stays false whatever the element says, and ToJson then passes
    // false on.
    if (ClientAdmin::IsLiveQueryEnabled(0))
        JsonHelper::TryGetBool(object, kAssignedForLiveQueryingKey, assignedForLiveQuerying);

    auto dataSource = std::make_shared<DataSource>(dataSourceId, unifiedDataSourceId, name, uri, firstPublishedAt,
        lastPublishedAt, lastUpdateIncremental, lastExtractUpdateAt, lastRefreshErrorAt,
        ReadText(object, kDatabaseClassKey), ReadText(object, kDatabaseNameKey),
        ReadText(object, kDatabaseTableNameKey), ReadText(object, kDatabaseServerNameKey),
        JsonHelper::GetUnsignedOr(object, kDatabaseServerPortKey, 0), ReadText(object, kDatabaseUserNameKey),
        nextRefreshType, nextRefreshAt, std::move(refreshErrorData), assignedForLiveQuerying);

    // The constructor takes no refresh error, so it is attached afterwards. Its time is the
    // element's "lastRefreshErrorAt", or not-a-date-time when that is missing.
    if (inErrorState) {
        std::shared_ptr<DataSourceRefreshError> refreshError = DataSourceRefreshError::FromDataSourceJson(object);
        refreshError->SetLastRefreshErrorAt(lastRefreshErrorAt);
        dataSource->SetRefreshError(std::move(refreshError));
    }
    return dataSource;
}

void DataSource::ToJson(JsonHelper::Object &object) const
{
    JsonHelper::AddInt(object, kDataSourceIdKey, static_cast<int32_t>(m_dataSourceId));
    JsonHelper::AddInt(object, kUnifiedDataSourceIdKey, static_cast<int32_t>(m_unifiedDataSourceId));
    JsonHelper::AddString(object, kNameKey, m_name);
    JsonHelper::AddString(object, kUriKey, m_uri);
    AddSetTime(object, kFirstPublishedAtKey, m_firstPublishedAt);
    AddSetTime(object, kLastPublishedAtKey, m_lastPublishedAt);
    // Only one of the two refresh keys is written, chosen by the flag, so the reader arrives at
    // the same time and flag. If both keys carried this time, the strict comparison in FromJson
    // would turn an incremental refresh into a full one.
    AddSetTime(
        object, m_lastUpdateIncremental ? kExtractsIncrementedAtKey : kExtractsRefreshedAtKey, m_lastExtractUpdateAt);
    AddSetTime(object, kLastRefreshErrorAtKey, m_lastRefreshErrorAt);
    JsonHelper::AddString(object, kDatabaseClassKey, m_databaseClass);
    JsonHelper::AddString(object, kDatabaseNameKey, m_databaseName);
    JsonHelper::AddString(object, kDatabaseTableNameKey, m_databaseTableName);
    JsonHelper::AddString(object, kDatabaseServerNameKey, m_databaseServerName);
    JsonHelper::AddInt(object, kDatabaseServerPortKey, static_cast<int32_t>(m_databaseServerPort));
    JsonHelper::AddString(object, kDatabaseUserNameKey, m_databaseUserName);
    JsonHelper::AddString(object, kNextRefreshTypeKey, GetRefreshTypeName(m_nextRefreshType));
    AddSetTime(object, kNextRefreshAtKey, m_nextRefreshAt);
    // Each pointer is loaded once and then used from the local copy, so the null tests and the
    // uses below concern the same object even if another thread replaces it meanwhile.
    const std::shared_ptr<RefreshErrorData> errorData = GetRefreshErrorData();
    const std::shared_ptr<DataSourceRefreshError> refreshError = GetRefreshError();
    if (errorData || refreshError) {
        // The state follows from the refresh error: error data alone writes false with its own
        // code, while a refresh error writes true and its type takes precedence. The reader
        // creates error data in both cases, even if this record had none.
        JsonHelper::AddBool(object, kInErrorStateKey, refreshError != nullptr);
        JsonHelper::AddInt(object, kErrorServerCodeKey,
            static_cast<int32_t>(refreshError ? refreshError->GetErrorType() : errorData->errorServerCode));
        if (errorData) {
            JsonHelper::AddString(object, kErrorDetailsKey, errorData->errorDetails);
            AddSetTime(object, kErrorAtKey, errorData->errorAt);
        }
        if (refreshError)
            refreshError->AddToDataSourceJson(object);
    }
    JsonHelper::AddBool(object, kAssignedForLiveQueryingKey, m_assignedForLiveQuerying);
}

TString DataSource::GetRefreshTypeName(RefreshType type)
{
    if (type == kRefreshTypeFull)
        return kFull;
    if (type == kRefreshTypeIncremental)
        return kIncremental;
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(0, 165, TString(u"Unknown"));
}

DataSource::RefreshType DataSource::ParseRefreshType(const TString &text)
{
    if (text.EqualsNoCase(kFull))
        return kRefreshTypeFull;
    if (text.EqualsNoCase(kIncremental))
        return kRefreshTypeIncremental;
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(0, 165, text);
}

bool DataSource::IsFilePathErrorCode(uint32_t code)
{
    return code == 47 || code == 5043;
}

bool DataSource::IsFileBasedConnectionClass(const TString &connectionClass)
{
    // The qualification is needed: without it the name would find this member first, and the
    // method would call itself without end.
    return VizoRuze::IsFileBasedConnectionClass(connectionClass);
}

bool DataSource::IsFileBased() const
{
    return VizoRuze::IsFileBasedConnectionClass(m_databaseClass);
}

void DataSource::SetName(const TString &name)
{
    if (name.empty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, 181);
    m_name = name;
}

std::shared_ptr<RefreshErrorData> DataSource::GetRefreshErrorData() const
{
    // The caller gets its own share of ownership, so the object stays alive even if it is replaced
    // right after. The atomic access covers the pointer only, not the fields of the object behind
    // it, and a plain access to the member during a store would be a data race.
    return std::atomic_load(&m_refreshErrorData);
}

void DataSource::SetRefreshErrorData(std::shared_ptr<RefreshErrorData> refreshErrorData)
{
    std::atomic_store(&m_refreshErrorData, std::move(refreshErrorData));
}

std::shared_ptr<DataSourceDefinition> DataSource::GetDefinition() const
{
    return std::atomic_load(&m_definition);
}

void DataSource::SetDefinition(std::shared_ptr<DataSourceDefinition> definition)
{
    std::atomic_store(&m_definition, std::move(definition));
}

std::shared_ptr<DataSourceRefreshError> DataSource::GetRefreshError() const
{
    return std::atomic_load(&m_refreshError);
}

// A null pointer clears the error; ToJson then writes "inErrorState" as false, or leaves the error
// members out if there is no error data either.
void DataSource::SetRefreshError(std::shared_ptr<DataSourceRefreshError> refreshError)
{
    std::atomic_store(&m_refreshError, std::move(refreshError));
}

} // namespace VizoRuze
