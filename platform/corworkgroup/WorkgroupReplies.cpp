/*
 * Turns the HTTP status and bytes of a server reply into typed values or typed exceptions.
 * FromBytes parses once and only records whether that worked; the readers then call
 * RequireSuccess, which tests the status first and the body second, and pick their members out of
 * the JSON object. The small helpers above them treat a member of the wrong JSON type like a
 * missing one, so each reader decides alone which members it insists on. Readers that fill a
 * caller's record check the required members before they write to it.
 */
#include "platform/corworkgroup/WorkgroupReplies.h"

#include "platform/corcore/JsonParse.h"

#include <boost/json.hpp>

#include <limits>
#include <optional>

namespace {

const char kSiteRequiredId[] = "SiteRequiredException";

// Absent, null and non-string members all give the empty text, so one isEmpty() test in a caller
// covers these cases and an empty string too.
TString StringOf(const boost::json::object &object, const char *key)
{
    const boost::json::value *value = object.if_contains(key);
    if (!value || !value->is_string())
        return TString();
    const boost::json::string &text = value->get_string();
    return TString::fromUtf8(std::string_view(text.data(), text.size()));
}

bool BoolOf(const boost::json::object &object, const char *key, bool fallback)
{
    const boost::json::value *value = object.if_contains(key);
    // The condition groups as (value && is_bool()) ? ... : ..., so a null pointer is not followed.
    // A text "true" is no boolean and gives the fallback.
    return value && value->is_bool() ? value->get_bool() : fallback;
}

// The pointer leads into the given object and holds only while that object lives unchanged.
const boost::json::object *ObjectOf(const boost::json::object &object, const char *key)
{
    const boost::json::value *value = object.if_contains(key);
    return value && value->is_object() ? &value->get_object() : nullptr;
}

// Serves the site list and the SiteRequiredException refusal alike, and both keep "sites" at the
// top level of the body. A missing list gives an empty result, not an error; order and duplicates
// stay as sent, and a site without a name gets an empty one.
WorkgroupSiteList SitesOf(const boost::json::object &object)
{
    WorkgroupSiteList sites;
    const boost::json::value *list = object.if_contains("sites");
    if (!list || !list->is_array())
        return sites;
    for (const boost::json::value &element : list->get_array()) {
        if (!element.is_object())
            continue;
        const TString uri = StringOf(element.get_object(), "uri");
        if (!uri.isEmpty())
            sites.emplace_back(uri, StringOf(element.get_object(), "name"));
    }
    return sites;
}

// A number beyond int is no type: cut to int it would name another one.
std::optional<int> AuthenticationType(const boost::json::value &value)
{
    // The kind is tested first because the parser also yields doubles and, above the int64 range,
    // uint64 values; neither counts as a type. For example 2 gives 2, 2.0 gives nothing, and
    // 4294967298 gives nothing where a cast would commonly have made it 2.
    if (!value.is_int64() || value.get_int64() < std::numeric_limits<int>::min() ||
        value.get_int64() > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value.get_int64());
}

void TakeTokenSet(const WorkgroupReply &reply, WorkgroupConnection::WorkgroupTokens &tokens)
{
    const boost::json::object &set = reply.body;
    const TString refreshToken = StringOf(set, "refreshToken");
    const TString accessToken = StringOf(set, "accessToken");
    // Both tokens are checked before the first assignment, which is what leaves the record
    // untouched when this throws.
    if (refreshToken.isEmpty() || accessToken.isEmpty())
        throw UnexpectedResponseException(TString(), TString(u"The server's token set is incomplete."), reply.status);
    tokens.refreshToken = refreshToken;
    tokens.accessToken = accessToken;
    // An authorization id, site or e-mail that the reply omits keeps its earlier value, as does
    // useSSL; a refresh may therefore answer with the tokens alone. serverPod is the exception: it
    // is overwritten even with the empty text.
    const TString authorizationId = StringOf(set, "authorizationId");
    if (!authorizationId.isEmpty())
        tokens.authorizationId = authorizationId;
    tokens.serverPod = StringOf(set, "serverPod");
    const TString site = StringOf(set, "site");
    if (!site.isEmpty())
        tokens.site = site;
    const TString email = StringOf(set, "userEmail");
    if (!email.isEmpty())
        tokens.userEmail = email;
    tokens.useSsl = BoolOf(set, "useSSL", tokens.useSsl);
}

} // namespace

