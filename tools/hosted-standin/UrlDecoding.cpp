/*
 * Decodes percent-encoded URL text and compares or lowers text by ASCII rules. PercentDecode first
 * turns escapes into octets and then passes the whole result to IsValidUtf8, so text that is not
 * UTF-8 is never returned. The functions share no state and do not depend on the locale.
 */
#include "tools/hosted-standin/UrlDecoding.h"

#include <cstdint>

namespace CorStandin {
namespace {

int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// Bytes outside A to Z, including the octets of multi-byte UTF-8 characters, come back unchanged.
char LowerAscii(char character)
{
    return (character >= 'A' && character <= 'Z') ? static_cast<char>(character - 'A' + 'a') : character;
}

} // namespace

std::optional<std::string> PercentDecode(std::string_view encoded)
{
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t position = 0; position < encoded.size(); ++position) {
        const char character = encoded[position];
        if (character != '%') {
            decoded.push_back(character);
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it.
        if (position + 2 >= encoded.size())
            return std::nullopt;
        const int high = HexDigitValue(encoded[position + 1]);
        const int low = HexDigitValue(encoded[position + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%C3" the digits are 12 and 3, giving 12 * 16 + 3 = 195, the octet C3. Output is not
        // decoded again, so "%2541" yields "%41".
        decoded.push_back(static_cast<char>(high * 16 + low));
        position += 2;
    }
    // Checked only at the end because one character may span several escapes: "%C3%A9" is valid,
    // "%C3" alone is not.
    if (!IsValidUtf8(decoded))
        return std::nullopt;
    return decoded;
}

// The lead byte gives the sequence length and the first bits of the code point; each continuation
// byte adds six more. Empty text is valid.
bool IsValidUtf8(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[position]);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        if (lead < 0x80) {
            ++position;
            continue;
        }
        if ((lead & 0xe0) == 0xc0) {
            length = 2;
            codePoint = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            codePoint = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (position + length > text.size())
            return false;
        for (std::size_t index = 1; index < length; ++index) {
            const auto continuation = static_cast<std::uint8_t>(text[position + index]);
            if ((continuation & 0xc0) != 0x80)
                return false;
            // For C3 A9 the lead leaves 3, and 3 * 64 + 41 = 233, which is U+00E9.
            codePoint = (codePoint << 6) | (continuation & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
        // C0 AF would give 0x2F, below the 0x80 minimum for two bytes, so it is refused.
        if (codePoint < kSmallestOfLength[length] || codePoint > 0x10ffff ||
            (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        position += length;
    }
    return true;
}

// Only ASCII letters match across case; accented letters must be the same octets.
bool EqualsIgnoringCase(std::string_view left, std::string_view right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t index = 0; index < left.size(); ++index) {
        if (LowerAscii(left[index]) != LowerAscii(right[index]))
            return false;
    }
    return true;
}

std::string ToLowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char &character : lower)
        character = LowerAscii(character);
    return lower;
}

} // namespace CorStandin
