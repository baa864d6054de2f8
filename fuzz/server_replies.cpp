// The first byte picks the reader, the second the HTTP status; the rest is the body. The replies
// have no writer on the client, so the properties are those of the connection: a refusal is one
// of its typed errors carrying the reply's status, a failed read leaves the caller's values as
// they were, and a value read holds what the connection relies on.
#include "fuzz/FuzzTarget.h"

#include "platform/corworkgroup/WorkgroupReplies.h"

#include <boost/json.hpp>

#include <limits>
#include <optional>

namespace {

// The first four are successes and the others are not, with 199 and 300 just outside the range.
// The second input byte picks one modulo the array's size: byte 22 gives index 8, status 401.
const unsigned kStatuses[] = {200, 201, 204, 299, 0, 199, 300, 400, 401, 403, 404, 409, 500, 503};

// None means that the reader returned normally; each other value stands for one of the exception
// types that Attempt catches.
enum class Refusal { None, Authentication, Unexpected, SiteRequired };

// Runs one reader and turns its typed exceptions into a Refusal, so that the checks below can
// compare outcomes. An exception of any other type is not caught and leaves the target, which
// makes it a failure. The reader hands its result over through the variables its lambda captures.
template<typename Read>
Refusal Attempt(const WorkgroupReply &reply, Read read)
{
    try {
        read();
    } catch (const AuthenticationException &error) {
        CorFuzz::Check(error.GetHttpStatus() == reply.status, "an authentication refusal names another status");
        return Refusal::Authentication;
    } catch (const UnexpectedResponseException &error) {
        CorFuzz::Check(error.GetHttpStatus() == reply.status, "an unexpected reply names another status");
        return Refusal::Unexpected;
    } catch (const SiteRequiredException &error) {
        // Having to choose a site is a refusal, so it must come with a status outside the success
        // range, and each site offered needs an identifier to be chosen by.
        CorFuzz::Check(!reply.IsSuccess(), "a success was taken for a site to choose");
        for (const auto &site : error.GetSites())
            CorFuzz::Check(!site.first.isEmpty(), "a site to choose has no identifier");
        return Refusal::SiteRequired;
    }
    // Reached only when the reader did not throw. Both conditions are needed: a 200 whose body
    // could not be read must be refused just as a 500 is.
    CorFuzz::Check(reply.IsSuccess() && reply.readable, "a refusal or an unreadable reply was read as a value");
    return Refusal::None;
}

// Called once a reply is known to be refused. Only 401 fixes the kind of refusal; for other
// statuses the kind is left open here.
void CheckCommonRefusal(const WorkgroupReply &reply, Refusal refusal)
{
    if (reply.status == 401)
        CorFuzz::Check(refusal == Refusal::Authentication, "a 401 is not an authentication refusal");
}

// Each text field gets its own non-empty value, so a field that is cleared, overwritten or swapped
// with another shows up in SameTokens. A fresh copy is built on each call, so the comparison never
// uses the set that the reader was given.
WorkgroupConnection::WorkgroupTokens Sentinel()
{
    WorkgroupConnection::WorkgroupTokens tokens;
    tokens.serverPod = TString(u"pod");
    tokens.site = TString(u"site");
    tokens.userEmail = TString(u"user@example.com");
    tokens.refreshToken = TString(u"refresh");
    tokens.accessToken = TString(u"access");
    tokens.deviceId = TString(u"device");
    tokens.authorizationId = TString(u"authorization");
    tokens.useSsl = true;
    return tokens;
}

// Compares the same fields that Sentinel fills. A field added to the tokens has to be added in
// both places, or a change to it goes unnoticed.
bool SameTokens(const WorkgroupConnection::WorkgroupTokens &a, const WorkgroupConnection::WorkgroupTokens &b)
{
    return a.serverPod == b.serverPod && a.site == b.site && a.userEmail == b.userEmail &&
        a.refreshToken == b.refreshToken && a.accessToken == b.accessToken && a.deviceId == b.deviceId &&
        a.authorizationId == b.authorizationId && a.useSsl == b.useSsl;
}

// Runs either token reader over a filled set, since both take the caller's tokens by reference and
// share the rules for what a refusal or a success leaves behind.
void TokenSet(const WorkgroupReply &reply, bool refreshed)
{
    WorkgroupConnection::WorkgroupTokens tokens = Sentinel();
    const Refusal refusal = Attempt(reply, [&] {
        if (refreshed)
            WorkgroupReplies::ReadRefreshedTokenSet(reply, tokens);
        else
            WorkgroupReplies::ReadTokenSet(reply, tokens);
    });
    if (refusal != Refusal::None) {
        CorFuzz::Check(SameTokens(tokens, Sentinel()), "a refused token set changed the tokens");
        // Refreshing is stricter than the first read: any failing status, even 500, must count as
        // an authentication refusal. A success status with a bad body may still be refused in
        // another way.
        if (refreshed && !reply.IsSuccess())
            CorFuzz::Check(refusal == Refusal::Authentication, "a refused refresh is not an authentication refusal");
        CheckCommonRefusal(reply, refusal);
        return;
    }
    CorFuzz::Check(!tokens.refreshToken.isEmpty() && !tokens.accessToken.isEmpty(), "a token set lacks a token");
    // The device id is the caller's own and must survive a successful read, unlike the tokens,
    // which the reply may replace.
    CorFuzz::Check(tokens.deviceId == Sentinel().deviceId, "a token set changed the device id");
}

// An authentication type is an integer of the reply within int's range; any other is no type.
std::optional<int> TypeOf(const boost::json::value &value)
{
    // A number with a fraction part, such as 3.0, is held as a double and so is no type;
    // 2147483648 is an integer but lies one past int's maximum and is dropped as well.
    if (value.is_int64() && value.get_int64() >= std::numeric_limits<int>::min() &&
        value.get_int64() <= std::numeric_limits<int>::max())
        return static_cast<int>(value.get_int64());
    return std::nullopt;
}

void AuthInfo(const WorkgroupReply &reply)
{
    std::shared_ptr<WorkgroupAuthInfo> info;
    const Refusal refusal = Attempt(reply, [&] { info = WorkgroupReplies::ReadAuthInfo(reply); });
    if (refusal != Refusal::None) {
        CheckCommonRefusal(reply, refusal);
        return;
    }
    CorFuzz::Check(info != nullptr, "no authentication information was read");
    std::vector<int> expected;
    // The expected list is worked out from the body independently of the reader. A missing or
    // non-array member gives an empty list, and unusable elements are skipped with the order kept:
    // [1, "x", 2.5, 4] gives 1 and 4.
    if (const boost::json::value *list = reply.body.if_contains("authenticationTypes"); list && list->is_array()) {
        for (const boost::json::value &element : list->get_array()) {
            if (const std::optional<int> type = TypeOf(element))
                expected.push_back(*type);
        }
    }
    CorFuzz::Check(info->getAuthTypes() == expected, "the authentication types are not the reply's");
    const boost::json::value *current = reply.body.if_contains("currentAuthenticationType");
    const std::optional<int> currentType = current ? TypeOf(*current) : std::nullopt;
    // An absent or unusable current type has to read as 0.
    CorFuzz::Check(
        info->getCurrAuth() == currentType.value_or(0), "the current authentication type is not the reply's");
}

void SignIn(const WorkgroupReply &reply)
{
    WorkgroupReplies::SignIn signIn;
    const Refusal refusal = Attempt(reply, [&] { signIn = WorkgroupReplies::ReadSignIn(reply); });
    if (refusal != Refusal::None) {
        CheckCommonRefusal(reply, refusal);
        return;
    }
    CorFuzz::Check(!signIn.accessToken.isEmpty() && signIn.user, "a sign-in was read without a session or user");
}

void SiteList(const WorkgroupReply &reply)
{
    WorkgroupSiteList sites;
    const Refusal refusal = Attempt(reply, [&] { sites = WorkgroupReplies::ReadSiteList(reply); });
    if (refusal != Refusal::None) {
        CheckCommonRefusal(reply, refusal);
        return;
    }
    for (const auto &site : sites)
        CorFuzz::Check(!site.first.isEmpty(), "a listed site has no identifier");
}

void SiteSwitch(const WorkgroupReply &reply)
{
    WorkgroupUser user;
    // Known values are set first, so that a change to the name, the e-mail address or the site can
    // be told after the read.
    user.SetName(TString(u"user"));
    user.SetEmail(TString(u"user@example.com"));
    user.SetSite(TString(u"old"), TString(u"Old"));
    TString accessToken;
    const Refusal refusal = Attempt(reply, [&] { accessToken = WorkgroupReplies::ReadSiteSwitch(reply, user); });
    // Checked before the outcome is looked at, because the user's identity must hold after a
    // success as well as after a refusal; only the site may change, and only on success.
    CorFuzz::Check(user.GetName() == TString(u"user") && user.GetEmail() == TString(u"user@example.com"),
        "a site switch changed who the user is");
    if (refusal != Refusal::None) {
        CorFuzz::Check(user.GetSiteNamespace() == TString(u"old") && user.GetSiteDisplayName() == TString(u"Old"),
            "a refused site switch changed the site");
        CheckCommonRefusal(reply, refusal);
        return;
    }
    CorFuzz::Check(!accessToken.isEmpty(), "a site switch was read without a session");
}

void Revoked(const WorkgroupReply &reply)
{
    // This reader gives no value back, so a success has nothing to check beyond what Attempt
    // already requires of the status and the body.
    const Refusal refusal = Attempt(reply, [&] { WorkgroupReplies::ReadRevoked(reply); });
    if (refusal != Refusal::None)
        CheckCommonRefusal(reply, refusal);
}

void FirstObject(const WorkgroupReply &reply)
{
    RefCntPtr<WorkgroupObject> found;
    const Refusal refusal = Attempt(reply, [&] { found = WorkgroupReplies::ReadFirstObject(reply, "datasources"); });
    if (refusal != Refusal::None) {
        CheckCommonRefusal(reply, refusal);
        return;
    }
    // A null result is accepted as a reply without an object; only an object that was found must
    // have an identifier.
    CorFuzz::Check(!found || !found->GetID().isEmpty(), "an object was read without its identifier");
}

void TrustedTicketUrl(const WorkgroupReply &reply)
{
    TString url;
    const Refusal refusal = Attempt(reply, [&] { url = WorkgroupReplies::ReadTrustedTicketUrl(reply); });
    if (refusal != Refusal::None) {
        CheckCommonRefusal(reply, refusal);
        return;
    }
    CorFuzz::Check(!url.isEmpty(), "a trusted-ticket address was read empty");
}

void ReceivedBytes(const WorkgroupReply &reply)
{
    const Refusal refusal = Attempt(reply, [&] { WorkgroupReplies::ReadReceivedBytes(reply); });
    if (refusal != Refusal::None)
        CheckCommonRefusal(reply, refusal);
}

} // namespace

COR_FUZZ_TARGET(server_replies)
{
    // Both selector bytes must be there; with exactly two bytes the body is empty and is still
    // tried.
    if (size < 2)
        return;
    const WorkgroupReply reply =
        WorkgroupReply::FromBytes(kStatuses[data[1] % std::size(kStatuses)], CorFuzz::Bytes(data + 2, size - 2));
    // The default takes the remaining value, 9. A new reader needs a larger modulus as well as a
    // case, and changing either changes which reader an existing input reaches.
    switch (data[0] % 10) {
    case 0:
        return TokenSet(reply, false);
    case 1:
        return TokenSet(reply, true);
    case 2:
        return AuthInfo(reply);
    case 3:
        return SignIn(reply);
    case 4:
        return SiteList(reply);
    case 5:
        return SiteSwitch(reply);
    case 6:
        return Revoked(reply);
    case 7:
        return FirstObject(reply);
    case 8:
        return TrustedTicketUrl(reply);
    default:
        return ReceivedBytes(reply);
    }
}
