/*
 * Builds the URL, the form body and the message text of one API request. A request takes one of
 * two forms, told apart by whether its own address is empty: the path is put together from API
 * name, version and segments, or the stored address is used. Query parameters join the URL only
 * when it is built, so they can be changed until then.
 */
#include "platform/cordata/JSONRequestInfo.h"

#include "platform/corcore/HexEncode.h"
#include "platform/cordata/GoogleAccessToken.h"

#include <algorithm>

namespace {

const TString kJsonContentType(u"application/json; charset=utf-8");

} // namespace

JSONRequestInfo::JSONRequestInfo(TString method, TString apiName, TString version, std::vector<TString> pathSegments)
    : m_method(std::move(method))
    , m_apiName(std::move(apiName))
    , m_version(std::move(version))
    , m_pathSegments(std::move(pathSegments))
    , m_contentType(kJsonContentType)
{ }

JSONRequestInfo::~JSONRequestInfo()
{
    std::fill(m_body.begin(), m_body.end(), u'\0');
}

RefCntPtr<JSONRequestInfo> JSONRequestInfo::AtAddress(TString method, TString address)
{
    // The API parts stay empty; the address set next makes BuildUrl and DescribeResource ignore
    // them. An empty address would select the API form again.
    RefCntPtr<JSONRequestInfo> request(new JSONRequestInfo(std::move(method), TString(), TString(), {}));
    request->m_address = std::move(address);
    return request;
}

RefCntPtr<JSONRequestInfo> JSONRequestInfo::Clone() const
{
    // The constructor takes four members and resets the content type to JSON, so the others are
    // copied one by one. A member added to the class must be added here too, or clones lose it.
    // The token object is shared, not duplicated.
    RefCntPtr<JSONRequestInfo> copy(new JSONRequestInfo(m_method, m_apiName, m_version, m_pathSegments));
    copy->m_address = m_address;
    copy->m_queryParameters = m_queryParameters;
    copy->m_body = m_body;
    copy->m_contentType = m_contentType;
    copy->m_longRunning = m_longRunning;
    copy->m_accessToken = m_accessToken;
    return copy;
}

void JSONRequestInfo::SetFormBody(const std::vector<std::pair<TString, TString>> &fields)
{
    std::fill(m_body.begin(), m_body.end(), u'\0');
    m_body.clear();
    for (const auto &[name, value] : fields) {
        // Even a field with empty name and value adds "=", so the body is empty only before the
        // first field: a=1 and b=2 give "a=1&b=2".
        if (!m_body.isEmpty())
            m_body += u'&';
        m_body += PercentEncode(name) + u"=" + PercentEncode(value);
    }
    m_contentType = TString(u"application/x-www-form-urlencoded");
}

void JSONRequestInfo::SetAccessToken(const RefCntPtr<GoogleAccessToken> &token)
{
    m_accessToken = token;
}

namespace {

TString EncodedPath(const TString &apiName, const TString &version, const std::vector<TString> &segments)
{
    TString path = u"/" + PercentEncodePathSegment(apiName) + u"/" + PercentEncodePathSegment(version);
    for (const TString &segment : segments)
        path += u"/" + PercentEncodePathSegment(segment);
    return path;
}

// The path of a whole address: no scheme, host or query.
TString AddressPath(const TString &address)
{
    TString path = address;
    const std::size_t scheme = path.find(u"://");
    if (scheme != TString::npos) {
        const std::size_t slash = path.find(u'/', scheme + 3);
        path = slash != TString::npos ? path.mid(slash) : TString(u"/");
    }
    return path.left(path.find(u'?'));
}

} // namespace

TString JSONRequestInfo::BuildUrl(const TString &baseUrl) const
{
    TString url = m_address;
    if (url.isEmpty()) {
        url = baseUrl;
        while (url.endsWith(u"/"))
            url.pop_back();
        url += EncodedPath(m_apiName, m_version, m_pathSegments);
    }
    // An address may already carry a query: "p?x=1" with the parameter y=2 becomes "p?x=1&y=2",
    // while "p" becomes "p?y=2".
    char16_t separator = url.contains(u'?') ? u'&' : u'?';
    for (const auto &[name, value] : m_queryParameters) {
        url += separator;
        url += PercentEncode(name) + u"=" + PercentEncode(value);
        separator = u'&';
    }
    return url;
}

TString JSONRequestInfo::DescribeResource() const
{
    if (!m_address.isEmpty())
        return m_method + u" " + AddressPath(m_address);
    return m_method + u" " + EncodedPath(m_apiName, m_version, m_pathSegments);
}
