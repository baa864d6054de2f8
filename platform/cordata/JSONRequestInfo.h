#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <map>
#include <vector>

#include "platform/cordata/GoogleAccessToken.h"

// One request of a Google API: the verb, the API's name and version, the resource's path segments
// (each encoded on its own when the address is built), query parameters that callers may overwrite
// and a JSON body. The token authorises it; none for a request that authorises itself.
class JSONRequestInfo : public RefCntObject
{
public:
    JSONRequestInfo(TString method, TString apiName, TString version, std::vector<TString> pathSegments);
    ~JSONRequestInfo() override;

    RefCntPtr<JSONRequestInfo> Clone() const;

    const TString &GetMethod() const { return m_method; }
    const std::vector<TString> &GetPathSegments() const { return m_pathSegments; }
    std::map<TString, TString> &QueryParameters() { return m_queryParameters; }
    const std::map<TString, TString> &QueryParameters() const { return m_queryParameters; }
    const TString &GetBody() const { return m_body; }
    void SetBody(const TString &body) { m_body = body; }
    // Reads of result rows, which may run long: the transfer then has no operation time-out.
    bool IsLongRunning() const { return m_longRunning; }
    void SetLongRunning(bool longRunning) { m_longRunning = longRunning; }
    const RefCntPtr<GoogleAccessToken> &GetAccessToken() const { return m_accessToken; }
    void SetAccessToken(const RefCntPtr<GoogleAccessToken> &token);

    // The address under the base URL: base "/" api "/" version "/" segments, then the parameters.
    TString BuildUrl(const TString &baseUrl) const;
    // The verb and the path, for messages: no parameter (a page token) and no host.
    TString DescribeResource() const;

private:
    TString m_method;
    TString m_apiName;
    TString m_version;
    std::vector<TString> m_pathSegments;
    std::map<TString, TString> m_queryParameters;
    TString m_body;
    bool m_longRunning = false;
    RefCntPtr<GoogleAccessToken> m_accessToken;
};
