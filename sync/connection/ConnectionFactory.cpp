#include "sync/connection/ConnectionFactory.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TNetworkAccessManager.h"
#include "platform/corworkgroup/WorkgroupExceptions.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ProxyServer.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/connection/Connection.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/storage/SecureStorage.h"

#include <QCoreApplication>
#include <QNetworkProxy>

#include <openssl/sha.h>

#include <chrono>
#include <limits>

namespace VizoRuze {

namespace {

const TString kSignedIn(u"Log in to Server successfully.");
// The platform's authentication type of a user-credential sign-in.
constexpr int kUserCredentialAuthentication = 1;

const ExceptionFactory &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

TString ServiceUrl()
{
    return DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetServiceUrl();
}

TString FieldText(const AuthorizationData &authorization, AuthorizationData::FIELD field)
{
    const SecureString *value = authorization.GetField(field);
    return value ? value->Get() : TString();
}

// A refusal is a whole answer: the service kept the set as it was. Anything else (no answer, a
// reply cut short even after its status line, one that could not be read, a stop that dropped the
// reply) may have come after the service rotated the set.
bool MayHaveRotatedUnseen(const DataSyncException &failure)
{
    if (dynamic_cast<const ClientIsNotFoundException *>(&failure) ||
        dynamic_cast<const ClientIsUnauthorizedException *>(&failure))
        return false;
    return !dynamic_cast<const AuthenticationException *>(failure.GetInnerException().get());
}

[[noreturn]] void ThrowWithInner(DataSyncException exception, const CorvaneException &inner)
{
    exception.SetInnerException(inner);
    throw exception;
}

} // namespace

ConnectionFactory::ConnectionFactory(std::shared_ptr<SecureStorage> secureStorage)
    : m_secureStorage(std::move(secureStorage))
{
    ConfigureProxy(DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetProxyServer());
}

ConnectionFactory::~ConnectionFactory() = default;

void ConnectionFactory::ConfigureProxy(const std::shared_ptr<ProxyServer> &proxyServer)
{
    std::shared_ptr<ProxyServer> inUse = proxyServer;
    if (inUse && !inUse->GetServerName().isEmpty()) {
        if (!m_proxy) {
            // Protocol 2 is SOCKS5: an HTTP-type proxy there would fail every platform request.
            const auto type = inUse->GetProtocol() == ProxyServer::PROTOCOL_SOCKS5 ? QNetworkProxy::Socks5Proxy
                                                                                   : QNetworkProxy::HttpProxy;
            m_proxy = std::make_shared<QNetworkProxy>(type, inUse->GetServerName().toQString(),
                static_cast<quint16>(inUse->GetServerPort()), inUse->GetUserName().toQString(),
                inUse->GetUserPassword().Get().toQString());
        }
        TNetworkAccessManager::SetCustomProxy(std::make_shared<QNetworkProxy>(*m_proxy));
    } else {
        inUse = ProxyServer::FromSystemProxy(ServiceUrl());
    }
    AppConfig::GetInstance().SetProxyUsername(inUse ? inUse->GetUserName() : TString());
    AppConfig::GetInstance().SetProxyPassword(inUse ? inUse->GetUserPassword().Get() : TString());
}

uint32_t ConnectionFactory::ToPlatformMilliseconds(const Duration &duration)
{
    if (duration.is_special() || duration.ticks() == std::numeric_limits<int64_t>::max())
        return 0;
    const int64_t milliseconds = duration.total_microseconds() / 1000;
    if (milliseconds <= 0)
        return 0;
    return milliseconds > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                               : static_cast<uint32_t>(milliseconds);
}

std::chrono::milliseconds ConnectionFactory::TokenSetLockWait()
{
    const uint32_t connect = ToPlatformMilliseconds(DataSyncConfiguration::GetInstance()->GetConnectTimeout());
    return connect == 0 ? std::chrono::hours(24) : std::chrono::milliseconds(connect);
}

TString ConnectionFactory::SessionIdForLog(const TString &sessionId)
{
    if (sessionId.isEmpty())
        return TString();
    const std::string utf8 = sessionId.toUtf8();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (int index = 0; index < 4; ++index) {
        shown.push_back(kHex[digest[index] >> 4]);
        shown.push_back(kHex[digest[index] & 15]);
    }
    return TString::fromUtf8(shown);
}

RefCntPtr<WorkgroupConnection> ConnectionFactory::CreateWorkgroupConnection(
    const Duration &operationTimeout, const TString &serverPod)
{
    const TString address = serverPod.isEmpty() ? ServiceUrl() : serverPod;
    RefCntPtr<WorkgroupConnection> connection(new WorkgroupConnection(
        address, &m_authenticator, TString::fromQString(QCoreApplication::organizationName()), true));
    connection->SetConnectTimeout(ToPlatformMilliseconds(DataSyncConfiguration::GetInstance()->GetConnectTimeout()));
    connection->SetOperationTimeout(ToPlatformMilliseconds(operationTimeout));
    return connection;
}

RefCntPtr<WorkgroupConnection> ConnectionFactory::CreateWorkgroupConnectionWithDefaultTimeout()
{
    return CreateWorkgroupConnection(DataSyncConfiguration::GetInstance()->GetOperationTimeout(), TString());
}

std::unique_ptr<Connection> ConnectionFactory::CreateConnectionWithDefaultTimeout(
    const ClientLoginInformation::Ptr &login)
{
    return CreateConnection(DataSyncConfiguration::GetInstance()->GetOperationTimeout(), login);
}

std::unique_ptr<Connection> ConnectionFactory::CreateConnection(
    const Duration &operationTimeout, const ClientLoginInformation::Ptr &givenLogin)
{
    try {
        const ClientLoginInformation::Ptr login =
            givenLogin ? givenLogin : m_secureStorage->GetClientLoginInformation();
        const TString site = login->IsDefaultSite() ? TString() : login->GetSiteUri();
        const AuthorizationData *authorization = login->GetAuthorization();
        if (AuthorizationData::IsAuthorizationTokens(authorization))
            return CreateTokenConnection(operationTimeout, login, site);
        if (!AuthorizationData::IsUserCredentials(authorization))
            throw Factory().CreateException(20, 155);
        // The closure keeps the login alive, and with it the authorization it signs in with.
        const TString siteDisplayName = login->GetSiteDisplayName();
        Connection::Factory signIn = [this, site, siteDisplayName, operationTimeout, login]() {
            return SignInWithUserCredentials(operationTimeout, site, siteDisplayName, *login->GetAuthorization());
        };
        return std::make_unique<Connection>(std::move(signIn), login);
    } catch (const AuthenticationException &exception) {
        ThrowWithInner(Factory().CreateClientIsUnauthorizedException(exception.GetConcatenatedMessages()), exception);
    } catch (const CorvaneException &exception) {
        ThrowWithInner(Factory().CreateExceptionWithArgument(11, 86, exception.GetConcatenatedMessages()), exception);
    }
}

std::unique_ptr<Connection> ConnectionFactory::CreateTokenConnection(
    const Duration &operationTimeout, const ClientLoginInformation::Ptr &login, const TString &site)
{
    AuthorizationData &authorization = *login->GetAuthorization();
    WorkgroupConnection::WorkgroupTokens tokens;
    tokens.serverPod = FieldText(authorization, AuthorizationData::SERVER_POD);
    tokens.site = site;
    tokens.refreshToken = FieldText(authorization, AuthorizationData::REFRESH_TOKEN);
    tokens.deviceId = FieldText(authorization, AuthorizationData::DEVICE_ID);
    tokens.authorizationId = FieldText(authorization, AuthorizationData::AUTHORIZATION_ID);
    tokens.useSsl = authorization.GetUseSsl();

    RefCntPtr<WorkgroupConnection> connection = CreateWorkgroupConnection(operationTimeout, tokens.serverPod);
    // Only this set is locked while its rotation is on the wire (up to the operation time-out): the
    // other engine's sign-ins with other sets go on, and one with this set waits no longer than a
    // connection may take to be made.
    m_secureStorage->WithConnectionTokenLocked(
        login->GetClientName(), authorization.GetIdentity(), TokenSetLockWait(), [&] {
            // The other process of the user may have spent the set held here: its stored successor is
            // the one the hosted service still accepts.
            const ClientLoginInformation::Ptr stored =
                m_secureStorage->LoadConnectionToken(login->GetClientName(), authorization.GetIdentity());
            if (stored && stored->GetAuthorization()) {
                TString storedToken = FieldText(*stored->GetAuthorization(), AuthorizationData::REFRESH_TOKEN);
                if (!storedToken.isEmpty())
                    tokens.refreshToken = storedToken;
                WipeText(storedToken);
                login->SetRotationUnfinished(stored->IsRotationUnfinished());
            }
            // The set is marked in the store before it is sent: a rotation that this process never
            // sees answered (a reply lost, a stop that drops it, the process killed) leaves the mark
            // for whichever engine signs in with the set next, and a refusal of it then renews the set
            // instead of signing the user out.
            const bool wasUnfinished = login->IsRotationUnfinished();
            const auto markStored = [&](bool unfinished) {
                if (!stored || stored->IsRotationUnfinished() == unfinished)
                    return;
                stored->SetRotationUnfinished(unfinished);
                m_secureStorage->SaveConnectionToken(login->GetClientName(), stored);
            };
            markStored(true);
            try {
                ConnectWithRefreshToken(connection, tokens);
            } catch (const DataSyncException &failure) {
                const bool unseen = MayHaveRotatedUnseen(failure);
                login->SetRotationUnfinished(wasUnfinished || unseen);
                markStored(wasUnfinished || unseen);
                throw;
            }
            login->SetRotationUnfinished(false);
            authorization.SetField(
                AuthorizationData::AUTHORIZATION_ID, SecureString::MakeFromCopy(tokens.authorizationId));
            authorization.SetField(AuthorizationData::REFRESH_TOKEN, SecureString::MakeFromCopy(tokens.refreshToken));
            authorization.SetField(AuthorizationData::ACCESS_TOKEN, SecureString::MakeFromCopy(tokens.accessToken));
            authorization.SetUseSsl(tokens.useSsl);
            m_secureStorage->SaveConnectionToken(login->GetClientName(), login);
        });
    // No session id: the access token is never written into the log.
    Logger::GetInstance().SetSessionContext(TString(), login->GetSiteDisplayName());
    Logger::LogInfo(kSignedIn);
    return std::make_unique<Connection>(login, connection);
}

RefCntPtr<WorkgroupConnection> ConnectionFactory::SignInWithUserCredentials(const Duration &operationTimeout,
    const TString &site, const TString &siteDisplayName, const AuthorizationData &authorization)
{
    RefCntPtr<WorkgroupConnection> connection = CreateWorkgroupConnection(operationTimeout, TString());
    const WorkgroupCredentials credentials(FieldText(authorization, AuthorizationData::USER_NAME),
        FieldText(authorization, AuthorizationData::USER_PASSWORD), site);
    const std::shared_ptr<WorkgroupAuthInfo> info = connection->DoGetAuthInformation(nullptr, &site);
    info->setCurrAuth(kUserCredentialAuthentication);
    connection->DoUserLogin(*info, credentials, nullptr, nullptr, {});
    // The session id is a bearer secret: the log shows only a digest of it.
    Logger::GetInstance().SetSessionContext(SessionIdForLog(connection->GetSessionId()), siteDisplayName);
    Logger::LogInfo(kSignedIn);
    return connection;
}

void ConnectionFactory::GetRefreshAndAccessTokens(
    const RefCntPtr<WorkgroupConnection> &connection, WorkgroupConnection::WorkgroupTokens &tokens)
{
    connection->GetRefreshAndAccessTokens(tokens, AuthTarget::SyncClient, 1);
}

void ConnectionFactory::RefreshConnectionTokens(Connection &connection, WorkgroupConnection::WorkgroupTokens &tokens)
{
    GetRefreshAndAccessTokens(connection.GetWorkgroupConnection(), tokens);
}

void ConnectionFactory::ConnectWithRefreshToken(
    const RefCntPtr<WorkgroupConnection> &connection, WorkgroupConnection::WorkgroupTokens &tokens)
{
    const auto failureText = [](const CorvaneException &exception) {
        return TString(u"Failed to connect to server: ") + ServiceUrl() + u" due to the following error: " +
            exception.GetConcatenatedMessages();
    };
    try {
        connection->ConnectWithRefreshToken(tokens, AuthTarget::SyncClient);
    } catch (const AuthenticationException &exception) {
        // 401 and 404: the service no longer knows this token set.
        if (exception.GetHttpStatus() == 401 || exception.GetHttpStatus() == 404) {
            ClientIsNotFoundException notFound =
                Factory().CreateClientIsNotFoundException(3, 4, failureText(exception));
            notFound.SetInnerException(exception);
            throw notFound;
        }
        ThrowWithInner(Factory().CreateExceptionWithArgument(11, 86, failureText(exception)), exception);
    } catch (const CorvaneCancelException &exception) {
        // A stop of the engine cancels the sign-in of the task it stops: that is the stop, logged as
        // such, not a failure to reach the service. The caller still learns that it has no
        // connection, and the set stays marked (the service may have rotated it).
        const TString text =
            TString(u"The sign-in to ") + ServiceUrl() + u" was cancelled: " + exception.GetConcatenatedMessages();
        Logger::LogInfo(text);
        ThrowWithInner(DataSyncException(11, Factory().GetMessages()->GetMessage(86, text)), exception);
    } catch (const CorvaneException &exception) {
        ThrowWithInner(Factory().CreateExceptionWithArgument(11, 86, failureText(exception)), exception);
    }
}

} // namespace VizoRuze
