/*
 * Keeps the pooled token sets in step in three places: the service, secure storage and m_pool.
 * Start rebuilds the pool from storage; CreateConnections and CreateConnectionsFromCredential
 * replace the sets after a sign-in has put m_authorizationType in token mode, and do nothing in
 * another mode. AcquireConnection lends from the pool, or makes a separate connection for user
 * credentials. Sign-out goes through LogOutWith and CloseConnections to RevokeStoredConnections,
 * which the two create methods also use to clear the previous sets. The recursive m_mutex guards
 * m_pool and lets these methods call one another while holding it.
 */
#include "sync/signin/ConnectionHandler.h"

#include "sync/config/ConnectionPoolSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/connection/ConnectionFactory.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/notify/DataSyncNotificationManager.h"
#include "sync/storage/SecureStorage.h"

#include <QMetaObject>

namespace VizoRuze {

namespace {

const TString kPoolIsEmpty(u"The connection pool is empty.");

const ExceptionFactory &Factory()
{
    return *DataSyncExceptionFactorySingleton::GetInstance();
}

// For failures that must not stop a sign-out or a change of token sets. Code 125 is used when
// signing in or revoking with the stored sets fails, 126 when the stored records cannot be read or
// deleted.
void Warn(int code, const TString &message)
{
    Logger::LogWarning(DataSyncClientMessagesSingleton::GetInstance()->GetMessage(code, message));
}

// Queued, so that the hub's receivers run on the main thread.
void EmitOnHub(const char *signal)
{
    // Without a hub the signal is dropped. Qt looks the signal up by name at run time, so renaming
    // it in the hub breaks this without a compile error.
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(hub.get(), signal, Qt::QueuedConnection);
}

// A field that is not set comes back as empty text. The result is a plain copy of what may be a
// secret, so a caller that reads a token should wipe it after use.
TString FieldText(const AuthorizationData &authorization, AuthorizationData::FIELD field)
{
    const SecureString *value = authorization.GetField(field);
    return value ? value->Get() : TString();
}

SecureString::Ptr Secret(const TString &text)
{
    return SecureString::MakeFromCopy(text);
}

// A pooled connection's login: the registration's client, site and user with one token set.
ClientLoginInformation::Ptr PooledLogin(const ClientLoginInformation &owner, const TString &userEmail,
    const WorkgroupConnection::WorkgroupTokens &tokens, bool withAccessToken)
{
    auto login = std::make_shared<ClientLoginInformation>();
    login->SetClientName(owner.GetClientName());
    login->SetSiteUri(owner.GetSiteUri());
    login->SetSiteDisplayName(owner.GetSiteDisplayName());
    login->SetUserEmail(userEmail);
    // An empty access token is passed as null rather than as an empty secret, and so is any access
    // token when withAccessToken is false.
    login->SetAuthorization(AuthorizationTokens::Create(Secret(tokens.deviceId), Secret(tokens.authorizationId),
        Secret(tokens.serverPod), tokens.useSsl, Secret(tokens.refreshToken),
        withAccessToken && !tokens.accessToken.isEmpty() ? Secret(tokens.accessToken) : nullptr));
    return login;
}

TString AuthenticatedUserEmail(WorkgroupConnection &connection)
{
    const std::shared_ptr<WorkgroupUser> user = connection.GetAuthenticatedUser();
    return user ? user->GetEmail() : TString();
}

// A new token set for the device and authorization id, issued over a signed-in connection. The
// service replaces a set it issued before for the same pair.
WorkgroupConnection::WorkgroupTokens IssueTokenSet(IConnectionFactory &factory,
    const RefCntPtr<WorkgroupConnection> &connection, const TString &deviceId, const TString &authorizationId)
{
    WorkgroupConnection::WorkgroupTokens tokens;
    tokens.deviceId = deviceId;
    tokens.authorizationId = authorizationId;
    // CreateConnectionLogins calls this repeatedly on one connection, so the access token left
    // from the previous set is cleared before the next set is requested.
    connection->SetAccessToken(TString());
    factory.GetRefreshAndAccessTokens(connection, tokens);
    return tokens;
}

// The pool's renewal of a set the service may have rotated without the client seeing the new one:
// a new set for the same device and authorization id (so the unseen one stops working), stored
// under the same identity and given to the entry.
void RenewTokenSet(IConnectionFactory &factory, SecureStorage &storage, Connection &sibling, Connection &entry)
{
    // Holding the old login here keeps the authorization reference below valid after the entry has
    // been given its new login.
    const ClientLoginInformation::Ptr spent = entry.GetClientLoginInformation();
    const AuthorizationData &authorization = *spent->GetAuthorization();
    try {
        const RefCntPtr<WorkgroupConnection> workgroupConnection = sibling.GetWorkgroupConnection();
        // Issuing, saving and handing over happen under the lock for this client and token
        // identity, so another holder of that lock cannot use or replace the stored set halfway
        // through.
        storage.WithConnectionTokenLocked(
            spent->GetClientName(), authorization.GetIdentity(), ConnectionFactory::TokenSetLockWait(), [&] {
                const ClientLoginInformation::Ptr renewed = PooledLogin(*spent, spent->GetUserEmail(),
                    IssueTokenSet(factory, workgroupConnection, FieldText(authorization, AuthorizationData::DEVICE_ID),
                        FieldText(authorization, AuthorizationData::AUTHORIZATION_ID)),
                    true);
                // Stored before the entry receives it: if saving throws, the entry still has its
                // old login and does not run on a set that storage lacks.
                storage.SaveConnectionToken(spent->GetClientName(), renewed);
                entry.SetClientLoginInformation(renewed);
            });
    } catch (const CorvaneException &exception) {
        // Platform failures become a DataSyncException with the original inside. A
        // DataSyncException thrown by storage is not caught here and reaches the pool as it is.
        DataSyncException failure = Factory().CreateExceptionWithArgument(11, 86, exception.GetConcatenatedMessages());
        failure.SetInnerException(exception);
        throw failure;
    }
    Logger::LogWarning(TString(u"The token set of a pooled connection was renewed: the answer to its last rotation "
                               u"was lost, and the service no longer took the token it held."));
}

} // namespace

// Members are initialized in the order the class declares them, so m_secureStorage is already
// filled when m_factory is built. The factory has to be given the member, as the parameter of the
// similar name has been moved from by then.
ConnectionHandler::ConnectionHandler(std::shared_ptr<SecureStorage> secureStorage,
    std::shared_ptr<DataSyncNotificationManager> notificationManager, Seams seams)
    : m_secureStorage(std::move(secureStorage))
    , m_factory(std::make_shared<ConnectionFactory>(m_secureStorage))
    , m_notificationManager(std::move(notificationManager))
    , m_seams(std::move(seams))
{ }

ConnectionHandler::~ConnectionHandler() = default;

// Restores the mode and the pool from storage. With no stored login the mode falls back to user
// credentials. With a token login but no stored sets the mode is still set and no pool is made, so
// AcquireConnection then throws its empty-pool error.
void ConnectionHandler::Start()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const LoginPtr login = m_secureStorage->LoadClientLoginInformation();
    if (!login || !login->GetAuthorization()) {
        m_authorizationType = AuthorizationData::USER_CREDENTIALS;
        return;
    }
    m_authorizationType = login->GetAuthorization()->GetType();
    if (!AuthorizationData::IsAuthorizationTokensType(login->GetAuthorization()->GetType()))
        return;
    std::vector<LoginPtr> logins;
    if (m_secureStorage->LoadConnectionTokens(login->GetClientName(), logins) && !logins.empty())
        CreateConnectionPool(logins);
}

