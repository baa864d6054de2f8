#pragma once

#include "platform/cordata/JSONPayloadSource.h"
#include "platform/cordata/JSONRequestInfo.h"

#include <memory>

#include "platform/cordata/GoogleAccessToken.h"
class GoogleErrorSummary;
class HTTPException;

// The answers of one Google API request, page after page. Each request is sent with the bearer
// token, a refused token is refreshed once and the request sent again, and a failure the error
// summary calls retryable is tried again a few times; a GET whose connection fails is sent again as
// well, a POST or PATCH never (it may have started a job). While an answer carries the page token
// member, the next request carries it in the page-token parameter.
class GooglePayloadSource : public JSONPayloadSource
{
public:
    // Empty page keys: one answer only. A token overrides the request's own.
    GooglePayloadSource(RefCntPtr<JSONRequestInfo> request, TString nextPageTokenKey, TString pageTokenParameter,
        TString oauthClient, RefCntPtr<GoogleAccessToken> accessToken);
    ~GooglePayloadSource() override;

    bool HasMorePayloads() override;
    JSONPayload NextPayload() override;

    // The most attempts of one request, and the pause before the second and each later attempt.
    static constexpr int kMaxAttempts = 3;
    static constexpr unsigned kRetryPauseMilliseconds = 1000;

    // The last failure was the service's answer (an HTTP refusal), not a lost connection or a
    // malformed reply.
    bool WasRefused() const { return m_refused; }

protected:
    // Follows the page token; releases the request when there is none.
    virtual void PrepareNextRequest(const JSONPayload &last);
    virtual std::unique_ptr<GoogleErrorSummary> MakeErrorSummary(
        const TString &oauthClient, const HTTPException &error);

    const RefCntPtr<JSONRequestInfo> &Request() const { return m_request; }
    void ReleaseRequest() { m_request.reset(); }
    const TString &GetOAuthClient() const { return m_oauthClient; }

private:
    JSONPayload DispatchRequest();

    RefCntPtr<JSONRequestInfo> m_request;
    TString m_nextPageTokenKey;
    TString m_pageTokenParameter;
    TString m_oauthClient;
    RefCntPtr<GoogleAccessToken> m_accessToken;
    bool m_refused = false;
};
