#include "tools/hosted-standin/RouteHelpers.h"
#include "tools/hosted-standin/UrlDecoding.h"

namespace CorStandin::Routes {
namespace {

// Single sign-on is the server's sign-in mode 2; in any other mode there is no page.
constexpr int kSingleSignOnMode = 2;

ScriptedReply HtmlReply(unsigned status, std::string body)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

std::string FormPage(const char *notice)
{
    return std::string("<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body>\n") + notice +
        "<form id=\"signin\" method=\"post\" action=\"" + kSignOnPostPath +
        "\">\n<label>Email <input type=\"text\" id=\"email\" name=\"email\"></label>\n"
        "<label>Password <input type=\"password\" id=\"password\" name=\"password\"></label>\n"
        "<button type=\"submit\" id=\"send\">Sign in</button>\n</form>\n</body></html>\n";
}

ScriptedReply NoPage()
{
    return HtmlReply(404, "<!DOCTYPE html>\n<html><body>This server does not sign in through a page.</body></html>\n");
}

// The first value of a field of an application/x-www-form-urlencoded body, where "+" is a blank.
std::optional<std::string> FormValue(std::string_view body, std::string_view name)
{
    while (!body.empty()) {
        const std::size_t end = body.find('&');
        std::string_view pair = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        const std::size_t equals = pair.find('=');
        std::string key(pair.substr(0, equals));
        std::string value(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        for (char &character : key)
            character = character == '+' ? ' ' : character;
        for (char &character : value)
            character = character == '+' ? ' ' : character;
        const auto decodedKey = PercentDecode(key);
        if (!decodedKey || *decodedKey != name)
            continue;
        return PercentDecode(value);
    }
    return std::nullopt;
}

ScriptedReply ShowPage(const RecordedRequest &, ServiceModel &model)
{
    if (model.ServerAuthenticationType() != kSingleSignOnMode)
        return NoPage();
    return HtmlReply(200, FormPage(""));
}

// The password is checked here as the service's page would; the client then signs in with what
// the user typed.
ScriptedReply SendPassword(const RecordedRequest &request, ServiceModel &model)
{
    if (model.ServerAuthenticationType() != kSingleSignOnMode)
        return NoPage();
    const std::shared_ptr<const std::string> body = request.SharedBody();
    const auto email = FormValue(*body, "email");
    const auto password = FormValue(*body, "password");
    if (!email || !password || !model.CheckPassword(*email, *password))
        return HtmlReply(401, FormPage("<p id=\"notice\">Wrong e-mail or password.</p>\n"));
    return HtmlReply(200,
        "<!DOCTYPE html>\n<html><head><title>Signed in</title></head><body><p id=\"done\">You are signed "
        "in.</p></body></html>\n");
}

} // namespace

//   GET  platform/sso/signin        -> the sign-in page: a form with input#email and input#password
//                                      posting to sendPassword (404 unless the server is in mode 2)
//   POST platform/sso/sendPassword  -> 200 when the e-mail and password are a user's, else 401 and
//                                      the form again
const std::vector<BuiltInRoute> &SignOnPageRoutes()
{
    static const std::vector<BuiltInRoute> routes{
        {"GET", PathPattern(kSignOnPagePath), ShowPage},
        {"POST", PathPattern(kSignOnPostPath), SendPassword},
    };
    return routes;
}

} // namespace CorStandin::Routes
