#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

typedef void CURL;

namespace CorTest {

struct CurlRequest
{
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers; // "Name: value" lines
    std::optional<std::string> body;
    bool chunked = false; // send the body in small chunks with chunked transfer coding
    std::size_t chunkBytes = 7; // the size of those chunks
    std::string trustedCaPem; // the only certificate authority trusted
    std::string userPassword; // "user:password" for Basic authorization
    std::string bearerToken;
    std::chrono::milliseconds timeout{10000};
    bool followRedirects = false;
    long maxRedirects = 5;
    // How long libcurl waits for "100 Continue" before sending the body anyway (0: its default).
    std::chrono::milliseconds expectContinueTimeout{0};
};

struct CurlReply
{
    int code = -1; // the CURLcode
    long status = 0;
    std::string headerText;
    std::string body;
    std::string error;
    std::chrono::steady_clock::duration elapsed{};

    bool Ok() const { return code == 0; }
};

// A libcurl easy handle for tests; requests on one client may reuse its connection.
class CurlTestClient
{
public:
    CurlTestClient();
    ~CurlTestClient();
    CurlTestClient(const CurlTestClient &) = delete;
    CurlTestClient &operator=(const CurlTestClient &) = delete;

    CurlReply Perform(const CurlRequest &request);

private:
    CURL *m_handle;
};

// One request on a fresh handle.
CurlReply Fetch(const CurlRequest &request);

} // namespace CorTest
