/*
 * Runs queries as BigQuery jobs over REST and turns the answers into tuple sources. A job is
 * dispatched, polled through UpdateStatus while its held info says it is not complete, and then
 * read through GetResultSet; what an answer says is written back into that info, which GetInfo
 * copies under a mutex. Simple jobs use the "queries" resource and may keep their first answer,
 * spool jobs write to a destination table that is deleted on Finalize, and the metadata job takes
 * the schema straight from the insert's answer. Answers are wrapped to be rewindable, because one
 * payload is read in several passes: status, then schema, then errors or rows.
 */
#include "connectors/bigquery/BigQueryRemoteJob.h"

#include "connectors/bigquery/BigQueryErrorSummary.h"
#include "connectors/bigquery/BigQueryFieldTypeNames.h"
#include "connectors/bigquery/BigQueryRequestor.h"
#include "connectors/bigquery/BigQueryResultSetSource.h"
#include "connectors/bigquery/BigQuerySpooledTupleSource.h"
#include "platform/corcore/DataErrorMgr.h"
#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/JSONAsyncTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corsys/TFormatString.h"

#include <boost/json.hpp>

#include <charconv>
#include <map>
#include <optional>

namespace {

TString Api()
{
    return TString(BigQueryRequestor::kApiName);
}

TString Version()
{
    return TString(BigQueryRequestor::kApiVersion);
}

TString BoolText(bool value)
{
    return TString(value ? u"true" : u"false");
}

TString Decimal(uint64_t value)
{
    return TString::number(static_cast<unsigned long long>(value));
}

// One path serves as both name and value path, and the array path stays empty, so the value is
// looked up from the answer's root and not in the elements of an array.
JSONTupleBinding RootBinding(unsigned column, const char16_t *valuePath, DataType type = DT_STRING)
{
    return JSONTupleBinding(column, TString(valuePath), TString(), TString(valuePath), type);
}

// The members of an answer's root as one tuple.
RefCntPtr<Tuple> ReadRoot(
    const RefCntPtr<JSONPayloadSource> &payload, std::vector<JSONTupleBinding> bindings, const TString &resource)
{
    JSONTupleSource tuples(std::move(bindings), payload);
    if (!tuples.HasMoreTuples())
        throw DataSourceException(resource + u": the service gave no answer.", DataSourceExceptionTypes::kGeneral);
    // Reading consumes the payload: a caller that needs the same answer again, for the schema or
    // the error list, has to rewind it first.
    return tuples.NextTuple();
}

// An empty text counts as absent, just like a special value; GetString is reached only when the
// value is not special.
bool IsPresent(const DataValue &value)
{
    return !value.IsSpecial() && !value.GetString().isEmpty();
}

// Folds a missing member into the empty text, so that callers need a single isEmpty test.
TString TextOf(const DataValue &value)
{
    return value.IsSpecial() ? TString() : value.GetString();
}

// A count the service writes as a decimal text ("totalRows", "creationTime"); none when absent.
std::optional<uint64_t> ReadCount(const DataValue &value, const char16_t *member, const TString &resource)
{
    // Absence is left for the caller to judge; a member that is there but malformed is an error
    // below.
    if (value.IsSpecial())
        return std::nullopt;
    const std::string text = value.GetString().toUtf8();
    uint64_t count = 0;
    // The whole text has to be digits that fit 64 bits. "12" gives 12; "12a" stops before the end,
    // " 12" and "-1" do not parse at all, and a number above the range reports an error, so each
    // of these throws.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw DataSourceException(
            resource + u": the member \"" + member + u"\" is not a decimal count.", DataSourceExceptionTypes::kGeneral);
    return count;
}

// For counts the result cannot be read without. A count of 0 is accepted; what this adds to
// ReadCount is that an absent member throws too.
uint64_t RequireCount(const DataValue &value, const char16_t *member, const TString &resource)
{
    const std::optional<uint64_t> count = ReadCount(value, member, resource);
    if (!count)
        throw DataSourceException(
            resource + u": the answer has no member \"" + member + u"\".", DataSourceExceptionTypes::kGeneral);
    return *count;
}

RefCntPtr<RewindableJSONPayloadSource> Rewindable(RefCntPtr<JSONPayloadSource> inner, std::size_t count = SIZE_MAX)
{
    return RefCntPtr<RewindableJSONPayloadSource>(new RewindableJSONPayloadSource(std::move(inner), count));
}

// The payload has already been read for its status, so it is rewound and parsed again for the
// detailed errors at the given path. When it yields no JSON, the summary is built from the message
// alone. The call does not return, and callers rely on that to skip their remaining steps.
[[noreturn]] void ThrowJobError(const BigQueryRequestor &requestor, RewindableJSONPayloadSource &payload,
    const TString &message, const TString &errorsPath)
{
    payload.Rewind();
    const std::shared_ptr<const boost::json::value> json = payload.NextJSONPayload();
    std::vector<GoogleErrorSummary::NativeError> errors;
    if (json)
        errors = GoogleErrorSummary::ParseErrors(*json, errorsPath);
    BigQueryErrorSummary(requestor.GetOAuthClient(), message, std::move(errors)).ThrowDataSourceException();
}