// Lets go of the pool but leaves the stored token sets and the authorization type alone, so a
// later Start can build the pool again.
void ConnectionHandler::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_pool.reset();
}

size_t ConnectionHandler::GetPoolSize() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_pool ? m_pool->Size() : 0;
}

// Tells a missing pool from an empty one: CreateConnectionPool given no logins still creates a
// pool, for which GetPoolSize also answers 0.
bool ConnectionHandler::HasPool() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<bool>(m_pool);
}

void ConnectionHandler::CreateConnectionPool(const std::vector<LoginPtr> &logins)
{
    // The pool may outlive this handler while a borrower still waits in it.
    auto pool = std::make_shared<ConnectionPool>(
        m_factory, [factory = m_factory, storage = m_secureStorage](Connection &sibling, Connection &entry) {
            // The callback holds the factory and the storage by shared pointer and does not
            // capture this, so it stays valid in a pool that outlives the handler.
            RenewTokenSet(*factory, *storage, sibling, entry);
        });
    for (const LoginPtr &login : logins)
        pool->Add(std::make_unique<Connection>(login));
    // Assigned only once every login has been added, so an exception on the way leaves the
    // previous pool in place.
    m_pool = std::move(pool);
}

void ConnectionHandler::AcquireConnectionWithDefaultTimeout(ConnectionHandle &result)
{
    AcquireConnection(result, DataSyncConfiguration::GetInstance()->GetOperationTimeout());
}

