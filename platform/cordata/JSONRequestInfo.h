#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/cordata/GoogleAccessToken.h"

// One request of a Google API: the verb, the API's name and version, the resource's path segments
// (each encoded on its own when the address is built), query parameters that callers may overwrite
// and a JSON body. The token authorises it; none for a request that authorises itself. A request
// to an address of its own (the token endpoint's) may carry a form body instead.
class JSONRequestInfo : public RefCntObject
{
public:
    JSONRequestInfo(TString method, TString apiName, TString version, std::vector<TString> pathSegments);
    // The body may hold secrets (a refresh token, a client secret): it is wiped with the request.
    ~JSONRequestInfo() override;

    // A request to the whole address given, not under the API base.
    static RefCntPtr<JSONRequestInfo> AtAddress(TString method, TString address);

    RefCntPtr<JSONRequestInfo> Clone() const;

    const TString &GetMethod() const { return m_method; }
    const std::vector<TString> &GetPathSegments() const { return m_pathSegments; }
    std::map<TString, TString> &QueryParameters() { return m_queryParameters; }
    const std::map<TString, TString> &QueryParameters() const { return m_queryParameters; }
    const TString &GetBody() const { return m_body; }
    void SetBody(const TString &body) { m_body = body; }
    // An "application/x-www-form-urlencoded" body of the fields in their order, names and values
    // percent-encoded.
    void SetFormBody(const std::vector<std::pair<TString, TString>> &fields);
    // The body's media type: JSON unless a form body was set.
    const TString &GetContentType() const { return m_contentType; }
    // Reads of result rows, which may run long: the transfer then has no operation time-out.
    bool IsLongRunning() const { return m_longRunning; }
    void SetLongRunning(bool longRunning) { m_longRunning = longRunning; }
    const RefCntPtr<GoogleAccessToken> &GetAccessToken() const { return m_accessToken; }
    void SetAccessToken(const RefCntPtr<GoogleAccessToken> &token);

    // The address under the base URL: base "/" api "/" version "/" segments, then the parameters;
    // for a request at an address of its own, that address and the parameters.
    TString BuildUrl(const TString &baseUrl) const;
    // The verb and the path, for messages: no parameter (a page token) and no host.
    TString DescribeResource() const;

private:
    TString m_method;
    TString m_apiName;
    TString m_version;
    std::vector<TString> m_pathSegments;
    TString m_address;
    std::map<TString, TString> m_queryParameters;
    TString m_body;
    TString m_contentType;
    bool m_longRunning = false;
    RefCntPtr<GoogleAccessToken> m_accessToken;
};
