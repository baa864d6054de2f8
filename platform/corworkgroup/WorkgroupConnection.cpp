/*
 * Speaks JSON over HTTP to the hosted service and keeps what a sign-in yields: the session and
 * access tokens, the session id, the user and the server pod, guarded by m_mutex. A request builds
 * its path and body, goes out through Send, or through its own requestor when a file is moved, and
 * has WorkgroupReplies read the answer. Calls on a site's content take their path from SitePath,
 * so a sign-in must come first. The mutex is held only while state is read or changed and not
 * across a request, because Prepare locks it too.
 */
#include "platform/corworkgroup/WorkgroupConnection.h"

#include "platform/corcore/HexEncode.h"
#include "platform/corcore/StandInCallLog.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "platform/corsys/FileDescriptor.h"
#include "platform/corworkgroup/IWebAuthenticationDialog.h"
#include "platform/corworkgroup/WorkgroupReplies.h"

#include <boost/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

const uint32_t WorkgroupConnection::OnlineTokensPoolSize = 5;

namespace {

const TString kApiPath(u"/platform/api/1.0");

// The characters are overwritten while the length still covers them; clear alone would only drop
// the length and leave the secret in the buffer.
void Wipe(TString &text)
{
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

void Wipe(std::string &text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

std::string Utf8(const TString &text)
{
    return text.toUtf8();
}

// The body text of a request; the UTF-8 copy is wiped, since bodies carry passwords and tokens.
TString BodyText(const boost::json::object &body)
{
    std::string text = boost::json::serialize(body);
    TString result = TString::fromUtf8(text);
    Wipe(text);
    return result;
}

// Overwrites the texts in place once the body has been serialized. Only direct members are
// reached: a secret inside a nested object or array would stay.
void WipeMembers(boost::json::object &body)
{
    for (auto &member : body) {
        if (member.value().is_string()) {
            boost::json::string &text = member.value().get_string();
            std::fill(text.begin(), text.end(), '\0');
        }
    }
}

// Writes the bytes to the path as a file only the user can read, replacing what was there; a link
// at the path is refused rather than followed.
void WritePrivateFile(const TPath &path, const std::vector<uint8_t> &bytes)
{
    const std::string name = path.StdPath().string();
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw CorvaneException(TString(u"The downloaded file cannot be written: ") + path.String());
    FileDescriptor file(descriptor);
    // The mode given to open counts only for a file it creates. A file that already existed keeps
    // its old mode, so it is narrowed here, before the first byte is written.
    bool written = ::fchmod(descriptor, 0600) == 0;
    std::size_t offset = 0;
    // One write may take only part of the bytes: of 10, a first call that takes 6 moves the offset
    // to 6 and the next asks for 4. An interrupted call is repeated from the same offset; a count
    // of 0 or another error ends the loop as a failure.
    while (written && offset < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + offset, bytes.size() - offset);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            offset += static_cast<std::size_t>(count);
    }
    if (!written)
        throw CorvaneException(TString(u"The downloaded file cannot be written: ") + path.String());
}

} // namespace

WorkgroupConnection::WorkgroupTokens::~WorkgroupTokens()
{
    Wipe(refreshToken);
    Wipe(accessToken);
}

WorkgroupCredentials::WorkgroupCredentials(const TString &userName, const TString &password, const TString &site)
    : m_userName(userName), m_password(password), m_site(site)
{ }

WorkgroupCredentials::~WorkgroupCredentials()
{
    Wipe(m_password);
}

// The error id is stacked ahead of the message and left out when empty, as for the byte count
// mismatch that PublishExtract raises.
UnexpectedResponseException::UnexpectedResponseException(
    const TString &errorId, const TString &message, unsigned httpStatus)
    : m_httpStatus(httpStatus)
{
    if (!errorId.isEmpty())
        StackMessage(errorId);
    StackMessage(message);
}

// Only stores its arguments; nothing is sent until a request method is called. The authenticator
// is a plain pointer that the destructor does not free, so it stays the caller's.
WorkgroupConnection::WorkgroupConnection(
    const TString &serverUrl, WorkgroupAuthenticator *authenticator, const TString &organizationName, bool keepSession)
    : m_serverUrl(serverUrl)
    , m_authenticator(authenticator)
    , m_organizationName(organizationName)
    , m_keepSession(keepSession)
{ }

WorkgroupConnection::~WorkgroupConnection()
{
    Wipe(m_sessionToken);
    Wipe(m_accessToken);
    Wipe(m_sessionId);
    Wipe(m_dbPassword);
    std::fill(m_serviceKey.begin(), m_serviceKey.end(), uint8_t(0));
}

void WorkgroupConnection::SetConnectTimeout(uint32_t milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectTimeoutMs = milliseconds;
}

void WorkgroupConnection::SetOperationTimeout(uint32_t milliseconds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_operationTimeoutMs = milliseconds;
}

uint32_t WorkgroupConnection::GetConnectTimeout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectTimeoutMs;
}

