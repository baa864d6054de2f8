// A pushed "attrs" object becomes a request: valid exactly when "dispatch-action" is a string,
// holding only the string members, and never with a pushed data-source path.
#include "fuzz/FuzzTarget.h"

#include "sync/core/JsonHelper.h"
#include "sync/livequery/LQARequest.h"

#include <boost/json.hpp>

using namespace VizoRuze;

COR_FUZZ_TARGET(live_query_request)
{
    JsonHelper::Object attributes;
    if (!JsonHelper::TryParseObjectUtf8(CorFuzz::Bytes(data, size), attributes))
        return;
    const LQARequest request(TString(u"frame"), attributes, 0);
    const boost::json::value *action = attributes.if_contains("dispatch-action");
    CorFuzz::Check(request.IsValid() == (action != nullptr && action->is_string()),
        "validity does not follow the dispatch action");
    if (!request.IsValid()) {
        CorFuzz::Check(request.GetAttributes().empty(), "an invalid request kept attributes");
        return;
    }
    size_t stringMembers = 0;
    for (const auto &member : attributes)
        stringMembers += member.value().is_string();
    CorFuzz::Check(request.GetAttributes().size() == stringMembers, "a member that is no string was kept");
    const auto dataSource = request.GetAttributes().find(TString(u"datasource"));
    CorFuzz::Check(dataSource == request.GetAttributes().end() || dataSource->second.isEmpty(),
        "a pushed data-source path reached the data server");
}