// True when the answer holds every row of the result: the service may send fewer rows than asked
// for, with a token for the rest.
bool HoldsEveryRow(RewindableJSONPayloadSource &payload, uint64_t totalRows)
{
    // This pass consumes the payload, so the caller rewinds it again before keeping it.
    payload.Rewind();
    const std::shared_ptr<const boost::json::value> json = payload.NextJSONPayload();
    const boost::json::object *root = json ? json->if_object() : nullptr;
    if (!root)
        return false;
    // An absent, null or empty token means there is no further page; any other value means rows
    // are still to come, whatever the row count says.
    const boost::json::value *token = root->if_contains("pageToken");
    if (token && !(token->is_string() && token->as_string().empty()) && !token->is_null())
        return false;
    // With a total of 10, an answer with 10 entries in "rows" qualifies; one with 7 entries, or
    // with no such array, does not.
    const boost::json::value *rows = root->if_contains("rows");
    return rows && rows->is_array() && rows->as_array().size() == totalRows;
}

} // namespace

BigQueryRemoteJob::BigQueryRemoteJob(
    RefCntPtr<BigQueryRequestor> requestor, BigQueryJobInfo info, BigQueryRequestConfig config)
    : m_requestor(std::move(requestor)), m_info(std::move(info)), m_config(config)
{
    // The member is checked and not the parameter, which the move in the initializer list has
    // emptied.
    COR_CHECK(m_requestor);
}

BigQueryRemoteJob::~BigQueryRemoteJob() = default;

// Returns a copy made under the lock, so a caller can work on one consistent state across several
// statements. The copy does not follow later changes: code that has called UpdateInfo, directly or
// through another method, must fetch it again.
BigQueryJobInfo BigQueryRemoteJob::GetInfo() const
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_info;
}

// Shared by the jobs that go through the "jobs" resource. The configuration must already be
// serialised JSON. The request's description is handed back through resource, because the caller
// parses the answer and names the request in its own errors.
RefCntPtr<RewindableJSONPayloadSource> BigQueryRemoteJob::InsertJob(
    const char16_t *function, const TString &configuration, TString &resource)
{
    LogMessage(TLog::Information,
        TFormatString(TString(u"%1: Creating an explicit query job with the result set spooled to a temporary table."))
            .arg(function));
    // With false as the last argument the values go into the body as they are, so the plain text
    // for "kind" is made a JSON literal here, while the configuration, already an object, must not
    // be quoted.
    const TString body = GoogleApiRequestor::MakePostBodyJSON(
        {{TString(u"kind"), GoogleApiRequestor::MakeJSONStringLiteral(TString(u"bigquery#job"))},
            {TString(u"configuration"), configuration}},
        false);
    const RefCntPtr<JSONRequestInfo> request = m_requestor->MakeHTTPRequest(TString(u"POST"),
        {TString(u"projects"), GetInfo().projectId, TString(u"jobs")}, {}, body, Api(), Version(), false);
    resource = request->DescribeResource();
    return Rewindable(m_requestor->MakePayloadSource(
        request, TString(BigQueryRequestor::kNextPageTokenKey), TString(BigQueryRequestor::kPageTokenParameter)));
}

// Reads the schema from where both a "queries" answer and a table resource carry it; the metadata
// job has its own version with another path.
void BigQueryRemoteJob::InterpretMetadata(const RefCntPtr<JSONPayloadSource> &payload)
{
    ReadSchemaFields(payload, TString(u"schema.fields"), u"BigQueryRemoteJob::InterpretMetadata");
}

// The completion flag has to be stored before this is called. For a job that is not complete the
// payload stays unread and the held field list is replaced by an empty one.
void BigQueryRemoteJob::ReadSchemaFields(
    const RefCntPtr<JSONPayloadSource> &payload, const TString &arrayPath, const char16_t *function)
{
    std::vector<BigQueryFieldInfo> fields;
    if (GetInfo().jobComplete) {
        LogMessage(
            TLog::Information, TFormatString(TString(u"%1: Interpreting the result set metadata.")).arg(function));
        // Each element of the array becomes one tuple, with the three paths taken relative to that
        // element.
        JSONTupleSource tuples({JSONTupleBinding(0, TString(u"name"), arrayPath, TString(u"name"), DT_STRING),
                                   JSONTupleBinding(1, TString(u"type"), arrayPath, TString(u"type"), DT_STRING),
                                   JSONTupleBinding(2, TString(u"mode"), arrayPath, TString(u"mode"), DT_STRING)},
            payload);
        while (tuples.HasMoreTuples()) {
            const RefCntPtr<Tuple> tuple = tuples.NextTuple();
            BigQueryFieldInfo field;
            field.name = TextOf(tuple->GetDataValue(0));
            field.type = BigQueryFieldType(TextOf(tuple->GetDataValue(1)));
            // Any other mode, or none, leaves the special value in place, and InterpretResultSet
            // then does not touch the column's null flag.
            if (TextOf(tuple->GetDataValue(2)) == u"REQUIRED")
                field.nullable = DataValue(false);
            fields.push_back(std::move(field));
        }
    }
    UpdateInfo([&](BigQueryJobInfo &info) { info.fields = std::move(fields); });
}