uint32_t WorkgroupConnection::GetOperationTimeout() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_operationTimeoutMs;
}

// An address with or without trailing slashes gives the same base: "srv/" becomes
// "srv/platform/api/1.0". The paths added to it therefore begin with a slash.
TString WorkgroupConnection::BaseUrl() const
{
    TString base = m_serverUrl;
    while (base.endsWith(u"/"))
        base.pop_back();
    return base + kApiPath;
}

void WorkgroupConnection::Prepare(HTTPRequestor &request, const TString &contentType, bool withSession) const
{
    HTTPRequestor::RequestHeaders headers;
    headers[TString(u"Content-Type")] = contentType;
    uint32_t connectTimeout = 0;
    uint32_t operationTimeout = 0;
    {
        // Token and time-outs are read together under the lock, which is released before the
        // request runs, so a slow transfer does not block other callers. A caller must not hold
        // m_mutex here: it is not recursive.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without a session token the header is left out rather than sent empty, and the server
        // decides on the request.
        if (withSession && !m_sessionToken.isEmpty())
            headers[TString(u"Authorization")] = TString(u"Bearer ") + m_sessionToken;
        connectTimeout = m_connectTimeoutMs;
        operationTimeout = m_operationTimeoutMs;
    }
    request.SetHeaders(headers);
    // The map held the bearer token, so its texts are wiped once the request has the headers.
    for (auto &entry : headers)
        Wipe(entry.second);
    request.SetTimeouts(std::chrono::milliseconds(connectTimeout), std::chrono::milliseconds(operationTimeout));
}

