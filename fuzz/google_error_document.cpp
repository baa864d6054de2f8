// The body of a refused Google API request, as BigQuery's error summary reads it. Any body gives
// a summary: its type is one the connector raises, at least one message is chosen, the exception
// thrown carries that type, and a body that is no JSON error document still names its status.
#include "fuzz/FuzzTarget.h"

#include "connectors/bigquery/BigQueryErrorSummary.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <set>
#include <string>

COR_FUZZ_TARGET(google_error_document)
{
    if (size < 1)
        return;
    // The first byte picks the status, so every row of the status table is reached.
    static const long kStatuses[] = {400, 401, 403, 404, 417, 500, 502, 503, 0, 418};
    const long status = kStatuses[data[0] % (sizeof(kStatuses) / sizeof(kStatuses[0]))];
    const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);
    static const std::set<int> kTypes{3, 4, 11, 12, 14, 17, 20, 22, 31, 33};
    for (const char16_t *client : {u"desktop", u"custom"}) {
        const BigQueryErrorSummary summary{TString(client), HTTPException(status, body)};
        std::vector<TString> messages;
        const int type = summary.ClassifyErrors(messages);
        CorFuzz::Check(kTypes.count(type) == 1, "a type outside the connector's own");
        CorFuzz::Check(!messages.empty(), "no message was chosen");
        try {
            summary.ThrowDataSourceException();
            CorFuzz::Check(false, "the summary did not throw");
        } catch (const DataSourceException &error) {
            CorFuzz::Check(error.GetType() == type, "the exception's type is not the summary's");
            CorFuzz::Check(!error.GetMessage().isEmpty(), "the exception has no message");
        }
        if (summary.GetMessage().isEmpty() && summary.GetErrors().empty() && body.find('{') == std::string::npos)
            CorFuzz::Check(false, "a body that is no document did not name its status");
    }
}
