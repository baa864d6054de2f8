#pragma once

#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/connection/ConnectionPool.h"
#include "sync/connection/SAMLConnection.h"
#include "sync/core/Time.h"
#include "sync/hosted/AuthorizationData.h"
#include "sync/core/IStartable.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IWebAuthenticationDialog;

namespace VizoRuze {

class ConnectionFactory;
class DataSyncNotificationManager;
class SecureStorage;

// The engine's one gate to the hosted service: signs the user in, obtains one token set per pooled
// connection when the client registers, keeps them in secure storage, fills the pool from them at
// start, lends connections, and revokes the token sets at sign-out. In token mode (authorization
// type 0) borrowers share the pool; with user credentials (type 1) each gets a connection of its own.
class ConnectionHandler : public IStartable
{
public:
    // The sites as the platform lists them, the site id and display name (in and out), and a string
    // table id naming a problem to show (0 for none); false when the user cancelled.
    using SiteChooser = std::function<bool(
        const WorkgroupSiteList &sites, TString &siteId, TString &siteDisplayName, uint32_t messageId)>;
    using LoginPtr = ClientLoginInformation::Ptr;

    // What tests control of the authentication-mode query's retries.
    struct Seams
    {
        std::function<uint32_t()> randomNumber; // a random draw; QRandomGenerator when empty
        std::function<void(std::chrono::milliseconds)> sleep; // std::this_thread::sleep_for when empty
    };

    ConnectionHandler(std::shared_ptr<SecureStorage> secureStorage,
        std::shared_ptr<DataSyncNotificationManager> notificationManager, Seams seams = {});
    ~ConnectionHandler() override;
    ConnectionHandler(const ConnectionHandler &) = delete;
    ConnectionHandler &operator=(const ConnectionHandler &) = delete;

    void Start() override;
    void Stop() override;

    // The handle may be empty: a pool shutting down, or an authorization type of neither kind. A
    // client the service no longer knows (or rejects) is logged out with all its credentials first.
    void AcquireConnection(ConnectionHandle &result, const Duration &operationTimeout);
    void AcquireConnectionWithDefaultTimeout(ConnectionHandle &result);
    int32_t GetAuthorizationType() const { return m_authorizationType.load(); }

    void CreateConnections(Connection &connection);
    void CreateConnectionsFromCredential(
        Connection &connection, const WorkgroupConnection::OnlineCredential &credential);
    void LogOut();
    void LogOutAndDeleteAllCredentials();
    void CloseConnections();

    bool QueryServerAuthenticationMode();
    SAMLConnection::Ptr SignIn(const TString &clientName, const TString &site, IWebAuthenticationDialog *dialog,
        const SiteChooser &siteChooser);
    // Empty unless the credential is valid and holds OnlineTokensPoolSize + 1 token sets.
    SAMLConnection::Ptr SignInWithRefreshToken(
        const TString &clientName, const WorkgroupConnection::OnlineCredential &credential);
    void CheckSignIn(AuthorizationData::Ptr authorization, const TString &siteUri);

    const std::shared_ptr<SecureStorage> &GetSecureStorage() const { return m_secureStorage; }
    // The pool's connection count; 0 without a pool.
    size_t GetPoolSize() const;
    bool HasPool() const;

    // The fixed password of an external user's login until the real one is stored; it never signs in.
    static const TString kPlaceholderPassword;

private:
    void CreateConnectionPool(const std::vector<LoginPtr> &logins);
    std::vector<LoginPtr> CreateConnectionLogins(Connection &connection, uint32_t count);
    void RevokeStoredConnections(const TString &clientName);
    void LogOutWith(void (SecureStorage::*deleteCredentials)() const);
    uint32_t DrawRetryDelay() const;

    mutable std::recursive_mutex m_mutex;
    std::atomic<int32_t> m_authorizationType{AuthorizationData::USER_CREDENTIALS};
    std::shared_ptr<SecureStorage> m_secureStorage;
    std::shared_ptr<ConnectionFactory> m_factory;
    // Shared with a borrower while it waits in it, so a pool let go of outlives its waiters.
    std::shared_ptr<ConnectionPool> m_pool;
    std::shared_ptr<DataSyncNotificationManager> m_notificationManager;
    bool m_serverAuthentication = false;
    Seams m_seams;
};

} // namespace VizoRuze
