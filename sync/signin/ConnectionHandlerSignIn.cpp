/*
 * Signs a user in to the hosted service and chooses the authorization type the rest of
 * ConnectionHandler works with. QueryServerAuthenticationMode leaves its answer in
 * m_serverAuthentication, so it has to run before SignIn for the answer to count; until then
 * SignIn uses the interactive mode. SignIn and SignInWithRefreshToken build a login, set
 * m_authorizationType, make their connection the process-wide one and return both wrapped
 * together. They do not fill the pool: CreateConnections and CreateConnectionsFromCredential do
 * that afterwards, and act only in token mode. CheckSignIn just tries an authorization and leaves
 * m_authorizationType alone.
 */
#include "sync/signin/ConnectionHandler.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corworkgroup/WorkgroupExceptions.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/connection/ConnectionFactory.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/startup/StartupOptions.h"
#include "sync/storage/SecureStorage.h"

#include <QRandomGenerator>

#include <thread>

namespace VizoRuze {

namespace {

// Counts the first try too, so there are at most four waits between attempts.
constexpr int kAuthenticationModeAttempts = 5;
// This and the next value are what SignIn sets as the current authentication; this one is also
// what the query compares the server's answer with.
constexpr int kServerAuthentication = 2;
constexpr int kInteractiveAuthentication = 8;
// String table ids. The first two go to the site chooser as its messageId for another round; the
// third is looked up here and replaces an exception's message.
constexpr uint32_t kSiteUnavailableText = 1589031725;
constexpr uint32_t kSiteNotOpenedText = 1922051684;
constexpr uint32_t kSignInRefusedText = 1436626199;

const ExceptionFactory &SignInFactory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

// Turns a platform exception into the engine's own type, with the joined messages as the argument
// and the original kept as the inner exception. It does not return, so callers need no return
// statement after it.
[[noreturn]] void ThrowPlatformFailure(const CorvaneException &exception)
{
    DataSyncException failure =
        SignInFactory().CreateExceptionWithArgument(12, 104, exception.GetConcatenatedMessages());
    failure.SetInnerException(exception);
    throw failure;
}

// Goes by the name's beginning in any letter case, so "External" and "externalUser" both match.
// Null answers false, which makes SignIn treat a missing user as an ordinary one and use tokens.
bool IsExternalWorkgroupObject(const WorkgroupObject *object)
{
    return object && object->GetName().startsWith(u"external", TString::CaseInsensitive);
}

SecureString::Ptr SignInSecret(const TString &text)
{
    return SecureString::MakeFromCopy(text);
}

// An empty access token is stored as null, as in the logins of the pool.
AuthorizationData::Ptr TokensOf(const WorkgroupConnection::WorkgroupTokens &tokens)
{
    return AuthorizationTokens::Create(SignInSecret(tokens.deviceId), SignInSecret(tokens.authorizationId),
        SignInSecret(tokens.serverPod), tokens.useSsl, SignInSecret(tokens.refreshToken),
        tokens.accessToken.isEmpty() ? nullptr : SignInSecret(tokens.accessToken));
}

} // namespace

// Ten characters that no account accepts: an external user's real password is stored later.
const TString ConnectionHandler::kPlaceholderPassword(u"\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");

// Gives 0 to 999 ms: a draw of 123456 becomes 456. The random spread keeps clients that failed
// together from all retrying at the same moment.
uint32_t ConnectionHandler::DrawRetryDelay() const
{
    const uint32_t draw = m_seams.randomNumber ? m_seams.randomNumber() : QRandomGenerator::global()->generate();
    return draw % 1000;
}

// Asks the server for its authentication mode and remembers whether it is the server kind. Only
// platform exceptions are retried; an answer without information counts as false. m_mutex is held
// during the waits too, which can add up to 4 x 999 = 3996 ms, so other locking calls wait that
// long.
bool ConnectionHandler::QueryServerAuthenticationMode()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RefCntPtr<WorkgroupConnection> connection = m_factory->CreateWorkgroupConnectionWithDefaultTimeout();
    const TString noSite;
    bool answer = false;
    for (int attempt = 1;; ++attempt) {
        try {
            const std::shared_ptr<WorkgroupAuthInfo> info = connection->DoGetAuthInformation(nullptr, &noSite);
            answer = info && info->getCurrAuth() == kServerAuthentication;
            break;
        } catch (const CorvaneException &exception) {
            Logger::LogError(TString(u"Failed to connect to server"));
            for (const TString &message : exception.GetMessages())
                Logger::LogError(message);
            if (attempt == kAuthenticationModeAttempts) {
                // The last failure is thrown, not answered as false, and m_serverAuthentication
                // keeps its earlier value.
                Logger::LogError(TFormatString(u"Aborting connection to server after %1 tries").arg(attempt));
                ThrowPlatformFailure(exception);
            }
            const uint32_t delay = DrawRetryDelay();
            Logger::LogError(TFormatString(u"Retrying to connect in %1 ms").arg(delay));
            if (m_seams.sleep)
                m_seams.sleep(std::chrono::milliseconds(delay));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
    }
    m_serverAuthentication = answer;
    return answer;
}

// Logs in, lets the user settle on a site, then builds either a token login or a placeholder
// login. The authorization type and the process-wide connection change only near the end, so a
// cancelled or refused sign-in leaves both as they were.
SAMLConnection::Ptr ConnectionHandler::SignIn(
    const TString &clientName, const TString &site, IWebAuthenticationDialog *dialog, const SiteChooser &siteChooser)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    try {
        RefCntPtr<WorkgroupConnection> connection = m_factory->CreateWorkgroupConnectionWithDefaultTimeout();
        WorkgroupCredentials credentials;
        if (!site.isEmpty())
            credentials.setSite(site);
        const std::shared_ptr<WorkgroupAuthInfo> info =
            connection->DoGetAuthInformation(nullptr, site.isEmpty() ? nullptr : &site);
        info->setCurrAuth(m_serverAuthentication ? kServerAuthentication : kInteractiveAuthentication);
        // Sites are requested only when the server names a site list address; otherwise the loop
        // below is skipped and the site of the logged-in user stands.
        const bool wantSites = !connection->GetUrlSpec(WorkgroupURL::SiteList).url.isEmpty();
        WorkgroupSiteList sites;
        const std::shared_ptr<WorkgroupUser> user =
            connection->DoUserLogin(*info, credentials, dialog, wantSites ? &sites : nullptr, {});
        TString siteId = user ? user->GetSiteNamespace() : TString();
        TString siteDisplayName = user ? user->GetSiteDisplayName() : TString();

        uint32_t messageId = 0;
        // Repeats until a site is open. A single site is taken without asking. With several, the
        // chooser starts from the current site, and a missing chooser counts as a cancel. Choosing
        // the current site again needs no switch and ends the loop.
        while (wantSites && !sites.empty()) {
            const std::shared_ptr<WorkgroupUser> current = connection->GetAuthenticatedUser();
            const TString currentSite = current ? current->GetSiteNamespace() : TString();
            TString chosen = currentSite;
            if (sites.size() > 1 && (!siteChooser || !siteChooser(sites, chosen, siteDisplayName, messageId)))
                throw CorvaneCancelException();
            messageId = 0;
            credentials.setSite(chosen);
            if (chosen != currentSite) {
                try {
                    connection->SwitchSite(chosen);
                } catch (const UnexpectedResponseException &exception) {
                    const bool unavailable = !exception.GetMessages().empty() &&
                        exception.GetMessages().front() == TString(u"SiteUnavailableException");
                    // The chooser is shown again with this message. It is reset to 0 after each
                    // choice, so an old problem is not repeated.
                    messageId = unavailable ? kSiteUnavailableText : kSiteNotOpenedText;
                    continue;
                } catch (AuthenticationException &exception) {
                    // Caught by non-const reference so that the new text is set on the exception
                    // in flight and travels on with the rethrow.
                    exception.SetMessage(LookupTStr(kSignInRefusedText));
                    throw;
                }
            }
            siteId = chosen;
            break;
        }

        auto login = std::make_shared<ClientLoginInformation>();
        login->SetClientName(clientName);
        login->SetSiteUri(siteId);
        login->SetSiteDisplayName(siteDisplayName);
        login->SetUserEmail(user ? user->GetEmail() : TString());
        // Only an external user with token authentication turned off gets the placeholder login;
        // everyone else gets a token set.
        const bool tokenMode = !IsExternalWorkgroupObject(user.get()) || IsTokenAuthenticationEnabled();
        if (tokenMode) {
            if (!connection->IsRefreshTokenEnabled(siteId))
                throw SignInFactory().CreateException(31, 115);
            WorkgroupConnection::WorkgroupTokens tokens;
            // Both ids are new, so this set replaces none issued earlier. CreateConnectionLogins
            // later reads the device id from this login and uses it for the pool's sets.
            tokens.deviceId = AuthorizationTokens::GenerateDeviceId();
            tokens.authorizationId = AuthorizationTokens::GenerateDeviceId();
            m_factory->GetRefreshAndAccessTokens(connection, tokens);
            login->SetAuthorization(TokensOf(tokens));
            m_authorizationType = AuthorizationData::AUTHORIZATION_TOKENS;
        } else {
            login->SetAuthorization(
                UserCredentials::Create(SignInSecret(login->GetUserEmail()), SignInSecret(kPlaceholderPassword)));
            m_authorizationType = AuthorizationData::USER_CREDENTIALS;
        }
        // The data-server channels of this process act for the signed-in user.
        WorkgroupConnection::SetSingleton(connection);
        return std::make_shared<SAMLConnection>(siteDisplayName, std::make_unique<Connection>(login, connection));
    } catch (const CorvaneCancelException &) {
        // Passed on unchanged, like the exception below, so the caller can tell a cancel or a
        // missing site from a platform failure.
        throw;
    } catch (const SiteRequiredException &) {
        throw;
    } catch (const CorvaneException &exception) {
        ThrowPlatformFailure(exception);
    }
}

