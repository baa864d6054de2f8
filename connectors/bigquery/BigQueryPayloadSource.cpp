/*
 * Wraps an HTTP failure in BigQuery's own error summary, through the factory method the Google
 * layer declares.
 */
#include "connectors/bigquery/BigQueryPayloadSource.h"

#include "connectors/bigquery/BigQueryErrorSummary.h"

std::unique_ptr<GoogleErrorSummary> BigQueryPayloadSource::MakeErrorSummary(
    const TString &oauthClient, const HTTPException &error)
{
    return std::make_unique<BigQueryErrorSummary>(oauthClient, error);
}
