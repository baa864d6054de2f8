/*
 * Imitates sign-ins for the pool tests: each success numbers a new access token and writes it into
 * the caller's login, and a switch makes the next calls fail instead.
 */
#include "tests/sync/connection/FakeConnectionFactory.h"

#include "sync/core/ExceptionFactory.h"
#include "sync/hosted/AuthorizationTokens.h"

#include "tests/support/ScriptedSignIn.h"

namespace CorTest {

using namespace VizoRuze;

std::unique_ptr<Connection> FakeConnectionFactory::CreateConnection(
    const Duration &, const ClientLoginInformation::Ptr &login)
{
    // Checked before anything changes, so a refused sign-in neither raises the count nor touches
    // the login.
    if (refuse)
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateExceptionWithArgument(
            11, 86, TString(u"refused"));
    // The number is taken from the atomic increment itself, so two threads signing in together get
    // different tokens. The first success gives access-1.
    const int number = ++signIns;
    login->GetAuthorization()->SetField(
        AuthorizationData::ACCESS_TOKEN, SecureString::MakeFromCopy(TString(u"access-") + TString::number(number)));
    return std::make_unique<Connection>(login, CreateWorkgroupConnection(Duration(), TString()));
}

RefCntPtr<WorkgroupConnection> FakeConnectionFactory::CreateWorkgroupConnection(const Duration &, const TString &)
{
    return RefCntPtr<WorkgroupConnection>(
        new WorkgroupConnection(TString(u"https://127.0.0.1:9"), &NoDialogAuthenticator(), TString(), true));
}

// Only the authorization id varies, so tests tell connections apart by it.
ClientLoginInformation::Ptr FakeTokenLogin(const char16_t *authorizationId)
{
    auto login = std::make_shared<ClientLoginInformation>();
    login->SetClientName(TString(u"client"));
    login->SetAuthorization(AuthorizationTokens::Create(SecureString::MakeFromCopy(TString(u"device")),
        SecureString::MakeFromCopy(TString(authorizationId)), SecureString::MakeFromCopy(TString(u"https://pod")), true,
        SecureString::MakeFromCopy(TString(u"refresh")), SecureString::MakeFromCopy(TString(u"access-0"))));
    return login;
}

} // namespace CorTest
