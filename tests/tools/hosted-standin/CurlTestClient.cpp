/*
 * Performs HTTP requests through libcurl and collects status, headers, body, error text and
 * duration in a CurlReply. Perform resets the handle, translates the request into options, runs
 * the transfer while callbacks fill the reply or feed the upload, then reads the status. Options
 * do not carry over between calls, but open connections do. Fetch does the same with a client that
 * lives for one request.
 */
#include "tests/tools/hosted-standin/CurlTestClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace CorTest {
namespace {

struct UploadState
{
    const std::string *body = nullptr;
    std::size_t position = 0;
    std::size_t chunkBytes = 0;
};

// Serves both the body and the header callback. Returning less than the size offered would make
// libcurl abort the transfer with a write error.
size_t AppendText(char *data, size_t size, size_t count, void *target)
{
    static_cast<std::string *>(target)->append(data, size * count);
    return size * count;
}

// Hands out at most chunkBytes per call; returning 0 ends the upload. A 20-byte body with
// chunkBytes 7 goes out as 7, 7, 6 and then 0.
size_t ReadChunk(char *destination, size_t size, size_t count, void *source)
{
    auto *state = static_cast<UploadState *>(source);
    const std::size_t remaining = state->body->size() - state->position;
    const std::size_t length = std::min({remaining, size * count, state->chunkBytes});
    std::memcpy(destination, state->body->data() + state->position, length);
    state->position += length;
    return length;
}

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

} // namespace

CurlTestClient::CurlTestClient()
{
    // A function-local static, so the global setup runs once, before the first handle, even if
    // several threads create clients at the same time.
    static CurlGlobal global;
    m_handle = curl_easy_init();
    if (!m_handle)
        throw std::runtime_error("curl_easy_init failed");
}

CurlTestClient::~CurlTestClient()
{
    curl_easy_cleanup(m_handle);
}

CurlReply CurlTestClient::Perform(const CurlRequest &request)
{
    CURL *handle = m_handle;
    // Clears the options of the previous request but keeps live connections, which is what lets
    // one client reuse a connection.
    curl_easy_reset(handle);
    CurlReply reply;
    char errorText[CURL_ERROR_SIZE] = {};
    UploadState upload;
    curl_slist *headerList = nullptr;
    std::vector<std::string> headers = request.headers;
    if (!request.bearerToken.empty())
        headers.push_back("Authorization: Bearer " + request.bearerToken);
    if (request.chunked)
        headers.push_back("Transfer-Encoding: chunked");
    for (const std::string &header : headers)
        headerList = curl_slist_append(headerList, header.c_str());

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendText);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, AppendText);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reply.headerText);
    // Keeps libcurl from using signals for timeouts, which matters when requests run on several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_blob caBlob{const_cast<char *>(request.trustedCaPem.data()), request.trustedCaPem.size(), CURL_BLOB_COPY};
    // Drops the system's default authorities. With an empty trustedCaPem nothing is trusted, and
    // an https request fails verification.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    if (!request.trustedCaPem.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &caBlob);
    if (!request.userPassword.empty()) {
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(handle, CURLOPT_USERPWD, request.userPassword.c_str());
    }
    if (request.followRedirects) {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.maxRedirects);
    }
    if (request.expectContinueTimeout.count() > 0)
        curl_easy_setopt(
            handle, CURLOPT_EXPECT_100_TIMEOUT_MS, static_cast<long>(request.expectContinueTimeout.count()));

    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        if (request.body && request.chunked) {
            upload.body = &*request.body;
            // A chunk size of 0 would make ReadChunk return 0 at once and end the body before its
            // first byte.
            upload.chunkBytes = std::max<std::size_t>(request.chunkBytes, 1);
            curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadChunk);
            curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
        } else {
            // libcurl reads the bytes while performing; the request outlives that.
            const char *bytes = request.body ? request.body->data() : "";
            const std::size_t size = request.body ? request.body->size() : 0;
            // The explicit size keeps zero bytes inside the body; without it libcurl would measure
            // the data with strlen.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bytes);
        }
        // Keeps the upload set up as for POST and changes only the verb on the request line.
        if (request.method == "PUT")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
    } else {
        // Other methods, such as DELETE, are sent without a body, even if request.body is set.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const auto started = std::chrono::steady_clock::now();
    reply.code = curl_easy_perform(handle);
    reply.elapsed = std::chrono::steady_clock::now() - started;
    // Stays 0 when no response status arrived, for example after a timeout or a failed handshake.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.error = errorText;
    // libcurl uses the list during the transfer without copying it, so it can be freed only now.
    curl_slist_free_all(headerList);
    return reply;
}

CurlReply Fetch(const CurlRequest &request)
{
    CurlTestClient client;
    return client.Perform(request);
}

} // namespace CorTest
