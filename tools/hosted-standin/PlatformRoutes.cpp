#include "tools/hosted-standin/RouteHelpers.h"

#include <boost/json.hpp>

namespace CorStandin::Routes {
namespace {

// Positions of the path segments below the base path "platform/api/1.0".
constexpr std::size_t kPlatformSiteSegment = 4;
// Counted from zero over the whole path: "platform", "api" and "1.0" are 0 to 2, "sites" is 3, the
// site 4, "datasources" 5 and the id 6. These positions must agree with the patterns in
// PlatformRoutes.
constexpr std::size_t kDataSourceIdSegment = 6;

// An extract is a SQLite database file; anything else is refused, as the service would.
constexpr std::string_view kSqliteFileMagic{"SQLite format 3\0", 16};

const int kAuthenticationTypes[] = {1, 2, 8};

// The reply when Authenticate finds no valid sender, and from SwitchSite when the model gives no
// new token. The header names the scheme the client has to use.
ScriptedReply PlatformUnauthorized()
{
    return ScriptedReply::ServiceError(401, ErrorIds::kAuthenticationFailed, "Not signed in.")
        .WithHeader("WWW-Authenticate", "Bearer");
}

ScriptedReply PlatformBadRequest(const std::string &message)
{
    return ScriptedReply::ServiceError(400, ErrorIds::kPlatformBadRequest, message);
}

// Used whenever the model resolves no site for the user. The text repeats the site as it was asked
// for and does not say why it was refused.
ScriptedReply SiteUnavailable(const std::string &siteUri)
{
    return ScriptedReply::ServiceError(404, ErrorIds::kSiteUnavailable, "The site " + siteUri + " is not available.");
}

// A site the model does not find is shown with its URI as its name, so "name" is present in either
// case.
boost::json::object SiteJson(const ServiceModel &model, const std::string &siteUri)
{
    const auto site = model.FindSite(siteUri);
    return {{"uri", siteUri}, {"name", site ? site->name : siteUri}};
}

// Shared by IssueTokens and RefreshTokens, so a client reads a first and a rotated token set in
// the same way.
boost::json::object TokenSetJson(const IssuedTokenSet &tokenSet)
{
    return {{"deviceId", tokenSet.deviceId}, {"authorizationId", tokenSet.authorizationId},
        {"refreshToken", tokenSet.refreshToken}, {"accessToken", tokenSet.accessToken},
        {"serverPod", tokenSet.serverPod}, {"useSSL", tokenSet.useSsl}, {"site", tokenSet.siteUri},
        {"userEmail", tokenSet.userEmail}};
}

// The one shape of a data source, whether it was searched for, fetched by id or just published to.
boost::json::object DataSourceJson(const PublishedDataSource &dataSource)
{
    return {{"id", dataSource.id}, {"uri", dataSource.uri}, {"name", dataSource.name},
        {"projectName", dataSource.projectName}, {"siteUri", dataSource.siteUri},
        {"lastPublishedAt", dataSource.lastPublishedAt}, {"extractsRefreshedAt", dataSource.extractsRefreshedAt},
        {"extractsIncrementedAt", dataSource.extractsIncrementedAt}};
}

// The signed-in sender and the member site the path names.
std::optional<ScriptedReply> ResolveSite(
    const RecordedRequest &request, const ServiceModel &model, Identity &identity, std::string &siteUri)
{
    // The sender is checked before the site, so a request without a valid token gets 401 whatever
    // site it names. The result is inverted: a reply means failure, and nullopt means that
    // identity and siteUri are filled.
    auto sender = Authenticate(request, model, false);
    if (!sender)
        return PlatformUnauthorized();
    auto resolved = model.ResolveSite(sender->userName, request.pathSegments[kPlatformSiteSegment]);
    if (!resolved)
        return SiteUnavailable(request.pathSegments[kPlatformSiteSegment]);
    // The outputs are written only once both checks have passed, so a failed call leaves them
    // untouched.
    identity = std::move(*sender);
    siteUri = std::move(*resolved);
    return std::nullopt;
}

// Follows the same convention as ResolveSite: a returned reply is the failure to send, and nullopt
// means dataSource is filled. It may be called only for paths that have an id segment.
std::optional<ScriptedReply> ResolveDataSource(
    const RecordedRequest &request, const ServiceModel &model, PublishedDataSource &dataSource)
{
    Identity identity;
    std::string siteUri;
    if (auto failure = ResolveSite(request, model, identity, siteUri))
        return *failure;
    const auto id = ParseId(request.pathSegments[kDataSourceIdSegment]);
    // Text that is not an id and an id the site does not have both leave this empty and end in the
    // same 404. The search is limited to the resolved site, so an id from another site is not
    // found here.
    auto found = id ? model.FindDataSourceById(siteUri, *id) : std::nullopt;
    if (!found) {
        return ScriptedReply::ServiceError(404, ErrorIds::kPlatformNotFound,
            "No data source " + request.pathSegments[kDataSourceIdSegment] + " on the site " + siteUri + ".");
    }
    dataSource = std::move(*found);
    return std::nullopt;
}

// A file name made only of characters that need no quoting in a header.
std::string DefinitionFileName(const PublishedDataSource &dataSource)
{
    std::string name;
    // Goes byte by byte, so "Sales 2024/Q1" becomes "Sales_2024_Q1", and a letter that takes two
    // bytes in UTF-8 becomes two underscores. Quotes and line breaks are replaced too, which keeps
    // the name from ending the quoted header value early.
    for (char character : dataSource.uri) {
        const bool plain = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
            (character >= '0' && character <= '9') || character == '-' || character == '_' || character == '.';
        name.push_back(plain ? character : '_');
    }
    // An empty URI would leave only the extension, so it becomes "datasource.cds".
    return (name.empty() ? "datasource" : name) + ".cds";
}

// Needs no sign-in, since a client asks this to learn how it can sign in.
ScriptedReply AuthInfo(const RecordedRequest &request, ServiceModel &model)
{
    boost::json::array types;
    for (int type : kAuthenticationTypes)
        types.push_back(type);
    const auto siteUri = request.QueryValue("site");
    // A missing, empty or unknown site gives no entry, and refresh tokens are then reported as
    // enabled; the request is not refused for it.
    const auto site = siteUri && !siteUri->empty() ? model.FindSite(*siteUri) : std::nullopt;
    return JsonReply(200,
        boost::json::object{{"authenticationTypes", std::move(types)},
            {"currentAuthenticationType", model.ServerAuthenticationType()},
            {"refreshTokensEnabled", site ? site->refreshTokensEnabled : true}, {"siteListAvailable", true}});
}

// Checks run in a fixed order: the body, the credentials, then the site. The list of sites is
// therefore shown only to a user whose password was right.
ScriptedReply SignIn(const RecordedRequest &request, ServiceModel &model)
{
    auto body = ParseObjectBody(request.body);
    if (!body)
        return PlatformBadRequest("The sign-in body is not a JSON object.");
    auto userName = StringMember(*body, "userName");
    auto password = StringMember(*body, "password");
    // A missing member is answered like a wrong password, with 401 and not 400. Only a body that
    // is not a JSON object gives 400.
    if (!userName || !password || !model.CheckPassword(*userName, *password))
        return ScriptedReply::ServiceError(401, ErrorIds::kAuthenticationFailed, "Wrong user name or password.");
    // A missing site and an empty one are treated alike from here on.
    const std::string requestedSite = StringMember(*body, "site").value_or(std::string());
    const auto user = model.FindUser(*userName);
    if (!user)
        return ScriptedReply::ServiceError(401, ErrorIds::kAuthenticationFailed, "Wrong user name or password.");
    // 409 is given only when the user has to choose and named nothing. A named site that does not
    // resolve gives 404 below.
    if (requestedSite.empty() && user->siteRequired) {
        // The error reply, with the sites to choose from beside it.
        boost::json::object error{
            {"errorId", ErrorIds::kSiteRequired}, {"message", "Choose a site to sign in to."}, {"stack", ""}};
        return JsonReply(
            409, boost::json::object{{"error", std::move(error)}, {"sites", SitesOfUserJson(model, user->userName)}});
    }
    // An empty site gets this far only for a user who need not choose one; which site it then
    // stands for is up to the model.
    const auto siteUri = model.ResolveSite(user->userName, requestedSite);
    if (!siteUri)
        return SiteUnavailable(requestedSite);
    // The session is opened last, so a refused sign-in leaves none behind. The sessionId in the
    // reply is made up for that reply and is not passed to the model.
    const std::string accessToken = model.OpenSession(user->userName, *siteUri);
    return JsonReply(200,
        boost::json::object{{"accessToken", accessToken}, {"sessionId", NewUuidText()},
            {"user", boost::json::object{{"name", user->userName}, {"email", user->email}}},
            {"site", SiteJson(model, *siteUri)}});
}

ScriptedReply SwitchSite(const RecordedRequest &request, ServiceModel &model)
{
    auto identity = Authenticate(request, model, false);
    if (!identity)
        return PlatformUnauthorized();
    auto body = ParseObjectBody(request.body);
    // A body that is not an object and an object without "site" both end as nullopt and share the
    // 400 below.
    auto requestedSite = body ? StringMember(*body, "site") : std::nullopt;
    if (!requestedSite)
        return PlatformBadRequest("The body names no \"site\".");
    const auto siteUri = model.ResolveSite(identity->userName, *requestedSite);
    // An empty site is refused even if the model resolves it: unlike signing in, switching needs a
    // named target.
    if (!siteUri || requestedSite->empty())
        return SiteUnavailable(*requestedSite);
    // The model is given the current access token, as it is that session which moves. No token
    // back means the session could not be moved, and the client is told to sign in again.
    const auto accessToken = model.SwitchSite(identity->accessToken, *siteUri);
    if (!accessToken)
        return PlatformUnauthorized();
    return JsonReply(200, boost::json::object{{"accessToken", *accessToken}, {"site", SiteJson(model, *siteUri)}});
}

ScriptedReply IssueTokens(const RecordedRequest &request, ServiceModel &model)
{
    auto identity = Authenticate(request, model, false);
    if (!identity)
        return PlatformUnauthorized();
    auto body = ParseObjectBody(request.body);
    auto deviceId = body ? StringMember(*body, "deviceId") : std::nullopt;
    auto authorizationId = body ? StringMember(*body, "authorizationId") : std::nullopt;
    // Both ids must be present and not empty, because the token set is bound to them and
    // RefreshTokens has to be given them again.
    if (!deviceId || deviceId->empty() || !authorizationId || authorizationId->empty())
        return PlatformBadRequest("The body needs a \"deviceId\" and an \"authorizationId\".");
    const auto site = model.FindSite(identity->siteUri);
    // Only a site that is found and has refresh tokens turned off is refused. One the model does
    // not find passes, in line with what AuthInfo reports for it.
    if (site && !site->refreshTokensEnabled) {
        return ScriptedReply::ServiceError(
            403, ErrorIds::kRefreshTokensDisabled, "The site " + identity->siteUri + " does not allow refresh tokens.");
    }
    return JsonReply(200, TokenSetJson(model.IssueTokenSet(*identity, *deviceId, *authorizationId)));
}

// Does not call Authenticate: the refresh token is itself the proof, and the access token may have
// ended by now.
ScriptedReply RefreshTokens(const RecordedRequest &request, ServiceModel &model)
{
    auto body = ParseObjectBody(request.body);
    auto deviceId = body ? StringMember(*body, "deviceId") : std::nullopt;
    auto authorizationId = body ? StringMember(*body, "authorizationId") : std::nullopt;
    auto refreshToken = body ? StringMember(*body, "refreshToken") : std::nullopt;
    // Only presence is checked here. Empty values go on to the model, which decides whether they
    // match.
    if (!deviceId || !authorizationId || !refreshToken)
        return PlatformBadRequest("The body needs \"deviceId\", \"authorizationId\" and \"refreshToken\".");
    IssuedTokenSet rotated;
    // rotated is read only in the Rotated case; for the other results it is not used.
    switch (model.RotateRefreshToken(*deviceId, *authorizationId, *refreshToken, rotated)) {
    case RotationResult::Rotated:
        return JsonReply(200, TokenSetJson(rotated));
    // Reuse of a token has its own error id, so a client can tell a token that was spent from one
    // that was never valid.
    case RotationResult::Spent:
        return ScriptedReply::ServiceError(401, ErrorIds::kRefreshTokenSpent, "The refresh token was already used.");
    case RotationResult::Unknown:
    // An unknown token and one presented with the wrong ids share the reply below, so the client
    // is not told which of them it was. Without a default label, a compiler can warn when a new
    // result is not handled here.
    case RotationResult::Mismatch:
        break;
    }
    return ScriptedReply::ServiceError(401, ErrorIds::kInvalidRefreshToken, "The refresh token is not valid.");
}

ScriptedReply RevokeToken(const RecordedRequest &request, ServiceModel &model)
{
    if (!Authenticate(request, model, false))
        return PlatformUnauthorized();
    auto body = ParseObjectBody(request.body);
    auto refreshToken = body ? StringMember(*body, "refreshToken") : std::nullopt;
    if (!refreshToken)
        return PlatformBadRequest("The body names no \"refreshToken\".");
    // The model's answer goes into the body and the status stays 200, so a token that could not be
    // revoked is no error.
    return JsonReply(200, boost::json::object{{"revoked", model.RevokeRefreshToken(*refreshToken)}});
}

// Lists the sites of the signed-in user only, built by the same helper as the choice offered in
// SignIn's 409 reply.
ScriptedReply ListSites(const RecordedRequest &request, ServiceModel &model)
{
    auto identity = Authenticate(request, model, false);
    if (!identity)
        return PlatformUnauthorized();
    return JsonReply(200, boost::json::object{{"sites", SitesOfUserJson(model, identity->userName)}});
}

ScriptedReply FindDataSources(const RecordedRequest &request, ServiceModel &model)
{
    Identity identity;
    std::string siteUri;
    if (auto failure = ResolveSite(request, model, identity, siteUri))
        return *failure;
    std::optional<PublishedDataSource> found;
    // "uri" wins when both are given, and "name" is then ignored. Without "project" the model gets
    // an empty project name.
    if (const auto uri = request.QueryValue("uri"))
        found = model.FindDataSourceByUri(siteUri, *uri);
    else if (const auto name = request.QueryValue("name"))
        found = model.FindDataSourceByName(siteUri, *name, request.QueryValue("project").value_or(std::string()));
    else
        return PlatformBadRequest("The query names no \"uri\" and no \"name\".");
    boost::json::array dataSources;
    // Finding nothing is a normal result of a search: the reply is 200 with an empty list, whereas
    // GetDataSource answers an unknown id with 404.
    if (found)
        dataSources.push_back(DataSourceJson(*found));
    return JsonReply(200, boost::json::object{{"datasources", std::move(dataSources)}});
}

ScriptedReply GetDataSource(const RecordedRequest &request, ServiceModel &model)
{
    PublishedDataSource dataSource;
    if (auto failure = ResolveDataSource(request, model, dataSource))
        return *failure;
    return JsonReply(200, boost::json::object{{"datasource", DataSourceJson(dataSource)}});
}

ScriptedReply DownloadDefinition(const RecordedRequest &request, ServiceModel &model)
{
    PublishedDataSource dataSource;
    if (auto failure = ResolveDataSource(request, model, dataSource))
        return *failure;
    // The data source exists but has no document to send, so it gets the same error id as a
    // missing one, with a text that tells them apart.
    if (dataSource.definition.empty()) {
        return ScriptedReply::ServiceError(
            404, ErrorIds::kPlatformNotFound, "The data source " + dataSource.uri + " has no definition.");
    }
    // Built by hand because the body is the document itself and not JSON. The status is left at
    // ScriptedReply's default, and the response id is new for each download.
    ScriptedReply reply;
    reply.headers = {{"Content-Type", dataSource.definitionContentType},
        {"Content-Disposition", "attachment; filename=\"" + DefinitionFileName(dataSource) + "\""},
        {kResponseIdHeader, NewUuidText()}};
    reply.body = dataSource.definition;
    return reply;
}

// The data source, the refresh type and the file magic are checked in this order, and the model is
// changed only after the three have passed. A refused upload therefore leaves the published
// extract as it was.
ScriptedReply PublishExtract(const RecordedRequest &request, ServiceModel &model)
{
    PublishedDataSource dataSource;
    if (auto failure = ResolveDataSource(request, model, dataSource))
        return *failure;
    // A request without the parameter counts as FULL. The comparison is exact, so "full" in lower
    // case is refused.
    const std::string refreshType = request.QueryValue("refreshType").value_or("FULL");
    if (refreshType != "FULL" && refreshType != "INCREMENTAL")
        return PlatformBadRequest("The refresh type " + refreshType + " is neither FULL nor INCREMENTAL.");
    // Compares the first 16 bytes, the closing NUL included. A shorter or empty body compares as
    // unequal and is refused, without a separate length check.
    if (request.body.compare(0, kSqliteFileMagic.size(), kSqliteFileMagic) != 0)
        return ScriptedReply::ServiceError(400, ErrorIds::kInvalidExtract, "The extract is not a SQLite database.");
    const std::size_t byteCount = request.body.size();
    // dataSource is a copy, so the model looks the entry up again by site and id and may no longer
    // find it. The reply is built from the entry it returns, not from the copy read before the
    // change.
    const auto updated = model.PublishExtract(dataSource.siteUri, dataSource.id, refreshType, request.SharedBody());
    if (!updated)
        return ScriptedReply::ServiceError(404, ErrorIds::kPlatformNotFound, "The data source disappeared.");
    return JsonReply(200, boost::json::object{{"datasource", DataSourceJson(*updated)}, {"receivedBytes", byteCount}});
}

ScriptedReply FindProjects(const RecordedRequest &request, ServiceModel &model)
{
    Identity identity;
    std::string siteUri;
    if (auto failure = ResolveSite(request, model, identity, siteUri))
        return *failure;
    std::string name;
    // Only the exact text "true" asks for the default project, and it then wins over "name". With
    // "default=1" the name is used instead, or the request is refused if there is none.
    if (request.QueryValue("default").value_or(std::string()) == "true")
        name = "Default";
    else if (const auto requested = request.QueryValue("name"))
        name = *requested;
    else
        return PlatformBadRequest("The query names no \"name\" and asks for no \"default\" project.");
    boost::json::array projects;
    // A project that is not found gives an empty list with 200, as in FindDataSources.
    if (const auto id = model.FindProject(siteUri, name))
        projects.push_back(boost::json::object{{"id", *id}, {"name", name}});
    return JsonReply(200, boost::json::object{{"projects", std::move(projects)}});
}

ScriptedReply TrustedTicket(const RecordedRequest &request, ServiceModel &model)
{
    Identity identity;
    std::string siteUri;
    if (auto failure = ResolveSite(request, model, identity, siteUri))
        return *failure;
    auto body = ParseObjectBody(request.body);
    auto url = body ? StringMember(*body, "url") : std::nullopt;
    if (!url || url->empty())
        return PlatformBadRequest("The body names no \"url\".");
    // The ticket is issued for the user alone. The site in the path was checked by ResolveSite but
    // is not part of the call.
    const std::string ticket = model.IssueTrustedTicket(identity.userName);
    // An address that already has a query gets the ticket as a further parameter: "/views/a"
    // becomes "/views/a?trustedTicket=T", and "/views/a?tab=1" becomes
    // "/views/a?tab=1&trustedTicket=T".
    const char separator = url->find('?') == std::string::npos ? '?' : '&';
    return JsonReply(200, boost::json::object{{"url", *url + separator + "trustedTicket=" + ticket}});
}

} // namespace

// Our platform server connection below "/platform/api/1.0" (the shapes are ours). Requests after
// sign-in carry "Authorization: Bearer <access token>"; failures are error replies like the
// service's ({"error": {"errorId", "message", "stack"}}). A token set is
// {"deviceId", "authorizationId", "refreshToken", "accessToken", "serverPod", "useSSL", "site",
// "userEmail"}.
//   GET  auth/info[?site=S]  -> {"authenticationTypes", "currentAuthenticationType",
//                                "refreshTokensEnabled", "siteListAvailable"}
//   POST auth/signin {"userName", "password"[, "site"]} -> {"accessToken", "sessionId",
//        "user": {"name", "email"}, "site": {"uri", "name"}}; 401 wrong password; 404
//        SiteUnavailableException; 409 SiteRequiredException with "sites" when the user must choose
//   POST auth/switch-site {"site"} -> {"accessToken", "site"}; the old access token ends
//   POST auth/tokens {"deviceId", "authorizationId"} -> a token set for the session's site;
//        403 when the site allows no refresh tokens
//   POST auth/refresh {"deviceId", "authorizationId", "refreshToken"} (no Authorization) -> the
//        rotated token set; the refresh token presented is spent, so using it again gives 401
//   POST auth/revoke {"refreshToken"} -> {"revoked": true | false}
//   GET  sites -> {"sites": [{"uri", "name"}]}
//   GET  sites/S/datasources?uri=U | ?name=N[&project=P] -> {"datasources": [0 or 1 data source]}
//        where a data source is {"id", "uri", "name", "projectName", "siteUri", "lastPublishedAt",
//        "extractsRefreshedAt", "extractsIncrementedAt"}
//   GET  sites/S/datasources/ID -> {"datasource": {...}}
//   GET  sites/S/datasources/ID/definition -> the definition document without its extract,
//        with Content-Disposition naming a ".cds" file
//   POST sites/S/datasources/ID/extract?refreshType=FULL|INCREMENTAL, body the SQLite extract file
//        -> {"datasource": {...}, "receivedBytes"}
//   GET  sites/S/projects?name=N | ?default=true -> {"projects": [0 or 1 {"id", "name"}]}
//   POST sites/S/trusted-ticket {"url"} -> {"url": the address with "trustedTicket=<ticket>" added}
const std::vector<BuiltInRoute> &PlatformRoutes()
{
    // Puts the shared base path in front, so a pattern in the table shows only what differs. A '*'
    // stands for one path segment, and its place must fit the segment positions defined at the
    // top.
    const auto platformPattern = [](const char *below) { return PathPattern(std::string(kPlatformBasePath) + below); };
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls do not parse the patterns again.
    static const std::vector<BuiltInRoute> routes{
        {"GET", platformPattern("/auth/info"), AuthInfo},
        {"POST", platformPattern("/auth/signin"), SignIn},
        {"POST", platformPattern("/auth/switch-site"), SwitchSite},
        {"POST", platformPattern("/auth/tokens"), IssueTokens},
        {"POST", platformPattern("/auth/refresh"), RefreshTokens},
        {"POST", platformPattern("/auth/revoke"), RevokeToken},
        {"GET", platformPattern("/sites"), ListSites},
        {"GET", platformPattern("/sites/*/datasources"), FindDataSources},
        {"GET", platformPattern("/sites/*/datasources/*"), GetDataSource},
        {"GET", platformPattern("/sites/*/datasources/*/definition"), DownloadDefinition},
        {"POST", platformPattern("/sites/*/datasources/*/extract"), PublishExtract},
        {"GET", platformPattern("/sites/*/projects"), FindProjects},
        {"POST", platformPattern("/sites/*/trusted-ticket"), TrustedTicket},
    };
    return routes;
}

} // namespace CorStandin::Routes