WorkgroupReply WorkgroupReply::FromBytes(unsigned status, std::string_view bytes)
{
    WorkgroupReply reply;
    reply.status = status;
    reply.byteCount = bytes.size();
    // A failed parse is not thrown here, since a refusal may carry a body that is no JSON and its
    // status still has to reach the caller.
    reply.readable = CorJson::TryParseBoundedObject(bytes, reply.body);
    return reply;
}

TString WorkgroupReply::ErrorId() const
{
    const boost::json::object *error = ObjectOf(body, "error");
    return error ? StringOf(*error, "errorId") : TString();
}

TString WorkgroupReply::ErrorMessage() const
{
    const boost::json::object *error = ObjectOf(body, "error");
    const TString message = error ? StringOf(*error, "message") : TString();
    if (!message.isEmpty())
        return message;
    // Stands in when the body has no error text: a bare 502 reads "The server answered with HTTP
    // status 502."
    return TString(u"The server answered with HTTP status ") + TString::number(status) + u".";
}

const WorkgroupReply &WorkgroupReply::RequireReadable() const
{
    if (readable)
        return *this;
    // After RequireSuccess the status carried here is a success code such as 200, so a caller
    // cannot take it for a refusal code.
    throw UnexpectedResponseException(TString(),
        TString(u"The server's reply of ") + TString::number(static_cast<unsigned long long>(byteCount)) +
            u" bytes could not be read.",
        status);
}

void WorkgroupReply::ThrowRefusal() const
{
    // 401 is decided before the error id: a 401 that also names SiteRequiredException becomes
    // AuthenticationException, while a 403 with that id becomes SiteRequiredException and carries
    // the sites.
    if (status == 401)
        throw AuthenticationException(ErrorMessage(), status);
    if (ErrorId() == TString::fromUtf8(kSiteRequiredId))
        throw SiteRequiredException(ErrorMessage(), SitesOf(body));
    throw UnexpectedResponseException(ErrorId(), ErrorMessage(), status);
}

const WorkgroupReply &WorkgroupReply::RequireSuccess() const
{
    // The status goes first, so an unreadable 500 is raised as a refusal and not as an unreadable
    // reply.
    if (!IsSuccess())
        ThrowRefusal();
    return RequireReadable();
}

