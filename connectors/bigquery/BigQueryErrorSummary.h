#pragma once

#include "platform/cordata/GoogleErrorSummary.h"

// A BigQuery failure, from a refused request or from a job's status: decides whether it is worth
// retrying, the type of the DataSourceException the connector raises and the user's messages.
class BigQueryErrorSummary : public GoogleErrorSummary
{
public:
    // A refused request: its status and the errors of its body; retryable when the message says so.
    BigQueryErrorSummary(const TString &oauthClient, const HTTPException &failure);
    // A job's error: status 0, never retryable.
    BigQueryErrorSummary(const TString &oauthClient, const TString &message, std::vector<NativeError> errors);

    int ClassifyErrors(std::vector<TString> &messages) const override;
};
