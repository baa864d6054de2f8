#pragma once

#include "platform/corcore/ComputeTask.h"
#include "platform/corcore/TNetworkSession.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One HTTP request of the platform, run to completion by Execute on the calling thread. Its
// failure is kept (ComputeTask) and raised by GetStatusCode: a server that cannot be reached as
// NetworkException with libcurl's result (6, 7, 55, 56, 89), any other failure as
// CorvaneException. The status itself is not judged.
//
// Callers pass no transport settings; the platform applies its own (Settings): finite connect and
// operation time-outs, a redirect limit, a cap on the reply, TLS verification always on against the
// platform's trust (the "Root" certificate store as anchors, "CA" to complete chains), redirects
// from https to https only, and the custom proxy of TNetworkAccessManager once one is installed,
// else the system's proxy for the address.
class HTTPRequestor : public ComputeTask
{
public:
    // Whether the operation time-out applies; connecting is always limited. A transfer without one
    // still fails when nothing moves for as long as the operation time-out ("stalled").
    enum InfiniteTimeout { kFiniteTimeout = 0, kNoOperationTimeout = 1 };

    // The largest reply body taken; a larger one fails the request.
    static constexpr size_t kDefaultMaxResultBytes = 32u * 1024u * 1024u;

    // A file part of a form request: the file sent, under this file name and content type.
    struct FileInfo
    {
        TPath path;
        TString fileName;
        TString contentType;
    };

    // What a form request sends and what authorises it: the access token when there is one,
    // else the network session. Only a description; the channel that sends it builds the request.
    struct RequestInfo
    {
        RequestInfo(
            TString url, AttributeMap parameters, std::map<TString, FileInfo> files, bool isPost, int timeoutSeconds)
            : url(std::move(url))
            , parameters(std::move(parameters))
            , files(std::move(files))
            , isPost(isPost)
            , timeoutSeconds(timeoutSeconds)
        { }

        TString url;
        AttributeMap parameters;
        std::map<TString, FileInfo> files;
        bool isPost;
        // -1: the platform's own time-out.
        int timeoutSeconds;
        TString accessToken;
        RefCntPtr<TNetworkSession> networkSession;
        // Whether the platform's shared cookie store goes along; requests authorised by the token or
        // the session clear it.
        bool useSharedCookies = true;
    };

    struct Settings
    {
        std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
        std::chrono::milliseconds operationTimeout{std::chrono::seconds(100)};
        long maxRedirects = 5;
        size_t maxResultBytes = kDefaultMaxResultBytes;
    };
    static Settings GetSettings();
    // Test seam: the settings of every later request; none puts the defaults back.
    static void SetSettingsForTesting(std::optional<Settings> settings);

    using RequestHeaders = std::unordered_map<TString, TString>;
    // Names as the server sent them; the headers of the last reply only (a redirect's are dropped).
    using ResponseHeaders = std::map<TString, TString>;

    ~HTTPRequestor() override;

    void SetHeaders(const RequestHeaders &headers);
    // This request's own time-outs in place of the platform's settings (a server connection passes
    // those it was given); an operation time-out of 0 means none.
    void SetTimeouts(std::chrono::milliseconds connectTimeout, std::chrono::milliseconds operationTimeout);
    // Sends the file's content as the body, read a piece at a time while it is sent (an extract may
    // be far larger than memory should hold); replaces the body given to the constructor.
    void SetBodyFile(const TPath &path);

    // Execute under a progress scope with the text (the thread's progress factory shows it).
    void ExecuteWithProgress(const TString &progressText);

    // Raises the failure the run ended with; otherwise the reply's status.
    unsigned GetStatusCode();
    const ResponseHeaders &GetHeaders() const { return m_responseHeaders; }
    TString GetTaskName() const override { return TString(u"HTTPRequestor"); }

protected:
    // The verb is "GET", "POST", "PATCH", "PUT" or "DELETE"; a body is sent with POST, PATCH and PUT
    // only.
    HTTPRequestor(const TString &url, const TString &verb, std::vector<uint8_t> body, InfiniteTimeout infiniteTimeout);
    // A form request to a server: the address is a host (http) or "https://" and a host, the
    // request's url its path, sent as it is. GET carries the parameters in the query string, POST
    // as a multipart form with the file parts. The access token goes as "Authorization: Bearer",
    // else the network session as the cookie "workgroup_session_id". A server that is not a
    // plain host raises CorvaneException.
    HTTPRequestor(const TString &server, uint32_t port, const TString &verb, const RequestInfo &info,
        InfiniteTimeout infiniteTimeout);
    void ExecuteImpl() override;
    const std::vector<uint8_t> &GetResultBytes() const { return m_result; }

private:
    TString m_url;
    TString m_verb;
    std::vector<uint8_t> m_body;
    std::optional<TPath> m_bodyFile;
    // The form of a server request: fields in order, and the file parts.
    std::vector<std::pair<std::string, std::string>> m_formFields;
    std::map<TString, FileInfo> m_formFiles;
    bool m_isForm = false;
    InfiniteTimeout m_infiniteTimeout;
    RequestHeaders m_headers;
    std::optional<std::chrono::milliseconds> m_connectTimeout;
    std::optional<std::chrono::milliseconds> m_operationTimeout;
    unsigned m_statusCode = 0;
    ResponseHeaders m_responseHeaders;
    std::vector<uint8_t> m_result;
};

class BinaryHTTPRequestor : public HTTPRequestor
{
public:
    BinaryHTTPRequestor(
        const TString &url, const TString &verb, std::vector<uint8_t> body, InfiniteTimeout infiniteTimeout);
    BinaryHTTPRequestor(const TString &server, uint32_t port, const TString &verb, const RequestInfo &info,
        InfiniteTimeout infiniteTimeout);

    const std::vector<uint8_t> &GetBinaryResult() const { return GetResultBytes(); }
};

// The body travels as UTF-8 both ways.
class StringHTTPRequestor : public BinaryHTTPRequestor
{
public:
    StringHTTPRequestor(const TString &url, const TString &verb, const TString &body, InfiniteTimeout infiniteTimeout);
    StringHTTPRequestor(const TString &server, uint32_t port, const TString &verb, const RequestInfo &info,
        InfiniteTimeout infiniteTimeout);

    // The reply body as text (invalid UTF-8 becomes U+FFFD). With throwOnHttpError a status outside
    // 200 to 299 raises HTTPException (with the status and the body) instead.
    TString GetResult(bool throwOnHttpError);
};
