/*
 * Turns one request into a reply: the first route whose pattern and method both fit answers from
 * the model, so table order decides between overlapping routes. A path that fits only under other
 * methods gets a 405, and one that fits nowhere a 404.
 */
#include "tools/hosted-standin/ServiceRoutes.h"

#include "tools/hosted-standin/RouteHelpers.h"

#include <exception>

namespace CorStandin {
namespace {

bool IsPlatformPath(const RecordedRequest &request)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return request.path.rfind(kPlatformBasePath, 0) == 0;
}

} // namespace

ScriptedReply AnswerFromModel(const RecordedRequest &request, ServiceModel &model)
{
    const bool platform = IsPlatformPath(request);
    // Comes before routing, so no handler sees a request that failed to decode.
    if (request.decodeFailed) {
        return ScriptedReply::ServiceError(400, platform ? ErrorIds::kPlatformBadRequest : ErrorIds::kBadRequest,
            "The request path or query is not percent-encoded UTF-8.");
    }
    std::string allowedMethods;
    for (const auto *table : {&Routes::RemoteAgentRoutes(), &Routes::PlatformRoutes(), &Routes::SignOnPageRoutes()}) {
        for (const Routes::BuiltInRoute &route : *table) {
            if (!route.pattern.Matches(request.pathSegments))
                continue;
            // The search goes on, since a later route may take this method; a PUT that meets a GET
            // and then a POST route leaves "GET, POST".
            if (request.method != route.method) {
                allowedMethods += (allowedMethods.empty() ? "" : ", ") + std::string(route.method);
                continue;
            }
            try {
                return route.handler(request, model);
            } catch (const std::exception &failure) {
                // Only exceptions derived from std::exception become a 500; others pass to the
                // caller.
                return ScriptedReply::ServiceError(500, ErrorIds::kInternalError, failure.what());
            }
        }
    }
    if (!allowedMethods.empty()) {
        return ScriptedReply::ServiceError(
            405, ErrorIds::kMethodNotAllowed, "The method " + request.method + " is not allowed here.")
            .WithHeader("Allow", allowedMethods);
    }
    return ScriptedReply::ServiceError(404, platform ? ErrorIds::kPlatformNotFound : ErrorIds::kResourceNotFound,
        "No resource at " + request.path + ".");
}

} // namespace CorStandin
