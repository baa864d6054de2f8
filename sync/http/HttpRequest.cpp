#include "sync/http/HttpRequest.h"

#include "sync/http/CertificateStoreSetting.h"

#include "platform/corcore/TSettings.h"
#include "sync/config/ProxyServer.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/JsonLimits.h"
#include "sync/core/SecureString.h"
#include "sync/http/HttpHeader.h"
#include "sync/http/HttpRequestBuilder.h"
#include "sync/http/HttpRequestData.h"
#include "sync/http/HttpResponse.h"

#include <curl/curl.h>

#include <cstring>

namespace VizoRuze {

const size_t HttpRequest::kMaxResponseBodyBytes = kMaxJsonTextBytes;

namespace {

// Header lines are short; the cap only stops a server that never ends them (a redirect chain's
// headers all arrive in this buffer).
constexpr size_t kMaxResponseHeaderBytes = 1024u * 1024u;

[[noreturn]] void Raise(int code)
{
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, code);
}

size_t ReadBody(char *destination, size_t size, size_t count, void *body)
{
    if (!body)
        return 0;
    return static_cast<HttpRequestData *>(body)->Read(reinterpret_cast<uint8_t *>(destination), size * count);
}

// Built anew for every handshake, so that a changed store counts at once.
CURLcode AddCertificateStores(CURL *, void *context, void *)
{
    CurlSupport::AddCertificateStores(static_cast<SSL_CTX *>(context), ConfiguredCertificateStoreNames());
    return CURLE_OK;
}

// Whole seconds, as libcurl takes them; a positive time-out below one second would read as none.
long WholeSeconds(const Duration &timeout)
{
    const long seconds = static_cast<long>(timeout.total_microseconds() / 1000000);
    return seconds == 0 && timeout.total_microseconds() > 0 ? 1 : seconds;
}

} // namespace

CurlList::~CurlList()
{
    CurlSupport::WipeAndFreeList(m_list);
}

void CurlList::Append(const TString &name, const TString &value)
{
    curl_slist *appended = CurlSupport::AppendHeaderLine(m_list, name, value);
    if (!appended)
        Raise(78);
    m_list = appended;
}

HttpRequest::HttpRequest(const HttpRequestBuilder &builder)
    : m_requestId(builder.GetRequestId())
    , m_url(builder.GetUrl().toStdString())
    , m_body(builder.GetBody())
    , m_responseHeaderText{std::string(), kMaxResponseHeaderBytes}
    , m_responseBodyText{std::string(), kMaxResponseBodyBytes}
{
    if (const std::shared_ptr<ProxyServer> &proxy = builder.GetProxy()) {
        m_proxyHost = proxy->GetServerName().toStdString();
        m_proxyPort = proxy->GetServerPort();
        m_proxyProtocol = proxy->GetProtocol();
        m_proxyUserName = proxy->GetUserName().toStdString();
        m_proxyPassword = proxy->GetUserPassword().Get().toStdString();
    }
    m_handle = curl_easy_init();
    if (!m_handle)
        Raise(97);
    try {
        SetOptions(builder);
    } catch (...) {
        curl_easy_cleanup(m_handle);
        WipeText(m_proxyPassword);
        throw;
    }
}

HttpRequest::~HttpRequest()
{
    curl_easy_cleanup(m_handle);
    WipeText(m_proxyPassword);
}

void HttpRequest::SetLong(int option, long value)
{
    if (curl_easy_setopt(m_handle, static_cast<CURLoption>(option), value) != CURLE_OK)
        Raise(129);
}

void HttpRequest::SetPointer(int option, const void *value)
{
    if (curl_easy_setopt(m_handle, static_cast<CURLoption>(option), value) != CURLE_OK)
        Raise(130);
}

void HttpRequest::SetString(int option, const char *value)
{
    if (curl_easy_setopt(m_handle, static_cast<CURLoption>(option), value) != CURLE_OK)
        Raise(131);
}

void HttpRequest::SetOffset(int option, int64_t value)
{
    if (curl_easy_setopt(m_handle, static_cast<CURLoption>(option), static_cast<curl_off_t>(value)) != CURLE_OK)
        Raise(132);
}

template<typename Function>
void HttpRequest::SetCallback(int option, Function function)
{
    if (curl_easy_setopt(m_handle, static_cast<CURLoption>(option), function) != CURLE_OK)
        Raise(130);
}

