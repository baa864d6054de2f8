#pragma once

#include "platform/corcore/VersionNumber.h"
#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"
#include "platform/corworkgroup/WorkgroupExceptions.h"
#include "platform/corworkgroup/WorkgroupTypes.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class HTTPRequestor;
class IWebAuthenticationDialog;
struct WorkgroupReply;

// The platform's connection to the hosted service: sign-in by user name and password or by
// refresh token, token issue and revocation, authentication information and site switching, below
// "/platform/api/1.0" of its address. Failures: AuthenticationException (with the HTTP status)
// when the server refuses who the client is, UnexpectedResponseException for any other refusal
// or an unreadable reply (reported by its length only: replies carry tokens), SiteRequiredException
// when a site must be chosen first, and the transport's NetworkException when the server cannot
// be reached.
class WorkgroupConnection : public RefCntObject
{
public:
    // Signed-in connections the client keeps: a refresh holds two while the push client, the
    // workflow monitor and the windows each hold one.
    static const uint32_t OnlineTokensPoolSize;

    // A token set: texts wiped with the record.
    struct WorkgroupTokens
    {
        TString serverPod;
        TString site;
        TString userEmail;
        TString refreshToken;
        TString accessToken;
        TString deviceId;
        TString authorizationId;
        bool useSsl = false;

        WorkgroupTokens() = default;
        WorkgroupTokens(const WorkgroupTokens &) = default;
        WorkgroupTokens &operator=(const WorkgroupTokens &) = default;
        ~WorkgroupTokens();
    };

    // A sign-in the platform saved for a server (a browser sign-in, or one started from the
    // service's pages): the site display name; whether it holds a user name and a password, which
    // makes it unusable as a token sign-in; the site URI, the user name (also the e-mail), the
    // password and when it was saved; and the token sets (the first for the sign-in connection,
    // the others for the pooled ones). The password and the tokens are wiped with the record.
    struct OnlineCredential
    {
        TString m_displayName;
        bool m_hasUserCredentials = false;
        TString m_siteUri;
        TString m_userName;
        TString m_password;
        QDateTime m_timeStamp;
        std::vector<WorkgroupTokens> m_tokens;

        OnlineCredential() = default;
        OnlineCredential(const OnlineCredential &) = default;
        OnlineCredential &operator=(const OnlineCredential &) = default;
        ~OnlineCredential();
    };
    // Each saved record with the key under which it is saved.
    using OnlineCredentialCallback =
        std::function<void(const std::shared_ptr<OnlineCredential> &record, const TString &key)>;

    // The address is the server's URL; the authenticator decides whether a dialog may be shown.
    WorkgroupConnection(const TString &serverUrl, WorkgroupAuthenticator *authenticator,
        const TString &organizationName, bool keepSession);
    ~WorkgroupConnection() override;
    WorkgroupConnection(const WorkgroupConnection &) = delete;
    WorkgroupConnection &operator=(const WorkgroupConnection &) = delete;

    const TString &GetServerUrl() const { return m_serverUrl; }
    // Milliseconds; 0 leaves connecting at the transport's own limit and the operation unlimited.
    void SetConnectTimeout(uint32_t milliseconds);
    void SetOperationTimeout(uint32_t milliseconds);
    uint32_t GetConnectTimeout() const;
    uint32_t GetOperationTimeout() const;

    // Signs in with the set's refresh token, which the server spends; the set receives the new
    // refresh and access token (and server pod, site, user e-mail, use SSL).
    void ConnectWithRefreshToken(WorkgroupTokens &tokens, AuthTarget target);
    // Issues a token set for the set's device and authorization id on this signed-in connection.
    void GetRefreshAndAccessTokens(WorkgroupTokens &tokens, AuthTarget target, int count);
    // True when the server ended the token set.
    bool RevokeRefreshToken(const TString &refreshToken, UseSSL useSsl, AuthTarget target);
    // The access token the last token operation brought. An empty text forgets it; the session
    // stays signed in.
    void SetAccessToken(const TString &accessToken);
    TString GetAccessToken() const;
    TString GetSessionId() const;

    std::shared_ptr<WorkgroupAuthInfo> DoGetAuthInformation(const std::vector<int> *authTypes, const TString *site);
    // Known after DoGetAuthInformation: the site list's address when the server offers one.
    WorkgroupUrlSpec GetUrlSpec(WorkgroupURL which) const;
    bool IsRefreshTokenEnabled(const TString &site);
    // Signs in with the credentials, or with what the dialog asks of the user when they name no
    // user; a cancelled dialog raises CorvaneCancelException. The site list, when asked for, is
    // filled from the server's list of the user's sites.
    std::shared_ptr<WorkgroupUser> DoUserLogin(const WorkgroupAuthInfo &authInfo,
        const WorkgroupCredentials &credentials, IWebAuthenticationDialog *dialog, WorkgroupSiteList *siteList,
        const std::map<TString, TString> &attributes);
    std::shared_ptr<WorkgroupUser> GetAuthenticatedUser() const;
    void SwitchSite(const TString &site);

