#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/SecureString.h"
#include "sync/hosted/AuthorizationData.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace Os {
struct CREDENTIALW;
} // namespace Os

namespace VizoRuze {

class ClientLoginInformation;
class DataConnectionID;
class UserCredentials;

// The client's secrets as generic credentials of the user's credential manager: the signed-in
// client's login, the login of each pooled connection, each data source's (and connection's)
// database credentials, and the proxy password. Target names are "CORVANE", the kind, the server
// key and the record's own parts joined by "_"; each record's secret is its text in UTF-16
// little-endian without terminator. The records are shared with later runs and with the other
// process of the user (tray and service), so names, layout and texts are a persistent interface.
//
// Holds only the server key and the known-URI provider, so any thread may call it. Every secret
// text read or written is wiped before its memory goes, and every blob handed out by the
// credential manager is zeroed before it is freed.
class SecureStorage
{
public:
    using LoginPtr = std::shared_ptr<ClientLoginInformation>;
    // The data source URIs the client knows; DeleteAllCredentials uses them to tell the client's
    // connection records from other clients'.
    using KnownDataSourceUriProvider = std::function<std::set<TString>()>;

    explicit SecureStorage(const TString &serviceUrl);
    SecureStorage(const SecureStorage &) = delete;
    SecureStorage &operator=(const SecureStorage &) = delete;
    ~SecureStorage();

    // Lower case, everything up to and including the first "://" removed; nothing else changes.
    static TString NormalizeServerKey(const TString &serviceUrl);
    const TString &GetServerKey() const { return m_serverKey; }

    // Empty when nothing is stored (logged) or the store fails (logged); a text that is no login
    // raises the JSON reader's (0, 105), which names only the text's length.
    LoginPtr LoadClientLoginInformation() const;
    // As LoadClientLoginInformation, but nothing stored raises SecureStorageException (0, 100).
    LoginPtr GetClientLoginInformation() const;
    void SaveClientLoginInformation(const LoginPtr &login) const;
    void DeleteLogin() const;
    bool GetStoredAuthorizationType(AuthorizationData::TYPE &type) const;
    // The client name of the stored login; (0, 100) without one.
    TString GetLoginKey() const;

    void SaveConnectionTokens(const TString &clientName, const std::vector<LoginPtr> &logins) const;
    void SaveConnectionToken(const TString &clientName, const LoginPtr &login) const;
    // The pooled logins of this client only: a record counts when its stored "clientName" is this
    // client's (the name filter also matches client "c_x" for client "c"). False when there is none;
    // an enumeration failure raises (0, 101). A text that is no login raises (0, 105) when the
    // record can only be this client's; a record that may be another client's is skipped.
    bool LoadConnectionTokens(const TString &clientName, std::vector<LoginPtr> &logins) const;
    // The stored login of one pooled connection of this client; null when there is none or it does
    // not read as this client's.
    LoginPtr LoadConnectionToken(const TString &clientName, const TString &identity) const;
    // Each sign-in with a pooled token set spends it, and the tray and the service of one user hold the
    // same sets: a sign-in reads the stored set, signs in and stores the new one inside the lock of
    // that set (one byte of "connection-sets.lock" beside the credential store), which one caller of
    // the user holds at a time (threads included). Sign-ins with other sets never wait for it. A
    // caller waits at most maxWait for the set's holder, then fails with the temporary error 11/86;
    // the body runs without the lock when the lock file cannot be taken (logged).
    void WithConnectionTokenLocked(const TString &clientName, const TString &identity,
        std::chrono::milliseconds maxWait, const std::function<void()> &body) const;
    // Deletes the pooled records of this client only (by the stored "clientName"; a record that does
    // not read is deleted only when its name leaves no room for another client). An enumeration
    // failure raises (0, 111).
    void DeleteConnectionTokens(const TString &clientName) const;