void HttpRequest::SetOptions(const HttpRequestBuilder &builder)
{
    {
        HttpRequestHeader header;
        header.SetRequestId(m_requestId);
        header.SetRequestDate(GetUtcNow());
        header.SetContentType(HTTP_CONTENT_JSON);
        if (builder.GetAuthorization())
            header.SetAuthorization(*builder.GetAuthorization());
        m_headerList = std::make_shared<CurlList>();
        for (const auto &[name, value] : header.GetEntries())
            m_headerList->Append(name, value);
    }
    SetPointer(CURLOPT_HTTPHEADER, m_headerList->Get());
    SetString(CURLOPT_URL, m_url.c_str());

    const bool hasBody = m_body->GetSize() > 0;
    switch (builder.GetVerb()) {
    case HTTP_VERB_POST:
        if (hasBody) {
            SetLong(CURLOPT_POST, 1);
            // Not copied: the request keeps the body alive.
            SetPointer(CURLOPT_POSTFIELDS, m_body->GetBytes().data());
            SetOffset(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<int64_t>(m_body->GetSize()));
        } else {
            // An empty POST (Content-Length: 0); libcurl's old form-post option did the same.
            SetPointer(CURLOPT_POSTFIELDS, "");
            SetOffset(CURLOPT_POSTFIELDSIZE_LARGE, 0);
        }
        break;
    case HTTP_VERB_PUT:
        // CURLOPT_UPLOAD is what the deprecated CURLOPT_PUT set. The body goes through the read
        // callback, chunked; without a body an empty PUT is sent (Content-Length: 0).
        SetLong(CURLOPT_UPLOAD, 1);
        SetPointer(CURLOPT_POSTFIELDS, nullptr);
        SetOffset(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<int64_t>(m_body->GetSize()));
        SetCallback(CURLOPT_READFUNCTION, ReadBody);
        SetPointer(CURLOPT_READDATA, m_body.get());
        if (!hasBody)
            SetOffset(CURLOPT_INFILESIZE_LARGE, 0);
        break;
    case HTTP_VERB_GET:
        SetLong(CURLOPT_HTTPGET, 1);
        break;
    case HTTP_VERB_DELETE:
        SetString(CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    default:
        break;
    }

    if (!m_proxyHost.empty()) {
        SetString(CURLOPT_PROXY, m_proxyHost.c_str());
        SetLong(CURLOPT_PROXYPORT, static_cast<long>(m_proxyPort));
        SetLong(CURLOPT_PROXYTYPE, m_proxyProtocol == ProxyServer::PROTOCOL_SOCKS5 ? CURLPROXY_SOCKS5 : CURLPROXY_HTTP);
        SetLong(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_NTLM));
        // Without a user name no empty credentials are offered to the proxy.
        if (!m_proxyUserName.empty()) {
            SetString(CURLOPT_PROXYUSERNAME, m_proxyUserName.c_str());
            SetString(CURLOPT_PROXYPASSWORD, m_proxyPassword.c_str());
        }
    } else {
        // The system's proxy was asked already and there is none: libcurl must not take one from
        // the environment.
        SetString(CURLOPT_PROXY, "");
    }

    // CURLOPT_PROTOCOLS_STR and CURLOPT_REDIR_PROTOCOLS_STR replace the deprecated bit masks.
    SetString(CURLOPT_PROTOCOLS_STR, "http,https");
    const bool https = CurlSupport::IsHttpsUrl(TString::fromUtf8(m_url));
    if (https) {
        SetCallback(CURLOPT_SSL_CTX_FUNCTION, AddCertificateStores);
        CurlSupport::UseSharedSystemRoots(m_handle);
        SetLong(CURLOPT_SSLVERSION, CURL_SSLVERSION_DEFAULT);
    }
    // Certificates are always verified ("ignoreCertificatesErrors" is consulted by no request), and a
    // chain must end in a trusted root: a certificate of another store is never an anchor.
    SetLong(CURLOPT_SSL_VERIFYPEER, 1);
    SetLong(CURLOPT_SSL_VERIFYHOST, 2);
    SetLong(CURLOPT_SSL_OPTIONS, CURLSSLOPT_NO_PARTIALCHAIN);

    SetLong(CURLOPT_CONNECTTIMEOUT, WholeSeconds(builder.GetConnectTimeout()));
    SetLong(CURLOPT_TIMEOUT, WholeSeconds(builder.GetOperationTimeout()));

    SetLong(CURLOPT_FOLLOWLOCATION, 1);
    SetLong(CURLOPT_MAXREDIRS, static_cast<long>(builder.GetMaxRedirects()));
    // A request made over https is never resent in clear, its body least of all.
    SetString(CURLOPT_REDIR_PROTOCOLS_STR, CurlSupport::RedirectProtocols(TString::fromUtf8(m_url)));
    SetLong(CURLOPT_POSTREDIR, CURL_REDIR_POST_ALL);

    SetCallback(CURLOPT_WRITEFUNCTION, CurlSupport::AppendToReplyBuffer);
    SetPointer(CURLOPT_HEADERDATA, &m_responseHeaderText);
    SetPointer(CURLOPT_WRITEDATA, &m_responseBodyText);
    SetOffset(CURLOPT_MAXFILESIZE_LARGE, static_cast<int64_t>(kMaxResponseBodyBytes));
    SetLong(CURLOPT_NOSIGNAL, 1);
}

std::shared_ptr<HttpResponse> HttpRequest::Perform()
{
    m_responseHeaderText.text.clear();
    m_responseBodyText.text.clear();
    std::memset(m_errorBuffer, 0, sizeof(m_errorBuffer));
    SetPointer(CURLOPT_ERRORBUFFER, m_errorBuffer);

    const CURLcode result = curl_easy_perform(m_handle);
    const ExceptionFactory &factory = *DataSyncExceptionFactorySingleton::GetInstance();
    if (result != CURLE_OK) {
        const TString errorText =
            TString::fromUtf8(std::string(m_errorBuffer, strnlen(m_errorBuffer, sizeof(m_errorBuffer))));
        if (CurlSupport::IsConnectionFailure(result))
            throw factory.CreateDataSyncConnectionException(static_cast<uint32_t>(result), errorText);
        throw factory.CreateDataSyncWebException(static_cast<uint32_t>(result), errorText);
    }
    long status = 0;
    if (curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        Raise(123);

    auto response = std::make_shared<HttpResponse>();
    response->SetStatusCode(HttpResponseCode(static_cast<uint32_t>(status)));
    auto header = std::make_shared<HttpResponseHeader>();
    header->Parse(m_responseHeaderText.text);
    response->SetHeader(std::move(header));
    response->SetBody(TString::fromStdString(m_responseBodyText.text));
    return response;
}

} // namespace VizoRuze
