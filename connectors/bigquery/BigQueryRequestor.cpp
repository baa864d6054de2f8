/*
 * Talks to BigQuery over REST: a listing or schema read builds a GET request, wraps it in a
 * payload source and pulls its rows through a JSONTupleSource that binds JSON paths to numbered
 * text columns. Queries run as job objects, with a PollRemoteJobTask to wait for those that must
 * finish. DispatchQuery tries the queries resource first and turns to a spool table when the
 * result is too large. It returns a BigQueryJobInfo, from which GetResultSet builds a new job
 * object to read the rows; RunQuery chains the two.
 */
#include "connectors/bigquery/BigQueryRequestor.h"

#include "connectors/bigquery/BigQueryFieldTypeNames.h"
#include "connectors/bigquery/BigQueryPayloadSource.h"
#include "connectors/bigquery/BigQueryRemoteJob.h"
#include "connectors/bigquery/PollRemoteJobTask.h"
#include "platform/corcore/DataErrorMgr.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/JSONPathWrapper.h"
#include "platform/cordata/JSONTupleSource.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/GoogleOAuthValidators.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <deque>

namespace {

RefCntPtr<GoogleAccessToken> TokenOrOwn(const AttributeMap &attributes, RefCntPtr<GoogleAccessToken> token)
{
    if (token)
        return token;
    return RefCntPtr<GoogleAccessToken>(new BigQueryAccessToken(attributes));
}

JSONTupleBinding TextBinding(unsigned column, const char16_t *name, const TString &arrayPath, const char16_t *valuePath)
{
    return JSONTupleBinding(column, TString(name), arrayPath, TString(valuePath), DT_STRING);
}

// The bindings of a schema's fields at a path of record names: the top-level fields for the
// empty path, else those of the record the path names.
std::vector<JSONTupleBinding> MakeSchemaFieldBindings(const QualifiedName &path)
{
    // For the path a, b the result is schema.fields[?(@.name='a')].fields[?(@.name='b')].fields:
    // each record name selects an entry of its level's fields array, and the last fields is the
    // array of the record's own children.
    TString arrayPath = TFormatString(TString(u"%1.%2")).arg(u"schema").arg(u"fields");
    if (!path.IsEmpty()) {
        std::vector<TString> segments;
        for (const TString &component : path.GetComponents())
            segments.push_back(TFormatString(TString(u"%1[?(@.name='%2')]"))
                                   .arg(u"fields")
                                   .arg(JSONPathWrapper::QuoteFilterText(component))
                                   .str());
        arrayPath =
            TFormatString(TString(u"%1.%2.%3")).arg(u"schema").arg(JoinString(segments, TString(u"."))).arg(u"fields");
    }
    return {TextBinding(0, u"name", arrayPath, u"name"), TextBinding(1, u"type", arrayPath, u"type")};
}

} // namespace

RefCntPtr<GooglePayloadSource> BigQueryAccessToken::MakePayloadSource(
    const RefCntPtr<JSONRequestInfo> &request, const TString &oauthClient) const
{
    // The token's own requests get a null access token, unlike those of
    // BigQueryRequestor::MakePayloadSource, which pass the token along.
    return RefCntPtr<GooglePayloadSource>(
        new BigQueryPayloadSource(request, TString(BigQueryRequestor::kNextPageTokenKey),
            TString(BigQueryRequestor::kPageTokenParameter), oauthClient, nullptr));
}

std::unique_ptr<GoogleOAuthValidator> BigQueryAccessToken::MakeValidator() const
{
    if (FeatureFlags::Get().IsOn(FeatureIds::kOAuthUtilities))
        return std::make_unique<OAuthValidatorV2>();
    return std::make_unique<BigQueryValidator>();
}

BigQueryRequestor::BigQueryRequestor(const AttributeMap &attributes, RefCntPtr<GoogleAccessToken> accessToken)
    : GoogleApiRequestor(LookupString(attributes, TString(OAuthConstants::ATTR_OAUTH_ENTITY)),
          TokenOrOwn(attributes, std::move(accessToken)))
{ }

