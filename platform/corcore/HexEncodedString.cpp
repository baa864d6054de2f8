#include "platform/corcore/HexEncodedString.h"

#include <string>

namespace {

constexpr std::u16string_view kHexPrefix = u"0x";

int HexDigitValue(char16_t digit)
{
    if (digit >= u'0' && digit <= u'9')
        return digit - u'0';
    if (digit >= u'a' && digit <= u'f')
        return digit - u'a' + 10;
    if (digit >= u'A' && digit <= u'F')
        return digit - u'A' + 10;
    return -1;
}

} // namespace

bool DecodeHexEncodedString(const TString &text, TString &decoded)
{
    const std::u16string_view view(text);
    if (view.size() <= kHexPrefix.size() || view.substr(0, kHexPrefix.size()) != kHexPrefix ||
        (view.size() - kHexPrefix.size()) % 2 != 0)
        return false;
    std::string bytes;
    bytes.reserve((view.size() - kHexPrefix.size()) / 2);
    for (std::size_t position = kHexPrefix.size(); position < view.size(); position += 2) {
        const int high = HexDigitValue(view[position]);
        const int low = HexDigitValue(view[position + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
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