WorkgroupReply WorkgroupConnection::Send(
    const char16_t *verb, const TString &path, const TString &body, bool withSession) const
{
    StringHTTPRequestor request(BaseUrl() + path, TString(verb), body, HTTPRequestor::kFiniteTimeout);
    Prepare(request, TString(u"application/json"), withSession);
    request.Execute();
    const std::vector<uint8_t> &bytes = request.GetBinaryResult();
    return WorkgroupReply::FromBytes(
        request.GetStatusCode(), std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

void WorkgroupConnection::ConnectWithRefreshToken(WorkgroupTokens &tokens, AuthTarget)
{
    boost::json::object body{{"deviceId", Utf8(tokens.deviceId)}, {"authorizationId", Utf8(tokens.authorizationId)},
        {"refreshToken", Utf8(tokens.refreshToken)}};
    TString text = BodyText(body);
    WipeMembers(body);
    // Sent without the session's bearer: the refresh token in the body is what identifies the
    // client, and an older session may have expired.
    const WorkgroupReply reply = Send(u"POST", TString(u"/auth/refresh"), text, false);
    Wipe(text);
    // Read before any member changes, so a reply that raises leaves the previous session in place.
    WorkgroupReplies::ReadRefreshedTokenSet(reply, tokens);
    auto user = std::make_shared<WorkgroupUser>();
    user->SetName(tokens.userEmail);
    user->SetEmail(tokens.userEmail);
    user->SetSite(tokens.site, tokens.site);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The new access token also becomes the session's bearer. The session id is cleared, as it
    // belonged to an earlier sign-in by password.
    m_sessionToken = tokens.accessToken;
    m_accessToken = tokens.accessToken;
    m_sessionId.clear();
    m_user = std::move(user);
    // A reply that names no pod keeps the one already known.
    if (!tokens.serverPod.isEmpty())
        m_serverPod = tokens.serverPod;
}

void WorkgroupConnection::GetRefreshAndAccessTokens(WorkgroupTokens &tokens, AuthTarget, int)
{
    boost::json::object body{{"deviceId", Utf8(tokens.deviceId)}, {"authorizationId", Utf8(tokens.authorizationId)}};
    // Unlike the refresh, this needs the signed-in session's bearer. Only the access token and the
    // pod are taken over; the session token stays as it is.
    WorkgroupReplies::ReadTokenSet(Send(u"POST", TString(u"/auth/tokens"), BodyText(body), true), tokens);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accessToken = tokens.accessToken;
    if (!tokens.serverPod.isEmpty())
        m_serverPod = tokens.serverPod;
}

bool WorkgroupConnection::RevokeRefreshToken(const TString &refreshToken, UseSSL, AuthTarget)
{
    boost::json::object body{{"refreshToken", Utf8(refreshToken)}};
    TString text = BodyText(body);
    WipeMembers(body);
    const WorkgroupReply reply = Send(u"POST", TString(u"/auth/revoke"), text, true);
    Wipe(text);
    return WorkgroupReplies::ReadRevoked(reply);
}

void WorkgroupConnection::SetAccessToken(const TString &accessToken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Wipe(m_accessToken);
    m_accessToken = accessToken;
    // A new token also becomes the bearer of later requests, while an empty one leaves the session
    // token alone.
    if (!accessToken.isEmpty())
        m_sessionToken = accessToken;
}

TString WorkgroupConnection::GetAccessToken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accessToken;
}

TString WorkgroupConnection::GetSessionId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessionId;
}

std::shared_ptr<WorkgroupAuthInfo> WorkgroupConnection::DoGetAuthInformation(
    const std::vector<int> *, const TString *site)
{
    TString path(u"/auth/info");
    // Encoded so that a site name holding "&" or "=" cannot break the query apart. Without a site
    // the server is asked in general.
    if (site && !site->isEmpty())
        path += TString(u"?site=") + PercentEncode(*site);
    auto info = WorkgroupReplies::ReadAuthInfo(Send(u"GET", path, TString(), false));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Remembered for GetUrlSpec, which gives an empty result until this has run and the server has
    // offered a list.
    m_siteListAvailable = info->IsSiteListAvailable();
    return info;
}

WorkgroupUrlSpec WorkgroupConnection::GetUrlSpec(WorkgroupURL which) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (which != WorkgroupURL::SiteList || !m_siteListAvailable)
        return {};
    return {BaseUrl() + u"/sites"};
}

bool WorkgroupConnection::IsRefreshTokenEnabled(const TString &site)
{
    // Every call asks the server afresh, and so also renews what is known of the site list.
    return DoGetAuthInformation(nullptr, &site)->IsRefreshTokenEnabled();
}