BigQueryRequestor::~BigQueryRequestor() = default;

RefCntPtr<JSONRequestInfo> BigQueryRequestor::Get(
    const std::vector<TString> &segments, const Parameters &parameters, bool longRunning)
{
    return MakeGetRequest(segments, TString(kApiName), TString(kApiVersion), parameters, longRunning);
}

RefCntPtr<JSONPayloadSource> BigQueryRequestor::MakePayloadSource(
    const RefCntPtr<JSONRequestInfo> &request, const TString &nextPageTokenKey, const TString &pageTokenParameter)
{
    return RefCntPtr<JSONPayloadSource>(
        new BigQueryPayloadSource(request, nextPageTokenKey, pageTokenParameter, GetOAuthClient(), GetAccessToken()));
}

std::map<TString, TString> BigQueryRequestor::EnumerateProjects()
{
    const TString array(u"projects");
    JSONTupleSource tuples(
        {TextBinding(0, u"name", array, u"friendlyName"), TextBinding(1, u"id", array, u"projectReference.projectId")},
        MakePayloadSource(Get({TString(u"projects")}), TString(BigQueryRequestor::kNextPageTokenKey),
            TString(BigQueryRequestor::kPageTokenParameter)),
        DataErrorMgr::GetHandler());
    std::map<TString, TString> projects;
    while (tuples.HasMoreTuples()) {
        const RefCntPtr<Tuple> tuple = tuples.NextTuple();
        projects[tuple->GetDataValue(0).GetString()] = tuple->GetDataValue(1).GetString();
    }
    // Added after the listing, so that the entry is there even when no project is listed and wins
    // over a listed project of that name.
    projects[TString(BigQueryConstants::sPublicProject)] = TString(BigQueryConstants::sPublicProject);
    return projects;
}

std::set<TString> BigQueryRequestor::EnumerateDatasets(const TString &projectId)
{
    JSONTupleSource tuples({TextBinding(0, u"dataset", TString(u"datasets"), u"datasetReference.datasetId")},
        MakePayloadSource(Get({TString(u"projects"), projectId, TString(u"datasets")}),
            TString(BigQueryRequestor::kNextPageTokenKey), TString(BigQueryRequestor::kPageTokenParameter)),
        DataErrorMgr::GetHandler());
    std::set<TString> datasets;
    while (tuples.HasMoreTuples())
        datasets.insert(tuples.NextTuple()->GetDataValue(0).GetString());
    return datasets;
}

std::set<TString> BigQueryRequestor::EnumerateTables(
    const TString &projectId, const TString &datasetId, uint64_t maximum)
{
    Parameters parameters;
    if (maximum != 0)
        parameters[TString(u"maxResults")] = TString::number(static_cast<unsigned long long>(maximum));
    JSONTupleSource tuples({TextBinding(0, u"table", TString(u"tables"), u"tableReference.tableId")},
        MakePayloadSource(
            Get({TString(u"projects"), projectId, TString(u"datasets"), datasetId, TString(u"tables")}, parameters),
            TString(BigQueryRequestor::kNextPageTokenKey), TString(BigQueryRequestor::kPageTokenParameter)),
        DataErrorMgr::GetHandler());
    std::set<TString> tables;
    uint64_t read = 0;
    // The limit is tested before HasMoreTuples, so once it is reached the source is not asked for
    // more, which could cost a request for another page.
    while ((maximum == 0 || read < maximum) && tuples.HasMoreTuples()) {
        tables.insert(tuples.NextTuple()->GetDataValue(0).GetString());
        ++read;
    }
    return tables;
}

