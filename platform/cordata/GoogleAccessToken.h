#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <mutex>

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

// The OAuth access token of a Google connection: the one in its attributes, else one traded for
// its refresh token at the token endpoint, with the connection's own client id and secret when it
// has them, else the application's. The token goes only into the "Authorization" header.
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

private:
    void RefreshLocked();

    std::mutex m_mutex;
    TString m_oauthClient;
    TString m_refreshToken;
    TString m_clientId;
    TString m_clientSecret;
    TString m_accessToken;
};
