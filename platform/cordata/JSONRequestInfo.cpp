#include "platform/cordata/JSONRequestInfo.h"

#include "platform/corcore/HexEncode.h"
#include "platform/cordata/GoogleAccessToken.h"

JSONRequestInfo::JSONRequestInfo(TString method, TString apiName, TString version, std::vector<TString> pathSegments)
    : m_method(std::move(method))
    , m_apiName(std::move(apiName))
    , m_version(std::move(version))
    , m_pathSegments(std::move(pathSegments))
{ }

JSONRequestInfo::~JSONRequestInfo() = default;

RefCntPtr<JSONRequestInfo> JSONRequestInfo::Clone() const
{
    RefCntPtr<JSONRequestInfo> copy(new JSONRequestInfo(m_method, m_apiName, m_version, m_pathSegments));
    copy->m_queryParameters = m_queryParameters;
    copy->m_body = m_body;
    copy->m_longRunning = m_longRunning;
    copy->m_accessToken = m_accessToken;
    return copy;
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

} // namespace

TString JSONRequestInfo::BuildUrl(const TString &baseUrl) const
{
    TString url = baseUrl;
    while (url.endsWith(u"/"))
        url.pop_back();
    url += EncodedPath(m_apiName, m_version, m_pathSegments);
    char16_t separator = u'?';
    for (const auto &[name, value] : m_queryParameters) {
        url += separator;
        url += PercentEncode(name) + u"=" + PercentEncode(value);
        separator = u'&';
    }
    return url;
}

TString JSONRequestInfo::DescribeResource() const
{
    return m_method + u" " + EncodedPath(m_apiName, m_version, m_pathSegments);
}