// Matches the schema's fields to the caller's columns by remote alias and binds each field to its
// column. The columns are changed in place: they receive type and decode attributes, and fields
// without a column are appended. The result is null while the job is not complete, and a complete
// job without fields is an error.
RefCntPtr<TupleSource> BigQueryRemoteJob::InterpretResultSet(
    RefCntPtr<JSONPayloadSource> payload, std::vector<MetadataRecord> &columns)
{
    LogMessage(TLog::Information,
        TFormatString(TString(u"%1: Processing the result set JSON data."))
            .arg(u"BigQueryRemoteJob::InterpretResultSet"));
    const BigQueryJobInfo info = GetInfo();
    if (!info.jobComplete)
        return nullptr;
    if (info.fields.empty())
        throw DataSourceException(
            TFormatString(TString(u"The result of the BigQuery job '%1' has no fields in its schema.")).arg(info.jobId),
            DataSourceExceptionTypes::kGeneral);
    // The first entry for an alias wins, since emplace does not overwrite: of two columns with the
    // same alias, the earlier one gets the binding.
    std::map<TString, std::size_t> positions;
    for (std::size_t position = 0; position < columns.size(); ++position)
        positions.emplace(columns[position].GetRemoteAlias(), position);
    std::vector<JSONTupleBinding> bindings;
    for (std::size_t fieldIndex = 0; fieldIndex < info.fields.size(); ++fieldIndex) {
        const BigQueryFieldInfo &field = info.fields[fieldIndex];
        auto found = positions.find(field.name);
        // A field the caller has no column for gets one at the end of the list. Its position is
        // recorded as well, so a later field of the same name finds this column instead of adding
        // another.
        if (found == positions.end()) {
            columns.push_back(MakeFieldMetadataRecord(field));
            found = positions.emplace(field.name, columns.size() - 1).first;
        }
        // The reference is taken only after the push_back above, which may reallocate the vector
        // and would leave an earlier reference dangling.
        MetadataRecord &column = columns[found->second];
        if (!field.nullable.IsSpecial())
            column.SetContainsNull(field.nullable.GetBool());
        column.SetAttribute(TString(MetadataRecordAttributes::attrDebugRemoteType),
            DataValue(GetUnknownCollation(), LookupEnumName(BigQueryFieldTypeNames, static_cast<int8_t>(field.type))));
        // The values are bound below as text, so these hints say how the text is to be decoded.
        // The datetime hint applies to both SQL dialects, the date hint to legacy SQL alone.
        if (column.GetLocalType() == DT_DATETIME)
            column.SetAttribute(TString(MetadataRecordAttributes::attrHintDecodeBinder),
                DataValue(
                    GetUnknownCollation(), TString(MetadataRecordAttributes::valueDecodeDatetimeAsCharRealEpoch)));
        else if (m_config.useLegacySql && column.GetLocalType() == DT_DATE)
            column.SetAttribute(TString(MetadataRecordAttributes::attrHintDecodeBinder),
                DataValue(GetUnknownCollation(), TString(MetadataRecordAttributes::valueDecodeDateMulti)));
        // Two different indexes meet here: the tuple position is the column's place in the
        // caller's list, while the value path uses the field's place in the schema. If the second
        // schema field matches columns[0], the binding writes column 0 from f[1].v of each row.
        bindings.emplace_back(static_cast<unsigned>(found->second), field.name, TString(u"rows"),
            TFormatString(TString(u"f[%1].v")).arg(static_cast<unsigned long long>(fieldIndex)).str(),
            JSONTupleBinding::GetEquivalentJSONDataType(DT_STRING), column);
    }
    return RefCntPtr<TupleSource>(new JSONAsyncTupleSource(std::move(bindings), payload, DataErrorMgr::GetHandler()));
}

