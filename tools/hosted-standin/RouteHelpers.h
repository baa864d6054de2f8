#pragma once

// Shared by the built-in route tables only; keeps Boost.JSON out of the public headers.

#include "tools/hosted-standin/RouteTable.h"
#include "tools/hosted-standin/ServiceModel.h"
#include "tools/hosted-standin/ServiceRoutes.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <optional>
#include <string>
#include <vector>

namespace CorStandin::Routes {

using Handler = ScriptedReply (*)(const RecordedRequest &, ServiceModel &);

struct BuiltInRoute
{
    const char *method;
    PathPattern pattern;
    Handler handler;
};

const std::vector<BuiltInRoute> &RemoteAgentRoutes();
const std::vector<BuiltInRoute> &PlatformRoutes();
const std::vector<BuiltInRoute> &SignOnPageRoutes();

ScriptedReply JsonReply(unsigned status, const boost::json::object &object);

// The body as a JSON object, with the depth limit every reader of outside text keeps; nothing for
// an empty, oversized or malformed body or one that is not an object.
std::optional<boost::json::object> ParseObjectBody(const std::string &body);
// A string member, or nothing when it is missing or not a string.
std::optional<std::string> StringMember(const boost::json::object &object, const char *key);

// The sender of a request: "Bearer" with a live access token, or (when allowBasic) "Basic" with a
// user's name and password. The scheme word is matched without regard to case.
std::optional<Identity> Authenticate(const RecordedRequest &request, const ServiceModel &model, bool allowBasic);

// [{"uri", "name"}] of the user's sites, the site list both surfaces answer with.
boost::json::array SitesOfUserJson(const ServiceModel &model, const std::string &userName);

// A decimal number of at most 32 bits, all digits.
std::optional<std::uint32_t> ParseId(const std::string &text);

} // namespace CorStandin::Routes