std::shared_ptr<WorkgroupUser> WorkgroupConnection::DoUserLogin(const WorkgroupAuthInfo &authInfo,
    const WorkgroupCredentials &credentials, IWebAuthenticationDialog *dialog, WorkgroupSiteList *siteList,
    const std::map<TString, TString> &)
{
    TString userName = credentials.getUserName();
    TString password = credentials.getPassword();
    if (userName.isEmpty()) {
        // Status 0 marks a failure found here, before any server reply.
        if (!dialog)
            throw AuthenticationException(TString(u"No user name was given and no sign-in page can be shown."), 0);
        // The dialog fills in both texts, so a password that came without a user name may be
        // replaced.
        if (!dialog->GetCredentials(m_serverUrl, credentials.getSite(), userName, password))
            throw CorvaneCancelException();
    }
    boost::json::object body{
        {"userName", Utf8(userName)}, {"password", Utf8(password)}, {"authenticationType", authInfo.getCurrAuth()}};
    if (!credentials.getSite().isEmpty())
        body["site"] = Utf8(credentials.getSite());
    // The body now holds its own copy, so this one can go; the body and its text are wiped in
    // turn, each as soon as the next step no longer needs it.
    Wipe(password);
    TString text = BodyText(body);
    WipeMembers(body);
    const WorkgroupReply reply = Send(u"POST", TString(u"/auth/signin"), text, false);
    Wipe(text);
    WorkgroupReplies::SignIn signIn = WorkgroupReplies::ReadSignIn(reply);
    {
        // The block ends the lock before the site list is fetched, since Send locks the same mutex
        // and would otherwise wait forever. The token must be stored first because that request
        // carries it; if the list then fails, the connection is signed in all the same.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessionToken = signIn.accessToken;
        m_sessionId = signIn.sessionId;
        m_user = signIn.user;
    }
    if (siteList)
        *siteList = WorkgroupReplies::ReadSiteList(Send(u"GET", TString(u"/sites"), TString(), true));
    return signIn.user;
}

std::shared_ptr<WorkgroupUser> WorkgroupConnection::GetAuthenticatedUser() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_user;
}

void WorkgroupConnection::SwitchSite(const TString &site)
{
    const boost::json::object body{{"site", Utf8(site)}};
    const WorkgroupReply reply = Send(u"POST", TString(u"/auth/switch-site"), BodyText(body), true);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Works on a copy, so that callers still holding the user from GetAuthenticatedUser do not see
    // it change, and a reply that raises leaves both user and token untouched.
    auto user = std::make_shared<WorkgroupUser>(m_user ? *m_user : WorkgroupUser());
    m_sessionToken = WorkgroupReplies::ReadSiteSwitch(reply, *user);
    m_user = std::move(user);
}

TString WorkgroupConnection::SitePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Raised before any request goes out, again with status 0 as no server was asked.
    if (!m_user || m_sessionToken.isEmpty())
        throw AuthenticationException(TString(u"The connection is not signed in."), 0);
    // A user without a site namespace works on the site named "default", which gives
    // "/sites/default".
    const TString site = m_user->GetSiteNamespace().isEmpty() ? TString(u"default") : m_user->GetSiteNamespace();
    return TString(u"/sites/") + PercentEncode(site);
}

RefCntPtr<WorkgroupObject> WorkgroupConnection::GetPublishedDataSourceByUri(const TString &uri)
{
    // The server does the filtering through the query, and the first entry of its answer is taken.
    // The other look-ups below work the same way.
    const TString path = SitePath() + u"/datasources?uri=" + PercentEncode(uri);
    return WorkgroupReplies::ReadFirstObject(Send(u"GET", path, TString(), true), "datasources");
}

RefCntPtr<WorkgroupObject> WorkgroupConnection::GetProjectByName(const TString &name)
{
    const TString path = SitePath() + u"/projects?name=" + PercentEncode(name);
    return WorkgroupReplies::ReadFirstObject(Send(u"GET", path, TString(), true), "projects");
}

RefCntPtr<WorkgroupObject> WorkgroupConnection::GetDefaultProject()
{
    const TString path = SitePath() + u"/projects?default=true";
    return WorkgroupReplies::ReadFirstObject(Send(u"GET", path, TString(), true), "projects");
}

RefCntPtr<WorkgroupObject> WorkgroupConnection::GetDataSourceByName(const TString &name, const WorkgroupObject &project)
{
    const TString path =
        SitePath() + u"/datasources?name=" + PercentEncode(name) + u"&project=" + PercentEncode(project.GetName());
    return WorkgroupReplies::ReadFirstObject(Send(u"GET", path, TString(), true), "datasources");
}