// Fills the info passed in and not one held by a job, so the caller has to store the outcome
// itself. A failed job also reaches the state DONE; with throwJobError false its error is passed
// over and the job merely appears as complete.
void BigQueryRemoteJob::UpdateJobStatus(BigQueryRequestor &requestor, BigQueryJobInfo &info, bool throwJobError)
{
    LogMessage(TLog::Information,
        TFormatString(TString(u"%1: Checking the status of the remote job."))
            .arg(u"BigQueryRemoteJob::UpdateJobStatus"));
    // Both ids are segments of the request path, so a missing one is reported here before anything
    // is sent.
    if (info.projectId.isEmpty() || info.jobId.isEmpty()) {
        LogMessage(TLog::Warning,
            TFormatString(TString(u"%1: Expected valid values for projectId ('%2') and jobId ('%3')."))
                .arg(u"BigQueryRemoteJob::UpdateJobStatus")
                .arg(info.projectId)
                .arg(info.jobId));
        throw DataSourceException(LookupTFmtStr(858318075).arg(LookupTStr(14387141)).str(), 4);
    }
    const RefCntPtr<JSONRequestInfo> request =
        requestor.Get({TString(u"projects"), info.projectId, TString(u"jobs"), info.jobId});
    const TString resource = request->DescribeResource();
    const RefCntPtr<RewindableJSONPayloadSource> payload =
        Rewindable(requestor.MakePayloadSource(request, TString(), TString()));
    const RefCntPtr<Tuple> tuple = ReadRoot(payload,
        {RootBinding(0, u"configuration.query.destinationTable.datasetId"),
            RootBinding(1, u"configuration.query.destinationTable.tableId"), RootBinding(2, u"status.state"),
            RootBinding(3, u"status.errorResult.message"), RootBinding(4, u"statistics.creationTime")},
        resource);
    // The table names are taken from the answer even when it lacks them, in which case they become
    // empty.
    info.datasetId = TextOf(tuple->GetDataValue(0));
    info.tableId = TextOf(tuple->GetDataValue(1));
    info.jobComplete = TextOf(tuple->GetDataValue(2)).EqualsNoCase(u"DONE");
    // An absent creation time keeps the earlier value; 0 has the meaning of unknown for
    // UpdateTemporaryTable.
    if (const std::optional<uint64_t> created = ReadCount(tuple->GetDataValue(4), u"statistics.creationTime", resource))
        info.creationTime = *created;
    const TString error = TextOf(tuple->GetDataValue(3));
    if (throwJobError && !error.isEmpty())
        ThrowJobError(requestor, *payload, error, TString(u"status.errors"));
}

void BigQuerySimpleJob::DispatchQuery(const TString &query, uint64_t rowCount)
{
    DispatchQueryWithTimeout(query, rowCount, -1);
}

// Makes up to three passes over a single answer: status, schema and a check of the rows, each
// starting from the beginning of the payload. If the service answers before the query is done,
// only the status is stored and UpdateStatus has to take over.
void BigQuerySimpleJob::DispatchQueryWithTimeout(const TString &query, uint64_t rowCount, int64_t timeoutMilliseconds)
{
    GoogleApiRequestor::Parameters body{{TString(u"kind"), TString(u"bigquery#queryRequest")},
        {TString(u"query"), query}, {TString(u"useLegacySql"), BoolText(GetConfig().useLegacySql)},
        {TString(u"maxResults"), Decimal(rowCount)}};
    // Zero is a real timeout and is sent. Just a negative value, such as the -1 from
    // DispatchQuery, leaves the member out, so that the service applies its default wait.
    if (timeoutMilliseconds >= 0)
        body[TString(u"timeoutMs")] = TString::number(static_cast<long long>(timeoutMilliseconds));
    const RefCntPtr<JSONRequestInfo> request = GetRequestor()->MakePostRequest(
        {TString(u"projects"), GetInfo().projectId, TString(u"queries")}, body, Api(), Version(), false);
    const TString resource = request->DescribeResource();
    const RefCntPtr<RewindableJSONPayloadSource> payload =
        Rewindable(GetRequestor()->MakePayloadSource(request, TString(), TString()), 1);
    // Stores the job id even when the query is still running; later polling builds its path from
    // it.
    InterpretStatus(payload, resource);
    const BigQueryJobInfo info = GetInfo();
    if (!info.jobComplete)
        return;
    payload->Rewind();
    InterpretMetadata(payload);
    // The answer is kept only if it can stand for the whole result. With a rowCount of 100, a
    // total of 50 and 50 rows present qualifies, while a total of 150 does not. An empty result is
    // not kept either and goes through the ordinary request in GetResultSet.
    if (info.totalRows != 0 && info.totalRows <= rowCount && HoldsEveryRow(*payload, info.totalRows)) {
        payload->Rewind();
        UpdateInfo([&](BigQueryJobInfo &held) { held.firstPage = payload; });
    }
}

// Polls the query's results for status and schema. No first page is kept on this path, so a job
// that completes while being polled has its rows fetched by GetResultSet.
void BigQuerySimpleJob::UpdateStatus()
{
    const BigQueryJobInfo info = GetInfo();
    // A maxResults of 0 asks for no rows, as only the status and the schema are read from this
    // answer.
    const RefCntPtr<JSONRequestInfo> request =
        GetRequestor()->Get({TString(u"projects"), info.projectId, TString(u"queries"), info.jobId},
            {{TString(u"maxResults"), TString(u"0")}});
    const RefCntPtr<RewindableJSONPayloadSource> payload =
        Rewindable(GetRequestor()->MakePayloadSource(request, TString(), TString()), 1);
    InterpretStatus(payload, request->DescribeResource());
    if (!GetInfo().jobComplete)
        return;
    payload->Rewind();
    InterpretMetadata(payload);
}

