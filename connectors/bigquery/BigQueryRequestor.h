#pragma once

#include "connectors/bigquery/BigQueryJobInfo.h"
#include "connectors/bigquery/BigQueryRequestConfig.h"
#include "platform/cordata/GoogleAccessToken.h"
#include "platform/cordata/GoogleApiRequestor.h"
#include "platform/cordata/JSONPayloadSource.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <map>
#include <set>
#include <vector>

// The access token of a BigQuery connection, from its attributes; the OAuth routines' generation
// (feature 1150861165) chooses the client its refresh trades through, and its own requests are
// read as BigQuery's (its error summary, its page keys).
class BigQueryAccessToken : public GoogleAccessToken
{
public:
    using GoogleAccessToken::GoogleAccessToken;

protected:
    RefCntPtr<GooglePayloadSource> MakePayloadSource(
        const RefCntPtr<JSONRequestInfo> &request, const TString &oauthClient) const override;
    std::unique_ptr<GoogleOAuthValidator> MakeValidator() const override;
};

// The client of the BigQuery REST interface (API "bigquery", version "v2"): lists projects,
// datasets and tables, reads table and query schemas and runs queries as jobs. Shared by reference count between the
// protocol, its jobs and their sources; nothing of it changes after construction.
class BigQueryRequestor : public GoogleApiRequestor
{
public:
    // A null token: one made from the same attributes.
    BigQueryRequestor(const AttributeMap &attributes, RefCntPtr<GoogleAccessToken> accessToken);
    ~BigQueryRequestor() override;

    virtual RefCntPtr<JSONPayloadSource> MakePayloadSource(
        const RefCntPtr<JSONRequestInfo> &request, const TString &nextPageTokenKey, const TString &pageTokenParameter);
    // Friendly name to project id, always with the public data sets' project.
    virtual std::map<TString, TString> EnumerateProjects();
    virtual std::set<TString> EnumerateDatasets(const TString &projectId);
    // At most maximum ids (0: all, every page read).
    virtual std::set<TString> EnumerateTables(const TString &projectId, const TString &datasetId, uint64_t maximum);
    // One column per leaf field: the top-level leaves in schema order, then each record's leaves,
    // level by level, named by their path joined with ".".
    virtual std::vector<MetadataRecord> ReadTableSchema(
        const TString &projectId, const TString &datasetId, const TString &tableId);
    // The top-level result fields of a query: a dry run for standard SQL, a polled query asking for
    // no rows for legacy SQL.
    virtual std::vector<MetadataRecord> ReadCustomSqlMetadata(
        const TString &projectId, const TString &query, const BigQueryRequestConfig &config);
    // The rows of the query; the columns gain records for result fields they do not list.
    virtual RefCntPtr<TupleSource> RunQuery(const TString &projectId, const TString &query,
        std::vector<MetadataRecord> &columns, const BigQueryRequestConfig &config);
    // Runs the query to completion: through the queries resource, or through a spool table when the
    // result is too large to return or spooling is forced.
    virtual BigQueryJobInfo DispatchQuery(
        const TString &projectId, const TString &query, const BigQueryRequestConfig &config);
    virtual RefCntPtr<TupleSource> GetResultSet(
        const BigQueryJobInfo &info, std::vector<MetadataRecord> &columns, const BigQueryRequestConfig &config);
    // The service cannot cancel a job: this only says so in the log.
    virtual void CancelQuery(const TString &jobId);
    // Every character outside ASCII letters, digits and "_" becomes "_".
    virtual TString SanitizeIdentifier(const TString &text);

    static constexpr const char16_t *kApiName = u"bigquery";
    static constexpr const char16_t *kApiVersion = u"v2";
    // The answer's member with the next page's token, and the parameter that sends it back.
    static constexpr const char16_t *kNextPageTokenKey = u"nextPageToken";
    static constexpr const char16_t *kPageTokenParameter = u"pageToken";
    // The rows a simple job's first answer may carry, and the poll intervals of the two jobs.
    static constexpr uint64_t kFirstPageRows = 100;
    static constexpr uint32_t kSimplePollMilliseconds = 1000;
    static constexpr uint32_t kSpoolPollMilliseconds = 10000;

    RefCntPtr<JSONRequestInfo> Get(
        const std::vector<TString> &segments, const Parameters &parameters = {}, bool longRunning = false);
};