std::vector<MetadataRecord> BigQueryRequestor::ReadTableSchema(
    const TString &projectId, const TString &datasetId, const TString &tableId)
{
    // The table resource is requested once and rewound for each record, as every pass of the loop
    // filters the same answer by another path.
    const RefCntPtr<RewindableJSONPayloadSource> payload(new RewindableJSONPayloadSource(MakePayloadSource(
        Get({TString(u"projects"), projectId, TString(u"datasets"), datasetId, TString(u"tables"), tableId}),
        TString(BigQueryRequestor::kNextPageTokenKey), TString(BigQueryRequestor::kPageTokenParameter))));
    std::vector<MetadataRecord> columns;
    // Queue of records still to be read, starting with the empty path for the top level. With the
    // fields id, addr (a record holding city) and name, the first pass yields id and name and
    // queues addr, and the second yields addr.city.
    std::deque<QualifiedName> records{QualifiedName()};
    while (!records.empty()) {
        payload->Rewind();
        // A copy, as pop_front destroys the element.
        const QualifiedName parent = records.front();
        records.pop_front();
        JSONTupleSource tuples(MakeSchemaFieldBindings(parent), payload, DataErrorMgr::GetHandler());
        while (tuples.HasMoreTuples()) {
            const RefCntPtr<Tuple> tuple = tuples.NextTuple();
            QualifiedName path = parent;
            path.PushValue(tuple->GetDataValue(0).GetString());
            const DataType type = BigQueryFieldType(tuple->GetDataValue(1).GetString());
            // A field of type 6 gives no column of its own: its path is queued and its children
            // are read in a later pass.
            if (type == 6) {
                records.push_back(path);
                continue;
            }
            columns.emplace_back(MetadataRecordClass::Column, JoinString(path.GetComponents(), TString(u".")),
                BigQueryDataTypeToRemoteType(type), type);
        }
    }
    return columns;
}

std::vector<MetadataRecord> BigQueryRequestor::ReadCustomSqlMetadata(
    const TString &projectId, const TString &query, const BigQueryRequestConfig &config)
{
    BigQueryJobInfo info;
    info.projectId = projectId;
    RefCntPtr<BigQueryRemoteJob> job;
    if (config.useLegacySql) {
        // Legacy SQL has no dry run: the query runs, asking for no rows.
        job = RefCntPtr<BigQueryRemoteJob>(new BigQuerySimpleJob(this, info, BigQueryRequestConfig()));
        job->DispatchQuery(query, 0);
        const RefCntPtr<PollRemoteJobTask> task(new PollRemoteJobTask(job, kSimplePollMilliseconds));
        RunPollTask(task);
        // The schema reaches the job's info with the answer of a complete job, so the wait must
        // come before GetInfo below.
        WaitForPollTask(task);
    } else {
        BigQueryRequestConfig dryRun = config;
        dryRun.dryRun = true;
        job = RefCntPtr<BigQueryRemoteJob>(new BigQueryCustomSqlMetadataJob(this, info, dryRun));
        job->DispatchQuery(query, 0);
    }
    return MakeFieldMetadataList(job->GetInfo());
}

RefCntPtr<TupleSource> BigQueryRequestor::RunQuery(const TString &projectId, const TString &query,
    std::vector<MetadataRecord> &columns, const BigQueryRequestConfig &config)
{
    return GetResultSet(DispatchQuery(projectId, query, config), columns, config);
}

