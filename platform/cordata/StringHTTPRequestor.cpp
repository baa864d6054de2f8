/*
 * Runs HTTP requests through libcurl and keeps the status, headers and body of the reply. A
 * requestor takes a complete URL, or a server, port and parameters that become a query string or a
 * multipart form. ExecuteImpl turns this state into options on a fresh handle, performs the
 * transfer and stores the reply once it has succeeded. libcurl is given pointers to locals of
 * ExecuteImpl and to m_body, so these must stay unchanged until the transfer returns. An HTTP
 * error status is an ordinary reply here; GetResult turns it into an exception on request.
 */
#include "platform/cordata/StringHTTPRequestor.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/TNetworkAccessManager.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/cordata/CurlSupport.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordata/NetworkException.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The platform's trust: Windows builds chains from the root store and the intermediates' store.
const std::vector<TString> kTrustStores{TString(u"Root"), TString(u"CA")};
// Header lines are short; the cap only stops a server that never ends them.
constexpr size_t kMaxHeaderBytes = 1024u * 1024u;

// Guards TestSettings, which several threads may reach. As a function-local static it is built on
// first use, so it is ready even for a call made during static initialization.
std::mutex &SettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Empty means that the defaults of Settings apply. Use it with SettingsMutex held.
std::optional<HTTPRequestor::Settings> &TestSettings()
{
    static std::optional<HTTPRequestor::Settings> settings;
    return settings;
}

struct EasyDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};

// Header lines may carry a bearer token or a session cookie, so the list is not simply handed to
// curl_slist_free_all.
struct ListDeleter
{
    void operator()(curl_slist *list) const { CurlSupport::WipeAndFreeList(list); }
};

// curl_easy_setopt is variadic and reads the argument with the type the option calls for. Value
// must therefore be exactly a long, a curl_off_t or the right pointer, which is why callers write
// 1L and cast sizes; an int could be read with the wrong width.
template<typename Value>
void SetOption(CURL *handle, CURLoption option, Value value)
{
    if (curl_easy_setopt(handle, option, value) != CURLE_OK)
        throw CorvaneException(
            TString(u"Could not set the HTTP transfer option ") + TString::number(static_cast<int>(option)) + u".");
}

// Holds the 8-bit proxy secrets until the transfer is done, then wipes them.
struct ProxyStrings
{
    std::string host;
    std::string user;
    std::string password;
    ~ProxyStrings()
    {
        CurlSupport::WipeString(user);
        CurlSupport::WipeString(password);
    }
};

// Overwrites the characters in place and keeps the length; copies made earlier are not reached.
void WipeText(TString &text)
{
    std::fill(text.begin(), text.end(), u'\0');
}

// The proxy's own credentials, else those the platform was given for the proxy in use.
void TakeProxyCredentials(const TNetworkProxy &proxy, ProxyStrings &strings)
{
    // A user name on the proxy settles the choice: its password is taken along even when empty, so
    // the two sources are not mixed.
    if (!proxy.GetUser().isEmpty()) {
        strings.user = proxy.GetUser().toUtf8();
        strings.password = proxy.GetPassword().toUtf8();
        return;
    }
    // Local copies, wiped below once their UTF-8 forms are in strings, whose destructor wipes
    // those in turn.
    TString user = AppConfig::GetInstance().GetProxyUsername();
    TString password = AppConfig::GetInstance().GetProxyPassword();
    strings.user = user.toUtf8();
    strings.password = password.toUtf8();
    WipeText(user);
    WipeText(password);
}