    // What a data-server request of the signed-in user carries. Signed in: the connection holds a
    // session token.
    bool IsConnected() const;
    // The password sealed (CryptUtil) under the key the service shares with its data servers, which
    // alone open it; a failure raises CorvaneException.
    TString EncryptDBPassword(const TString &password) const;
    // The keychain sealed under a fresh key; that key, sealed as EncryptDBPassword seals, goes to key.
    TString EncryptKeychain(const TString &keychain, TString &key) const;
    // The service password of the signed-in user for the service's data servers; empty when none.
    TString GetDBPassword() const;
    void SetDBPassword(const TString &password);
    // The key shared with the service's data servers: made at random for each connection until the
    // sign-in (or a test) installs the service's own.
    void SetServiceKey(std::vector<uint8_t> key);
    // The address of the server pod the tokens name, empty when none; with the server URL's host,
    // the only host the connection's secrets may be sent to.
    TString GetServerPod() const;
    void SetServerPod(const TString &serverPod);
    // Test seam: signs the connection in as the user with the token, without a server.
    void SetSignedInForTesting(std::shared_ptr<WorkgroupUser> user, const TString &sessionToken);

    // Look-ups on the signed-in site; each answers null when the site has no such object.
    // The published data source of a URI.
    RefCntPtr<WorkgroupObject> GetPublishedDataSourceByUri(const TString &uri);
    RefCntPtr<WorkgroupObject> GetProjectByName(const TString &name);
    RefCntPtr<WorkgroupObject> GetDefaultProject();
    RefCntPtr<WorkgroupObject> GetDataSourceByName(const TString &name, const WorkgroupObject &project);

    // Downloads the definition of the data source without its extract into the file at targetPath
    // (a private file, replaced) and returns the path written. A refused reply raises HTTPException
    // with its status and body.
    TPath GetDataSourceCDSNoExtract(const TString &dataSourceId, const TPath &targetPath);
    // The address that opens url signed in, with a trusted ticket of the session's user.
    TString GetRedirectWithTrustedTicketUrl(const TString &url);
    // Publishes the extract file as the data source's new extract, streamed from the file (never
    // read whole into memory); answers the byte count the server received. A count other than the
    // file's size is an UnexpectedResponseException naming both.
    std::uint64_t PublishExtract(const TString &dataSourceId, const TPath &extractFile, bool incremental);

    // The newest data source document version the server reads; layered connections speak it to
    // remote data servers. Ours (XMLTokens::versionCommon) until the server has told its own.
    VersionNumber GetSupportedServerDocVersion() const;
    void SetSupportedServerDocVersion(const VersionNumber &version);

    // The signed-in server connection of the process, empty unless one is installed.
    static RefCntPtr<WorkgroupConnection> GetSingleton();
    // Installs the process's server connection; an empty pointer removes it.
    static void SetSingleton(RefCntPtr<WorkgroupConnection> connection);

    // Forgets what connections saved for the domain on this machine (nothing is sent).
    static void DeleteSavedCookiesForDomain(const TString &domain);

    // The sign-ins saved for the server, kept in the user's credential store (encrypted, per user).
    // Reading hands each readable record to the callback (a record that does not read back is
    // skipped and logged) and answers false only when the store cannot be read.
    static bool ReadOnlineCredentialInfo(const TString &serverUrl, const OnlineCredentialCallback &callback);
    // False when the record cannot be removed (a missing record included).
    static bool RemoveOnlineCredentialInfo(const TString &serverUrl, const TString &key);
    // Saves (or replaces) the record under the key; false when the store refuses it, for example a
    // record too large for one credential.
    static bool SaveOnlineCredentialInfo(const TString &serverUrl, const TString &key, const OnlineCredential &record);

private:
    WorkgroupReply Send(const char16_t *verb, const TString &path, const TString &body, bool withSession) const;
    // The headers and time-outs every request of the connection carries.
    void Prepare(HTTPRequestor &request, const TString &contentType, bool withSession) const;
    TString BaseUrl() const;
    // "/sites/<the session's site>"; a connection that is not signed in raises.
    TString SitePath() const;

    const TString m_serverUrl;
    WorkgroupAuthenticator *m_authenticator;
    const TString m_organizationName;
    const bool m_keepSession;

    mutable std::mutex m_mutex;
    uint32_t m_connectTimeoutMs = 30000;
    uint32_t m_operationTimeoutMs = 100000;
    TString m_sessionToken; // the bearer of every request after sign-in
    TString m_accessToken;
    TString m_sessionId;
    std::shared_ptr<WorkgroupUser> m_user;
    bool m_siteListAvailable = false;
    mutable std::mutex m_docVersionMutex;
    std::optional<VersionNumber> m_supportedServerDocVersion;
    TString m_dbPassword;
    TString m_serverPod;
    mutable std::vector<uint8_t> m_serviceKey;
};
