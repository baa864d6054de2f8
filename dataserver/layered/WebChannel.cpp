/*
 * Talks to a data server over HTTP within one session. The constructor turns the connection
 * attributes into request attributes, seals the secrets and opens the session; later requests
 * carry what is left of those attributes. The shared state is m_requestAttrs: a session id in it
 * marks an open session, and creating, cancelling and closing all test for it. SendRequest turns
 * HTTP failures into data source exceptions and follows a cancellation with a cancel request.
 * CheckAnswer raises an error reported by the server before it looks for the result. Session ids
 * are replaced by short hashes in answers and failures that are logged.
 */
#include "dataserver/layered/WebChannel.h"

#include "dataserver/layered/ChannelSupport.h"
#include "dataserver/layered/DataServerVersion.h"
#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Progress.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corworkgroup/CryptUtil.h"
#include "platform/corworkgroup/ReConnectStateController.h"
#include "platform/corworkgroup/WorkgroupConnection.h"

#include <QCryptographicHash>

#include <algorithm>
#include <charconv>

namespace LayeredProtocolNs {

namespace {

constexpr uint32_t kNoServerTextId = 1092305291;
constexpr uint32_t kEncryptionFailedTextId = 1717417568;
constexpr uint32_t kServerTooNewTextId = 153982639;
constexpr uint32_t kCancelTextId = 1357835827;
constexpr uint32_t kRequestProgressTextId = 803253676;

constexpr const char16_t *kSessionIdAttr = u"session-id";
constexpr const char16_t *kRoutingIdAttr = u"routing-id";
constexpr const char16_t *kWireFormatAttr = u"wire-format";
constexpr const char16_t *kQueryVersionAttr = u"query-version";
constexpr const char16_t *kDataServerVersionAttr = u"dataserver-version";
constexpr const char16_t *kResultTag = u"result";
constexpr const char16_t *kConnectionsTag = u"connections";
// A logged answer is cut here: it is the server's text, and may be a whole result.
constexpr size_t kLoggedAnswerChars = 2000;

// Serves twice: as the version claimed when the first create request ends in a link failure, and
// as the version assumed for a server that states none.
const VersionNumber &FallbackDataServerVersion()
{
    static const VersionNumber version(1, 0, 0);
    return version;
}

VersionNumber ParseVersionText(const TString &text)
{
    return VersionNumber(text, u'.', u'-');
}

// The attributes that may only go to the server in the create request: credentials, the user and
// the negotiation. The keychains would otherwise ride on every request, GET query strings included.
const std::vector<const char16_t *> &CreateOnlyAttributes()
{
    // CreateSession erases these once the session is accepted. The query version is not in the
    // list, so it stays on later requests.
    static const std::vector<const char16_t *> names{DataConnectionAttrs::attrName, DataConnectionAttrs::attrClass,
        DataConnectionAttrs::attrAuthentication, DataSourceAttrs::attrCaption, DataConnectionAttrs::attrUsername,
        DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrServerUserId,
        DataConnectionAttrs::attrWorkgroupAuthMode, kWireFormatAttr, kDataServerVersionAttr,
        DataConnectionAttrs::attrKeychain, DataConnectionAttrs::attrFederatedKeychain,
        DataConnectionAttrs::attrFederatedKeychainKey};
    return names;
}

void WipeNarrow(std::string &text)
{
    // Clearing alone only resets the length and would leave the characters in the buffer.
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

void WipeWide(TString &text)
{
    std::fill(text.begin(), text.end(), u'\0');
    text.clear();
}

// The clear text copied into the slot is wiped before the sealed text takes its place (none: the
// secret is left out): an assignment or an erase would free the old buffer as it stands.
void ReplaceClearSecret(AttributeMap &attributes, const char16_t *name, TString sealed)
{
    // The callers find the name in the attributes that m_requestAttrs was copied from, so a
    // missing slot is a logic error.
    const auto slot = attributes.find(name);
    COR_CHECK(slot != attributes.end());
    WipeWide(slot->second);
    if (sealed.isEmpty())
        attributes.erase(slot);
    else
        slot->second = std::move(sealed);
}

// Sealed for a server that names a viewer: under this user's own key.
TString SealForViewer(const TString &secret)
{
    std::string plain = secret.toUtf8();
    std::string sealed;
    const bool done = CryptUtil::encryptSymmetricInternal(plain, sealed);
    // Wiped before the outcome is tested, so the copy is overwritten on the failing path too.
    WipeNarrow(plain);
    if (!done)
        throw DataSourceException(LookupTStr(kEncryptionFailedTextId), DataSourceExceptionTypes::kGeneral);
    return TString::fromUtf8(sealed);
}

// The host of an address ("https://host:port/path", "host", "[::1]"), lower case.
TString HostOfAddress(const TString &address)
{
    std::u16string_view rest(address);
    const size_t scheme = rest.find(u"://");
    if (scheme != std::u16string_view::npos)
        rest.remove_prefix(scheme + 3);
    // With no slash, find gives npos and the minimum keeps the whole text. The path goes before
    // the user part is looked for, so an "@" in the path does not count.
    rest = rest.substr(0, std::min(rest.find(u'/'), rest.size()));
    const size_t at = rest.rfind(u'@');
    if (at != std::u16string_view::npos)
        rest.remove_prefix(at + 1);
    if (!rest.empty() && rest.front() == u'[') {
        // In "[::1]:443" the bracket closes at index 4, so five characters, "[::1]", are kept.
        // Without a closing bracket npos + 1 wraps to 0 and the host is empty, which
        // MaySendServiceCredentials turns down.
        rest = rest.substr(0, std::min(rest.find(u']') + 1, rest.size()));
    } else {
        // One colon is a port; more are an IPv6 address without brackets.
        const size_t colon = rest.find(u':');
        if (colon != std::u16string_view::npos && rest.find(u':', colon + 1) == std::u16string_view::npos)
            rest = rest.substr(0, colon);
    }
    TString host(rest);
    // Maps the ASCII letters alone, so the result does not depend on the locale.
    std::transform(host.begin(), host.end(), host.begin(),
        [](char16_t letter) { return letter >= u'A' && letter <= u'Z' ? char16_t(letter - u'A' + u'a') : letter; });
    // A bare "::1" gets brackets so that it compares equal to "[::1]".
    if (!host.empty() && host.front() != u'[' && host.find(u':') != TString::npos)
        host = TString(u"[") + host + u"]";
    return host;
}

TString CutForLog(const TString &text)
{
    if (text.size() <= kLoggedAnswerChars)
        return text;
    return TString(text.substr(0, kLoggedAnswerChars)) + u"…";
}

// An answer as it may be logged: every "session-id" value, quoted or not, becomes its short hash.
// The answer was refused, so it is read as text, not as XML.
TString WithSessionIdsHashed(const TString &answer)
{
    // Copies the text in stretches: what stands before a value goes over as it is, then the
    // value's hash, and "copied" marks where the next stretch begins. So session-id="abc" keeps
    // its name and quotes, and only abc is replaced.
    const std::u16string_view name(kSessionIdAttr);
    TString logged;
    size_t copied = 0;
    for (size_t at = answer.find(name); at != TString::npos; at = answer.find(name, at)) {
        size_t position = at + name.size();
        while (position < answer.size() && (answer[position] == u' ' || answer[position] == u'\t'))
            ++position;
        if (position >= answer.size() || answer[position] != u'=') {
            // The name without an equals sign is plain text. The search goes on behind it, and the
            // name itself is copied later with the stretch it belongs to.
            at = position;
            continue;
        }
        ++position;
        while (position < answer.size() && (answer[position] == u' ' || answer[position] == u'\t'))
            ++position;
        const bool quoted = position < answer.size() && (answer[position] == u'\'' || answer[position] == u'"');
        const char16_t quote = quoted ? answer[position] : u'\0';
        const size_t valueStart = quoted ? position + 1 : position;
        // A quoted value ends at the same kind of quote, an unquoted one at white space, ">" or
        // "/". If the closing quote is missing, as in an answer that was cut off, the value runs
        // to the end of the text and all of it is hashed.
        size_t valueEnd = valueStart;
        while (valueEnd < answer.size() &&
            (quoted ? answer[valueEnd] != quote
                    : !(answer[valueEnd] == u' ' || answer[valueEnd] == u'\t' || answer[valueEnd] == u'\n' ||
                          answer[valueEnd] == u'\r' || answer[valueEnd] == u'>' || answer[valueEnd] == u'/')))
            ++valueEnd;
        logged.append(answer, copied, valueStart - copied);
        logged += WebChannel::SessionTag(TString(answer.substr(valueStart, valueEnd - valueStart)));
        copied = valueEnd;
        at = valueEnd;
    }
    // The rest after the last value, or the whole text when no value was found.
    logged.append(answer, copied, TString::npos);
    return logged;
}

// The routing id goes into the path as it is: a plain segment only.
bool IsPlainPathSegment(const TString &segment)
{
    // "." and ".." would pass the letter test below but change the path, and all_of is true for an
    // empty text, so these three are turned away first.
    if (segment.empty() || segment == u"." || segment == u"..")
        return false;
    return std::all_of(segment.begin(), segment.end(), [](char16_t letter) {
        return (letter >= u'a' && letter <= u'z') || (letter >= u'A' && letter <= u'Z') ||
            (letter >= u'0' && letter <= u'9') || letter == u'.' || letter == u'_' || letter == u'-';
    });
}

} // namespace

// Requests run in the background have no operation timeout, unlike the inline and task service
// ways, which use the finite one.
WebQueryTask::WebQueryTask(
    const TString &server, uint32_t port, const TString &method, const HTTPRequestor::RequestInfo &info)
    : StringHTTPRequestor(server, port, method, info, HTTPRequestor::kNoOperationTimeout)
{ }

void WebQueryTask::ExecuteImpl()
{
    ProgressMgr progress(LookupTStr(kRequestProgressTextId));
    HTTPRequestor::ExecuteImpl();
}

WebChannel::WebChannel(const AttributeMap &attributes, RefCntPtr<TNetworkSession> networkSession)
    : m_networkSession(networkSession ? std::move(networkSession) : RefCntPtr<TNetworkSession>(new TNetworkSession()))
{
    // Two copies with different fates: m_attr keeps the attributes as given, for Clone, while
    // m_requestAttrs is trimmed and sealed below and goes to the server.
    m_attr = attributes;
    m_requestAttrs = attributes;

    const auto server = attributes.find(DataConnectionAttrs::attrServer);
    if (server == attributes.end())
        throw DataSourceException(LookupTStr(kNoServerTextId), DataSourceExceptionTypes::kGeneral);
    m_server = server->second;
    m_requestAttrs.erase(DataConnectionAttrs::attrServer);
    m_requestAttrs.erase(DataConnectionAttrs::attrThreadSession);

    const auto channel = attributes.find(SQLLayeredConstants::attrChannel);
    if (channel != attributes.end()) {
        m_useHttps = channel->second == SQLLayeredConstants::channelHTTPS;
        // The default port of the channel, 443 for HTTPS and 80 for anything else; a port
        // attribute replaces it further down.
        m_port = m_useHttps ? 443 : 80;
        m_requestAttrs.erase(SQLLayeredConstants::attrChannel);
    }
    // Comes after the channel is known. The prefix is not doubled when the address already has it,
    // and HostOfAddress takes it off again for comparisons.
    if (m_useHttps && !m_server.startsWith(u"https://"))
        m_server.insert(0, u"https://");

    const auto port = attributes.find(DataConnectionAttrs::attrPort);
    if (port != attributes.end()) {
        // The whole text must be a number from 1 to 65535: "8443" passes, while an empty text,
        // "8443x", "0" and "65536" are refused. A number too large for 32 bits is reported by
        // from_chars as an error. The port is stored only after these tests.
        const std::string digits = port->second.toUtf8();
        uint32_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
            throw DataSourceException(
                TString(u"The data server's port is not a port number."), DataSourceExceptionTypes::kGeneral);
        m_port = value;
        m_requestAttrs.erase(DataConnectionAttrs::attrPort);
    }
    const auto directory = attributes.find(DataConnectionAttrs::attrDirectory);
    if (directory != attributes.end()) {
        m_directory = directory->second;
        m_requestAttrs.erase(DataConnectionAttrs::attrDirectory);
    }
    COR_CHECK(!m_attr.count(DataConnectionAttrs::attrFederatedConnection));

    const RefCntPtr<WorkgroupConnection> serverConnection = WorkgroupConnection::GetSingleton();
    const bool viewer = attributes.count(DataConnectionAttrs::attrServerViewerId) > 0;
    const auto password = attributes.find(DataConnectionAttrs::attrPassword);
    if (password != attributes.end() && !password->second.isEmpty()) {
        // Stays empty when there is neither a viewer id nor a server connection; the password is
        // then left out of the request instead of going in clear.
        TString sealed;
        if (viewer)
            sealed = SealForViewer(password->second);
        else if (serverConnection)
            sealed = serverConnection->EncryptDBPassword(password->second);
        ReplaceClearSecret(m_requestAttrs, DataConnectionAttrs::attrPassword, std::move(sealed));
    }
    const auto keychain = attributes.find(DataConnectionAttrs::attrFederatedKeychain);
    if (keychain != attributes.end() && !keychain->second.isEmpty()) {
        TString sealed;
        // Filled by EncryptKeychain and sent beside the sealed keychain as its own attribute. The
        // viewer way leaves it empty, so no key attribute is added.
        TString key;
        if (viewer)
            sealed = SealForViewer(keychain->second);
        else if (serverConnection)
            sealed = serverConnection->EncryptKeychain(keychain->second, key);
        ReplaceClearSecret(m_requestAttrs, DataConnectionAttrs::attrFederatedKeychain, std::move(sealed));
        if (!key.isEmpty())
            m_requestAttrs[DataConnectionAttrs::attrFederatedKeychainKey] = std::move(key);
    }
    // The service password opens the user's data on the service: only for the service's own hosts.
    if (serverConnection && serverConnection->IsConnected() && MaySendServiceCredentials() &&
        !m_requestAttrs.count(DataConnectionAttrs::attrPassword)) {
        // Reached only when the request has no password attribute, so one given by the caller
        // takes precedence. The clear text lives in this local and is wiped once the encrypted
        // form is stored.
        TString servicePassword = serverConnection->GetDBPassword();
        if (!servicePassword.isEmpty())
            m_requestAttrs[DataConnectionAttrs::attrPassword] = serverConnection->EncryptDBPassword(servicePassword);
        WipeWide(servicePassword);
    }
    TString userId;
    const std::shared_ptr<WorkgroupUser> user = serverConnection ? serverConnection->GetAuthenticatedUser() : nullptr;
    if (user && !m_requestAttrs.count(DataConnectionAttrs::attrServerUserId)) {
        userId = user->GetID();
        m_requestAttrs[DataConnectionAttrs::attrServerUserId] = userId;
    }

    // Must follow the steps above, because it sends the attributes they prepare and then removes
    // the create-only ones. If it throws, construction fails and the destructor does not run.
    CreateSession();

    if (user)
        ReConnectStateController::SetCorvaneServerUserId(userId);
}

WebChannel::~WebChannel()
{
    // Closing forgets the id; the failure may still name it.
    TString sessionId = LookupString(m_requestAttrs, kSessionIdAttr);
    // The failure is logged and dropped, since an exception leaving a destructor would end the
    // process.
    try {
        CloseSession();
    } catch (const CorvaneException &failure) {
        LogMessage(TLog::Information,
            TString(u"WebChannel: closing the session failed: ") +
                CutForLog(WithoutSessionIds(failure.GetMessage(), sessionId)));
    }
    WipeWide(sessionId);
}

// Works on scope exit, so the values of both maps are overwritten when an exception unwinds the
// scope as well.
WebChannel::AttributeWiper::~AttributeWiper()
{
    for (AttributeMap *attributes : {&received, &sent})
        for (auto &entry : *attributes)
            WipeWide(entry.second);
}

Channel *WebChannel::Clone() const
{
    // Built from the attributes as first given, so the clone seals the secrets again and goes
    // through CreateSession itself. The network session is shared with this channel.
    return new WebChannel(m_attr, m_networkSession);
}

const VersionNumber &WebChannel::GetServerVersion() const
{
    return m_serverVersion;
}

const VersionNumber &WebChannel::GetQueryVersion() const
{
    // With the feature off, callers get a default version whatever the server answered. Being
    // static, it outlives the returned reference.
    static const VersionNumber defaultQueryVersion;
    return FeatureFlags::Get().IsOn(FeatureIds::kLogicalQueryTempTables) ? m_queryVersion : defaultQueryVersion;
}

const VersionNumber &WebChannel::ClientQueryVersion()
{
    static const VersionNumber version(1, 0, 0);
    return version;
}

const VersionNumber &WebChannel::ClientWireFormat()
{
    static const VersionNumber version(3, 0, 0);
    return version;
}

AttributeMap WebChannel::GetRequestAttributes() const
{
    return m_requestAttrs;
}

TString WebChannel::MakeOperationPath(const TString &document) const
{
    // The routing id arrives with the answer to create.xml, so that request goes to
    // "dir/create.xml" and later ones to "dir/id/delete.xml" and the like.
    if (m_routingId.isEmpty())
        return m_directory + u"/" + document;
    return m_directory + u"/" + m_routingId + u"/" + document;
}

bool WebChannel::MaySendServiceCredentials() const
{
    if (!m_useHttps)
        return false;
    const RefCntPtr<WorkgroupConnection> serverConnection = WorkgroupConnection::GetSingleton();
    if (!serverConnection)
        return false;
    const TString target = HostOfAddress(m_server);
    // An address without a usable host gives an empty text, which would otherwise equal the empty
    // host of a server URL that is not set.
    if (target.isEmpty())
        return false;
    const TString signedInHost = HostOfAddress(serverConnection->GetServerUrl());
    const TString serverPod = serverConnection->GetServerPod();
    // The hosts must be equal in full, so a subdomain of the signed-in host does not match. An
    // empty pod is skipped for the same reason as an empty target.
    return target == signedInHost || (!serverPod.isEmpty() && target == HostOfAddress(serverPod));
}

TString WebChannel::SessionTag(const TString &sessionId)
{
    // Twelve hex digits, the first 48 bits of the SHA-256 hash. The same id gives the same tag, so
    // log lines of one session can still be matched.
    const std::string utf8 = sessionId.toUtf8();
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(utf8.data(), static_cast<int>(utf8.size())), QCryptographicHash::Sha256);
    return TString(u"#") + TString::fromUtf8(digest.toHex().left(12).toStdString());
}

TString WebChannel::WithoutSessionIds(const TString &text, const TString &sessionId)
{
    // Values written as attributes are hashed first, known or not; the known id is then replaced
    // wherever else it stands.
    const TString hashed = WithSessionIdsHashed(text);
    // An empty id would be found at every position without moving "copied", and the loop below
    // would not end.
    if (sessionId.isEmpty())
        return hashed;
    // One pass: every occurrence is broken, and an overlapping one with it.
    const TString tag = SessionTag(sessionId);
    TString scrubbed;
    size_t copied = 0;
    // For the id "aba", the text "ababa" becomes the tag followed by "ba": the search resumes
    // behind the match, so the second, overlapping occurrence is already broken.
    for (size_t at = hashed.find(sessionId); at != TString::npos; at = hashed.find(sessionId, copied)) {
        scrubbed.append(hashed, copied, at - copied);
        scrubbed += tag;
        copied = at + sessionId.size();
    }
    scrubbed.append(hashed, copied, TString::npos);
    return scrubbed;
}

TString WebChannel::Scrubbed(const TString &text) const
{
    return WithoutSessionIds(text, LookupString(m_requestAttrs, kSessionIdAttr));
}

TString WebChannel::Loggable(const TString &text) const
{
    // Scrubbing comes before cutting: an id lying across the cut would lose its end, no longer
    // match, and leave its first part in the log.
    return CutForLog(Scrubbed(text));
}

HTTPRequestor::RequestInfo WebChannel::MakeRequestInfo(
    const TString &document, AttributeMap parameters, FileParts files) const
{
    HTTPRequestor::RequestInfo info =
        MakeWebRequestInfo(MakeOperationPath(document), std::move(parameters), std::move(files), m_networkSession);
    // The hosted service's token and session go only to its own hosts, over TLS.
    if (!MaySendServiceCredentials()) {
        WipeWide(info.accessToken);
        info.networkSession.reset();
    }
    return info;
}

TString WebChannel::RunRequest(const TString &, StringHTTPRequestor &requestor)
{
    ProgressMgr factory(RefCntPtr<IProgressFactory>(new NullProgressFactory()));
    requestor.ExecuteWithProgress(LookupTStr(kRequestProgressTextId));
    return requestor.GetResult(true);
}

TString WebChannel::SendRequest(
    const TString &document, const TString &method, RequestWay way, AttributeMap parameters, FileParts files)
{
    const HTTPRequestor::RequestInfo info = MakeRequestInfo(document, std::move(parameters), std::move(files));
    try {
        switch (way) {
        case RequestWay::kInline: {
            RefCntPtr<StringHTTPRequestor> requestor(
                new StringHTTPRequestor(m_server, m_port, method, info, HTTPRequestor::kFiniteTimeout));
            return RunRequest(document, *requestor);
        }
        case RequestWay::kTaskService: {
            RefCntPtr<StringHTTPRequestor> requestor(
                new StringHTTPRequestor(m_server, m_port, method, info, HTTPRequestor::kFiniteTimeout));
            // The task service gets a second reference to the same requestor; the local one keeps
            // it alive until the result is read.
            AsyncTaskSvc::ExecuteTaskWithProgress(
                LookupTStr(TaskServiceTextId(document)), RefCntPtr<IAsyncTask>(requestor.get()), 0);
            return requestor->GetResult(true);
        }
        case RequestWay::kBackground: {
            Progress::ProgressReporter reporter(LookupTStr(kRequestProgressTextId));
            RefCntPtr<WebQueryTask> task(new WebQueryTask(m_server, m_port, method, info));
            // The task is captured by value, so the lambda holds its own reference for as long as
            // it may run.
            AsyncTask::Future<void> future =
                AsyncTask::RunAsync<void>(AsyncTask::kLaunchPoolOrDeferred, [task]() { task->Execute(); });
            AsyncTask::WrappedFuture<void>::Wait(future);
            // Checked after the wait and before the result is read, so a failed task is not asked
            // for its answer. Raised inside the try, the failure reaches the handlers below.
            future.CheckForException();
            return task->GetResult(true);
        }
        }
    } catch (const HTTPException &failure) {
        ThrowHttpError(failure);
    } catch (const CorvaneCancelException &) {
        // A cancelled cancel is not cancelled again.
        if (document != u"cancel.xml")
            SendCancel();
        throw;
    }
    // The three ways return and the handlers throw, so this is reached only with a RequestWay
    // value the switch does not know.
    COR_CHECK(false);
    return TString();
}

TString WebChannel::SendGetRequest(const TString &document, const AttributeMap &extra)
{
    AttributeMap parameters = m_requestAttrs;
    const auto table = extra.find(DataConnectionAttrs::attrTablename);
    // The table name is the one entry taken from "extra", and only for servers from 1.1.0 on; a
    // 1.0.0 server gets the request without it.
    if (table != extra.end() && m_serverVersion >= VersionNumber(1, 1, 0))
        parameters[table->first] = table->second;
    return SendRequest(document, TString(u"GET"), RequestWay::kInline, std::move(parameters));
}

TString WebChannel::SendPostRequest(const TString &document)
{
    return SendRequest(document, TString(u"POST"), RequestWay::kInline, m_requestAttrs);
}

void WebChannel::CreateSession()
{
    // Attributes that already carry a session id are used as they stand: no create request is sent
    // and no versions are negotiated.
    if (m_requestAttrs.count(kSessionIdAttr))
        return;
    // Here and for the two versions below, a value given by the caller is kept and only a missing
    // one is filled in.
    if (!m_requestAttrs.count(kWireFormatAttr))
        m_requestAttrs[kWireFormatAttr] = ClientWireFormat().GetAsString();
    if (!m_requestAttrs.count(kQueryVersionAttr) && FeatureFlags::Get().IsOn(FeatureIds::kLogicalQueryTempTables)) {
        m_requestAttrs[kQueryVersionAttr] = ClientQueryVersion().GetAsString();
        LogMessage(TLog::Information, TString(u"INFO: Client query version : ") + m_requestAttrs[kQueryVersionAttr]);
    }
    if (!m_requestAttrs.count(kDataServerVersionAttr))
        m_requestAttrs[kDataServerVersionAttr] = GetDataServerVersion().GetAsString();
    LogMessage(
        TLog::Information, TString(u"INFO: Client dataserver version : ") + m_requestAttrs[kDataServerVersionAttr]);

    TString answer;
    try {
        answer = SendPostRequest(TString(u"create.xml"));
    } catch (const DataSourceException &failure) {
        // A link failure is tried once more, claiming version 1.0.0. FillException turns a
        // server's general failure into a link failure, so an HTTP error carrying such an
        // exception is retried too, while a plain HTTP error is general and passes on. An
        // exception inside a successful answer is found only by CheckAnswer below and is not
        // retried.
        if (failure.GetType() != DataSourceExceptionTypes::kLinkFailure)
            throw;
        m_requestAttrs[kDataServerVersionAttr] = FallbackDataServerVersion().GetAsString();
        answer = SendPostRequest(TString(u"create.xml"));
    }
    DOM document;
    // The result belongs to the document, which must outlive it. The session id is required; the
    // routing id may be missing.
    const DOMElement &result = CheckAnswer(document, answer, {kSessionIdAttr});
    const TString sessionId = result.GetAttribute(kSessionIdAttr);
    const TString routingId = result.GetAttribute(kRoutingIdAttr);
    // Tested before anything is stored, so a refused answer leaves no session id behind.
    if (!routingId.isEmpty() && !IsPlainPathSegment(routingId))
        ThrowMalformedResponse(answer);
    m_requestAttrs[kSessionIdAttr] = sessionId;
    m_routingId = routingId;
    TString text;
    // A server that does not state its wire format is taken to use 1.0.0, not the version offered
    // to it.
    m_wireFormat = result.TryGetAttribute(kWireFormatAttr, text) ? ParseVersionText(text) : VersionNumber(1, 0, 0);
    m_queryVersion = result.TryGetAttribute(kQueryVersionAttr, text) ? ParseVersionText(text) : VersionNumber();
    const bool versionGiven = result.TryGetAttribute(kDataServerVersionAttr, text);
    m_serverVersion = versionGiven ? ParseVersionText(text) : FallbackDataServerVersion();
    LogMessage(TLog::Information,
        TString(u"INFO: Client data server version : ") +
            (versionGiven ? text : TString(u"Not provided; using default")));
    const VersionNumber &clientVersion = GetDataServerVersion();
    // A difference alone is only logged. With client 1.2.0, a server at 1.1.0 is warned about and
    // used, while one at 1.3.0 is refused below.
    if (m_serverVersion != clientVersion) {
        const TString mismatch = TFormatString(TString(u"DataServer client version %1 is not the same as server "
                                                       u"version %2. Using %3"))
                                     .arg(clientVersion.GetAsString())
                                     .arg(m_serverVersion.GetAsString())
                                     .arg(m_serverVersion.GetAsString())
                                     .str();
        LogMessage(TLog::Warning, TString(u"INFO: ") + mismatch + u".");
    }
    if (m_serverVersion > clientVersion)
        throw DataSourceException(LookupTFmtStr(kServerTooNewTextId)
                                      .arg(m_serverVersion.GetAsString())
                                      .arg(clientVersion.GetAsString())
                                      .str(),
            DataSourceExceptionTypes::kConnectFailure);
    LogMessage(TLog::Information, TString(u"ACTION: Created new dataserver session: ") + SessionTag(sessionId));
    // Waits until the create has succeeded, because the second attempt above sends the same
    // credentials again. The values are overwritten before the erase frees them.
    for (const char16_t *name : CreateOnlyAttributes()) {
        const auto found = m_requestAttrs.find(name);
        if (found == m_requestAttrs.end())
            continue;
        WipeWide(found->second);
        m_requestAttrs.erase(found);
    }
}

void WebChannel::CloseSession()
{
    if (!m_requestAttrs.count(kSessionIdAttr))
        return;
    // Forgotten first: a failed delete is not retried by a later close.
    const AttributeMap parameters = m_requestAttrs;
    m_requestAttrs.erase(kSessionIdAttr);
    // Sends the copy taken before the erase, since the delete request must still name the session.
    SendRequest(TString(u"delete.xml"), TString(u"POST"), RequestWay::kInline, parameters);
}

void WebChannel::SendCancel()
{
    if (!m_requestAttrs.count(kSessionIdAttr))
        return;
    // The cancelled token would stop the cancel itself before it is sent.
    CancelEventScope uncancelled(RefCntPtr<TCancelEvent>(new TCancelEvent()));
    try {
        const TString answer =
            SendRequest(TString(u"cancel.xml"), TString(u"POST"), RequestWay::kTaskService, m_requestAttrs);
        DOM document;
        // A cancel answer has to be well-formed and free of a server exception; unlike in
        // CheckAnswer, a result element is not asked for.
        if (!document.SetFromXMLString(answer, TString()))
            ThrowMalformedResponse(answer);
        ThrowServerError(document);
    } catch (const CorvaneException &failure) {
        // A malformed answer, a server error and an HTTP error all end here and leave as a link
        // failure.
        ThrowAsConnectionFailure(u"Cancel failed: ", failure);
    }
}

uint32_t WebChannel::TaskServiceTextId(const TString &document)
{
    constexpr uint32_t kCommitTextId = 1542729995;
    constexpr uint32_t kDropTableTextId = 74977403;
    if (document == u"commitInsertData.xml")
        return kCommitTextId;
    if (document == u"dropTable.xml")
        return kDropTableTextId;
    // The text for cancel.xml, and for documents that have no text of their own.
    return kCancelTextId;
}

DOMElement &WebChannel::CheckAnswer(
    DOM &document, const TString &answer, const std::vector<const char16_t *> &required) const
{
    if (!document.SetFromXMLString(answer, TString()))
        ThrowMalformedResponse(answer);
    // Comes before the search for a result: an error answer without one would otherwise be
    // reported as malformed and the server's message lost. The returned element belongs to the
    // caller's document.
    ThrowServerError(document);
    DOMElement *result = document.GetElement(kResultTag);
    if (!result)
        ThrowMalformedResponse(answer);
    for (const char16_t *name : required)
        if (!result->HasAttribute(name))
            ThrowMalformedResponse(answer);
    return *result;
}

void WebChannel::ThrowMalformedResponse(const TString &answer, const TString &missing) const
{
    LogMessage(TLog::Warning,
        TString(u"WebChannel: malformed answer: ") + Loggable(missing.empty() ? answer : missing + u" " + answer));
    DataSourceException failure(
        TString(u"Malformed response from Corvane Data Server."), DataSourceExceptionTypes::kLinkFailure);
    // The note on what is missing goes to the caller with the exception; the answer itself is only
    // logged, with ids hashed and the text cut.
    if (!missing.empty())
        failure.StackMessage(missing);
    throw failure;
}

void WebChannel::ThrowHttpError(const HTTPException &failure) const
{
    const TString body = failure.GetResult();
    DOM document;
    // A body holding the server's exception raises that one. Text that does not parse, or parses
    // without an exception element, falls through to the general form, such as "HTTP 502: " and
    // the body.
    if (document.SetFromXMLString(body, TString()))
        ThrowServerError(document);
    // The body is the server's (or a gateway's) text and may echo the session.
    throw DataSourceException(TFormatString(TString(u"HTTP %1: %2"))
                                  .arg(static_cast<long long>(failure.GetStatus()))
                                  .arg(Scrubbed(body))
                                  .str(),
        DataSourceExceptionTypes::kGeneral);
}

void WebChannel::ThrowServerError(const DOM &document)
{
    const DOMElement *element = document.GetElement(XMLTokens::tagException);
    // Returning quietly is the normal case: callers run this on answers that may be fine and then
    // go on.
    if (!element)
        return;
    FederatedDataSourceException exception{TString()};
    FillException(*element, exception);
    const DOMElement *connections = element->GetElement(kConnectionsTag, 1000);
    if (connections) {
        for (const DOMElement *child : connections->GetChildren()) {
            // A connection without its own exception element is still added, with the general type
            // and its attributes alone.
            DataSourceException failed(TString(), DataSourceExceptionTypes::kGeneral);
            if (const DOMElement *own = child->GetChild(XMLTokens::tagException))
                FillException(*own, failed);
            for (const auto &[name, value] : child->GetAttributeList())
                failed.SetAttribute(name, value);
            exception.AddFailedConnectionException(failed);
        }
    }
    exception.Throw();
}

void WebChannel::FillException(const DOMElement &element, DataSourceException &exception)
{
    std::vector<TString> messages;
    if (const DOMElement *details = element.GetChild(XMLTokens::tagDetails))
        for (const DOMElement *detail : details->GetChildren(XMLTokens::tagDetail))
            messages.push_back(detail->GetText());
    // The detail texts are collected first and the exception's name last, and they are stacked in
    // that order.
    messages.push_back(element.GetAttribute(XMLTokens::attrName));
    int type = DataSourceException::DecodeTypeName(element.GetAttribute(XMLTokens::attrType));
    // The layered protocol reconnects once on type 1; a server's ordinary failure is retried so.
    if (type == DataSourceExceptionTypes::kGeneral)
        type = DataSourceExceptionTypes::kLinkFailure;
    exception.SetType(type);
    for (const TString &message : messages)
        exception.StackMessage(message);
    if (const DOMElement *query = element.GetChild(XMLTokens::tagQuery))
        exception.SetQueryString(query->GetText());
    if (const DOMElement *source = element.GetChild(XMLTokens::tagDatasource)) {
        for (const auto &[name, value] : source->GetAttributeList()) {
            // The data source's name becomes the connection name and is not kept as an attribute,
            // whereas the caption below is stored both ways.
            if (name == XMLTokens::attrName) {
                exception.SetConnectionFullName(ConnectionFullName::LeafConnection(TString(), value, TString()));
                continue;
            }
            if (name == XMLTokens::attrCaption)
                exception.SetDataSourceCaption(value);
            exception.SetAttribute(name, value);
        }
    }
}

void WebChannel::ThrowAsConnectionFailure(const char16_t *prefix, const CorvaneException &failure) const
{
    // The log gets the collated messages, cut to length; the new exception carries the
    // concatenated ones uncut. Both are scrubbed of session ids, and the type of the first failure
    // is replaced.
    LogMessage(TLog::Warning, TString(prefix) + Loggable(failure.CollateMessagesForLog()));
    throw DataSourceException(Scrubbed(failure.GetConcatenatedMessages()), DataSourceExceptionTypes::kLinkFailure);
}

} // namespace LayeredProtocolNs