void ApplySystemProxy(CURL *handle, const TString &url, ProxyStrings &strings)
{
    // A custom proxy wins over the system's answer. The choice is made once, for the first URL,
    // and stays in force when the transfer follows a redirect.
    const std::optional<TNetworkProxy> custom = TNetworkAccessManager::GetCustomProxyForRequests();
    const TNetworkProxy proxy = custom ? *custom : TNetworkProxy::GetSystemProxyForUrl(url);
    const TNetworkProxy::HttpTransport transport = proxy.GetHttpTransport();
    if (transport == TNetworkProxy::HttpTransport::kNone) {
        // The system was asked already: libcurl must not take a proxy from the environment.
        SetOption(handle, CURLOPT_PROXY, "");
        return;
    }
    // With CURLPROXY_SOCKS5 libcurl resolves the target's host name itself and gives the proxy an
    // address. Transports other than kSocks5 are spoken to as an HTTP proxy.
    const long type = transport == TNetworkProxy::HttpTransport::kSocks5 ? CURLPROXY_SOCKS5 : CURLPROXY_HTTP;
    strings.host = proxy.GetHostName().toUtf8();
    TakeProxyCredentials(proxy, strings);
    SetOption(handle, CURLOPT_PROXY, strings.host.c_str());
    SetOption(handle, CURLOPT_PROXYPORT, static_cast<long>(proxy.GetPort()));
    SetOption(handle, CURLOPT_PROXYTYPE, type);
    if (!strings.user.empty()) {
        SetOption(handle, CURLOPT_PROXYUSERNAME, strings.user.c_str());
        SetOption(handle, CURLOPT_PROXYPASSWORD, strings.password.c_str());
    }
}

// The stall limit of a transfer without an operation time-out: its own operation time-out, else
// the platform's, in whole seconds as libcurl counts them (at least one).
long StallSeconds(std::chrono::milliseconds operationTimeout, const HTTPRequestor::Settings &settings)
{
    const std::chrono::milliseconds bound = operationTimeout.count() > 0 ? operationTimeout : settings.operationTimeout;
    // Neither source gives a positive bound: 0 tells ExecuteImpl to set no stall limit.
    if (bound.count() <= 0)
        return 0;
    // The cast cuts toward zero: 2500 ms gives 2, while 400 ms gives 0, which libcurl would take
    // as no limit, so it is raised to 1.
    return std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
}

// The connect time stays 0 until a connection is made. ExecuteImpl needs this because
// CURLE_OPERATION_TIMEDOUT is reported both for a failed connect and for a stall afterwards.
bool WasConnected(CURL *handle)
{
    curl_off_t connectMicroseconds = 0;
    return curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectMicroseconds) == CURLE_OK &&
        connectMicroseconds > 0;
}

// libcurl calls this before the TLS handshake. The cast holds for a libcurl built on OpenSSL or a
// compatible library, where the context is an SSL_CTX.
CURLcode AddTrustStores(CURL *, void *context, void *)
{
    CurlSupport::AddCertificateStores(static_cast<SSL_CTX *>(context), kTrustStores);
    return CURLE_OK;
}

// libcurl calls this repeatedly during the transfer, also while no data moves. A non-zero return
// ends the transfer with CURLE_ABORTED_BY_CALLBACK, which ExecuteImpl turns into a
// CorvaneCancelException.
int StopWhenCancelled(void *task, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const ComputeTask *>(task)->WasCancelled() ? 1 : 0;
}

// A PUT body in memory and how much of it was handed over. The body is borrowed from the
// requestor, and position stays at or below its size, so the subtraction in ReadBody cannot wrap.
struct UploadState
{
    const std::vector<uint8_t> *body = nullptr;
    size_t position = 0;
};

// A body streamed from a file: libcurl asks for the next piece as it sends, and rewinds on a
// redirect or an authentication retry.
struct FileUploadState
{
    // Owned: the destructor closes it after the transfer and also when a later step throws.
    std::FILE *file = nullptr;
    ~FileUploadState()
    {
        if (file)
            std::fclose(file);
    }
};

// An empty read without an error is the end of the file. An error must abort, since a plain 0
// would look like the end of the body. Bytes read before an error are still handed over; the
// stream's error flag stays set, so the next empty read aborts.
size_t ReadBodyFile(char *destination, size_t size, size_t count, void *source)
{
    auto *state = static_cast<FileUploadState *>(source);
    const size_t length = std::fread(destination, 1, size * count, state->file);
    if (length == 0 && std::ferror(state->file))
        return CURL_READFUNC_ABORT;
    return length;
}

