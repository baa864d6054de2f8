#include "platform/corcore/ICUUtils.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

static_assert(ICUUtils::kMaxLocaleLength < ULOC_FULLNAME_CAPACITY, "a locale text fits ICU's buffers");

namespace ICUUtils {

std::optional<std::string> LocaleText(const TString &locale)
{
    if (locale.empty() || locale.size() > kMaxLocaleLength)
        return std::nullopt;
    std::string text;
    text.reserve(locale.size());
    for (const char16_t character : locale) {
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

TString StrToUpper(const TString &text, const TString &locale)
{
    icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.data()), static_cast<int32_t>(text.size()));
    if (locale.empty()) {
        unicode.toUpper(icu::Locale::getDefault());
    } else {
        const std::optional<std::string> name = LocaleText(locale);
        unicode.toUpper(name ? icu::Locale(name->c_str()) : icu::Locale::getRoot());
    }
    return TString(std::u16string(
        reinterpret_cast<const char16_t *>(unicode.getBuffer()), static_cast<std::size_t>(unicode.length())));
}

} // namespace ICUUtils
