#pragma once

#include "sync/connection/IConnectionFactory.h"

#include <chrono>
#include <memory>

class QNetworkProxy;

namespace VizoRuze {

class ProxyServer;
class SecureStorage;

// The connection factory of the connection handler. Every token sign-in rotates the token set; the
// factory writes the new tokens into the login information and into secure storage before it hands
// the connection out. A rotation that is begun and never answered whole leaves its set marked in
// the store, where every engine of the user finds it (ClientLoginInformation::IsRotationUnfinished).
class ConnectionFactory : public IConnectionFactory
{
public:
    // Installs the configured proxy (ConfigureProxy) with the settings of the configuration.
    explicit ConnectionFactory(std::shared_ptr<SecureStorage> secureStorage);
    ~ConnectionFactory() override;

    std::unique_ptr<Connection> CreateConnection(
        const Duration &operationTimeout, const ClientLoginInformation::Ptr &login) override;
    std::unique_ptr<Connection> CreateConnectionWithDefaultTimeout(const ClientLoginInformation::Ptr &login) override;
    RefCntPtr<WorkgroupConnection> CreateWorkgroupConnection(
        const Duration &operationTimeout, const TString &serverPod) override;
    RefCntPtr<WorkgroupConnection> CreateWorkgroupConnectionWithDefaultTimeout() override;
    void GetRefreshAndAccessTokens(
        const RefCntPtr<WorkgroupConnection> &connection, WorkgroupConnection::WorkgroupTokens &tokens) override;
    void RefreshConnectionTokens(Connection &connection, WorkgroupConnection::WorkgroupTokens &tokens) override;
    void ConnectWithRefreshToken(
        const RefCntPtr<WorkgroupConnection> &connection, WorkgroupConnection::WorkgroupTokens &tokens) override;

    // A configured proxy becomes the platform's custom proxy (HTTP for protocol 1, SOCKS5 for 2);
    // otherwise the system's proxy for the service URL is the one in use. The platform is given the
    // user name and password of the proxy in use either way.
    void ConfigureProxy(const std::shared_ptr<ProxyServer> &proxyServer);

    // A milliseconds count for the platform: whole milliseconds, 0 for an infinite duration.
    static uint32_t ToPlatformMilliseconds(const Duration &duration);
    // How long a sign-in with a pooled token set waits for the user's other engine, which is signing
    // in with the same set: the connect time-out (a day when that is infinite).
    static std::chrono::milliseconds TokenSetLockWait();
    // What a log line may show of a server session id: the first 8 hex digits of its SHA-256.
    static TString SessionIdForLog(const TString &sessionId);

private:
    std::unique_ptr<Connection> CreateTokenConnection(
        const Duration &operationTimeout, const ClientLoginInformation::Ptr &login, const TString &site);
    RefCntPtr<WorkgroupConnection> SignInWithUserCredentials(const Duration &operationTimeout, const TString &site,
        const TString &siteDisplayName, const AuthorizationData &authorization);

    NoDlgWorkgroupAuthenticator m_authenticator;
    std::shared_ptr<SecureStorage> m_secureStorage;
    std::shared_ptr<QNetworkProxy> m_proxy;
};

} // namespace VizoRuze
