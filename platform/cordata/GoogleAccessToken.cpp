/*
 * Keeps the OAuth access token of a Google connection and trades the refresh token for a new one
 * by a form POST. The constructor only copies the sign-in values; the first GetToken without a
 * token, or a Refresh after a refusal, starts the trade. Both take m_mutex and then call
 * RefreshLocked, so one trade runs at a time for each object. The addresses and the application's
 * own client come from the application options.
 */
#include "platform/cordata/GoogleAccessToken.h"

#include "platform/corcore/AppConfig.h"
#include "platform/cordata/GooglePayloadSource.h"
#include "platform/cordata/JSONRequestInfo.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <boost/json.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace GoogleApiOptions {

TString ApiBaseUrl()
{
    return AppConfig::GetInstance().GetAppOptions().GetOptionValue(kApiBaseUrl, TString(u"https://www.googleapis.com"));
}

TString TokenUrl()
{
    return AppConfig::GetInstance().GetAppOptions().GetOptionValue(
        kTokenUrl, TString(u"https://oauth2.googleapis.com/token"));
}

} // namespace GoogleApiOptions

namespace {

void Wipe(TString &text)
{
    // The fill has to come before clear(): afterwards the range is empty and nothing would be
    // overwritten.
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

// Called once for the id and once for the secret, so each falls back by itself: with own true, an
// id "A" and no secret, "A" is sent with the application's secret. With own false the connection's
// value is ignored even when it is set.
TString OwnOrOption(bool own, const TString &ownValue, const char16_t *option)
{
    if (own && !ownValue.isEmpty())
        return ownValue;
    return AppConfig::GetInstance().GetAppOptions().GetOptionValue(TString(option));
}

} // namespace

bool GoogleOAuthValidator::TradesThroughOwnClient(const AttributeMap &oauthAttributes) const
{
    return !LookupString(oauthAttributes, TString(OAuthConstants::ATTR_CLIENT_ID)).isEmpty();
}

GoogleAccessToken::GoogleAccessToken(const AttributeMap &attributes)
    : m_oauthClient(LookupString(attributes, TString(OAuthConstants::ATTR_OAUTH_ENTITY)))
    , m_refreshToken(LookupString(attributes, TString(OAuthConstants::ATTR_REFRESH_TOKEN)))
    , m_clientId(LookupString(attributes, TString(OAuthConstants::ATTR_CLIENT_ID)))
    , m_clientSecret(LookupString(attributes, TString(OAuthConstants::ATTR_CLIENT_SECRET)))
    , m_accessToken(LookupString(attributes, TString(OAuthConstants::ATTR_ACCESS_TOKEN)))
{
    // The validator sees this map at each trade, so the secret and the tokens stay out of it.
    m_oauthAttributes[TString(OAuthConstants::ATTR_OAUTH_ENTITY)] = m_oauthClient;
    m_oauthAttributes[TString(OAuthConstants::ATTR_CLIENT_ID)] = m_clientId;
}

// An override must not hand this object to the source: the trade runs with m_mutex held, and a
// GetToken or Refresh from there would lock the same non-recursive mutex again.
RefCntPtr<GooglePayloadSource> GoogleAccessToken::MakePayloadSource(
    const RefCntPtr<JSONRequestInfo> &request, const TString &oauthClient) const
{
    return RefCntPtr<GooglePayloadSource>(new GooglePayloadSource(request, TString(), TString(), oauthClient, nullptr));
}

// An override must return an object, as RefreshLocked uses the result without a null check.
std::unique_ptr<GoogleOAuthValidator> GoogleAccessToken::MakeValidator() const
{
    return std::make_unique<GoogleOAuthValidator>();
}

GoogleAccessToken::~GoogleAccessToken()
{
    Wipe(m_refreshToken);
    Wipe(m_clientSecret);
    Wipe(m_accessToken);
}

// Looks only at whether a token is there, not at its age; an expired one shows when the service
// refuses it and the caller passes it to Refresh.
TString GoogleAccessToken::GetToken()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_accessToken.isEmpty())
        RefreshLocked();
    return m_accessToken;
}

void GoogleAccessToken::Refresh(const TString &refusedToken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Two requests sent with "A" are both refused: the first stores "B", the second then gets the
    // lock, finds "B" instead of "A" and leaves without another trade. After a failed trade the
    // token is empty, so the call goes on to try again.
    if (!m_accessToken.isEmpty() && m_accessToken != refusedToken)
        return;
    RefreshLocked();
}

// The caller holds m_mutex.
void GoogleAccessToken::RefreshLocked()
{
    // Wiped before anything can throw, so a failed trade leaves no refused token behind and the
    // next GetToken tries again.
    Wipe(m_accessToken);
    if (m_refreshToken.isEmpty())
        throw DataSourceException(TString(u"The Google sign-in holds no refresh token; sign in again."),
            m_oauthClient == OAuthConstants::valueOAuthEntityCustom ? 31 : 22);
    // Asked once, so that id and secret follow the same answer.
    const bool own = MakeValidator()->TradesThroughOwnClient(m_oauthAttributes);
    const RefCntPtr<JSONRequestInfo> request =
        JSONRequestInfo::AtAddress(TString(u"POST"), GoogleApiOptions::TokenUrl());
    {
        std::vector<std::pair<TString, TString>> fields{{TString(u"grant_type"), TString(u"refresh_token")},
            {TString(u"refresh_token"), m_refreshToken},
            {TString(u"client_id"), OwnOrOption(own, m_clientId, GoogleApiOptions::kClientId)},
            {TString(u"client_secret"), OwnOrOption(own, m_clientSecret, GoogleApiOptions::kClientSecret)}};
        request->SetFormBody(fields);
        // Only after SetFormBody, which still needs the values.
        for (auto &field : fields)
            Wipe(field.second);
    }
    const RefCntPtr<GooglePayloadSource> source = MakePayloadSource(request, m_oauthClient);
    JSONPayload reply;
    try {
        reply = source->NextPayload();
    } catch (const DataSourceException &failure) {
        // The endpoint's refusal is an authentication failure, whatever its status.
        if (!source->WasRefused())
            throw;
        throw DataSourceException(u"The Google sign-in was refused: " + failure.GetMessage(),
            m_oauthClient == OAuthConstants::valueOAuthEntityCustom ? 31 : 22);
    }
    const boost::json::value *token = reply.json ? reply.json->as_object().if_contains("access_token") : nullptr;
    // An empty token counts as missing, because GetToken reads an empty m_accessToken as none yet.
    if (!token || !token->is_string() || token->as_string().empty())
        throw DataSourceException(TString(u"The Google token endpoint answered without a member \"access_token\"."), 4);
    m_accessToken = TString::fromUtf8(std::string_view(token->as_string().data(), token->as_string().size()));
    // The source made the text as a string of its own and keeps no copy: the token goes with it.
    if (reply.text) {
        auto &text = const_cast<std::string &>(*reply.text);
        std::fill(text.begin(), text.end(), '\0');
    }
}