// Stores the job id, the completion flag and the total of one "queries" answer together, or
// nothing at all if the answer belongs to another job or lacks a required member.
void BigQuerySimpleJob::InterpretStatus(const RefCntPtr<JSONPayloadSource> &payload, const TString &resource)
{
    const RefCntPtr<Tuple> tuple = ReadRoot(payload,
        {RootBinding(0, u"jobReference.jobId"), RootBinding(1, u"jobComplete", DT_BOOLEAN),
            RootBinding(2, u"totalRows")},
        resource);
    const TString responseId = TextOf(tuple->GetDataValue(0));
    const BigQueryJobInfo info = GetInfo();
    // Until the first answer no id is held and whichever one arrives is adopted. Afterwards an
    // answer with a different id, or with none, is logged and dropped, so the exception for a
    // missing id below can arise only while no id is held.
    if (!info.jobId.isEmpty() && info.jobId != responseId) {
        LogMessage(TLog::Information,
            TFormatString(
                TString(u"%1: Ignoring status update request for jobId '%2' since the response is for jobId '%3'"))
                .arg(u"BigQuerySimpleJob::InterpretStatus")
                .arg(info.jobId)
                .arg(responseId));
        return;
    }
    if (responseId.isEmpty())
        throw DataSourceException(
            resource + u": the answer has no member \"jobReference.jobId\".", DataSourceExceptionTypes::kGeneral);
    // A missing "jobComplete" counts as not complete. The total is demanded once the job is
    // complete, because the rows are then read by it; before that a missing total is simply 0.
    const DataValue &completeValue = tuple->GetDataValue(1);
    const bool complete = !completeValue.IsSpecial() && completeValue.GetBool();
    const uint64_t totalRows = complete ? RequireCount(tuple->GetDataValue(2), u"totalRows", resource)
                                        : ReadCount(tuple->GetDataValue(2), u"totalRows", resource).value_or(0);
    UpdateInfo([&](BigQueryJobInfo &held) {
        held.jobId = responseId;
        held.jobComplete = complete;
        held.totalRows = totalRows;
    });
}

RefCntPtr<TupleSource> BigQuerySimpleJob::GetResultSet(std::vector<MetadataRecord> &columns)
{
    const BigQueryJobInfo info = GetInfo();
    if (!info.jobComplete)
        return nullptr;
    RefCntPtr<JSONPayloadSource> rows = info.firstPage;
    // An earlier call may already have read the kept page, so it starts over here. Without a kept
    // page the cast yields null and the rows are requested below.
    if (auto *kept = dynamic_cast<RewindableJSONPayloadSource *>(rows.get()))
        kept->Rewind();
    if (!rows) {
        const BigQueryRequestConfig &config = GetConfig();
        const RefCntPtr<JSONRequestInfo> request =
            GetRequestor()->Get({TString(u"projects"), info.projectId, TString(u"queries"), info.jobId},
                {{TString(u"maxResults"), Decimal(config.responseRowSize)}}, true);
        rows = RefCntPtr<JSONPayloadSource>(new BigQueryPartitionedResultSetSource(request, info,
            GetRequestor()->GetOAuthClient(), GetRequestor()->GetAccessToken(), config.fetchRowSize,
            config.numberParallelFetchTasks, config.disableDynamicResultSize));
    }
    return InterpretResultSet(rows, columns);
}

BigQuerySpoolJob::BigQuerySpoolJob(
    RefCntPtr<BigQueryRequestor> requestor, BigQueryJobInfo info, BigQueryRequestConfig config)
    : BigQueryRemoteJob(std::move(requestor), std::move(info), config)
{
    UpdateInfo([](BigQueryJobInfo &held) { held.explicitJob = true; });
}

// Built anew from the held info at each call, so once UpdateStatus has stored the table named by
// the service, later requests go to that table.
std::vector<TString> BigQuerySpoolJob::TableSegments() const
{
    const BigQueryJobInfo info = GetInfo();
    return {
        TString(u"projects"), info.projectId, TString(u"datasets"), info.datasetId, TString(u"tables"), info.tableId};
}

// Row count and timeout are ignored: the insert only starts the job, and its completion is learnt
// by polling through UpdateStatus.
void BigQuerySpoolJob::DispatchQueryWithTimeout(const TString &query, uint64_t, int64_t)
{
    DispatchQuery(query, 0);
}