// Picks the source by authorization type; a type that is neither of the two yields an empty
// handle. The two client exceptions end the login before they reach the caller, while other
// exceptions pass through and leave the credentials untouched.
void ConnectionHandler::AcquireConnection(ConnectionHandle &result, const Duration &operationTimeout)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    try {
        const int32_t type = m_authorizationType;
        if (type == AuthorizationData::AUTHORIZATION_TOKENS) {
            if (!m_pool)
                throw Factory().CreateExceptionWithArgument(11, 86, kPoolIsEmpty);
            const std::shared_ptr<ConnectionPool> pool = m_pool;
            result = pool->Acquire(operationTimeout);
            return;
        }
        if (type == AuthorizationData::USER_CREDENTIALS) {
            // This connection belongs to the borrower alone, so the handle gets an empty return
            // handler: there is no pool for it to go back to.
            result = ConnectionHandle(
                m_factory->CreateConnection(operationTimeout, nullptr).release(), ConnectionReturnHandler());
            return;
        }
        result = ConnectionHandle();
    } catch (const ClientIsNotFoundException &) {
        // Locks m_mutex a second time on this thread, which works because the mutex is recursive.
        // It also queues OnClientLoggedOut, so the hub gets that signal before the more specific
        // one below.
        LogOutAndDeleteAllCredentials();
        EmitOnHub("OnClientNotFound");
        throw;
    } catch (const ClientIsUnauthorizedException &) {
        LogOutAndDeleteAllCredentials();
        EmitOnHub("OnClientGotUnauthorized");
        throw;
    }
}

// Uses one signed-in connection to obtain count token sets. All share the owner's device id, but
// each has a new authorization id, because the service replaces a set issued for the same pair.
// With a count of 3 the result is three logins with one device id and three authorization ids;
// reusing an id would leave only the newest set working.
std::vector<ConnectionHandler::LoginPtr> ConnectionHandler::CreateConnectionLogins(
    Connection &connection, uint32_t count)
{
    const RefCntPtr<WorkgroupConnection> workgroupConnection = connection.GetWorkgroupConnection();
    const LoginPtr owner = connection.GetClientLoginInformation();
    // The default site is passed to the platform as empty text, not under the name the login
    // stores for it.
    const TString site = owner->GetSiteUri() == ClientLoginInformation::kDefaultSite ? TString() : owner->GetSiteUri();
    // Checked before anything is issued, so a site without refresh tokens leaves no partial group
    // of sets behind.
    if (!workgroupConnection->IsRefreshTokenEnabled(site))
        throw Factory().CreateException(31, 115);
    const TString deviceId = FieldText(*owner->GetAuthorization(), AuthorizationData::DEVICE_ID);
    const TString userEmail = AuthenticatedUserEmail(*workgroupConnection);
    std::vector<LoginPtr> logins;
    for (uint32_t index = 0; index < count; ++index) {
        logins.push_back(PooledLogin(*owner, userEmail,
            IssueTokenSet(*m_factory, workgroupConnection, deviceId, AuthorizationTokens::GenerateDeviceId()), true));
    }
    return logins;
}

void ConnectionHandler::CreateConnections(Connection &connection)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_authorizationType != AuthorizationData::AUTHORIZATION_TOKENS)
        return;
    const uint32_t count = DataSyncConfiguration::GetInstance()
                               ->GetServiceConnectionSettings()
                               ->GetConnectionPoolSettings()
                               ->GetDefaultSize();
    // The new sets are obtained first. If that throws, the old sets, their records and the pool
    // are still as they were.
    const std::vector<LoginPtr> logins = CreateConnectionLogins(connection, count);
    const TString clientName = connection.GetClientLoginInformation()->GetClientName();
    // Must come before the two steps below: it deletes the client's stored records and resets
    // m_pool, and would otherwise wipe out the new sets.
    RevokeStoredConnections(clientName);
    CreateConnectionPool(logins);
    m_secureStorage->SaveConnectionTokens(clientName, logins);
}

void ConnectionHandler::CreateConnectionsFromCredential(
    Connection &connection, const WorkgroupConnection::OnlineCredential &credential)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_authorizationType != AuthorizationData::AUTHORIZATION_TOKENS)
        return;
    // The token sets after the first are the pool, whatever size was configured: the credential was
    // made for the platform's pool size, and it is stored as the configured size below.
    const LoginPtr owner = connection.GetClientLoginInformation();
    const TString userEmail = AuthenticatedUserEmail(*connection.GetWorkgroupConnection());
    std::vector<LoginPtr> logins;
    // Set 0 belongs to the connection that SignInWithRefreshToken made, so the pool starts at
    // index 1. A credential with 4 sets gives a pool of 3 and a configured size of 3. The access
    // tokens are left out, so these logins carry refresh tokens only.
    for (size_t index = 1; index < credential.m_tokens.size(); ++index)
        logins.push_back(PooledLogin(*owner, userEmail, credential.m_tokens[index], false));
    const DataSyncConfiguration::Ptr configuration = DataSyncConfiguration::GetInstance();
    configuration->GetServiceConnectionSettings()->GetConnectionPoolSettings()->SetDefaultSize(
        static_cast<uint32_t>(logins.size()));
    configuration->Save();
    RevokeStoredConnections(owner->GetClientName());
    CreateConnectionPool(logins);
    m_secureStorage->SaveConnectionTokens(owner->GetClientName(), logins);
}

