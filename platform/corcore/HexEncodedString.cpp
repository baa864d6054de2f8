/*
 * Recognises a name stored as "0x" and hex digits, and decodes it through HexDecode and UTF-8. The
 * caller's text is assigned only after the last check, so a refusal at any step leaves it alone.
 */
#include "platform/corcore/HexEncodedString.h"

#include "platform/corcore/HexEncode.h"

#include <string>

namespace {

constexpr std::u16string_view kHexPrefix = u"0x";

} // namespace

bool DecodeHexEncodedString(const TString &text, TString &decoded)
{
    const std::u16string_view view(text);
    // The prefix must be lower case and "0x" alone is refused; "0x4142" passes and gives "AB".
    if (view.size() <= kHexPrefix.size() || view.substr(0, kHexPrefix.size()) != kHexPrefix ||
        (view.size() - kHexPrefix.size()) % 2 != 0)
        return false;
    std::string bytes;
    if (!HexDecode(TString(view.substr(kHexPrefix.size())), bytes))
        return false;
    TString name = TString::fromUtf8(bytes);
    // Bytes that are not UTF-8 do not come back unchanged.
    if (name.toUtf8() != bytes)
        return false;
    for (const char16_t unit : std::u16string_view(name)) {
        if (unit < 0x20 || unit == 0x7f)
            return false;
    }
    decoded = std::move(name);
    return true;
}
