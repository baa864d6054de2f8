#include "platform/cordata/GoogleAccessToken.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/HexEncode.h"
#include "platform/corcore/JsonParse.h"
#include "platform/cordata/GoogleErrorSummary.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <boost/json.hpp>

#include <algorithm>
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
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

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
    m_oauthAttributes[TString(OAuthConstants::ATTR_OAUTH_ENTITY)] = m_oauthClient;
    m_oauthAttributes[TString(OAuthConstants::ATTR_CLIENT_ID)] = m_clientId;
}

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
    if (!m_accessToken.isEmpty() && m_accessToken != refusedToken)
        return;
    RefreshLocked();
}

void GoogleAccessToken::RefreshLocked()
{
    Wipe(m_accessToken);
    if (m_refreshToken.isEmpty())
        throw DataSourceException(TString(u"The Google sign-in holds no refresh token; sign in again."),
            m_oauthClient == OAuthConstants::valueOAuthEntityCustom ? 31 : 22);
    const bool own = MakeValidator()->TradesThroughOwnClient(m_oauthAttributes);
    TString clientSecret = OwnOrOption(own, m_clientSecret, GoogleApiOptions::kClientSecret);
    TString body = u"grant_type=refresh_token&refresh_token=" + PercentEncode(m_refreshToken) + u"&client_id=" +
        PercentEncode(OwnOrOption(own, m_clientId, GoogleApiOptions::kClientId)) + u"&client_secret=" +
        PercentEncode(clientSecret);
    Wipe(clientSecret);
    StringHTTPRequestor request(GoogleApiOptions::TokenUrl(), TString(u"POST"), body, HTTPRequestor::kFiniteTimeout);
    Wipe(body);
    request.SetHeaders({{TString(u"Content-Type"), TString(u"application/x-www-form-urlencoded")}});
    request.Execute();
    TString reply;
    try {
        reply = request.GetResult(true);
    } catch (const HTTPException &refused) {
        // The endpoint's refusal is an authentication failure, whatever its status.
        TString message;
        std::vector<GoogleErrorSummary::NativeError> errors;
        GoogleErrorSummary::ParseErrorMessagesFromResponse(
            refused.GetBody(), static_cast<uint32_t>(refused.GetStatus()), message, errors);
        throw DataSourceException(u"The Google sign-in was refused: " + message,
            m_oauthClient == OAuthConstants::valueOAuthEntityCustom ? 31 : 22);
    }
    boost::json::object answer;
    boost::json::value *token = nullptr;
    if (CorJson::TryParseBoundedObject(reply.toUtf8(), answer))
        token = answer.if_contains("access_token");
    Wipe(reply);
    if (!token || !token->is_string() || token->as_string().empty())
        throw DataSourceException(TString(u"The Google token endpoint answered without a member \"access_token\"."), 4);
    m_accessToken = TString::fromUtf8(std::string_view(token->as_string().data(), token->as_string().size()));
    std::fill(token->as_string().begin(), token->as_string().end(), '\0');
}