void ConnectionHandler::LogOut()
{
    LogOutWith(&SecureStorage::DeleteClientLogin);
}

void ConnectionHandler::LogOutAndDeleteAllCredentials()
{
    LogOutWith(&SecureStorage::DeleteAllCredentials);
}

// Shared body of both sign-outs, which differ only in the storage method that removes the
// credentials.
void ConnectionHandler::LogOutWith(void (SecureStorage::*deleteCredentials)() const)
{
    // Queued before the lock is taken, so the hub is told even while another thread holds the
    // handler.
    EmitOnHub("OnClientLoggedOut");
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    WorkgroupConnection::SetSingleton(nullptr);
    // Has to run before the credentials are deleted: it reads the stored login for the client name
    // under which the token sets are kept, and without that name they could not be found and
    // revoked.
    CloseConnections();
    (m_secureStorage.get()->*deleteCredentials)();
}

// A DataSyncException from storage is logged and not passed on, so that LogOutWith goes on to
// delete the credentials.
void ConnectionHandler::CloseConnections()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    try {
        const LoginPtr login = m_secureStorage->LoadClientLoginInformation();
        if (login)
            RevokeStoredConnections(login->GetClientName());
    } catch (const DataSyncException &exception) {
        Warn(126, exception.GetMessage());
    }
}

// Revokes the client's stored sets at the service as far as possible, then deletes their records
// and drops the pool. The local cleanup does not depend on the service: it also happens when no
// set signs in or a revocation fails.
void ConnectionHandler::RevokeStoredConnections(const TString &clientName)
{
    try {
        std::vector<LoginPtr> logins;
        if (!m_secureStorage->LoadConnectionTokens(clientName, logins) || logins.empty())
            return;
        // One connection that still signs in revokes them all.
        std::unique_ptr<Connection> signedIn;
        // Ends as the index of the first login that signs in. If none does, it equals
        // logins.size(), signedIn stays null and only the last failure is logged.
        size_t signedInIndex = 0;
        TString lastFailure;
        for (; signedInIndex < logins.size(); ++signedInIndex) {
            try {
                signedIn = m_factory->CreateConnectionWithDefaultTimeout(logins[signedInIndex]);
                break;
            } catch (const DataSyncException &exception) {
                lastFailure = exception.GetMessage();
            }
        }
        if (!signedIn) {
            Warn(125, lastFailure);
        } else {
            try {
                const RefCntPtr<WorkgroupConnection> workgroupConnection = signedIn->GetWorkgroupConnection();
                // The signed-in set goes last: revoking it ends the session the others are revoked with.
                std::vector<LoginPtr> order;
                // With three sets of which set 0 fails and set 1 signs in, signedInIndex is 1 and
                // the order becomes 0, 2, 1.
                for (size_t index = 0; index < logins.size(); ++index) {
                    if (index != signedInIndex)
                        order.push_back(logins[index]);
                }
                order.push_back(logins[signedInIndex]);
                for (const LoginPtr &login : order) {
                    TString refreshToken = FieldText(*login->GetAuthorization(), AuthorizationData::REFRESH_TOKEN);
                    workgroupConnection->RevokeRefreshToken(refreshToken, UseSSL::Yes, AuthTarget::SyncClient);
                    // The plain copy made by FieldText is wiped as soon as the call no longer
                    // needs it.
                    WipeText(refreshToken);
                }
            } catch (const CorvaneException &exception) {
                Warn(125, exception.GetConcatenatedMessages());
            } catch (const DataSyncException &exception) {
                Warn(125, exception.GetMessage());
            }
            signedIn.reset();
        }
        // Reached whether or not the revocation worked, so a later Start does not build a pool
        // from these sets.
        m_secureStorage->DeleteConnectionTokens(clientName);
        m_pool.reset();
    } catch (const DataSyncException &exception) {
        Warn(126, exception.GetMessage());
    }
}

} // namespace VizoRuze