// Signs in with the first token set of a ready-made credential. The others are left for
// CreateConnectionsFromCredential, which is why the count must be the pool size plus one; a
// credential that does not fit gives null before any connection is made.
SAMLConnection::Ptr ConnectionHandler::SignInWithRefreshToken(
    const TString &clientName, const WorkgroupConnection::OnlineCredential &credential)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (credential.m_hasUserCredentials || credential.m_tokens.size() != WorkgroupConnection::OnlineTokensPoolSize + 1)
        return nullptr;
    try {
        // Works on a copy, since the credential is const. The login is built from this copy after
        // the connect, so it keeps whatever the sign-in wrote there.
        WorkgroupConnection::WorkgroupTokens tokens = credential.m_tokens.front();
        RefCntPtr<WorkgroupConnection> connection = m_factory->CreateWorkgroupConnection(
            DataSyncConfiguration::GetInstance()->GetOperationTimeout(), tokens.serverPod);
        connection->ConnectWithRefreshToken(tokens, AuthTarget::SyncClient);
        const std::shared_ptr<WorkgroupUser> user = connection->GetAuthenticatedUser();
        auto login = std::make_shared<ClientLoginInformation>();
        login->SetClientName(clientName);
        login->SetSiteUri(user ? user->GetSiteNamespace() : TString());
        login->SetSiteDisplayName(credential.m_displayName);
        login->SetUserEmail(user ? user->GetEmail() : tokens.userEmail);
        login->SetAuthorization(TokensOf(tokens));
        m_authorizationType = AuthorizationData::AUTHORIZATION_TOKENS;
        WorkgroupConnection::SetSingleton(connection);
        return std::make_shared<SAMLConnection>(
            credential.m_displayName, std::make_unique<Connection>(login, connection));
    } catch (const CorvaneException &exception) {
        ThrowPlatformFailure(exception);
    }
}