// Inserts a query job that writes its result to the table named in the held info. If the insert
// already reports the job as complete, the table is prepared here at once; otherwise UpdateStatus
// does the same work later.
void BigQuerySpoolJob::DispatchQuery(const TString &query, uint64_t)
{
    const BigQueryJobInfo info = GetInfo();
    // These three values are plain texts, hence true as the last argument to have them quoted; the
    // next object mixes texts with booleans and a nested object, so there each text is made a
    // literal by itself.
    const TString destination = GoogleApiRequestor::MakePostBodyJSON(
        {{TString(u"projectId"), info.projectId}, {TString(u"datasetId"), info.datasetId},
            {TString(u"tableId"), info.tableId}},
        true);
    // WRITE_EMPTY makes the job fail when the destination table already holds rows, so results of
    // two queries cannot mix.
    const TString queryObject = GoogleApiRequestor::MakePostBodyJSON(
        {{TString(u"query"), GoogleApiRequestor::MakeJSONStringLiteral(query)},
            {TString(u"allowLargeResults"), TString(u"true")},
            {TString(u"useLegacySql"), BoolText(GetConfig().useLegacySql)}, {TString(u"destinationTable"), destination},
            {TString(u"createDisposition"), GoogleApiRequestor::MakeJSONStringLiteral(TString(u"CREATE_IF_NEEDED"))},
            {TString(u"writeDisposition"), GoogleApiRequestor::MakeJSONStringLiteral(TString(u"WRITE_EMPTY"))}},
        false);
    TString resource;
    const RefCntPtr<RewindableJSONPayloadSource> payload = InsertJob(u"BigQuerySpoolJob::DispatchQuery",
        GoogleApiRequestor::MakePostBodyJSON({{TString(u"query"), queryObject}}, false), resource);
    const RefCntPtr<Tuple> tuple = ReadRoot(payload,
        {RootBinding(0, u"jobReference.jobId"), RootBinding(1, u"status.state"),
            RootBinding(2, u"status.errorResult.message"), RootBinding(3, u"statistics.creationTime")},
        resource);
    // A job can come back from the insert already failed. The error is raised before the held info
    // is touched, so neither the id nor the state of such a job is stored.
    const TString error = TextOf(tuple->GetDataValue(2));
    if (!error.isEmpty())
        ThrowJobError(*GetRequestor(), *payload, error, TString(u"status.errorResult"));
    const TString jobId = TextOf(tuple->GetDataValue(0));
    // The creation time is read here too: a job the insert already reports DONE is not polled, and
    // its table's expiration is counted from it.
    const std::optional<uint64_t> created = ReadCount(tuple->GetDataValue(3), u"statistics.creationTime", resource);
    bool complete = false;
    // Members the answer lacks keep their held values. The completion flag is copied out within
    // the same update, so the decision below rests on exactly the state that was stored.
    UpdateInfo([&](BigQueryJobInfo &held) {
        if (IsPresent(tuple->GetDataValue(1)))
            held.jobComplete = tuple->GetDataValue(1).GetString().EqualsNoCase(u"DONE");
        if (created)
            held.creationTime = *created;
        if (!jobId.isEmpty())
            held.jobId = jobId;
        complete = held.jobComplete;
    });
    if (!jobId.isEmpty()) {
        LogMessage(TLog::Information,
            TFormatString(TString(u"%1: Query job id is: %2")).arg(u"BigQuerySpoolJob::DispatchQuery").arg(jobId));
    } else if (!complete) {
        // There is neither an id to poll with nor a finished job, so the raw answer is logged; it
        // has been read already and needs a rewind first.
        payload->Rewind();
        LogMessage(TLog::Warning,
            TFormatString(TString(u"%1: The Job Insert API did not report the job as completed, and did not provide a "
                                  u"Job ID. Response payload was: \n%2"))
                .arg(u"BigQuerySpoolJob::DispatchQuery")
                .arg(payload->NextStringPayload()));
    }
    if (!complete)
        return;
    // The expiration is set before the metadata is read: if that read throws, the table has
    // already been marked to expire.
    UpdateTemporaryTable();
    UpdateMetadata();
}

void BigQuerySpoolJob::UpdateStatus()
{
    BigQueryJobInfo info = GetInfo();
    // A job that failed throws here, before the held info is changed.
    UpdateJobStatus(*GetRequestor(), info, true);
    // Only the members UpdateJobStatus fills are copied back. Storing the whole copy would undo
    // whatever was changed in the held info while the request was under way.
    UpdateInfo([&](BigQueryJobInfo &held) {
        held.datasetId = info.datasetId;
        held.tableId = info.tableId;
        held.jobComplete = info.jobComplete;
        held.creationTime = info.creationTime;
    });
    if (!info.jobComplete)
        return;
    UpdateTemporaryTable();
    UpdateMetadata();
}

void BigQuerySpoolJob::UpdateTemporaryTable()
{
    LogMessage(TLog::Information,
        TFormatString(TString(u"%1: Patching the temporary spool table with an expiration timestamp."))
            .arg(u"BigQuerySpoolJob::UpdateTemporaryTable"));
    const BigQueryJobInfo info = GetInfo();
    if (info.creationTime == 0) {
        // An expiration counted from 1970 would drop the table before its rows are read.
        LogMessage(TLog::Warning,
            TFormatString(TString(u"%1: The service did not say when job '%2' was created, so the temporary table "
                                  u"'%3.%4' gets no expiration timestamp; it is deleted once its rows have been read."))
                .arg(u"BigQuerySpoolJob::UpdateTemporaryTable")
                .arg(info.jobId)
                .arg(info.datasetId)
                .arg(info.tableId));
        return;
    }
    // The lifetime counts from the creation of the job and not from this call, so the time a query
    // runs is taken from it. A failed patch is only logged, and the result stays readable.
    SendToTable(TString(u"PATCH"),
        GoogleApiRequestor::MakePostBodyJSON(
            {{TString(u"expirationTime"), Decimal(info.creationTime + kSpoolTableLifetimeMilliseconds)}}, true),
        TFormatString(TString(u"%1: Unable to patch the query result set table '%2.%3' for job '%4' to mark it as "
                              u"temporary. It may remain present in your BigQuery storage until manually removed. "
                              u"The exception was: %5"))
            .arg(u"BigQuerySpoolJob::UpdateTemporaryTable"));
}

