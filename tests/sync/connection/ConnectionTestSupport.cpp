#include "tests/sync/connection/ConnectionTestSupport.h"

#include "platform/corcore/TNetworkAccessManager.h"
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/hosted/UserCredentials.h"

#include "tests/support/ScriptedSignIn.h"

namespace CorTest {

using namespace VizoRuze;

ServiceEnvironment::ServiceEnvironment(CorStandin::HostedStandinOptions options)
    : transport(std::move(options))
    , storage(std::make_shared<SecureStorage>(TString::fromUtf8(transport.Standin().ServiceUrl())))
{ }

// These settings live in global objects and would otherwise carry over into the next test of the
// same process.
ServiceEnvironment::~ServiceEnvironment()
{
    TNetworkAccessManager::SetCustomProxy(nullptr);
    AppConfig::GetInstance().SetProxyUsername(TString());
    AppConfig::GetInstance().SetProxyPassword(TString());
}

RefCntPtr<WorkgroupConnection> ServiceEnvironment::SignInDemoUser(const std::string &site) const
{
    RefCntPtr<WorkgroupConnection> connection(new WorkgroupConnection(
        TString::fromUtf8(transport.Https("")), &NoDialogAuthenticator(), TString(u"Corvane"), true));
    // The login call needs the authentication information fetched here, so the two steps cannot be
    // swapped.
    const auto info = connection->DoGetAuthInformation(nullptr, nullptr);
    connection->DoUserLogin(*info,
        WorkgroupCredentials(TString::fromUtf8(CorStandin::Demo::kUserName),
            TString::fromUtf8(CorStandin::Demo::kPassword), TString::fromUtf8(site)),
        nullptr, nullptr, {});
    return connection;
}

ClientLoginInformation::Ptr ServiceEnvironment::IssueTokenLogin(
    const char16_t *clientName, const char16_t *authorizationId, const char16_t *deviceId) const
{
    RefCntPtr<WorkgroupConnection> session = SignInDemoUser();
    WorkgroupConnection::WorkgroupTokens tokens;
    // The device and authorization ids are inputs and must be set before the request; the
    // remaining fields used by LoginOf come back in the same structure.
    tokens.deviceId = TString(deviceId);
    tokens.authorizationId = TString(authorizationId);
    session->GetRefreshAndAccessTokens(tokens, AuthTarget::SyncClient, 1);
    // Passing false leaves out the access token that was just issued, so a test has to go through
    // a refresh before the login holds one.
    return LoginOf(clientName, tokens, TString::fromUtf8(CorStandin::Demo::kSiteUri), false);
}

ClientLoginInformation::Ptr ServiceEnvironment::LoginOf(const char16_t *clientName,
    const WorkgroupConnection::WorkgroupTokens &tokens, const TString &siteUri, bool withAccessToken)
{
    auto login = std::make_shared<ClientLoginInformation>();
    login->SetClientName(TString(clientName));
    login->SetSiteUri(siteUri);
    login->SetSiteDisplayName(TString::fromUtf8(CorStandin::Demo::kSiteName));
    login->SetUserEmail(tokens.userEmail);
    // Without an access token the field is given as null rather than as an empty string, and Text
    // later reads an absent field as empty text.
    login->SetAuthorization(AuthorizationTokens::Create(SecureString::MakeFromCopy(tokens.deviceId),
        SecureString::MakeFromCopy(tokens.authorizationId), SecureString::MakeFromCopy(tokens.serverPod), tokens.useSsl,
        SecureString::MakeFromCopy(tokens.refreshToken),
        withAccessToken ? SecureString::MakeFromCopy(tokens.accessToken) : nullptr));
    return login;
}

ClientLoginInformation::Ptr ServiceEnvironment::DemoCredentialsLogin(const char16_t *clientName)
{
    auto login = std::make_shared<ClientLoginInformation>();
    login->SetClientName(TString(clientName));
    login->SetSiteUri(TString::fromUtf8(CorStandin::Demo::kSiteUri));
    login->SetSiteDisplayName(TString::fromUtf8(CorStandin::Demo::kSiteName));
    login->SetAuthorization(
        UserCredentials::Create(SecureString::MakeFromCopy(TString::fromUtf8(CorStandin::Demo::kUserName)),
            SecureString::MakeFromCopy(TString::fromUtf8(CorStandin::Demo::kPassword))));
    return login;
}

// The login must already have an authorization, which is used unchecked. An absent field gives an
// empty string, so callers cannot tell it from a field that holds empty text.
TString ServiceEnvironment::Text(const ClientLoginInformation::Ptr &login, AuthorizationData::FIELD field)
{
    const SecureString *value = login->GetAuthorization()->GetField(field);
    return value ? value->Get() : TString();
}

} // namespace CorTest
