/*
 * Holds one data source's refresh failure and moves it through two JSON forms. ToJson and FromJson
 * carry the whole record in a nested object beside the base members, while FromDataSourceJson and
 * AddToDataSourceJson deal with the flat data source object of the service's list. Both readers
 * settle the error type from whichever members are present, and both pass connection errors
 * through AddConnectionError, which keeps the ordered list and the index by connection in step.
 * The pipe reader raises on a malformed connection entry; the list reader logs it and goes on.
 */
#include "sync/records/DataSourceRefreshError.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "sync/core/Logger.h"
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSource.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

// The nested form and the flat form share the name, URI and server code keys. The type name has a
// key of its own in each: "errorTypeName" nested, "clientErrorTypeName" flat. The server code is
// read in both but written in neither.
const TString kRefreshErrorKey(u"datasourceRefreshError");
const TString kDataSourceNameKey(u"datasourceName");
const TString kDataSourceUriKey(u"datasourceUri");
const TString kRefreshTypeKey(u"refreshType");
const TString kErrorTypeKey(u"errorType");
const TString kRefreshErrorTypeNameKey(u"errorTypeName");
const TString kConnectionErrorsKey(u"connectionErrors");
const TString kRefreshErrorServerCodeKey(u"errorServerCode");
const TString kClientErrorTypeNameKey(u"clientErrorTypeName");
const TString kConnectionsKey(u"connections");

constexpr uint32_t kMultipleErrorsType = 48;

uint32_t DecodeType(const TString &typeName)
{
    return static_cast<uint32_t>(DataSourceException::DecodeTypeName(typeName));
}

} // namespace

// These defaults show through when a reader finds no value: a record without "refreshType" counts
// as a full refresh.
DataSourceRefreshError::DataSourceRefreshError()
    : m_refreshType(DataSource::kRefreshTypeFull)
    , m_errorType(0)
    , m_lastRefreshErrorAt(boost::date_time::not_a_date_time)
{ }

// The type name is worked out once, here. SetErrorType later changes the number alone, and
// SetLastRefreshErrorAt leaves the base's error time as it is.
DataSourceRefreshError::DataSourceRefreshError(uint32_t errorId, const std::vector<TString> &errorArguments,
    const TString &errorFormat, const TString &errorFormatUs, const TString &dataSourceName,
    const TString &dataSourceUri, uint32_t refreshType, uint32_t errorType, const Time &errorTime)
    : ErrorInformation(errorId, errorArguments, errorFormat, errorFormatUs, errorTime)
    , m_dataSourceName(dataSourceName)
    , m_dataSourceUri(dataSourceUri)
    , m_errorTypeName(DataSourceExceptionTypes::GetTypeName(static_cast<int>(errorType)))
    , m_refreshType(refreshType)
    , m_errorType(errorType)
    , m_lastRefreshErrorAt(errorTime)
{ }

DataSourceRefreshError::DataSourceRefreshError(const DataSourceRefreshError &other, WithoutConnectionErrors)
    : ErrorInformation(other)
    , m_dataSourceName(other.m_dataSourceName)
    , m_dataSourceUri(other.m_dataSourceUri)
    , m_refreshType(other.m_refreshType)
    , m_errorType(other.m_errorType)
    , m_lastRefreshErrorAt(other.m_lastRefreshErrorAt)
{ }

DataSourceRefreshError::~DataSourceRefreshError() = default;

void DataSourceRefreshError::ToJson(JsonHelper::Object &object) const
{
    // Filled completely before the caller's object is touched, so a refresh type that raises
    // leaves that object without a half-written record.
    JsonHelper::Object inner;
    JsonHelper::AddString(inner, kDataSourceNameKey, m_dataSourceName);
    JsonHelper::AddString(inner, kDataSourceUriKey, m_dataSourceUri);
    JsonHelper::AddString(inner, kRefreshTypeKey, DataSource::GetRefreshTypeName(m_refreshType));
    // Written as signed and cast back by FromJson, so the full unsigned range survives: 4294967295
    // travels as -1.
    JsonHelper::AddInt(inner, kErrorTypeKey, static_cast<int32_t>(m_errorType));
    JsonHelper::AddString(inner, kRefreshErrorTypeNameKey, m_errorTypeName);
    JsonHelper::Array connectionErrors;
    // Only the list is written. The index is derived from it, and FromJson rebuilds it entry by
    // entry.
    for (const ConnectionErrorPtr &connectionError : m_connectionErrors)
        connectionErrors.emplace_back(connectionError->ToJson());
    JsonHelper::AddArray(inner, kConnectionErrorsKey, connectionErrors);

    ErrorInformation::ToJson(object);
    JsonHelper::AddObject(object, kRefreshErrorKey, inner);
}

