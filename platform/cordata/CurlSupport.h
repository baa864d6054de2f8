#pragma once

#include "platform/corsys/TString.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct curl_slist;
typedef struct ssl_ctx_st SSL_CTX;

// Pieces that every libcurl transfer of the client shares.
namespace CurlSupport {

// A reply buffer that takes at most limit bytes, so that a huge reply ends the transfer instead of
// exhausting memory.
struct ReplyBuffer
{
    std::string text;
    size_t limit = 0;
};

// libcurl's write callback for a ReplyBuffer: appends exactly size × count bytes and returns that
// number. Returns 0, which makes libcurl end the transfer with CURLE_WRITE_ERROR, with no buffer, no
// bytes, or bytes that would pass the limit.
size_t AppendToReplyBuffer(char *data, size_t size, size_t count, void *buffer);

using HeaderEntries = std::map<TString, TString>;
// Reads libcurl's raw header text line by line, each without its line end. A status line starts the
// headers of the next reply (a redirect's, or "100 Continue"), so the entries gathered so far are
// dropped; every other line goes to readLine, which gives its name and value or false for a line
// that sets nothing. A name set again, in any case, replaces the entry.
void ParseHeaderText(const std::string &text, HeaderEntries &entries,
    const std::function<bool(const std::string &line, TString &name, TString &value)> &readLine);

// Whether libcurl's result means the server could not be reached (6, 7, 55, 56, 89), as opposed
// to a failure of the exchange itself.
bool IsConnectionFailure(int result);
// Whether the URL's scheme is https as libcurl itself parses it (curl_url), which also takes
// spellings such as "https:/host" and "HTTPS://host": such a request must never be redirected to
// http, and its handshake must trust what the certificate stores hold.
bool IsHttpsUrl(std::u16string_view url);
// The protocols a request to the URL may be redirected to: http only for a URL whose scheme
// libcurl parses as plainly http; https alone for every other one, one it cannot parse included.
const char *RedirectProtocols(std::u16string_view url);
// Appends "name: value" to the list; the line is built in one UTF-8 buffer that is wiped after
// libcurl copied it (it may hold the Authorization value). Null when libcurl could not add it; the
// list is then unchanged.
curl_slist *AppendHeaderLine(curl_slist *list, std::u16string_view name, std::u16string_view value);

// Zeros over every line of the list (header lines hold the Authorization value), then frees it.
// libcurl keeps copies of its own while it sends them; those cannot be reached from here.
void WipeAndFreeList(curl_slist *list);
// Zeros over an 8-bit secret (a proxy password handed to libcurl), then empties it.
void WipeString(std::string &text);

// Makes an https transfer take the system's root bundle from AddCertificateStores instead of
// parsing the file anew for each handshake (about 25 ms for its ~150 certificates). libcurl's own
// store cache is switched off so that each handshake builds its store afresh; the system's
// certificate folder is still searched by libcurl as before.
void UseSharedSystemRoots(void *curl);
// Adds the system's root bundle (read and parsed once per process, the file libcurl would load)
// and the named certificate stores to the trusted store of the TLS context, the stores with the
// rules of AddCertificateStoresToX509Store: "Root" as anchors, others only to complete chains. The
// stores are read for every handshake, so that a changed store counts at once.
void AddCertificateStores(SSL_CTX *context, const std::vector<TString> &storeNames);

} // namespace CurlSupport
