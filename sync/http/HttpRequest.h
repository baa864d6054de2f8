#pragma once

#include "platform/cordata/CurlSupport.h"
#include "sync/core/DataSyncException.h"

#include <cstdint>
#include <memory>
#include <string>

typedef void CURL;
struct curl_slist;

namespace VizoRuze {

class HttpRequestBuilder;
class HttpRequestData;
class HttpResponse;

// One libcurl string list of header lines. The lines are wiped before the list is freed: they hold
// the Authorization value.
class CurlList
{
public:
    CurlList() = default;
    ~CurlList();
    CurlList(const CurlList &) = delete;
    CurlList &operator=(const CurlList &) = delete;

    // Appends "name: value" (CurlSupport::AppendHeaderLine); raises (0, 78) when libcurl cannot
    // take the line.
    void Append(const TString &name, const TString &value);
    curl_slist *Get() const { return m_list; }

private:
    curl_slist *m_list = nullptr;
};

// One libcurl transfer made from a builder: a fresh easy handle with the options of the builder,
// used once and cleaned up with the request. The 8-bit proxy password and the header lines are
// wiped when it goes; libcurl keeps copies of its own while the handle lives, which no code of ours
// can reach.
class HttpRequest
{
public:
    // The largest reply body taken (the JSON reader's limit); a larger one fails the transfer.
    static const size_t kMaxResponseBodyBytes;

    // Raises (0, 97) when no handle can be made and (0, 78), (0, 129) to (0, 132) when an option
    // is refused.
    explicit HttpRequest(const HttpRequestBuilder &builder);
    ~HttpRequest();
    HttpRequest(const HttpRequest &) = delete;
    HttpRequest &operator=(const HttpRequest &) = delete;

    // Runs the transfer. A libcurl failure raises DataSyncConnectionException (11, 85) for results
    // 6, 7, 55, 56 and 89 and DataSyncWebException (16, 103) for the others, each with the result
    // as transport code and libcurl's error text; an unreadable status raises (0, 123). The status
    // is not judged here.
    std::shared_ptr<HttpResponse> Perform();

private:
    void SetOptions(const HttpRequestBuilder &builder);
    void SetLong(int option, long value);
    void SetPointer(int option, const void *value);
    void SetString(int option, const char *value);
    void SetOffset(int option, int64_t value);
    template<typename Function>
    void SetCallback(int option, Function function);

    DataSyncWebResponseException::Uuid m_requestId;
    std::string m_url;
    std::string m_proxyHost;
    uint32_t m_proxyPort = 0;
    uint32_t m_proxyProtocol = 0;
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    CURL *m_handle = nullptr;
    std::shared_ptr<CurlList> m_headerList;
    std::shared_ptr<HttpRequestData> m_body;
    CurlSupport::ReplyBuffer m_responseHeaderText;
    CurlSupport::ReplyBuffer m_responseBodyText;
    char m_errorBuffer[257] = {};
};

} // namespace VizoRuze