void DataSourceRefreshError::FromJson(const JsonHelper::Object &object)
{
    ErrorInformation::FromJson(object);
    JsonHelper::Object inner;
    // Without the nested object the read ends here: the base members are already replaced, and
    // this class's own members keep what they held.
    if (!JsonHelper::TryGetObject(object, kRefreshErrorKey, inner))
        return;
    // Values are gathered in a separate record, so a throw further down leaves this class's own
    // members unchanged.
    DataSourceRefreshError read;
    read.m_dataSourceName = JsonHelper::GetString(inner, kDataSourceNameKey);
    read.m_dataSourceUri = JsonHelper::GetString(inner, kDataSourceUriKey);
    TString refreshType;
    if (JsonHelper::TryGetString(inner, kRefreshTypeKey, refreshType))
        read.m_refreshType = DataSource::ParseRefreshType(refreshType);
    // The result is not tested: a missing name is treated below like an empty one.
    JsonHelper::TryGetString(inner, kRefreshErrorTypeNameKey, read.m_errorTypeName);
    // The number this client wrote is exact; the type name may be that of an earlier type.
    int32_t writtenType = 0;
    // The written number wins, then a non-empty type name, then the server code. With no
    // "errorType", an empty name and a server code of 5 the type is 5; with none of the three it
    // is 0.
    if (JsonHelper::TryGetInt(inner, kErrorTypeKey, writtenType))
        read.m_errorType = static_cast<uint32_t>(writtenType);
    else if (!read.m_errorTypeName.empty())
        read.m_errorType = DecodeType(read.m_errorTypeName);
    else
        read.m_errorType = JsonHelper::GetUnsignedOr(inner, kRefreshErrorServerCodeKey, 0);

    JsonHelper::Array entries;
    if (JsonHelper::TryGetArray(inner, kConnectionErrorsKey, entries)) {
        for (const boost::json::value &entry : entries) {
            // One bad entry fails the whole record, rather than yielding one with fewer connection
            // errors than were written.
            if (!entry.is_object())
                JsonHelper::ThrowUnreadableValue(kConnectionErrorsKey, TString(u"an element that is not an object"));
            read.AddConnectionError(DataConnectionRefreshError::FromJson(entry.get_object()));
        }
    }

    m_dataSourceName = std::move(read.m_dataSourceName);
    m_dataSourceUri = std::move(read.m_dataSourceUri);
    m_errorTypeName = std::move(read.m_errorTypeName);
    m_refreshType = read.m_refreshType;
    m_errorType = read.m_errorType;
    // Not written: the constructor takes it from the error time, and so does the reader.
    m_lastRefreshErrorAt = GetErrorTime();
    // List and index move together. Their entries are shared pointers, so both still refer to the
    // same error objects afterwards.
    m_connectionErrors = std::move(read.m_connectionErrors);
    m_connectionErrorIndex = std::move(read.m_connectionErrorIndex);
}

void DataSourceRefreshError::AddToDataSourceJson(JsonHelper::Object &object) const
{
    if (!m_errorTypeName.empty())
        JsonHelper::AddString(object, kClientErrorTypeNameKey, m_errorTypeName);
}

// The base message fields, the refresh type and the last error time are not read here and stay at
// their defaults, so a caller that needs the time must set it.
std::shared_ptr<DataSourceRefreshError> DataSourceRefreshError::FromDataSourceJson(const JsonHelper::Object &object)
{
    auto error = std::make_shared<DataSourceRefreshError>();
    error->m_dataSourceName = JsonHelper::GetString(object, kDataSourceNameKey);
    error->m_dataSourceUri = JsonHelper::GetString(object, kDataSourceUriKey);
    JsonHelper::TryGetString(object, kClientErrorTypeNameKey, error->m_errorTypeName);
    error->m_errorType = JsonHelper::GetUnsignedOr(object, kRefreshErrorServerCodeKey, 0);

    JsonHelper::Array entries;
    if (JsonHelper::TryGetArray(object, kConnectionsKey, entries)) {
        for (const boost::json::value &entry : entries) {
            if (!entry.is_object()) {
                Logger::LogWarning(TString(u"Skipped a connection error of data source ") + error->m_dataSourceUri +
                    u": not an object.");
                continue;
            }
            auto connectionError = ReportedDataConnectionRefreshError::FromJson(entry.get_object());
            // A connection entry without an error type name adds nothing, so it does not count
            // towards the two that make the error type 48.
            if (!connectionError->GetErrorTypeName().empty())
                error->AddConnectionError(std::move(connectionError));
        }
    }

    // Connection errors outrank the server code read above. With a server code of 5, two failed
    // connections give 48, a single one gives the type decoded from its name, and none gives the
    // type of the client's type name or, when that is empty, leaves 5.
    if (error->GetConnectionErrorCount() >= 2)
        error->m_errorType = kMultipleErrorsType;
    else if (error->GetConnectionErrorCount() == 1)
        error->m_errorType = DecodeType(error->m_connectionErrors.front()->GetErrorTypeName());
    else if (!error->m_errorTypeName.empty())
        error->m_errorType = DecodeType(error->m_errorTypeName);
    return error;
}

void DataSourceRefreshError::AddConnectionError(ConnectionErrorPtr connectionError)
{
    if (!connectionError)
        return;
    // The index must be filled first, because the next line moves the pointer away. A second error
    // for the same connection replaces the index entry but is still appended: the count becomes 2,
    // and FindConnectionError gives the later one.
    m_connectionErrorIndex.insert_or_assign(connectionError->GetConnection(), connectionError);
    m_connectionErrors.push_back(std::move(connectionError));
}

DataSourceRefreshError::ConnectionErrorPtr DataSourceRefreshError::FindConnectionError(
    const DataConnectionID &connection) const
{
    const auto found = m_connectionErrorIndex.find(connection);
    return found == m_connectionErrorIndex.end() ? nullptr : found->second;
}

DataSourceRefreshError::ConnectionErrorPtr DataSourceRefreshError::GetConnectionError(int index) const
{
    // Tested while still signed: cast first, an index of -1 would become a huge position.
    if (index < 0 || index >= GetConnectionErrorCount())
        return nullptr;
    return m_connectionErrors[static_cast<size_t>(index)];
}

} // namespace VizoRuze