    // The credentials are consumed. A connection with an empty name is the data source itself.
    void SaveDataSourceCredentials(const TString &dataSourceUri, std::unique_ptr<UserCredentials> credentials) const;
    void SaveDataConnectionCredentials(const TString &dataSourceUri, const DataConnectionID &connection,
        std::unique_ptr<UserCredentials> credentials) const;
    // None when nothing is stored, or new empty credentials with createIfMissing. A record whose
    // secret has an odd byte count is corrupt and raises (0, 109), never a shortened password.
    std::unique_ptr<UserCredentials> LoadDataSourceCredentials(
        const TString &dataSourceUri, bool createIfMissing) const;
    std::unique_ptr<UserCredentials> LoadDataConnectionCredentialsForConnection(
        const TString &dataSourceUri, const DataConnectionID &connection, bool createIfMissing) const;
    // The data source's own record only.
    bool HasDataSourceCredentials(const TString &dataSourceUri) const;
    void DeleteDataSourceCredentials(const TString &dataSourceUri) const;
    void DeleteDataConnectionCredentials(const TString &dataSourceUri, const DataConnectionID &connection) const;

    // With a stored login: its client's pooled records, then the login. Without one: nothing.
    void DeleteClientLogin() const;
    // With a stored login: the data source records of its client, then DeleteClientLogin. A record
    // is the client's when what follows the client name holds no "_", or is a known URI, alone or
    // followed by "_" and a connection name; any other is left (it may be another client's).
    void DeleteAllCredentials() const;
    void SetKnownDataSourceUriProvider(KnownDataSourceUriProvider provider);

    // Where a kept proxy password may go.
    struct ProxyAccount
    {
        TString host;
        uint32_t port = 0;
        TString userName;
    };
    // The proxy password kept between runs: "CORVANE_PROXY_<server key>", the proxy user name as
    // user name and "<host>:<port>" as comment. No filter of the records above matches it, so
    // signing out keeps it.
    void SaveProxyPassword(const ProxyAccount &proxy, const SecureString &password) const;
    // Null unless one is stored for exactly this host, port and user name: after a restart another
    // proxy of the same user name must not be offered it.
    SecureString::Ptr LoadProxyPassword(const ProxyAccount &proxy) const;
    bool DeleteProxyPassword() const;

    struct CredentialDeleter
    {
        // Zeros the blob, then frees the credential.
        void operator()(Os::CREDENTIALW *credential) const;
    };
    using CredentialPtr = std::unique_ptr<Os::CREDENTIALW, CredentialDeleter>;

    // True with the credential when found; false (logged) when missing; other failures raise
    // (0, 109) with the system's text.
    bool ReadCredential(const TString &targetName, CredentialPtr &credential) const;
    // Replaces a record of the same target; failure raises (0, 143).
    void WriteCredential(const TString &targetName, const TString &userName, const TString &secret,
        const TString &comment = TString()) const;
    // False when there was none; other failures raise (0, 88).
    bool DeleteCredential(const TString &targetName) const;

    TString LoginTarget() const;
    TString ConnectionTarget(const TString &clientName, const TString &identity) const;
    TString DataSourceTarget(const TString &loginKey, const TString &dataSourceUri) const;
    TString DataConnectionTarget(
        const TString &loginKey, const TString &dataSourceUri, const DataConnectionID &connection) const;
    TString ProxyTarget() const;

private:
    // The login as its JSON text, the user's e-mail as user name.
    void WriteLoginRecord(const TString &targetName, const LoginPtr &login) const;
    void SaveUserCredentials(const TString &targetName, std::unique_ptr<UserCredentials> credentials) const;
    std::unique_ptr<UserCredentials> LoadUserCredentials(const TString &targetName, bool createIfMissing) const;

    TString m_serverKey;
    mutable std::mutex m_providerMutex;
    KnownDataSourceUriProvider m_knownUriProvider;
};

} // namespace VizoRuze
