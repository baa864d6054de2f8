#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordata/JSONRequestInfo.h"
#include "platform/corsys/RefCntObject.h"

#include <map>
#include <vector>

#include "platform/cordata/GoogleAccessToken.h"

// Builds the authorised requests of a Google API: each under the base address of the application
// option GoogleApiBaseUrl, with the connection's token. Query parameters are texts; bodies are
// JSON texts made by the two Make… helpers.
class GoogleApiRequestor : public RefCntObject
{
public:
    using Parameters = std::map<TString, TString>;

    GoogleApiRequestor(TString oauthClient, RefCntPtr<GoogleAccessToken> accessToken);
    ~GoogleApiRequestor() override;

    // The flag marks a read that may run long (result rows): it gets no operation time-out.
    virtual RefCntPtr<JSONRequestInfo> MakeGetRequest(const std::vector<TString> &pathSegments, const TString &apiName,
        const TString &version, const Parameters &parameters, bool longRunning);
    // The body is a JSON object of the fields, each a string, except "useLegacySql", "dryRun" and
    // "allowLargeResults" ("true" or "false": a boolean) and "maxResults" and "timeoutMs" (a decimal
    // text: a number), as the service expects them.
    virtual RefCntPtr<JSONRequestInfo> MakePostRequest(const std::vector<TString> &pathSegments,
        const Parameters &bodyFields, const TString &apiName, const TString &version, bool longRunning);
    virtual RefCntPtr<JSONRequestInfo> MakeHTTPRequest(const TString &method, const std::vector<TString> &pathSegments,
        const Parameters &parameters, const TString &body, const TString &apiName, const TString &version,
        bool longRunning);

    // A JSON object of the members: with quote, each value as a string literal; without, each value
    // text as it stands (a literal, number or nested object the caller made).
    static TString MakePostBodyJSON(const Parameters &members, bool quote);
    // The text as a JSON string literal, quotes and control characters (NUL included) escaped.
    static TString MakeJSONStringLiteral(const TString &text);

    const RefCntPtr<GoogleAccessToken> &GetAccessToken() const { return m_accessToken; }
    const TString &GetOAuthClient() const { return m_oauthClient; }

protected:
    void SetAccessToken(RefCntPtr<GoogleAccessToken> accessToken);

private:
    TString m_oauthClient;
    RefCntPtr<GoogleAccessToken> m_accessToken;
};
