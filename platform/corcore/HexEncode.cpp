/*
 * Writes text as hexadecimal or percent-encoded digits and reads hexadecimal back into bytes. The
 * encoders work on the UTF-8 bytes, so one character can give several digit pairs. Both URL
 * encoders end in PercentEncodeKeeping and differ in the punctuation they let through. HexDecode
 * takes bare digit pairs, so it does not accept the X'...' form that HexEncode writes.
 */
#include "platform/corcore/HexEncode.h"

#include <string_view>

TString HexEncode(const TString &text)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    const std::string bytes = text.toUtf8();
    TString literal;
    // Two digits per byte, and three characters for the X and the two quotes.
    literal.reserve(bytes.size() * 2 + 3);
    literal += u"X'";
    for (const char byte : bytes) {
        // char may be signed: without the cast a byte such as 0xC3 could be negative and its
        // shifted value would index before the digits.
        const auto value = static_cast<unsigned char>(byte);
        literal.push_back(kDigits[value >> 4]);
        literal.push_back(kDigits[value & 0x0f]);
    }
    literal.push_back(u'\'');
    return literal;
}

namespace {

int HexDigitValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

} // namespace

bool HexDecode(const TString &hex, std::string &bytes)
{
    bytes.clear();
    if (hex.size() % 2 != 0)
        return false;
    // The bytes gather in a local, so a bad digit halfway leaves the caller's bytes empty and not
    // half filled.
    std::string decoded;
    decoded.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigitValue(hex[i]);
        const int low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The pair "4a" gives 4 * 16 + 10 = 74, the byte for "J".
        decoded.push_back(static_cast<char>(high * 16 + low));
    }
    bytes = std::move(decoded);
    return true;
}

namespace {

// keptPunctuation: the characters besides the unreserved ones that stay as they are.
TString PercentEncodeKeeping(const TString &text, bool lowerCaseDigits, std::string_view keptPunctuation)
{
    const char *digits = lowerCaseDigits ? "0123456789abcdef" : "0123456789ABCDEF";
    TString encoded;
    // Bytes of 0x80 and above match none of the kept characters, so "é" becomes %C3%A9.
    for (const unsigned char byte : text.toUtf8()) {
        // ASCII letters and digits by value: the process's locale does not decide.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
            (byte != 0 && keptPunctuation.find(static_cast<char>(byte)) != std::string_view::npos);
        if (unreserved) {
            encoded.push_back(byte);
            continue;
        }
        encoded.push_back(u'%');
        encoded.push_back(static_cast<char16_t>(digits[byte >> 4]));
        encoded.push_back(static_cast<char16_t>(digits[byte & 0x0f]));
    }
    return encoded;
}

} // namespace

TString PercentEncode(const TString &text, bool lowerCaseDigits)
{
    return PercentEncodeKeeping(text, lowerCaseDigits, {});
}

TString PercentEncodePathSegment(const TString &text)
{
    // A dot is unreserved and would pass through unchanged, so segments of dots alone are caught
    // first: ".." gives "%2E%2E", while "a.b" stays as it is.
    if (!text.empty() && text.find_first_not_of(u'.') == TString::npos) {
        TString encoded;
        for (size_t dot = 0; dot < text.size(); ++dot)
            encoded += u"%2E";
        return encoded;
    }
    return PercentEncodeKeeping(text, false, ":@!$&'()*+,;=");
}
