#pragma once

#include "tools/hosted-standin/ScriptedReply.h"
#include "tools/hosted-standin/ServiceModel.h"

namespace CorStandin {

// Where the two surfaces of the stand-in live below its root URL. The client appends the first to
// its remote agent service URL; the second is our own platform server connection.
inline constexpr char kRemoteAgentBasePath[] = "/remoteagentservice/api/1.0";
inline constexpr char kPlatformBasePath[] = "/platform/api/1.0";
// The single sign-on page of the service (mode 2) and the address its form posts to.
inline constexpr char kSignOnPagePath[] = "/platform/sso/signin";
inline constexpr char kSignOnPostPath[] = "/platform/sso/sendPassword";

// The errorId values of the stand-in's error replies. The first is the service's own, which the
// client matches; the rest are ours.
namespace ErrorIds {
inline constexpr char kAgentNotFound[] = "RemoteAgentServiceErrors.AGENT_NOT_FOUND";
inline constexpr char kAgentNameConflict[] = "RemoteAgentServiceErrors.AGENT_NAME_CONFLICT";
inline constexpr char kSiteNotFound[] = "RemoteAgentServiceErrors.SITE_NOT_FOUND";
inline constexpr char kDataSourceNotFound[] = "RemoteAgentServiceErrors.DATASOURCE_NOT_FOUND";
inline constexpr char kWorkflowNotFound[] = "RemoteAgentServiceErrors.WORKFLOW_NOT_FOUND";
inline constexpr char kUnauthorized[] = "RemoteAgentServiceErrors.UNAUTHORIZED";
inline constexpr char kBadRequest[] = "RemoteAgentServiceErrors.BAD_REQUEST";
inline constexpr char kResourceNotFound[] = "RemoteAgentServiceErrors.RESOURCE_NOT_FOUND";
inline constexpr char kMethodNotAllowed[] = "RemoteAgentServiceErrors.METHOD_NOT_ALLOWED";
inline constexpr char kInternalError[] = "RemoteAgentServiceErrors.INTERNAL_ERROR";
inline constexpr char kAuthenticationFailed[] = "Platform.AUTHENTICATION_FAILED";
inline constexpr char kRefreshTokenSpent[] = "Platform.REFRESH_TOKEN_SPENT";
inline constexpr char kInvalidRefreshToken[] = "Platform.INVALID_REFRESH_TOKEN";
inline constexpr char kRefreshTokensDisabled[] = "Platform.REFRESH_TOKENS_DISABLED";
inline constexpr char kInvalidExtract[] = "Platform.INVALID_EXTRACT";
inline constexpr char kPlatformNotFound[] = "Platform.NOT_FOUND";
inline constexpr char kPlatformBadRequest[] = "Platform.BAD_REQUEST";
inline constexpr char kSiteRequired[] = "SiteRequiredException";
inline constexpr char kSiteUnavailable[] = "SiteUnavailableException";
} // namespace ErrorIds

// The answer of the stand-in's own service model to a request no script took: the remote agent
// REST interface, the platform endpoints, or an error reply (unknown path 404, wrong method 405,
// undecodable path 400).
ScriptedReply AnswerFromModel(const RecordedRequest &request, ServiceModel &model);

} // namespace CorStandin
