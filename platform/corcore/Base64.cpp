#include "platform/corcore/Base64.h"

#include <openssl/crypto.h>

#include <string>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::vector<TString> Base64Encode(const uint8_t *bytes, size_t byteCount)
{
    if (!bytes || byteCount == 0)
        return {TString()};
    std::string encoded;
    encoded.reserve((byteCount + 2) / 3 * 4);
    for (size_t position = 0; position < byteCount; position += 3) {
        const size_t available = byteCount - position;
        const uint32_t group = (uint32_t(bytes[position]) << 16) |
            (available > 1 ? uint32_t(bytes[position + 1]) << 8 : 0u) |
            (available > 2 ? uint32_t(bytes[position + 2]) : 0u);
        encoded.push_back(kAlphabet[(group >> 18) & 0x3f]);
        encoded.push_back(kAlphabet[(group >> 12) & 0x3f]);
        encoded.push_back(available > 1 ? kAlphabet[(group >> 6) & 0x3f] : '=');
        encoded.push_back(available > 2 ? kAlphabet[group & 0x3f] : '=');
    }
    // Made in place: a list built from {text} would copy it, and that copy would go unwiped.
    std::vector<TString> texts(1);
    texts.front() = TString::fromUtf8(encoded);
    OPENSSL_cleanse(encoded.data(), encoded.size());
    return texts;
}

std::vector<TString> Base64Encode(const std::vector<uint8_t> &bytes)
{
    return Base64Encode(bytes.data(), bytes.size());
}