// Reads schema and size from the table itself, since the answers about the job are not read for
// them. The job must be stored as complete by now, or InterpretMetadata would leave the field list
// empty.
void BigQuerySpoolJob::UpdateMetadata()
{
    const RefCntPtr<JSONRequestInfo> request = GetRequestor()->Get(TableSegments());
    const TString resource = request->DescribeResource();
    const RefCntPtr<RewindableJSONPayloadSource> payload = Rewindable(GetRequestor()->MakePayloadSource(
        request, TString(BigQueryRequestor::kNextPageTokenKey), TString(BigQueryRequestor::kPageTokenParameter)));
    InterpretMetadata(payload);
    payload->Rewind();
    const RefCntPtr<Tuple> tuple =
        ReadRoot(payload, {RootBinding(0, u"numRows"), RootBinding(1, u"numBytes")}, resource);
    // The row total is required; an absent byte total keeps the held value, and that is the one
    // logged below.
    const uint64_t rows = RequireCount(tuple->GetDataValue(0), u"numRows", resource);
    const std::optional<uint64_t> bytes = ReadCount(tuple->GetDataValue(1), u"numBytes", resource);
    uint64_t totalBytes = 0;
    UpdateInfo([&](BigQueryJobInfo &held) {
        held.totalRows = rows;
        if (bytes)
            held.totalBytes = *bytes;
        totalBytes = held.totalBytes;
    });
    LogMessage(TLog::Information,
        TFormatString(TString(u"%1: Total rows (%2), total bytes (%3)"))
            .arg(u"BigQuerySpoolJob::UpdateMetadata")
            .arg(static_cast<unsigned long long>(rows))
            .arg(static_cast<unsigned long long>(totalBytes)));
}

// Reads the rows from the destination table's "data" resource. From the moment reading starts,
// each way out settles who deletes the table: on success the returned source holds the job, on an
// exception this method finalises it.
RefCntPtr<TupleSource> BigQuerySpoolJob::GetResultSet(std::vector<MetadataRecord> &columns)
{
    const BigQueryJobInfo info = GetInfo();
    LogMessage(TLog::Information,
        TFormatString(
            TString(u"%1: Reading query result set data directly from the temporary spool table for job id '%2'."))
            .arg(u"BigQuerySpoolJob::GetResultSet")
            .arg(info.jobId));
    // Returns ahead of the try block: a job still running needs its table, so Finalize must not be
    // called for it.
    if (!info.jobComplete)
        return nullptr;
    try {
        std::vector<TString> segments = TableSegments();
        segments.push_back(TString(u"data"));
        const BigQueryRequestConfig &config = GetConfig();
        const RefCntPtr<JSONRequestInfo> request =
            GetRequestor()->Get(segments, {{TString(u"maxResults"), Decimal(config.responseRowSize)}}, true);
        // Uses the large fetch size, where the simple job passes the ordinary one.
        const RefCntPtr<JSONPayloadSource> rows(new BigQueryPartitionedResultSetSource(request, info,
            GetRequestor()->GetOAuthClient(), GetRequestor()->GetAccessToken(), config.largeFetchRowSize,
            config.numberParallelFetchTasks, config.disableDynamicResultSize));
        // The wrapper takes a counted reference to this job, which keeps the job alive while rows
        // are still being read from its table.
        return RefCntPtr<TupleSource>(
            new BigQuerySpooledTupleSource(InterpretResultSet(rows, columns), RefCntPtr<BigQueryRemoteJob>(this)));
    } catch (...) {
        // No source keeps the table: nothing else would delete it.
        Finalize();
        throw;
    }
}

void BigQuerySpoolJob::Finalize()
{
    // The exchange sets the flag and returns its old value in one atomic step, so when several
    // callers arrive, even on different threads, just the first one deletes the table. The flag is
    // set before the deletion, so a deletion that fails is not tried again.
    if (m_finalized.exchange(true))
        return;
    LogMessage(TLog::Information,
        TFormatString(TString(u"%1: Cleaning up the temporary spool table for job '%2'."))
            .arg(u"BigQuerySpoolJob::Finalize")
            .arg(GetInfo().jobId));
    DeleteTemporaryTable();
}

void BigQuerySpoolJob::DeleteTemporaryTable()
{
    LogMessage(TLog::Information,
        TFormatString(TString(u"%1: Purging the unneeded temporary spool table."))
            .arg(u"BigQuerySpoolJob::DeleteTemporaryTable"));
    SendToTable(TString(u"DELETE"), TString(),
        TFormatString(TString(u"%1: Unable to delete the temporary table named '%2.%3' for the query result set "
                              u"generated by job '%4'. This table has an automatic expiration timestamp and should be "
                              u"cleaned up by the BigQuery service at a later time. The exception was: %5"))
            .arg(u"BigQuerySpoolJob::DeleteTemporaryTable"));
}