// Tries the authorization by signing in and dropping the connection. Success is a normal return
// and failure an exception.
void ConnectionHandler::CheckSignIn(AuthorizationData::Ptr authorization, const TString &siteUri)
{
    auto login = std::make_shared<ClientLoginInformation>();
    if (!siteUri.isEmpty())
        login->SetSiteUri(siteUri);
    // Read before the next statement moves the authorization away; from there on it is reachable
    // only through the login.
    const bool tokens = AuthorizationData::IsAuthorizationTokens(authorization.get());
    login->SetAuthorization(std::move(authorization));
    AuthorizationData::TYPE storedType = AuthorizationData::USER_CREDENTIALS;
    const bool stored = m_secureStorage->GetStoredAuthorizationType(storedType);
    if (tokens && !stored) {
        // The rotated tokens would belong to no client: sign in without keeping them.
        WorkgroupConnection::WorkgroupTokens set;
        const AuthorizationData &held = *login->GetAuthorization();
        set.serverPod = held.GetField(AuthorizationData::SERVER_POD)->Get();
        set.site = login->IsDefaultSite() ? TString() : login->GetSiteUri();
        set.refreshToken = held.GetField(AuthorizationData::REFRESH_TOKEN)->Get();
        set.deviceId = held.GetField(AuthorizationData::DEVICE_ID)->Get();
        set.authorizationId = held.GetField(AuthorizationData::AUTHORIZATION_ID)->Get();
        set.useSsl = held.GetUseSsl();
        const RefCntPtr<WorkgroupConnection> connection = m_factory->CreateWorkgroupConnection(
            DataSyncConfiguration::GetInstance()->GetOperationTimeout(), set.serverPod);
        m_factory->ConnectWithRefreshToken(connection, set);
        return;
    }
    // Rotated tokens are kept under the stored client's name, where its records are read and deleted.
    if (tokens)
        login->SetClientName(m_secureStorage->GetLoginKey());
    m_factory->CreateConnectionWithDefaultTimeout(login).reset();
}

} // namespace VizoRuze
