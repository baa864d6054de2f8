#include "platform/cordata/CurlSupport.h"

#include "platform/corcore/TCertificate.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>

namespace CurlSupport {

namespace {

// The certificates of the bundle libcurl was built to load, parsed by the same OpenSSL call it
// makes. Kept for the process's life: handshakes on other threads may still be adding them.
STACK_OF(X509) * LoadSystemRoots()
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> probe(curl_easy_init(), curl_easy_cleanup);
    const char *bundlePath = nullptr;
    if (!probe || curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &bundlePath) != CURLE_OK || !bundlePath)
        return nullptr;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> bundle(X509_STORE_new(), X509_STORE_free);
    STACK_OF(X509) *roots = nullptr;
    if (bundle && X509_STORE_load_file(bundle.get(), bundlePath) == 1)
        roots = X509_STORE_get1_all_certs(bundle.get());
    // An unreadable bundle leaves the system's certificate folder and the stores to decide trust.
    ERR_clear_error();
    return roots;
}

const STACK_OF(X509) * SystemRoots()
{
    static const STACK_OF(X509) *const roots = LoadSystemRoots();
    return roots;
}

struct UrlDeleter
{
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};

struct PartDeleter
{
    void operator()(char *part) const { curl_free(part); }
};

// The scheme as libcurl reads the URL for a transfer, in lower case; empty when it cannot.
std::string SchemeOf(std::u16string_view url)
{
    std::string text;
    TextCodec::AppendUtf8(text, url);
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    std::string scheme;
    if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char *part = nullptr;
        if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK && part) {
            std::unique_ptr<char, PartDeleter> owned(part);
            scheme = part;
        }
    }
    WipeString(text);
    for (char &letter : scheme)
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return scheme;
}

} // namespace

size_t AppendToReplyBuffer(char *data, size_t size, size_t count, void *buffer)
{
    auto *reply = static_cast<ReplyBuffer *>(buffer);
    const size_t byteCount = size * count;
    if (!reply || !data || byteCount == 0)
        return 0;
    if (byteCount > reply->limit || reply->text.size() > reply->limit - byteCount)
        return 0;
    reply->text.append(data, byteCount);
    return byteCount;
}

void ParseHeaderText(const std::string &text, HeaderEntries &entries,
    const std::function<bool(const std::string &line, TString &name, TString &value)> &readLine)
{
    // Each name without case to the entry that holds it, so that a later line of the same name
    // replaces that entry in one look-up: a scan of the entries per line made a long reply take
    // minutes.
    std::map<TString, TString> entryOfName;
    for (const auto &entry : entries)
        entryOfName[entry.first.toLower()] = entry.first;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A carriage return inside a line is no valid header (HTTP allows none in a field); kept, it
        // would turn into a header line of its own wherever the value is passed on.
        if (line.find('\r') != std::string::npos)
            continue;
        if (line.rfind("HTTP/", 0) == 0) {
            entries.clear();
            entryOfName.clear();
            continue;
        }
        TString name;
        TString value;
        if (!readLine(line, name, value))
            continue;
        auto [known, isNew] = entryOfName.try_emplace(name.toLower(), name);
        if (!isNew) {
            entries.erase(known->second);
            known->second = name;
        }
        entries[name] = std::move(value);
    }
}

bool IsConnectionFailure(int result)
{
    return result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT || result == CURLE_SEND_ERROR ||
        result == CURLE_RECV_ERROR || result == CURLE_NO_CONNECTION_AVAILABLE;
}

bool IsHttpsUrl(std::u16string_view url)
{
    return SchemeOf(url) == "https";
}

const char *RedirectProtocols(std::u16string_view url)
{
    return SchemeOf(url) == "http" ? "http,https" : "https";
}

curl_slist *AppendHeaderLine(curl_slist *list, std::u16string_view name, std::u16string_view value)
{
    // Three bytes per UTF-16 unit at most: the buffer is never reallocated, so no copy is left.
    std::string line;
    line.reserve(3 * (name.size() + value.size()) + 3);
    TextCodec::AppendUtf8(line, name);
    line += ": ";
    TextCodec::AppendUtf8(line, value);
    curl_slist *appended = curl_slist_append(list, line.c_str());
    WipeString(line);
    return appended;
}

void WipeAndFreeList(curl_slist *list)
{
    for (curl_slist *line = list; line; line = line->next) {
        if (line->data)
            OPENSSL_cleanse(line->data, std::strlen(line->data));
    }
    curl_slist_free_all(list);
}

void WipeString(std::string &text)
{
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void UseSharedSystemRoots(void *curl)
{
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
}

void AddCertificateStores(SSL_CTX *context, const std::vector<TString> &storeNames)
{
    X509_STORE *store = SSL_CTX_get_cert_store(context);
    if (!store)
        return;
    if (const STACK_OF(X509) *roots = SystemRoots()) {
        // The store takes a reference of its own: the parsed certificate is shared, not copied.
        for (int index = 0; index < sk_X509_num(roots); ++index) {
            if (X509_STORE_add_cert(store, sk_X509_value(roots, index)) != 1)
                ERR_clear_error();
        }
    }
    AddCertificateStoresToX509Store(LoadCertificateStores(storeNames), store);
}

} // namespace CurlSupport
