/*
 * Collects sign-in values one at a time and turns them into one login record, whose authorization
 * is either a token set or a user name with password. The setters store a value and return the
 * builder, so they can be chained in whatever order; the choice of authorization waits for Build,
 * when it is known which values came. Texts are copied into the record, while the chosen secrets
 * are moved out, so a builder serves for one successful Build.
 */
#include "sync/records/ClientLoginInformationBuilder.h"

#include "sync/core/ExceptionFactory.h"
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/records/ClientLoginInformation.h"

namespace VizoRuze {

namespace {

void RequireText(const TString &text, int code)
{
    if (text.empty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, code);
}

// The check comes before the assignment, so a refused value raises and leaves the earlier secret
// in place.
void TakeSecret(SecureString::Ptr &field, SecureString::Ptr value, int code)
{
    AuthorizationDetail::RequireValue(value, code);
    field = std::move(value);
}

// A secret that was never supplied is a null pointer, so the pointer is tested before its content.
bool IsSet(const SecureString::Ptr &value)
{
    return value && !value->isEmpty();
}

} // namespace

ClientLoginInformationBuilder::ClientLoginInformationBuilder() = default;

ClientLoginInformationBuilder::~ClientLoginInformationBuilder() = default;

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetClientName(const TString &clientName)
{
    RequireText(clientName, 8);
    m_clientName = clientName;
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetSiteUri(const TString &siteUri)
{
    // Unlike the other texts, this one is not checked: an empty URI is valid, and the record turns
    // it into "default".
    m_siteUri = siteUri;
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetSiteDisplayName(const TString &siteDisplayName)
{
    RequireText(siteDisplayName, 200);
    m_siteDisplayName = siteDisplayName;
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetUserEmail(const TString &userEmail)
{
    RequireText(userEmail, 201);
    m_userEmail = userEmail;
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetAccessToken(SecureString::Ptr accessToken)
{
    TakeSecret(m_accessToken, std::move(accessToken), 0);
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetAuthorizationId(SecureString::Ptr authorizationId)
{
    TakeSecret(m_authorizationId, std::move(authorizationId), 1);
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetDeviceId(SecureString::Ptr deviceId)
{
    TakeSecret(m_deviceId, std::move(deviceId), 76);
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetRefreshToken(SecureString::Ptr refreshToken)
{
    TakeSecret(m_refreshToken, std::move(refreshToken), 197);
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetServerPod(SecureString::Ptr serverPod)
{
    TakeSecret(m_serverPod, std::move(serverPod), 200);
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetUserName(SecureString::Ptr userName)
{
    TakeSecret(m_userName, std::move(userName), 202);
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetUserPassword(SecureString::Ptr userPassword)
{
    TakeSecret(m_userPassword, std::move(userPassword), 203);
    return *this;
}

ClientLoginInformationBuilder &ClientLoginInformationBuilder::SetUseSSL(bool useSsl)
{
    m_useSsl = useSsl;
    return *this;
}

std::shared_ptr<ClientLoginInformation> ClientLoginInformationBuilder::Build()
{
    auto information = std::make_shared<ClientLoginInformation>();
    information->SetClientName(m_clientName);
    // The URI has to go before the display name. A display name that was never set is empty here,
    // and the record then fills it from the URI it already holds; with neither set, both become
    // "default".
    information->SetSiteUri(m_siteUri);
    information->SetSiteDisplayName(m_siteDisplayName);
    information->SetUserEmail(m_userEmail);

    // The access token is not among the required four, since a token set may lack it. It does
    // count in hasAnyToken, so a user name and password together with an access token fit neither
    // kind.
    const bool hasTokens = IsSet(m_deviceId) && IsSet(m_authorizationId) && IsSet(m_serverPod) && IsSet(m_refreshToken);
    const bool hasUserName = IsSet(m_userName);
    const bool hasPassword = IsSet(m_userPassword);
    const bool hasAnyToken = IsSet(m_deviceId) || IsSet(m_authorizationId) || IsSet(m_serverPod) ||
        IsSet(m_refreshToken) || IsSet(m_accessToken);

    AuthorizationData::Ptr authorization;
    if (hasTokens && !hasUserName && !hasPassword) {
        authorization = AuthorizationTokens::Create(std::move(m_deviceId), std::move(m_authorizationId),
            std::move(m_serverPod), m_useSsl, std::move(m_refreshToken), std::move(m_accessToken));
    } else if (hasUserName && hasPassword && !hasAnyToken) {
        // The SSL choice has no part in this branch; it goes only into a token set.
        authorization = UserCredentials::Create(std::move(m_userName), std::move(m_userPassword));
    } else {
        // Partial and mixed sets end here, for example a device id and refresh token without the
        // other two. No secret has been moved on this path, so the builder still holds them.
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(20, 155);
    }
    information->SetAuthorization(std::move(authorization));
    return information;
}

} // namespace VizoRuze