namespace WorkgroupReplies {

void ReadTokenSet(const WorkgroupReply &reply, WorkgroupConnection::WorkgroupTokens &tokens)
{
    reply.RequireSuccess();
    TakeTokenSet(reply, tokens);
}

void ReadRefreshedTokenSet(const WorkgroupReply &reply, WorkgroupConnection::WorkgroupTokens &tokens)
{
    // Every refusal of a refresh token is about who the client is; the status tells the caller why.
    if (!reply.IsSuccess())
        throw AuthenticationException(reply.ErrorMessage(), reply.status);
    // RequireSuccess would add nothing here, as the status is already known to be good. With
    // status 400 the test above gives AuthenticationException where ThrowRefusal could give
    // UnexpectedResponseException; an incomplete set in a 200 still raises the latter.
    reply.RequireReadable();
    TakeTokenSet(reply, tokens);
}

std::shared_ptr<WorkgroupAuthInfo> ReadAuthInfo(const WorkgroupReply &reply)
{
    reply.RequireSuccess();
    auto info = std::make_shared<WorkgroupAuthInfo>();
    std::vector<int> types;
    if (const boost::json::value *list = reply.body.if_contains("authenticationTypes"); list && list->is_array()) {
        for (const boost::json::value &type : list->get_array()) {
            // An element that is no valid type is dropped without failing the reply: [1, "x", 4]
            // gives 1 and 4.
            if (const std::optional<int> number = AuthenticationType(type))
                types.push_back(*number);
        }
    }
    info->setAuthTypes(std::move(types));
    if (const boost::json::value *current = reply.body.if_contains("currentAuthenticationType")) {
        // When the member is missing or no valid type, the current type keeps the 0 it was
        // constructed with.
        if (const std::optional<int> number = AuthenticationType(*current))
            info->setCurrAuth(*number);
    }
    info->SetRefreshTokenEnabled(BoolOf(reply.body, "refreshTokensEnabled", false));
    info->SetSiteListAvailable(BoolOf(reply.body, "siteListAvailable", false));
    return info;
}

SignIn ReadSignIn(const WorkgroupReply &reply)
{
    reply.RequireSuccess();
    SignIn signIn;
    signIn.accessToken = StringOf(reply.body, "accessToken");
    if (signIn.accessToken.isEmpty())
        throw UnexpectedResponseException(TString(), TString(u"The sign-in reply holds no session."), reply.status);
    // Made even when the reply has no "user" object, so that the pointer is never null; name and
    // e-mail are then empty.
    signIn.user = std::make_shared<WorkgroupUser>();
    if (const boost::json::object *userObject = ObjectOf(reply.body, "user")) {
        signIn.user->SetName(StringOf(*userObject, "name"));
        signIn.user->SetEmail(StringOf(*userObject, "email"));
    }
    if (const boost::json::object *site = ObjectOf(reply.body, "site"))
        signIn.user->SetSite(StringOf(*site, "uri"), StringOf(*site, "name"));
    signIn.sessionId = StringOf(reply.body, "sessionId");
    return signIn;
}

WorkgroupSiteList ReadSiteList(const WorkgroupReply &reply)
{
    reply.RequireSuccess();
    return SitesOf(reply.body);
}

TString ReadSiteSwitch(const WorkgroupReply &reply, WorkgroupUser &user)
{
    reply.RequireSuccess();
    const TString accessToken = StringOf(reply.body, "accessToken");
    // Checked before SetSite, so a reply without a token does not move the user to another site. A
    // reply with a token but no "site" object leaves the user's site as it was.
    if (accessToken.isEmpty())
        throw UnexpectedResponseException(TString(), TString(u"The site switch holds no session."), reply.status);
    if (const boost::json::object *siteObject = ObjectOf(reply.body, "site"))
        user.SetSite(StringOf(*siteObject, "uri"), StringOf(*siteObject, "name"));
    return accessToken;
}

bool ReadRevoked(const WorkgroupReply &reply)
{
    reply.RequireSuccess();
    // A success that lacks the member counts as not revoked.
    return BoolOf(reply.body, "revoked", false);
}

RefCntPtr<WorkgroupObject> ReadFirstObject(const WorkgroupReply &reply, const char *arrayMember)
{
    reply.RequireSuccess();
    const boost::json::value *list = reply.body.if_contains(arrayMember);
    if (!list || !list->is_array()) {
        throw UnexpectedResponseException(
            TString(), TString(u"The reply holds no list ") + TString::fromUtf8(arrayMember) + u".", reply.status);
    }
    for (const boost::json::value &element : list->get_array()) {
        if (!element.is_object())
            continue;
        const boost::json::object &object = element.get_object();
        TString id = StringOf(object, "id");
        // The id may be a text or an integer. StringOf has given the empty text for an integer,
        // which is now written out in decimal, so 7 and "7" give the same id. Both integer kinds
        // are needed because the parser uses uint64 for values above the int64 range.
        if (const boost::json::value *number = object.if_contains("id"); number && number->is_int64())
            id = TString::fromUtf8(std::to_string(number->get_int64()));
        else if (number && number->is_uint64())
            id = TString::fromUtf8(std::to_string(number->get_uint64()));
        // Objects without an id are passed over, so null also comes back when no element has one.
        // From [{"name":"a"},{"id":7,"name":"b"}] the result is 7 and "b".
        if (id.isEmpty())
            continue;
        RefCntPtr<WorkgroupObject> found(new WorkgroupObject());
        found->SetID(id);
        found->SetName(StringOf(object, "name"));
        return found;
    }
    return nullptr;
}

TString ReadTrustedTicketUrl(const WorkgroupReply &reply)
{
    reply.RequireSuccess();
    const TString url = StringOf(reply.body, "url");
    if (url.isEmpty())
        throw UnexpectedResponseException(
            TString(), TString(u"The trusted-ticket reply holds no address."), reply.status);
    return url;
}

std::uint64_t ReadReceivedBytes(const WorkgroupReply &reply)
{
    reply.RequireSuccess();
    const boost::json::value *count = reply.body.if_contains("receivedBytes");
    // The parser stores a count as uint64 only when it exceeds the int64 range, so ordinary counts
    // arrive through the signed branch below. Zero is a valid count; a negative or fractional
    // number is refused like a missing one.
    if (count && count->is_uint64())
        return count->get_uint64();
    if (count && count->is_int64() && count->get_int64() >= 0)
        return static_cast<std::uint64_t>(count->get_int64());
    throw UnexpectedResponseException(TString(), TString(u"The publish reply holds no byte count."), reply.status);
}

} // namespace WorkgroupReplies
