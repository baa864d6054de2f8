/*
 * Converts between bytes and Base64 text through 24-bit groups, three bytes on one side and four
 * 6-bit digits on the other. Encoding builds an 8-bit string, widens it to the platform's text and
 * wipes the string. Decoding validates while it converts, and the first violation leaves through
 * ThrowNotBase64, so no partial result is returned.
 */
#include "platform/corcore/Base64.h"

#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <openssl/crypto.h>

#include <string>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitValue(char16_t unit)
{
    // The comparison is on whole UTF-16 units, so non-ASCII letters and digits give -1, as does
    // "=", which the decoder must handle as padding beforehand.
    if (unit >= u'A' && unit <= u'Z')
        return unit - u'A';
    if (unit >= u'a' && unit <= u'z')
        return unit - u'a' + 26;
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0' + 52;
    if (unit == u'+')
        return 62;
    if (unit == u'/')
        return 63;
    return -1;
}

[[noreturn]] void ThrowNotBase64(const char16_t *reason, size_t position)
{
    throw CorvaneException(TFormatString(u"The text is not Base64: %1 at position %2")
                               .arg(TString(reason))
                               .arg(static_cast<unsigned long long>(position)));
}

} // namespace

std::vector<TString> Base64Encode(const uint8_t *bytes, size_t byteCount)
{
    // An empty vector's data() may be null, so both conditions lead to the same single empty text.
    if (!bytes || byteCount == 0)
        return {TString()};
    std::string encoded;
    // Reserves the exact final length, 8 for 4 bytes: growing the string would free an old buffer
    // with unwiped text in it.
    encoded.reserve((byteCount + 2) / 3 * 4);
    for (size_t position = 0; position < byteCount; position += 3) {
        const size_t available = byteCount - position;
        // Missing bytes count as zero. The single byte 0x41 makes the group 0x410000, whose digits
        // 16 and 16 give "QQ==".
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

std::vector<uint8_t> Base64Decode(const TString &text)
{
    // The reported position is the start of the cut group, 4 for a text of 6. An empty text passes
    // and gives no bytes.
    if (text.size() % 4 != 0)
        ThrowNotBase64(u"a group of four characters is cut", text.size() - text.size() % 4);
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t position = 0; position < text.size(); position += 4) {
        const bool last = position + 4 == text.size();
        // Padding counts only in the last group, so the first "=" in "QQ==QQ==" reaches DigitValue
        // and is refused at position 2.
        const size_t padding = last ? (text[position + 3] == u'=') + (text[position + 2] == u'=') : 0;
        if (padding == 1 && text[position + 2] == u'=')
            ThrowNotBase64(u"padding before a digit", position + 2);
        uint32_t group = 0;
        for (size_t index = 0; index < 4; ++index) {
            const size_t at = position + index;
            if (index >= 4 - padding) {
                // Shifting for padding too keeps the first byte at bits 16 to 23.
                group <<= 6;
                continue;
            }
            const int value = DigitValue(text[at]);
            if (value < 0)
                ThrowNotBase64(text[at] == u'=' ? u"misplaced padding" : u"a character outside the alphabet", at);
            group = (group << 6) | static_cast<uint32_t>(value);
        }
        // Bits that no byte uses must be zero: otherwise two texts would give the same bytes.
        if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0))
            ThrowNotBase64(u"unused bits are set", position + 3 - padding);
        // "QQ==" arrives as 0x410000 and yields only 0x41; "QR==" would be 0x411000 and has been
        // refused above.
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (padding < 2)
            bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (padding < 1)
            bytes.push_back(static_cast<uint8_t>(group));
    }
    return bytes;
}
