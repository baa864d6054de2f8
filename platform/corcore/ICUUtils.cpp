/*
 * Passes platform strings to ICU for locale identifiers and upper-casing. GetLCID sends its text
 * through LocaleText first, while StrToUpper hands the locale name to ICU as given. Failures raise
 * no exception: the identifier becomes 0 and the text comes back unchanged.
 */
#include "platform/corcore/ICUUtils.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <limits>

// ICU's capacity includes the terminating zero, hence the strict comparison.
static_assert(ICUUtils::kMaxLocaleLength < ULOC_FULLNAME_CAPACITY, "a locale text fits ICU's buffers");

namespace ICUUtils {

std::optional<std::string> LocaleText(const TString &locale)
{
    if (locale.empty() || locale.size() > kMaxLocaleLength)
        return std::nullopt;
    std::string text;
    text.reserve(locale.size());
    for (const char16_t character : locale) {
        // The space is refused along with the control characters, and so are DEL and everything
        // above it.
        if (character <= u' ' || character >= 0x7F)
            return std::nullopt;
        text.push_back(static_cast<char>(character));
    }
    return text;
}

uint32_t GetLCID(const TString &locale)
{
    const std::optional<std::string> text = LocaleText(locale);
    return text ? uloc_getLCID(text->c_str()) : 0;
}

TString StrToUpper(const TString &text, const char *locale)
{
    // ICU counts in int32_t; casing at most triples a text, so a longer one is cased in no case.
    if (text.empty() || text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 3))
        return text;
    const auto length = static_cast<int32_t>(text.size());
    // Room for the largest result makes a single ICU call enough. One "ß" gets three units, ICU
    // writes two for "SS", and the resize below drops the third.
    std::u16string upper(text.size() * 3, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), text.data(), length, locale, &status);
    if (U_FAILURE(status) || written < 0)
        return text;
    upper.resize(static_cast<size_t>(written));
    return TString(std::move(upper));
}

TString StrToUpper(const TString &text)
{
    // ICU reads no locale name as its default locale.
    return StrToUpper(text, nullptr);
}

} // namespace ICUUtils
