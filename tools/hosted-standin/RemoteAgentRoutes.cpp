/*
 * Answers the remote agent REST calls from the state in the ServiceModel. RemoteAgentRoutes pairs
 * each method and path pattern with a handler, and the handlers read the site, agent and item from
 * fixed positions in the decoded path. Nearly all of them first go through ResolveAgent, which
 * turns the sender and the path into an AgentContext or a ready failure reply; GetSites needs only
 * the sender. After that a handler checks the query or body, calls the model and builds a JSON
 * reply. The handlers keep no state of their own, so what one call changes reaches the next
 * through the model.
 */
#include "tools/hosted-standin/RouteHelpers.h"

#include <boost/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace CorStandin::Routes {
namespace {

// Positions of the path segments below the base path "remoteagentservice/api/1.0".
constexpr std::size_t kSiteSegment = 4;
// In "remoteagentservice/api/1.0/sites/S/remoteagents/A/datasources/U" the segments count from 0:
// "sites" is 3, S is 4, A is 6 and U is 8. Handlers index pathSegments without checking its size,
// so each must be paired with a pattern long enough for the positions it reads.
constexpr std::size_t kAgentSegment = 6;
constexpr std::size_t kItemSegment = 8; // a data source URI or a workflow id
// Without a site segment the path is "sites/remoteagents/A" below the base, which moves the agent
// from 6 to 5.
constexpr std::size_t kSiteLessAgentSegment = 5;

// What a handler knows about its caller once ResolveAgent has succeeded. siteUri is the URI the
// model resolved, which can differ from the segment in the path, so model calls should use this
// one.
struct AgentContext
{
    Identity identity;
    std::string siteUri;
    std::string agentName;
};

// HTTP requires a 401 reply to name an authentication scheme in WWW-Authenticate.
ScriptedReply Unauthorized()
{
    return ScriptedReply::ServiceError(401, ErrorIds::kUnauthorized, "The request carries no valid authorization.")
        .WithHeader("WWW-Authenticate", "Bearer");
}

ScriptedReply BadRequest(const std::string &message)
{
    return ScriptedReply::ServiceError(400, ErrorIds::kBadRequest, message);
}

// For calls whose success carries no data: the body is still a JSON object, "{}", and not empty.
ScriptedReply EmptyObjectReply(unsigned status)
{
    return JsonReply(status, boost::json::object());
}

// The sender, the site the path names and the agent; a failure reply when the sender is not
// signed in, not a member of the site, or (when it must be) the agent is not registered there.
std::optional<ScriptedReply> ResolveAgent(const RecordedRequest &request, const ServiceModel &model,
    const std::string &siteSegment, const std::string &agentName, bool mustBeRegistered, AgentContext &context)
{
    // The order matters: the site is resolved for the user found here, and the agent is looked up
    // on the resolved site. A caller without valid authorization therefore gets 401 whatever the
    // path names, and learns nothing about sites or agents.
    auto identity = Authenticate(request, model, true);
    if (!identity)
        return Unauthorized();
    auto siteUri = model.ResolveSite(identity->userName, siteSegment);
    if (!siteUri)
        return ScriptedReply::ServiceError(404, ErrorIds::kSiteNotFound, "The site " + siteSegment + " was not found.");
    // RegisterAgent passes false, since the agent it names may not exist yet; the other callers
    // need an existing one.
    if (mustBeRegistered && !model.FindAgent(*siteUri, agentName)) {
        return ScriptedReply::ServiceError(404, ErrorIds::kAgentNotFound,
            "The remote agent " + agentName + " is not registered on the site " + *siteUri + ".");
    }
    // Written only on success, so a caller must not read the context when a reply was returned. An
    // empty optional means "go on".
    context = AgentContext{std::move(*identity), std::move(*siteUri), agentName};
    return std::nullopt;
}

// The usual first step of a handler whose path has both a site and an agent segment. It is not for
// the path without a site, where the agent sits at another position.
std::optional<ScriptedReply> ResolveRegisteredAgent(
    const RecordedRequest &request, const ServiceModel &model, AgentContext &context)
{
    return ResolveAgent(
        request, model, request.pathSegments[kSiteSegment], request.pathSegments[kAgentSegment], true, context);
}

// Leaves the member out for an empty value, so the client sees it as absent and not as an empty
// string.
void AddText(boost::json::object &entry, const char *key, const std::string &value)
{
    if (!value.empty())
        entry[key] = value;
}

// Builds one record of the data source list. The id, unified id, name and URI are written even
// when empty; the optional texts appear only when they are set. The extra members come last, so
// they can replace what was written before them.
boost::json::object DataSourceListEntry(const PublishedDataSource &dataSource, bool includeLive)
{
    boost::json::object entry;
    entry["datasourceId"] = dataSource.id;
    entry["unifiedDatasourceId"] = dataSource.unifiedId;
    entry["datasourceName"] = dataSource.name;
    entry["datasourceUri"] = dataSource.uri;
    AddText(entry, "firstPublishedAt", dataSource.firstPublishedAt);
    AddText(entry, "lastPublishedAt", dataSource.lastPublishedAt);
    AddText(entry, "extractsRefreshedAt", dataSource.extractsRefreshedAt);
    AddText(entry, "extractsIncrementedAt", dataSource.extractsIncrementedAt);
    AddText(entry, "lastRefreshErrorAt", dataSource.lastRefreshErrorAt);
    AddText(entry, "databaseClass", dataSource.databaseClass);
    AddText(entry, "databaseName", dataSource.databaseName);
    AddText(entry, "databaseTableName", dataSource.databaseTableName);
    AddText(entry, "databaseServerName", dataSource.databaseServerName);
    // Port 0 stands for "not set" and is left out, as the empty texts are.
    if (dataSource.databaseServerPort != 0)
        entry["databaseServerPort"] = dataSource.databaseServerPort;
    AddText(entry, "databaseUserName", dataSource.databaseUserName);
    AddText(entry, "nextRefreshType", dataSource.nextRefreshType);
    AddText(entry, "nextRefreshAt", dataSource.nextRefreshAt);
    // Three cases: when inErrorState is unset no error member appears; when it holds false or
    // true, that value and errorServerCode are both written, and the remaining error texts only
    // when they are not empty.
    if (dataSource.inErrorState) {
        entry["inErrorState"] = *dataSource.inErrorState;
        entry["errorServerCode"] = dataSource.errorServerCode;
        AddText(entry, "errorDetails", dataSource.errorDetails);
        AddText(entry, "errorAt", dataSource.errorAt);
        AddText(entry, "clientErrorTypeName", dataSource.clientErrorTypeName);
    }
    // Live-query assignment is only reported to clients that asked for it.
    if (includeLive)
        entry["assignedForLiveQuerying"] = dataSource.assignedForLiveQuerying;
    if (!dataSource.extraListMembers.empty()) {
        // This text comes from the model's data and not from the request, so a malformed one
        // throws instead of becoming a 400 reply to the client.
        auto extra = ParseObjectBody(dataSource.extraListMembers);
        if (!extra)
            throw std::runtime_error("the extra list members of " + dataSource.uri + " are not a JSON object");
        // Assigning by key overwrites: extra members {"datasourceName": "X"} replace the name
        // written above, and an unknown key is added.
        for (auto &member : *extra)
            entry[member.key()] = member.value();
    }
    return entry;
}

// The path names no site or agent, so the sender's user name alone decides what is listed.
ScriptedReply GetSites(const RecordedRequest &request, ServiceModel &model)
{
    auto identity = Authenticate(request, model, true);
    if (!identity)
        return Unauthorized();
    return JsonReply(200, boost::json::object{{"sites", SitesOfUserJson(model, identity->userName)}});
}

// Registers the agent named in the path for the sender. The sender and site are checked first,
// then the body, and the model is changed only when all of that holds, so a refused request
// registers nothing. The model decides whether the name is new, known or taken.
ScriptedReply RegisterAgent(const RecordedRequest &request, ServiceModel &model)
{
    AgentContext context;
    if (auto failure = ResolveAgent(
            request, model, request.pathSegments[kSiteSegment], request.pathSegments[kAgentSegment], false, context))
        return *failure;
    auto body = ParseObjectBody(request.body);
    if (!body)
        return BadRequest("The registration body is not a JSON object.");
    auto timeZoneId = StringMember(*body, "timeZoneId");
    if (!timeZoneId || timeZoneId->empty())
        return BadRequest("The registration names no \"timeZoneId\".");
    std::string deviceId;
    // The look-up is split in two so that an absent "deviceId" is accepted and stored as an empty
    // string, while one that is present but, say, a number is refused with 400.
    if (body->contains("deviceId")) {
        auto member = StringMember(*body, "deviceId");
        if (!member)
            return BadRequest("The registration's \"deviceId\" is not a string.");
        deviceId = *member;
    }
    // The members follow the order of AgentRegistration's fields. The user is the authenticated
    // sender; the body has no say in it.
    const AgentRegistration registration{
        context.siteUri, context.agentName, *timeZoneId, deviceId, context.identity.userName};
    const RegistrationResult result = model.RegisterAgent(registration);
    if (result == RegistrationResult::NameTaken) {
        return ScriptedReply::ServiceError(409, ErrorIds::kAgentNameConflict,
            "The remote agent name " + context.agentName + " is already registered by another device.");
    }
    // The reply names the resolved site URI, not the segment the client sent, so a client that
    // used "default" can learn the real one.
    boost::json::object agent{{"name", context.agentName}, {"siteUri", context.siteUri}, {"timeZoneId", *timeZoneId}};
    return JsonReply(
        result == RegistrationResult::Created ? 201 : 200, boost::json::object{{"remoteAgent", std::move(agent)}});
}

// Shared by both unregister routes, which differ only in where the agent name stands and whether
// the path has a site. An agent that is not registered gives 404 from ResolveAgent, so
// UnregisterAgent is reached only for one that was found.
ScriptedReply UnregisterAgentOf(
    const RecordedRequest &request, ServiceModel &model, const std::string &siteSegment, const std::string &agentName)
{
    AgentContext context;
    if (auto failure = ResolveAgent(request, model, siteSegment, agentName, true, context))
        return *failure;
    model.UnregisterAgent(context.siteUri, context.agentName);
    // A 204 reply must not have a body, so this one is built by hand instead of through JsonReply,
    // and the response id header is set here.
    ScriptedReply reply;
    reply.status = 204;
    reply.headers = {{kResponseIdHeader, NewUuidText()}};
    return reply;
}

ScriptedReply UnregisterAgent(const RecordedRequest &request, ServiceModel &model)
{
    return UnregisterAgentOf(request, model, request.pathSegments[kSiteSegment], request.pathSegments[kAgentSegment]);
}

// An empty site URI leaves its segment out of the path: "sites/remoteagents/<agent>".
ScriptedReply UnregisterSiteLessAgent(const RecordedRequest &request, ServiceModel &model)
{
    return UnregisterAgentOf(request, model, std::string(), request.pathSegments[kSiteLessAgentSegment]);
}

// Lists the data sources assigned to the agent, in the order the model returns them; with none
// assigned the reply is 200 with an empty array. The time zone must be given but does not change
// the records.
ScriptedReply ListDataSources(const RecordedRequest &request, ServiceModel &model)
{
    AgentContext context;
    if (auto failure = ResolveRegisteredAgent(request, model, context))
        return *failure;
    const auto timeZoneId = request.QueryValue("timeZoneId");
    if (!timeZoneId || timeZoneId->empty())
        return BadRequest("The query names no \"timeZoneId\".");
    // Only the exact value "1" turns this on: "includeLive=true", an empty value and an absent
    // parameter all leave it off.
    const bool includeLive = request.QueryValue("includeLive") == std::optional<std::string>("1");
    boost::json::array dataSources;
    for (const PublishedDataSource &dataSource : model.AssignedDataSources(context.siteUri, context.agentName))
        dataSources.push_back(DataSourceListEntry(dataSource, includeLive));
    return JsonReply(200, boost::json::object{{"datasources", std::move(dataSources)}});
}

// Does the work of both AddDataSource and RemoveDataSource, which differ in the model call and in
// the text of the 404 reply. A body is refused before the model is touched.
ScriptedReply ChangeAssignment(const RecordedRequest &request, ServiceModel &model, bool assign)
{
    AgentContext context;
    if (auto failure = ResolveRegisteredAgent(request, model, context))
        return *failure;
    if (!request.body.empty())
        return BadRequest("This request takes no body.");
    // Already decoded, and split before decoding, so a URI sent as "a%2Fb" arrives here whole as
    // "a/b".
    const std::string &uri = request.pathSegments[kItemSegment];
    const bool changed = assign ? model.AssignDataSource(context.siteUri, context.agentName, uri)
                                : model.UnassignDataSource(context.siteUri, context.agentName, uri);
    if (!changed) {
        return ScriptedReply::ServiceError(404, ErrorIds::kDataSourceNotFound,
            "The data source " + uri + (assign ? " does not exist on the site." : " is not assigned to the agent."));
    }
    return EmptyObjectReply(200);
}

ScriptedReply AddDataSource(const RecordedRequest &request, ServiceModel &model)
{
    return ChangeAssignment(request, model, true);
}

ScriptedReply RemoveDataSource(const RecordedRequest &request, ServiceModel &model)
{
    return ChangeAssignment(request, model, false);
}

// Stores a report about one refresh. The assignment is checked before the body, so a report for an
// unassigned data source gets 404 even when its body is malformed too.
ScriptedReply ReceiveRefreshReport(const RecordedRequest &request, ServiceModel &model)
{
    AgentContext context;
    if (auto failure = ResolveRegisteredAgent(request, model, context))
        return *failure;
    const std::string &uri = request.pathSegments[kItemSegment];
    const std::vector<std::string> assigned = model.AssignedUris(context.siteUri, context.agentName);
    if (std::find(assigned.begin(), assigned.end(), uri) == assigned.end()) {
        return ScriptedReply::ServiceError(
            404, ErrorIds::kDataSourceNotFound, "The data source " + uri + " is not assigned to the agent.");
    }
    auto body = ParseObjectBody(request.body);
    if (!body)
        return BadRequest("The refresh report is not a JSON object.");
    // Both must be present as strings, but their content is not checked, so an empty or badly
    // formed time is stored as it came.
    auto startTime = StringMember(*body, "startTime");
    auto endTime = StringMember(*body, "endTime");
    if (!startTime || !endTime)
        return BadRequest("The refresh report needs the strings \"startTime\" and \"endTime\".");
    // The presence of "error" is what marks a refresh as failed: without it the report is stored
    // as a success, and an object makes it a failure. An explicit null counts as present but is no
    // object, so it is refused with 400.
    const boost::json::value *error = body->if_contains("error");
    if (error && !error->is_object())
        return BadRequest("The refresh report's \"error\" is not an object.");
    // The raw body is stored next to the parsed values, so members that were not looked at here
    // are kept as well.
    model.AddRefreshReport(
        {context.siteUri, context.agentName, uri, *startTime, *endTime, error != nullptr, request.body});
    return EmptyObjectReply(200);
}

// The body is parsed only to prove that it is a JSON object; the result is dropped and the text is
// stored as received.
ScriptedReply ReceiveError(const RecordedRequest &request, ServiceModel &model)
{
    AgentContext context;
    if (auto failure = ResolveRegisteredAgent(request, model, context))
        return *failure;
    if (!ParseObjectBody(request.body))
        return BadRequest("The error record is not a JSON object.");
    model.AddErrorReport({context.siteUri, context.agentName, request.body});
    return EmptyObjectReply(200);
}

// Gives the start and poll calls one reply shape; only the HTTP status differs, 202 on starting
// and 200 on polling.
ScriptedReply WorkflowReply(unsigned status, const WorkflowState &workflow)
{
    return JsonReply(status, boost::json::object{{"status", workflow.status}, {"pollRateMs", workflow.pollRateMs}});
}

// The client chooses the workflow id by putting it in the path. The model gets the id alone,
// without site or agent, and polling uses the same key. There is no 404 for the id here, since the
// call is what creates it.
ScriptedReply StartWorkflow(const RecordedRequest &request, ServiceModel &model)
{
    AgentContext context;
    if (auto failure = ResolveRegisteredAgent(request, model, context))
        return *failure;
    return WorkflowReply(202, model.StartWorkflow(request.pathSegments[kItemSegment]));
}

ScriptedReply GetWorkflowStatus(const RecordedRequest &request, ServiceModel &model)
{
    AgentContext context;
    if (auto failure = ResolveRegisteredAgent(request, model, context))
        return *failure;
    const std::string &id = request.pathSegments[kItemSegment];
    // An empty result means no workflow is known under this id, so a poll before the start is
    // answered with 404.
    auto workflow = model.PollWorkflow(id);
    if (!workflow)
        return ScriptedReply::ServiceError(404, ErrorIds::kWorkflowNotFound, "No workflow " + id + " was started.");
    return WorkflowReply(200, *workflow);
}

} // namespace

