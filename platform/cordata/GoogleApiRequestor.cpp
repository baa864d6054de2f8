/*
 * Turns path segments, parameters and body fields into JSONRequestInfo objects for a Google API;
 * nothing is sent here. GET and POST both end in MakeHTTPRequest, which attaches the token held at
 * that moment. A POST first has its fields written as one JSON object, where a table of member
 * names decides between a bare literal and a quoted string.
 */
#include "platform/cordata/GoogleApiRequestor.h"

#include "platform/cordata/GoogleAccessToken.h"

#include <boost/json.hpp>

#include <algorithm>

namespace {

// Members that the Google APIs expect typed, not as strings; the Make…Request calls carry every
// value as text.
enum class MemberType { kBoolean, kNumber };
const std::map<TString, MemberType> kTypedMembers{
    {TString(u"allowLargeResults"), MemberType::kBoolean},
    {TString(u"dryRun"), MemberType::kBoolean},
    {TString(u"maxResults"), MemberType::kNumber},
    {TString(u"timeoutMs"), MemberType::kNumber},
    {TString(u"useLegacySql"), MemberType::kBoolean},
};

// Takes an optional minus and 1 to 19 digits: "-5" passes, while "", "-" and a text of 20 digits
// do not.
bool IsDecimal(const TString &text)
{
    const size_t first = text.startsWith(u"-") ? 1 : 0;
    if (text.size() <= first || text.size() > first + 19)
        return false;
    return std::all_of(text.begin() + first, text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The member's value as JSON: a typed member's literal when its text is one, else a string.
TString MemberValueJSON(const TString &name, const TString &value)
{
    const auto typed = kTypedMembers.find(name);
    if (typed != kTypedMembers.end()) {
        if (typed->second == MemberType::kBoolean && (value == u"true" || value == u"false"))
            return value;
        if (typed->second == MemberType::kNumber && IsDecimal(value))
            return value;
    }
    // A typed member whose text does not fit its type also ends here: maxResults with "100" gives
    // the number 100, with "many" the string "many".
    return GoogleApiRequestor::MakeJSONStringLiteral(value);
}

} // namespace

GoogleApiRequestor::GoogleApiRequestor(TString oauthClient, RefCntPtr<GoogleAccessToken> accessToken)
    : m_oauthClient(std::move(oauthClient)), m_accessToken(std::move(accessToken))
{ }

GoogleApiRequestor::~GoogleApiRequestor() = default;

void GoogleApiRequestor::SetAccessToken(RefCntPtr<GoogleAccessToken> accessToken)
{
    m_accessToken = std::move(accessToken);
}

RefCntPtr<JSONRequestInfo> GoogleApiRequestor::MakeGetRequest(const std::vector<TString> &pathSegments,
    const TString &apiName, const TString &version, const Parameters &parameters, bool longRunning)
{
    return MakeHTTPRequest(TString(u"GET"), pathSegments, parameters, TString(), apiName, version, longRunning);
}

RefCntPtr<JSONRequestInfo> GoogleApiRequestor::MakePostRequest(const std::vector<TString> &pathSegments,
    const Parameters &bodyFields, const TString &apiName, const TString &version, bool longRunning)
{
    TString body(u"{");
    for (const auto &[name, value] : bodyFields) {
        // More than the opening brace means that a member was already written. The fields
        // maxResults=100 and query=q become {"maxResults":100,"query":"q"}; no fields give {}.
        if (body.size() > 1)
            body += u",";
        body += MakeJSONStringLiteral(name) + u":" + MemberValueJSON(name, value);
    }
    body += u"}";
    return MakeHTTPRequest(TString(u"POST"), pathSegments, {}, body, apiName, version, longRunning);
}

RefCntPtr<JSONRequestInfo> GoogleApiRequestor::MakeHTTPRequest(const TString &method,
    const std::vector<TString> &pathSegments, const Parameters &parameters, const TString &body, const TString &apiName,
    const TString &version, bool longRunning)
{
    RefCntPtr<JSONRequestInfo> request(new JSONRequestInfo(method, apiName, version, pathSegments));
    request->QueryParameters() = parameters;
    request->SetBody(body);
    request->SetLongRunning(longRunning);
    // The request keeps the token it gets here, so a later SetAccessToken affects only the
    // requests made after it.
    request->SetAccessToken(m_accessToken);
    return request;
}

TString GoogleApiRequestor::MakePostBodyJSON(const Parameters &members, bool quote)
{
    TString body(u"{");
    bool first = true;
    for (const auto &[name, value] : members) {
        if (!first)
            body += u",";
        first = false;
        // Without quote the value must already be complete JSON, as nothing checks it here; an
        // empty text would leave the member without a value.
        body += MakeJSONStringLiteral(name) + u":" + (quote ? MakeJSONStringLiteral(value) : value);
    }
    return body + u"}";
}

TString GoogleApiRequestor::MakeJSONStringLiteral(const TString &text)
{
    // Boost works on UTF-8 and adds the surrounding quotes itself, so callers must not add their
    // own.
    return TString::fromUtf8(boost::json::serialize(boost::json::string(text.toUtf8())));
}