// libcurl passes origin as SEEK_SET, SEEK_CUR or SEEK_END, just as fseeko takes it. A successful
// seek also clears the end-of-file mark, so the file can be read again.
int SeekBodyFile(void *source, curl_off_t offset, int origin)
{
    auto *state = static_cast<FileUploadState *>(source);
    return fseeko(state->file, static_cast<off_t>(offset), origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Opens the body file for a POST of its bytes; its size is taken once, so a file that changes
// while it is sent fails the request rather than sending a torn body.
void ApplyBodyFile(CURL *handle, const TString &verb, const TPath &path, FileUploadState &upload)
{
    if (verb != u"POST" && verb != u"PUT")
        throw CorvaneException(TString(u"A body file is sent with POST or PUT only."));
    const std::string name = path.StdPath().string();
    // The state owns the file before the checks below, so it is closed when one of them throws.
    upload.file = std::fopen(name.c_str(), "rb");
    if (!upload.file)
        throw CorvaneException(TString(u"The file to send cannot be opened: ") + path.String());
    // fstat looks at the open file, so the check and the size belong to the bytes that will be
    // read, even when the path is replaced meanwhile. fopen can succeed on a directory, and a pipe
    // has no size to announce, hence the test for a regular file.
    struct stat status = {};
    if (fstat(fileno(upload.file), &status) != 0 || !S_ISREG(status.st_mode))
        throw CorvaneException(TString(u"The file to send is not a regular file: ") + path.String());
    // CURLOPT_UPLOAD makes the request a PUT. Both branches announce the size, without which
    // libcurl would send an HTTP/1.1 body in chunks.
    if (verb == u"POST") {
        SetOption(handle, CURLOPT_POST, 1L);
        SetOption(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(status.st_size));
    } else {
        SetOption(handle, CURLOPT_UPLOAD, 1L);
        SetOption(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(status.st_size));
    }
    SetOption(handle, CURLOPT_READFUNCTION, ReadBodyFile);
    SetOption(handle, CURLOPT_READDATA, &upload);
    SetOption(handle, CURLOPT_SEEKFUNCTION, SeekBodyFile);
    SetOption(handle, CURLOPT_SEEKDATA, &upload);
}

// Copies the next piece of the body and moves position on. A 10-byte body read in pieces of 8
// gives 8, then 2, then 0, which libcurl takes as the end.
size_t ReadBody(char *destination, size_t size, size_t count, void *source)
{
    auto *state = static_cast<UploadState *>(source);
    const size_t length = std::min(size * count, state->body->size() - state->position);
    std::memcpy(destination, state->body->data() + state->position, length);
    state->position += length;
    return length;
}

// Sets the options for a body held in memory. Verbs are compared exactly, so "get" in lower case
// throws; the body plays no part in GET and DELETE.
void ApplyVerb(CURL *handle, const TString &verb, const std::vector<uint8_t> &body, UploadState &upload)
{
    if (verb == u"GET") {
        SetOption(handle, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (verb == u"POST" || verb == u"PATCH") {
        // An empty body is sent as such (Content-Length: 0), never read from elsewhere.
        static const char kNoBytes[] = "";
        // data() of an empty vector may be null, and for null libcurl would turn to its read
        // callback, by default standard input. The pointer is kept, not copied, so the body must
        // outlive the transfer.
        SetOption(handle, CURLOPT_POSTFIELDS, body.empty() ? kNoBytes : reinterpret_cast<const char *>(body.data()));
        // The explicit size lets a body with zero bytes inside go out whole instead of ending at
        // the first one.
        SetOption(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        // A partial update is a POST on the wire but for its verb.
        if (verb == u"PATCH")
            SetOption(handle, CURLOPT_CUSTOMREQUEST, "PATCH");
        return;
    }
    if (verb == u"PUT") {
        upload.body = &body;
        SetOption(handle, CURLOPT_UPLOAD, 1L);
        SetOption(handle, CURLOPT_READFUNCTION, ReadBody);
        SetOption(handle, CURLOPT_READDATA, &upload);
        SetOption(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
        return;
    }
    if (verb == u"DELETE") {
        // This replaces the verb alone; the request is otherwise sent like a GET.
        SetOption(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
        return;
    }
    throw CorvaneException(TString(u"The HTTP verb \"") + verb + u"\" is not supported.");
}

// Name and value of each header line of the last reply.
HTTPRequestor::ResponseHeaders ParseHeaderLines(const std::string &text)
{
    HTTPRequestor::ResponseHeaders headers;
    CurlSupport::ParseHeaderText(text, headers, [](const std::string &line, TString &name, TString &value) {
        const size_t colon = line.find(':');
        // A line with no name before a colon, such as the status line "HTTP/1.1 200 OK", is not a
        // header.
        if (colon == std::string::npos || colon == 0)
            return false;
        // The first colon divides the line, so "X-Time: 10:30" gives "X-Time" and "10:30".
        name = TString::fromUtf8(line.substr(0, colon));
        value = TString::fromUtf8(line.substr(colon + 1)).trimmed();
        return true;
    });
    return headers;
}

struct MimeDeleter
{
    void operator()(curl_mime *mime) const { curl_mime_free(mime); }
};

// The text comes from libcurl's allocator and must go back through curl_free.
struct EscapedDeleter
{
    void operator()(char *text) const { curl_free(text); }
};

// Percent-encodes what is not a letter, digit or one of "-._~": "a b&c" becomes "a%20b%26c". For
// an empty text libcurl takes the length 0 as a request to measure it, which gives an empty result
// again.
std::string EscapeForQuery(CURL *handle, const std::string &text)
{
    std::unique_ptr<char, EscapedDeleter> escaped(curl_easy_escape(handle, text.data(), static_cast<int>(text.size())));
    if (!escaped)
        throw CorvaneException(TString(u"Could not encode a request parameter."));
    std::string result(escaped.get());
    // The text may be a secret, so libcurl's buffer is overwritten after the copy and before it is
    // freed.
    std::fill(escaped.get(), escaped.get() + result.size(), '\0');
    return result;
}

// Wipes its text at the end of the scope, also when an exception leaves it.
struct WipedText
{
    std::string text;
    ~WipedText() { CurlSupport::WipeString(text); }
};

// Fields first, in order, then the file parts, each read from its file while it is sent.
std::unique_ptr<curl_mime, MimeDeleter> MakeForm(CURL *handle,
    const std::vector<std::pair<std::string, std::string>> &fields,
    const std::map<TString, HTTPRequestor::FileInfo> &files)
{
    std::unique_ptr<curl_mime, MimeDeleter> form(curl_mime_init(handle));
    if (!form)
        throw CorvaneException(TString(u"Could not build the request's form."));
    for (const auto &[name, value] : fields) {
        // A null part is caught first in the condition below, before it reaches another call.
        // libcurl copies the name and the value.
        curl_mimepart *part = curl_mime_addpart(form.get());
        if (!part || curl_mime_name(part, name.c_str()) != CURLE_OK ||
            curl_mime_data(part, value.data(), value.size()) != CURLE_OK)
            throw CorvaneException(TString(u"Could not build the request's form."));
    }
    for (const auto &[name, file] : files) {
        curl_mimepart *part = curl_mime_addpart(form.get());
        const std::string partName = name.toUtf8();
        const std::string path = file.path.StdPath().string();
        // Without a file name of its own the part's name is sent, so the server does not see the
        // local one.
        const std::string fileName = (file.fileName.isEmpty() ? name : file.fileName).toUtf8();
        const std::string contentType =
            (file.contentType.isEmpty() ? TString(u"application/octet-stream") : file.contentType).toUtf8();
        // The order matters: curl_mime_filedata sets the file name sent to the last part of the
        // path, and curl_mime_filename then replaces it. An unreadable file already fails here,
        // before anything is sent.
        if (!part || curl_mime_name(part, partName.c_str()) != CURLE_OK ||
            curl_mime_filedata(part, path.c_str()) != CURLE_OK ||
            curl_mime_filename(part, fileName.c_str()) != CURLE_OK ||
            curl_mime_type(part, contentType.c_str()) != CURLE_OK)
            throw CorvaneException(TString(u"Could not add the file part ") + name + u" to the request.");
    }
    return form;
}

// The prefix must be given in lower case, as only the text is folded, and there only A to Z.
bool StartsWithIgnoringCase(const TString &text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t index = 0; index < prefix.size(); ++index) {
        char16_t letter = text[index];
        if (letter >= u'A' && letter <= u'Z')
            letter = static_cast<char16_t>(letter - u'A' + u'a');
        if (letter != prefix[index])
            return false;
    }
    return true;
}

// The server as a data-server address gives it: a host name or address, after "https://" for TLS.
// Anything that would reach past the host (a path, user, port or query of its own) is refused, so
// the request goes only where the port and path say.
TString ServerBaseUrl(const TString &server, uint32_t port)
{
    TString scheme(u"http");
    TString host = server;
    // An address without a scheme is reached over plain http.
    if (StartsWithIgnoringCase(server, u"https://")) {
        scheme = TString(u"https");
        host = TString(server.substr(8));
    } else if (StartsWithIgnoringCase(server, u"http://")) {
        host = TString(server.substr(7));
    }
    if (host.empty() || port == 0 || port > 65535)
        throw CorvaneException(TString(u"The server address or port is not valid."));
    bool hasColon = false;
    for (const char16_t letter : host) {
        if (letter <= u' ' || letter == u'/' || letter == u'?' || letter == u'#' || letter == u'@' || letter == u'\\' ||
            letter == 0x7F)
            throw CorvaneException(TString(u"The server address is not a host name."));
        hasColon = hasColon || letter == u':';
    }
    // A colon is accepted only as part of an IPv6 address, which needs brackets to keep it apart
    // from the port. With port 80, "::1" and "[::1]" both end as "[::1]:80", while "host:8080"
    // fails in inet_pton.
    if (hasColon) {
        const std::string bare = (host.front() == u'[' && host.back() == u']')
            ? TString(host.substr(1, host.size() - 2)).toUtf8()
            : host.toUtf8();
        in6_addr address{};
        if (inet_pton(AF_INET6, bare.c_str(), &address) != 1)
            throw CorvaneException(TString(u"The server address is not a host name."));
        host = TString(u"[") + TString::fromUtf8(bare) + u"]";
    }
    return scheme + u"://" + host + u":" + TString::number(static_cast<unsigned>(port));
}

} // namespace

// Returns a copy, so a running transfer keeps its settings when a test changes them.
HTTPRequestor::Settings HTTPRequestor::GetSettings()
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    return TestSettings().value_or(Settings());
}

// Passing nullopt brings the defaults back.
void HTTPRequestor::SetSettingsForTesting(std::optional<Settings> settings)
{
    std::lock_guard<std::mutex> lock(SettingsMutex());
    TestSettings() = settings;
}

// The verb is not checked here; an unsupported one throws when the request runs.
HTTPRequestor::HTTPRequestor(
    const TString &url, const TString &verb, std::vector<uint8_t> body, InfiniteTimeout infiniteTimeout)
    : m_url(url), m_verb(verb), m_body(std::move(body)), m_infiniteTimeout(infiniteTimeout)
{ }

HTTPRequestor::HTTPRequestor(
    const TString &server, uint32_t port, const TString &verb, const RequestInfo &info, InfiniteTimeout infiniteTimeout)
    : m_verb(verb), m_infiniteTimeout(infiniteTimeout)
{
    // The base URL ends with the port, so a path without a slash would run into it: port 80 and
    // "1/x" would read as port 801.
    if (info.url.empty() || info.url.front() != u'/')
        throw CorvaneException(TString(u"The request path must start with a slash."));
    if (verb != u"GET" && verb != u"POST")
        throw CorvaneException(TString(u"A form request is sent with GET or POST only."));
    m_url = ServerBaseUrl(server, port) + info.url;
    // Parameters in a stable order, so a server (and a test) sees one form of each request.
    std::map<TString, TString> ordered(info.parameters.begin(), info.parameters.end());
    if (verb == u"GET") {
        // This handle serves curl_easy_escape alone; the transfer gets its own in ExecuteImpl.
        std::unique_ptr<CURL, EasyDeleter> escaper(curl_easy_init());
        if (!escaper)
            throw CorvaneException(TString(u"Could not create an HTTP transfer."));
        std::string query;
        for (const auto &[name, value] : ordered) {
            std::string utf8Value = value.toUtf8();
            // The parameters b = "2" and a = "x y" give "a=x%20y&b=2".
            query += (query.empty() ? "" : "&") + EscapeForQuery(escaper.get(), name.toUtf8()) + "=" +
                EscapeForQuery(escaper.get(), utf8Value);
            CurlSupport::WipeString(utf8Value);
        }
        // The question mark is added without a look at info.url, which must therefore bring no
        // query of its own.
        if (!query.empty())
            m_url += TString(u"?") + TString::fromUtf8(query);
        CurlSupport::WipeString(query);
        if (!info.files.empty())
            throw CorvaneException(TString(u"A GET request sends no file parts."));
    } else {
        // Kept as UTF-8 until ExecuteImpl hands them to MakeForm.
        for (const auto &[name, value] : ordered)
            m_formFields.emplace_back(name.toUtf8(), value.toUtf8());
        m_formFiles = info.files;
    }
    // Set for GET too, although ExecuteImpl builds a form only for POST; a GET has its parameters
    // in m_url by now.
    m_isForm = true;
    // An access token wins over a session; with neither, the request carries no credentials
    // header.
    if (!info.accessToken.isEmpty())
        m_headers[TString(u"Authorization")] = TString(u"Bearer ") + info.accessToken;
    else if (info.networkSession && !info.networkSession->GetSessionId().isEmpty())
        m_headers[TString(u"Cookie")] = TString(u"workgroup_session_id=") + info.networkSession->GetSessionId();
}

// Overwrites what may hold credentials: header values, form values and the URL with its query.
HTTPRequestor::~HTTPRequestor()
{
    for (auto &entry : m_headers)
        std::fill(entry.second.begin(), entry.second.end(), u'\0');
    for (auto &field : m_formFields)
        CurlSupport::WipeString(field.second);
    std::fill(m_url.begin(), m_url.end(), u'\0');
}

void HTTPRequestor::ExecuteWithProgress(const TString &progressText)
{
    // Lives until Execute returns or throws.
    ProgressMgr progress(progressText);
    Execute();
}

// Replaces the whole map, so an Authorization or Cookie entry set by the form constructor is lost
// unless the new headers contain it.
void HTTPRequestor::SetHeaders(const RequestHeaders &headers)
{
    m_headers = headers;
}

// Call this before the request runs. Zero counts as a value and does not fall back to the
// settings: a finite request with an operation time-out of 0 has no overall limit, and a connect
// time-out of 0 selects libcurl's own default.
void HTTPRequestor::SetTimeouts(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds operationTimeout)
{
    m_connectTimeout = connectTimeout;
    m_operationTimeout = operationTimeout;
}

unsigned HTTPRequestor::GetStatusCode()
{
    // Comes first because m_statusCode is assigned only after a successful transfer.
    CheckExceptions();
    return m_statusCode;
}

void HTTPRequestor::ExecuteImpl()
{
    const Settings settings = GetSettings();
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle)
        throw CorvaneException(TString(u"Could not create an HTTP transfer."));
    CURL *curl = handle.get();

    std::unique_ptr<curl_slist, ListDeleter> headerLines;
    for (const auto &[name, value] : m_headers) {
        curl_slist *appended = CurlSupport::AppendHeaderLine(headerLines.get(), name, value);
        if (!appended)
            throw CorvaneException(TString(u"Could not add an HTTP header line."));
        // Ownership must be given up before the reset: appending to a list returns the same head,
        // and resetting to it directly would free the list just extended. On null above, the lines
        // so far stay with headerLines and are freed by it.
        headerLines.release();
        headerLines.reset(appended);
    }

    // The query string may hold a session id.
    WipedText urlText{m_url.toUtf8()};
    const std::string &url = urlText.text;
    UploadState upload;
    FileUploadState fileUpload;
    ProxyStrings proxyStrings;
    CurlSupport::ReplyBuffer headerText{std::string(), kMaxHeaderBytes};
    CurlSupport::ReplyBuffer bodyText{std::string(), settings.maxResultBytes};
    // Zeroed, so that an empty first character shows that libcurl wrote no message and
    // curl_easy_strerror has to supply one.
    char errorText[CURL_ERROR_SIZE + 1] = {};

    // Keeps libcurl from using signals for its time-outs, which would disturb a process with
    // several threads.
    SetOption(curl, CURLOPT_NOSIGNAL, 1L);
    SetOption(curl, CURLOPT_HTTPHEADER, headerLines.get());
    SetOption(curl, CURLOPT_URL, url.c_str());
    std::unique_ptr<curl_mime, MimeDeleter> form;
    // The body has one source: the form, else the file, else the bytes in memory. A form sent with
    // GET goes on to the later branches without fields.
    if (m_isForm && m_verb == u"POST")
        form = MakeForm(curl, m_formFields, m_formFiles);
    if (form)
        SetOption(curl, CURLOPT_MIMEPOST, form.get());
    else if (m_bodyFile)
        ApplyBodyFile(curl, m_verb, *m_bodyFile, fileUpload);
    else
        ApplyVerb(curl, m_verb, m_body, upload);
    ApplySystemProxy(curl, m_url, proxyStrings);
    // libcurl may be built with other schemes, such as file; a URL with one of those is refused.
    SetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires that the certificate names the host.
    SetOption(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A chain must reach a self-signed root. Otherwise libcurl would accept an intermediate from
    // the CA store as the end of the chain.
    SetOption(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
    SetOption(curl, CURLOPT_SSL_CTX_FUNCTION, AddTrustStores);
    CurlSupport::UseSharedSystemRoots(curl);
    SetOption(
        curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_connectTimeout.value_or(settings.connectTimeout).count()));
    const auto operationTimeout = m_operationTimeout.value_or(settings.operationTimeout);
    // This limit covers the whole transfer, connecting included. A request with
    // kNoOperationTimeout gets the stall limit below instead.
    if (m_infiniteTimeout == kFiniteTimeout && operationTimeout.count() > 0)
        SetOption(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(operationTimeout.count()));
    // A transfer without a limit on its length still ends when nothing moves for as long as an
    // operation may take: a half-open connection would otherwise hold its caller for ever.
    const long stallSeconds = m_infiniteTimeout == kNoOperationTimeout ? StallSeconds(operationTimeout, settings) : 0;
    // A stall ends with CURLE_OPERATION_TIMEDOUT, the code of an overall time-out too. No overall
    // limit is set in this case, so the error handling below can tell them apart.
    if (stallSeconds > 0) {
        SetOption(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        SetOption(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    }
    SetOption(curl, CURLOPT_FOLLOWLOCATION, 1L);
    SetOption(curl, CURLOPT_MAXREDIRS, settings.maxRedirects);
    // A body sent over https must never be resent in clear.
    SetOption(curl, CURLOPT_REDIR_PROTOCOLS_STR, CurlSupport::RedirectProtocols(m_url));
    // Without this libcurl would follow a 301, 302 or 303 reply to a POST with a GET and drop the
    // body.
    SetOption(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    // Stops a reply whose announced length is too large before its body is read; the cap in
    // bodyText is there for replies that announce none.
    SetOption(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxResultBytes));
    SetOption(curl, CURLOPT_HEADERFUNCTION, CurlSupport::AppendToReplyBuffer);
    SetOption(curl, CURLOPT_HEADERDATA, &headerText);
    SetOption(curl, CURLOPT_WRITEFUNCTION, CurlSupport::AppendToReplyBuffer);
    SetOption(curl, CURLOPT_WRITEDATA, &bodyText);
    // libcurl skips the progress callback unless this is 0, and cancelling depends on that
    // callback.
    SetOption(curl, CURLOPT_NOPROGRESS, 0L);
    SetOption(curl, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
    // StopWhenCancelled casts the void pointer back to ComputeTask, so exactly that type must go
    // in; a pointer to the derived class may hold another address.
    SetOption(curl, CURLOPT_XFERINFODATA, static_cast<ComputeTask *>(this));
    SetOption(curl, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        const TString message = TString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
        if (CurlSupport::IsConnectionFailure(result))
            throw NetworkException(message, static_cast<int>(result));
        // Both conditions are needed: ReadBodyFile's abort on a read error gives the same code
        // without a cancellation.
        if (result == CURLE_ABORTED_BY_CALLBACK && WasCancelled())
            throw CorvaneCancelException();
        if (result == CURLE_OPERATION_TIMEDOUT && stallSeconds > 0 && WasConnected(curl)) {
            // libcurl's low-speed limit: the peer may have read or sent a little, only too slowly.
            throw CorvaneException(
                TString(u"The transfer stalled: less than 1 byte a second was sent or received for ") +
                TString::number(stallSeconds) + u" s.");
        }
        throw CorvaneException(message);
    }
    // A status such as 404 is stored like a 200. After redirects this is the status of the last
    // reply.
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        throw CorvaneException(TString(u"Could not read the HTTP status."));
    m_statusCode = static_cast<unsigned>(status);
    m_responseHeaders = ParseHeaderLines(headerText.text);
    m_result.assign(bodyText.text.begin(), bodyText.text.end());
}

// The file takes the place of the bytes in memory. It is opened, and the verb checked, when the
// request runs, so it must still exist then. A form sent with POST takes precedence over it.
void HTTPRequestor::SetBodyFile(const TPath &path)
{
    m_bodyFile = path;
    m_body.clear();
}

BinaryHTTPRequestor::BinaryHTTPRequestor(
    const TString &url, const TString &verb, std::vector<uint8_t> body, InfiniteTimeout infiniteTimeout)
    : HTTPRequestor(url, verb, std::move(body), infiniteTimeout)
{ }

BinaryHTTPRequestor::BinaryHTTPRequestor(
    const TString &server, uint32_t port, const TString &verb, const RequestInfo &info, InfiniteTimeout infiniteTimeout)
    : HTTPRequestor(server, port, verb, info, infiniteTimeout)
{ }

namespace {

std::vector<uint8_t> Utf8Bytes(const TString &text)
{
    const std::string utf8 = text.toUtf8();
    return std::vector<uint8_t>(utf8.begin(), utf8.end());
}

} // namespace

// The text is sent as UTF-8. Unless SetHeaders names a Content-Type, libcurl labels a POST body
// application/x-www-form-urlencoded.
StringHTTPRequestor::StringHTTPRequestor(
    const TString &url, const TString &verb, const TString &body, InfiniteTimeout infiniteTimeout)
    : BinaryHTTPRequestor(url, verb, Utf8Bytes(body), infiniteTimeout)
{ }

StringHTTPRequestor::StringHTTPRequestor(
    const TString &server, uint32_t port, const TString &verb, const RequestInfo &info, InfiniteTimeout infiniteTimeout)
    : BinaryHTTPRequestor(server, port, verb, info, infiniteTimeout)
{ }

TString StringHTTPRequestor::GetResult(bool throwOnHttpError)
{
    const unsigned status = GetStatusCode();
    const std::vector<uint8_t> &bytes = GetBinaryResult();
    // The range 200 to 299 passes; a 304 throws, with the reply's raw bytes in the exception.
    // Without throwOnHttpError the caller gets the body of an error reply as text.
    if (throwOnHttpError && (status < 200 || status > 299))
        throw HTTPException(static_cast<long>(status), std::string(bytes.begin(), bytes.end()));
    // The size is passed along, so a zero byte does not cut the text short.
    return TString::fromUtf8(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}
