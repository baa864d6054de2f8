/*
 * Turns raw request parts into checked values for the route handlers and builds JSON answers from
 * the service model. The readers report bad input as an empty optional instead of throwing, so a
 * handler can choose the error reply itself. Authenticate reads the Authorization header, decodes
 * Basic credentials through DecodeBase64 and asks the ServiceModel whether the token or password
 * is known. Nothing here keeps state between calls.
 */
#include "tools/hosted-standin/RouteHelpers.h"

#include "tools/hosted-standin/UrlDecoding.h"

#include <boost/json.hpp>
#include <openssl/evp.h>

#include <limits>

namespace CorStandin::Routes {
namespace {

// Request bodies of the JSON routes are small records; anything near this is a fault.
constexpr std::size_t kMaxJsonBodyBytes = 4u * 1024u * 1024u;
constexpr unsigned kMaxJsonDepth = 64;

// Every four characters become three bytes, so "YTo=" first yields three bytes and, less one for
// the padding, ends as "a:". Empty text and lengths that are not a multiple of four are refused
// before OpenSSL sees them.
std::optional<std::string> DecodeBase64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::string decoded(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(decoded.data()),
        reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // The block decoder counts padding as zero bytes.
    std::size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    decoded.resize(static_cast<std::size_t>(length) - padding);
    return decoded;
}

} // namespace

ScriptedReply JsonReply(unsigned status, const boost::json::object &object)
{
    return ScriptedReply::Json(status, boost::json::serialize(object));
}

std::optional<boost::json::object> ParseObjectBody(const std::string &body)
{
    if (body.empty() || body.size() > kMaxJsonBodyBytes)
        return std::nullopt;
    boost::json::parse_options options;
    options.max_depth = kMaxJsonDepth;
    boost::system::error_code error;
    // The overload with an error code reports malformed text through error rather than by an
    // exception.
    boost::json::value value = boost::json::parse(body, error, {}, options);
    if (error || !value.is_object())
        return std::nullopt;
    return std::move(value.as_object());
}

std::optional<std::string> StringMember(const boost::json::object &object, const char *key)
{
    const boost::json::value *member = object.if_contains(key);
    if (!member || !member->is_string())
        return std::nullopt;
    return std::string(member->as_string());
}

std::optional<Identity> Authenticate(const RecordedRequest &request, const ServiceModel &model, bool allowBasic)
{
    const std::string authorization = request.Header("Authorization");
    const std::size_t blank = authorization.find(' ');
    if (blank == std::string::npos)
        return std::nullopt;
    const std::string_view scheme = std::string_view(authorization).substr(0, blank);
    const std::string credentials = authorization.substr(blank + 1);
    if (EqualsIgnoringCase(scheme, "Bearer"))
        return model.FindAccessToken(credentials);
    if (!allowBasic || !EqualsIgnoringCase(scheme, "Basic"))
        return std::nullopt;
    const auto userAndPassword = DecodeBase64(credentials);
    if (!userAndPassword)
        return std::nullopt;
    // Only the first colon separates, so "ann:a:b" means user "ann" with password "a:b".
    const std::size_t colon = userAndPassword->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const std::string userName = userAndPassword->substr(0, colon);
    if (!model.CheckPassword(userName, userAndPassword->substr(colon + 1)))
        return std::nullopt;
    // Basic credentials name no site, token or device, so those parts of the identity stay empty.
    return Identity{userName, {}, {}, {}, {}};
}

boost::json::array SitesOfUserJson(const ServiceModel &model, const std::string &userName)
{
    boost::json::array sites;
    for (const SiteInfo &site : model.SitesOfUser(userName))
        sites.push_back(boost::json::object{{"uri", site.uri}, {"name", site.name}});
    return sites;
}

std::optional<std::uint32_t> ParseId(const std::string &text)
{
    // Ten digits are enough for 4294967295, and even 9999999999 fits the 64-bit sum, so the range
    // test after the loop sees the true value; "4294967296" is refused there.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace CorStandin::Routes