// The remote agent REST interface below "/remoteagentservice/api/1.0" (S = site URI, A = client
// name, each one percent-encoded segment; an empty or "default" S is the user's first site). Every
// call needs "Authorization": "Bearer <access token>" or "Basic <user:password>"; failures are the
// service's error replies ({"error": {"errorId", "message", "stack"}} with "X-Response-ID"):
// 401 without valid authorization, 404 for an unknown site, agent (AGENT_NOT_FOUND), data source
// or workflow, 409 for an agent name another device holds, 400 for a malformed body or query.
const std::vector<BuiltInRoute> &RemoteAgentRoutes()
{
    // The patterns below are written relative to the base path, and this puts it in front of each.
    const auto restPattern = [](const char *below) { return PathPattern(std::string(kRemoteAgentBasePath) + below); };
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference that is returned.
    static const std::vector<BuiltInRoute> routes{
        // {"sites": [{"uri", "name"}]}: the sender's sites.
        {"GET", restPattern("/sites/"), GetSites},
        {"GET", restPattern("/sites"), GetSites},
        // Body {"timeZoneId"[, "deviceId"]}; 201 {"remoteAgent": {...}} when new, 200 again.
        {"POST", restPattern("/sites/*/remoteagents/*"), RegisterAgent},
        {"DELETE", restPattern("/sites/*/remoteagents/*"), UnregisterAgent},
        {"DELETE", restPattern("/sites/remoteagents/*"), UnregisterSiteLessAgent},
        // ?timeZoneId=...[&includeLive=1]: {"datasources": [data source records]}.
        {"GET", restPattern("/sites/*/remoteagents/*/datasources"), ListDataSources},
        {"POST", restPattern("/sites/*/remoteagents/*/datasources/*"), AddDataSource},
        {"DELETE", restPattern("/sites/*/remoteagents/*/datasources/*"), RemoveDataSource},
        // Body {"startTime", "endTime"[, "error"]}.
        {"POST", restPattern("/sites/*/remoteagents/*/datasources/*/refresh-report"), ReceiveRefreshReport},
        // Body: an error record (a JSON object).
        {"POST", restPattern("/sites/*/remoteagents/*/error"), ReceiveError},
        // {"status": "started" | "complete", "pollRateMs"}.
        {"POST", restPattern("/sites/*/remoteagents/*/workflow/*"), StartWorkflow},
        {"GET", restPattern("/sites/*/remoteagents/*/workflow/*"), GetWorkflowStatus},
    };
    return routes;
}

} // namespace CorStandin::Routes