TPath WorkgroupConnection::GetDataSourceCDSNoExtract(const TString &dataSourceId, const TPath &targetPath)
{
    const TString path = SitePath() + u"/datasources/" + PercentEncode(dataSourceId) + u"/definition";
    // Built here rather than through Send because the reply is a file's raw bytes, not a JSON
    // answer to be parsed.
    StringHTTPRequestor request(BaseUrl() + path, TString(u"GET"), TString(), HTTPRequestor::kFiniteTimeout);
    Prepare(request, TString(u"application/json"), true);
    request.Execute();
    const unsigned status = request.GetStatusCode();
    const std::vector<uint8_t> &bytes = request.GetBinaryResult();
    // The live-query side tells a refused download by its status and body.
    if (status < 200 || status > 299)
        throw HTTPException(status, std::string(bytes.begin(), bytes.end()));
    WritePrivateFile(targetPath, bytes);
    return targetPath;
}

TString WorkgroupConnection::GetRedirectWithTrustedTicketUrl(const TString &url)
{
    const boost::json::object body{{"url", Utf8(url)}};
    return WorkgroupReplies::ReadTrustedTicketUrl(Send(u"POST", SitePath() + u"/trusted-ticket", BodyText(body), true));
}

std::uint64_t WorkgroupConnection::PublishExtract(
    const TString &dataSourceId, const TPath &extractFile, bool incremental)
{
    const TString path = SitePath() + u"/datasources/" + PercentEncode(dataSourceId) + u"/extract?refreshType=" +
        (incremental ? u"INCREMENTAL" : u"FULL");
    // The upload may take long: only connecting is limited, not the transfer.
    StringHTTPRequestor request(BaseUrl() + path, TString(u"POST"), TString(), HTTPRequestor::kNoOperationTimeout);
    Prepare(request, TString(u"application/octet-stream"), true);
    std::error_code sizeError;
    // This form reports failure through sizeError instead of throwing; without a known size the
    // comparison after the upload is left out.
    const std::uintmax_t extractBytes = std::filesystem::file_size(extractFile.StdPath(), sizeError);
    request.SetBodyFile(extractFile);
    request.Execute();
    const std::vector<uint8_t> &bytes = request.GetBinaryResult();
    const std::uint64_t received = WorkgroupReplies::ReadReceivedBytes(WorkgroupReply::FromBytes(
        request.GetStatusCode(), std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size())));
    // A service that kept only part of the extract has not published it.
    if (!sizeError && received != extractBytes) {
        throw UnexpectedResponseException(TString(),
            TString(u"The server received ") + TString::number(static_cast<unsigned long long>(received)) +
                u" bytes of the extract's " + TString::number(static_cast<unsigned long long>(extractBytes)) + u".",
            request.GetStatusCode());
    }
    return received;
}

namespace {
// Guards the pointer alone, not the connection it leads to, which has its own mutexes.
std::mutex g_singletonMutex;
RefCntPtr<WorkgroupConnection> g_singleton;
} // namespace

VersionNumber WorkgroupConnection::GetSupportedServerDocVersion() const
{
    std::lock_guard<std::mutex> lock(m_docVersionMutex);
    // Until a version is set, the fallback is built anew on each call and not stored, so a later
    // set always wins.
    return m_supportedServerDocVersion.value_or(VersionNumber(XMLTokens::versionCommon, u'.', u'-', 0));
}

void WorkgroupConnection::SetSupportedServerDocVersion(const VersionNumber &version)
{
    std::lock_guard<std::mutex> lock(m_docVersionMutex);
    m_supportedServerDocVersion = version;
}

RefCntPtr<WorkgroupConnection> WorkgroupConnection::GetSingleton()
{
    std::lock_guard<std::mutex> lock(g_singletonMutex);
    // The caller gets a counted reference, so the connection stays alive for it even when another
    // thread replaces or removes the singleton.
    return g_singleton;
}

void WorkgroupConnection::SetSingleton(RefCntPtr<WorkgroupConnection> connection)
{
    std::lock_guard<std::mutex> lock(g_singletonMutex);
    g_singleton = std::move(connection);
}

void WorkgroupConnection::DeleteSavedCookiesForDomain(const TString &)
{
    // Connections here keep their session in memory only; nothing is saved to delete.
    StandInCallLog::Enter("WorkgroupConnection::DeleteSavedCookiesForDomain");
}