// Sends a change to the temporary table on a best-effort basis: a failure becomes a warning,
// because the query's result does not depend on it. The warning text arrives with %1 filled in by
// the caller and must leave %2 to %5 for the dataset, the table, the job id and the failure's
// message, in that order.
void BigQuerySpoolJob::SendToTable(const TString &method, const TString &body, TFormatString warning)
{
    const BigQueryJobInfo info = GetInfo();
    try {
        const RefCntPtr<JSONPayloadSource> payload = GetRequestor()->MakePayloadSource(
            GetRequestor()->MakeHTTPRequest(method, TableSegments(), {}, body, Api(), Version(), false),
            TString(BigQueryRequestor::kNextPageTokenKey), TString(BigQueryRequestor::kPageTokenParameter));
        // The answer's content is not needed, but reading it here lets a failure that shows up
        // only then be caught below.
        if (payload->HasMorePayloads())
            payload->NextPayload();
    } catch (const CorvaneCancelException &) {
        // A cancellation has to reach the caller and must not be reduced to a warning.
        throw;
    } catch (const CorvaneException &failure) {
        LogMessage(
            TLog::Warning, warning.arg(info.datasetId).arg(info.tableId).arg(info.jobId).arg(failure.GetMessage()));
    }
}

BigQueryCustomSqlMetadataJob::BigQueryCustomSqlMetadataJob(
    RefCntPtr<BigQueryRequestor> requestor, BigQueryJobInfo info, BigQueryRequestConfig config)
    : BigQueryRemoteJob(std::move(requestor), std::move(info), config)
{
    UpdateInfo([](BigQueryJobInfo &held) { held.explicitJob = true; });
}

// Neither row count nor timeout has a use here, as no rows are read and everything comes from the
// insert's answer.
void BigQueryCustomSqlMetadataJob::DispatchQueryWithTimeout(const TString &query, uint64_t, int64_t)
{
    DispatchQuery(query, 0);
}

// Gets the schema of a query with a single insert request: status, error and fields are all read
// from its answer. No destination table is named, so there is none to expire or delete afterwards.
void BigQueryCustomSqlMetadataJob::DispatchQuery(const TString &query, uint64_t)
{
    const TString queryObject =
        GoogleApiRequestor::MakePostBodyJSON({{TString(u"query"), GoogleApiRequestor::MakeJSONStringLiteral(query)},
                                                 {TString(u"useLegacySql"), BoolText(GetConfig().useLegacySql)}},
            false);
    TString resource;
    // The dry-run flag belongs to the configuration, beside the query object and not inside it.
    const RefCntPtr<RewindableJSONPayloadSource> payload = InsertJob(u"BigQueryCustomSqlMetadataJob::DispatchQuery",
        GoogleApiRequestor::MakePostBodyJSON(
            {{TString(u"query"), queryObject}, {TString(u"dryRun"), BoolText(GetConfig().dryRun)}}, false),
        resource);
    // The status comes first for two reasons: it raises an error the answer carries, and it stores
    // the completion flag, without which InterpretMetadata would read no fields.
    UpdateMetadataJobStatus(payload, resource);
    payload->Rewind();
    InterpretMetadata(payload);
}

void BigQueryCustomSqlMetadataJob::UpdateMetadataJobStatus(
    const RefCntPtr<RewindableJSONPayloadSource> &payload, const TString &resource)
{
    LogMessage(TLog::Information,
        TFormatString(TString(u"%1: Checking the status of the remote job."))
            .arg(u"BigQueryCustomSqlMetadataJob::UpdateMetadataJobStatus"));
    const RefCntPtr<Tuple> tuple = ReadRoot(payload,
        {RootBinding(0, u"status.state"), RootBinding(1, u"statistics.creationTime"), RootBinding(2, u"error.message"),
            RootBinding(3, u"error.code")},
        resource);
    const std::optional<uint64_t> created = ReadCount(tuple->GetDataValue(1), u"statistics.creationTime", resource);
    UpdateInfo([&](BigQueryJobInfo &held) {
        // A missing state counts as not complete here, whereas the spool job's dispatch keeps the
        // flag it held.
        held.jobComplete = TextOf(tuple->GetDataValue(0)).EqualsNoCase(u"DONE");
        if (created)
            held.creationTime = *created;
    });
    const TString error = TextOf(tuple->GetDataValue(2));
    if (error.isEmpty())
        return;
    // Code and message are joined into one text: code 400 with the message "Syntax error" becomes
    // "400:Syntax error". By now the state and the creation time have already been stored.
    ThrowJobError(*GetRequestor(), *payload,
        TFormatString(TString(u"%1:%2")).arg(TextOf(tuple->GetDataValue(3))).arg(error).str(),
        TString(u"error.errors"));
}

// In a job resource the schema lies under the query statistics, not at the root as in a table
// resource.
void BigQueryCustomSqlMetadataJob::InterpretMetadata(const RefCntPtr<JSONPayloadSource> &payload)
{
    ReadSchemaFields(
        payload, TString(u"statistics.query.schema.fields"), u"BigQueryCustomSqlMetadataJob::InterpretMetadata");
}
