#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <memory>
#include <mutex>

class GooglePayloadSource;
class JSONRequestInfo;

// Where the Google request layer sends its requests, from the application options. Tests point
// both at a loopback stand-in; no client id or secret is built in.
namespace GoogleApiOptions {
inline constexpr const char16_t *kApiBaseUrl = u"GoogleApiBaseUrl";
inline constexpr const char16_t *kTokenUrl = u"GoogleOAuthTokenUrl";
inline constexpr const char16_t *kClientId = u"GoogleOAuthClientId";
inline constexpr const char16_t *kClientSecret = u"GoogleOAuthClientSecret";
TString ApiBaseUrl(); // default "https://www.googleapis.com"
TString TokenUrl(); // default "https://oauth2.googleapis.com/token"
} // namespace GoogleApiOptions

// Decides which OAuth client a refresh trades the connection's refresh token through: the
// connection's own (its client id and secret) or the application's (the options).
class GoogleOAuthValidator
{
public:
    virtual ~GoogleOAuthValidator() = default;
    // The OAuth attributes hold the OAuth client named and the connection's client id, never a
    // secret. Here: its own whenever it names a client id.
    virtual bool TradesThroughOwnClient(const AttributeMap &oauthAttributes) const;
};

// The OAuth access token of a Google connection: the one in its attributes, else one traded for
// its refresh token at the token endpoint, through the client the validator chooses (a missing
// own id or secret is the application's). The token goes only into the "Authorization" header.
class GoogleAccessToken : public RefCntObject
{
public:
    explicit GoogleAccessToken(const AttributeMap &attributes);
    ~GoogleAccessToken() override;

    // The token to send; refreshes first when there is none yet.
    TString GetToken();
    // The service refused the token: trade the refresh token for a new one, unless another request
    // did since that token was handed out. Without a refresh token, or when the endpoint refuses
    // it, a DataSourceException of the authentication type.
    void Refresh(const TString &refusedToken);
    const TString &GetOAuthClient() const { return m_oauthClient; }

protected:
    // The source of the answer to a request this token makes itself (the trade at the token
    // endpoint): it carries no access token, so a refusal is never refreshed in turn.
    virtual RefCntPtr<GooglePayloadSource> MakePayloadSource(
        const RefCntPtr<JSONRequestInfo> &request, const TString &oauthClient) const;
    // Asked at each refresh, so that a subclass's choice holds.
    virtual std::unique_ptr<GoogleOAuthValidator> MakeValidator() const;

private:
    void RefreshLocked();

    std::mutex m_mutex;
    TString m_oauthClient;
    AttributeMap m_oauthAttributes;
    TString m_refreshToken;
    TString m_clientId;
    TString m_clientSecret;
    TString m_accessToken;
};
