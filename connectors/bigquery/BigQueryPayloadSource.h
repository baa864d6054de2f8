#pragma once

#include "platform/cordata/GooglePayloadSource.h"

// The answers of one BigQuery REST read: the Google request layer's, with BigQuery's error summary
// deciding retries and the exception raised.
class BigQueryPayloadSource : public GooglePayloadSource
{
public:
    using GooglePayloadSource::GooglePayloadSource;

protected:
    std::unique_ptr<GoogleErrorSummary> MakeErrorSummary(
        const TString &oauthClient, const HTTPException &error) override;
};