BigQueryJobInfo BigQueryRequestor::DispatchQuery(
    const TString &projectId, const TString &query, const BigQueryRequestConfig &config)
{
    BigQueryJobInfo spoolInfo;
    spoolInfo.projectId = projectId;
    BigQueryJobInfo failed;
    // With forceSpool the first attempt is skipped, yet a simple job is still dispatched below,
    // because the spool table's dataset and name are derived from that job's destination table.
    if (!config.forceSpool) {
        try {
            const RefCntPtr<BigQueryRemoteJob> job(new BigQuerySimpleJob(this, spoolInfo, config));
            job->DispatchQuery(query, kFirstPageRows);
            const RefCntPtr<PollRemoteJobTask> task(new PollRemoteJobTask(job, kSimplePollMilliseconds));
            RunPollTask(task);
            // Taken before the wait, which may throw: the job id then survives into the fallback,
            // and the query need not be sent again just to get one.
            failed = job->GetInfo();
            WaitForPollTask(task);
            return failed;
        } catch (const DataSourceException &error) {
            // Type 12 is the one error that leads on to the spool table; others go to the caller.
            if (error.GetType() != 12)
                throw;
        }
    }
    // Still empty when spooling is forced, or when the error came before the info was copied, for
    // example out of DispatchQuery itself.
    if (failed.jobId.isEmpty()) {
        LogMessage(TLog::Information,
            TString(u"BigQueryRequestor::DispatchQuery") +
                u": Forcing BigQuery to create a job ID for the failed query.");
        const RefCntPtr<BigQueryRemoteJob> job(new BigQuerySimpleJob(this, spoolInfo, config));
        // A timeout of 0 asks for an answer without waiting for the result; only the job id in it
        // matters here, so this job is not polled.
        job->DispatchQueryWithTimeout(query, kFirstPageRows, 0);
        failed = job->GetInfo();
    }
    LogMessage(TLog::Warning,
        TFormatString(TString(u"%1: BigQuery was unable to return the large query result set for the query in job "
                              u"'%2'. Attempting to use the alternate BigQuery Job Insert API to materialize the query "
                              u"result set."))
            .arg(u"BigQueryRequestor::DispatchQuery")
            .arg(failed.jobId));
    // Fills in the first job's destination table, which the next lines need. An error of that job
    // is not thrown here, since a result that was too large is the very reason for getting this
    // far.
    BigQueryRemoteJob::UpdateJobStatus(*this, failed, false);
    spoolInfo.datasetId = failed.datasetId;
    // A table anon1 and a job id job-7 give anon1_spool_job_7: the job id sets the name apart from
    // those of other queries, and its hyphen is replaced by an underscore.
    spoolInfo.tableId =
        SanitizeIdentifier(TFormatString(TString(u"%1_%2_%3")).arg(failed.tableId).arg(u"spool").arg(failed.jobId));
    const RefCntPtr<BigQueryRemoteJob> spool(new BigQuerySpoolJob(this, spoolInfo, config));
    spool->DispatchQueryWithTimeout(query, kFirstPageRows, 0);
    const RefCntPtr<PollRemoteJobTask> task(new PollRemoteJobTask(spool, kSpoolPollMilliseconds));
    RunPollTask(task);
    // Outside the try block: an error of the spool job goes to the caller, as there is no further
    // fallback.
    WaitForPollTask(task);
    return spool->GetInfo();
}

RefCntPtr<TupleSource> BigQueryRequestor::GetResultSet(
    const BigQueryJobInfo &info, std::vector<MetadataRecord> &columns, const BigQueryRequestConfig &config)
{
    RefCntPtr<BigQueryRemoteJob> job;
    // The job object made here is not dispatched: the info alone identifies the query that already
    // ran. explicitJob has to tell which kind of job that was, as each kind has its own
    // GetResultSet.
    if (info.explicitJob)
        job = RefCntPtr<BigQueryRemoteJob>(new BigQuerySpoolJob(this, info, config));
    else
        job = RefCntPtr<BigQueryRemoteJob>(new BigQuerySimpleJob(this, info, config));
    return job->GetResultSet(columns);
}

void BigQueryRequestor::CancelQuery(const TString &jobId)
{
    LogMessage(TLog::Information,
        TFormatString(
            TString(u"%1: Request to cancel job id '%2' ignored since Google BigQuery does not support cancellation."))
            .arg(u"BigQueryRequestor::CancelQuery")
            .arg(jobId));
}

TString BigQueryRequestor::SanitizeIdentifier(const TString &text)
{
    TString sanitized = text;
    // Works on one UTF-16 unit at a time, so the length stays the same and a character stored as a
    // surrogate pair becomes two underscores. Different texts can end up equal: a-b and a.b both
    // give a_b.
    for (char16_t &character : sanitized) {
        const bool kept = (character >= u'A' && character <= u'Z') || (character >= u'a' && character <= u'z') ||
            (character >= u'0' && character <= u'9') || character == u'_';
        if (!kept)
            character = u'_';
    }
    return sanitized;
}
