/*
 * Converts between the text type and numbers, UTF-8 and UUIDs, and shortens and escapes outside
 * text for quoting in a log. The functions keep no changing state and need no order of calls.
 */
#include "sync/core/TextHelpers.h"

#include "platform/corcore/TUUID.h"

#include <boost/uuid/uuid.hpp>

#include <algorithm>

namespace VizoRuze {

TString RangeToTString(const char *begin, const char *end)
{
    // A null pointer or an empty or reversed range gives an empty text; this also keeps the
    // subtraction below from going negative and becoming a huge size.
    if (!begin || !end || end <= begin)
        return TString();
    return TString(begin, static_cast<TString::size_type>(end - begin));
}

TString IntToTString(int32_t value)
{
    return TString::number(value, 10, 0, u' ');
}

int32_t TStringToInt(const TString &text)
{
    return text.toInt(nullptr, 10);
}

std::string ToUtf8(const TString &text)
{
    return text.toUtf8();
}

namespace {

// As many characters as an installer shows of a name: enough to tell texts apart.
constexpr size_t kQuotedCharacters = 300;

bool IsControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029;
}

} // namespace

TString QuotedForLog(const TString &text)
{
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    // The limit counts UTF-16 units before escaping, and an escape can take six characters, so the
    // result can be longer than 300. If unit 300 is the first half of a pair, 299 units are kept.
    size_t shown = std::min(text.size(), kQuotedCharacters);
    // A pair cut in two would leave half a character.
    if (shown < text.size() && shown > 0 && text[shown - 1] >= 0xD800 && text[shown - 1] <= 0xDBFF)
        --shown;
    TString quoted;
    quoted.reserve(shown + 32);
    for (size_t index = 0; index < shown; ++index) {
        const char16_t unit = text[index];
        if (!IsControl(unit)) {
            quoted.push_back(unit);
            continue;
        }
        if (unit == u'\n') {
            quoted += u"\\n";
        } else if (unit == u'\r') {
            quoted += u"\\r";
        } else if (unit == u'\t') {
            quoted += u"\\t";
        } else {
            quoted += u"\\u";
            // Four hexadecimal digits, highest first: 0x001B gives 0, 0, 1 and b.
            for (int shift = 12; shift >= 0; shift -= 4)
                quoted.push_back(kDigits[(unit >> shift) & 0x0F]);
        }
    }
    if (shown < text.size())
        quoted +=
            TString(u"\u2026 (") + TString::number(static_cast<unsigned long long>(text.size())) + u" characters)";
    return quoted;
}

TString UuidBytesToTString(const std::array<uint8_t, 16> &bytes)
{
    return TUUID(bytes).ToString(0);
}

TString UuidToTString(const boost::uuids::uuid &uuid)
{
    std::array<uint8_t, 16> bytes{};
    // The bytes keep their stored order, so both UUID functions give the same text for the same
    // bytes.
    std::copy(uuid.begin(), uuid.end(), bytes.begin());
    return UuidBytesToTString(bytes);
}

} // namespace VizoRuze
