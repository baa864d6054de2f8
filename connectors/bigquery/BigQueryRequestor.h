#pragma once

#include "connectors/bigquery/BigQueryRequestConfig.h"
#include "platform/cordata/GoogleAccessToken.h"
#include "platform/cordata/GoogleApiRequestor.h"
#include "platform/cordata/JSONPayloadSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <map>
#include <set>
#include <vector>

// The access token of a BigQuery connection, from its attributes.
class BigQueryAccessToken : public GoogleAccessToken
{
public:
    using GoogleAccessToken::GoogleAccessToken;
};

// The client of the BigQuery REST interface (API "bigquery", version "v2"): lists projects,
// datasets and tables and reads table schemas. Shared by reference count between the protocol,
// its jobs and their sources; nothing of it changes after construction.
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
    // The service cannot cancel a job: this only says so in the log.
    virtual void CancelQuery(const TString &jobId);
    // Every character outside ASCII letters, digits and "_" becomes "_".
    virtual TString SanitizeIdentifier(const TString &text);

    static constexpr const char16_t *kApiName = u"bigquery";
    static constexpr const char16_t *kApiVersion = u"v2";

    RefCntPtr<JSONRequestInfo> Get(
        const std::vector<TString> &segments, const Parameters &parameters = {}, bool longRunning = false);
};
