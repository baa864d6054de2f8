/*
 * Maps locale names to Windows LCIDs and LCIDs to the platform's collation names, using ICU's
 * locale tables in both directions. A name is reduced to one LCID, with the caller's default
 * standing in when ICU finds none. An LCID is expanded to an ICU locale id, whose language,
 * country and script are read one by one and joined into the collation's name. Nothing is kept
 * between calls.
 */
#include "platform/corcore/CollationAdapter.h"

#include "platform/corcore/ICUUtils.h"

#include <unicode/uloc.h>

namespace {

// One component of an ICU locale id (language, script, country) in upper case; empty when absent.
using ComponentFn = int32_t (*)(const char *localeID, char *buffer, int32_t capacity, UErrorCode *status);

std::string Component(ComponentFn read, const char *locale)
{
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = read(locale, buffer, sizeof(buffer), &status);
    // When the text fills the buffer exactly, ICU only warns that no NUL was written, so U_FAILURE
    // does not catch it; the length test treats that case as absent.
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof(buffer)))
        return std::string();
    std::string text(buffer, static_cast<size_t>(length));
    for (char &character : text) {
        // Only ASCII letters are raised, independent of the process's locale: "Hant" becomes
        // "HANT".
        if (character >= 'a' && character <= 'z')
            character = static_cast<char>(character - 'a' + 'A');
    }
    return text;
}

} // namespace

namespace CollationAdapter {

uint32_t LCIDFromLocale(const TString &locale, uint32_t defaultLCID)
{
    const std::optional<std::string> text = ICUUtils::LocaleText(locale);
    if (!text)
        return defaultLCID;
    uint32_t lcid = 0;
    if (text->find('-') == std::string::npos) {
        lcid = uloc_getLCID(text->c_str());
    } else {
        char localeID[ULOC_FULLNAME_CAPACITY] = {};
        int32_t parsed = 0;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uloc_forLanguageTag(text->c_str(), localeID, sizeof(localeID), &parsed, &status);
        // A tag ICU reads only in part names another locale than the text does.
        if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING && length > 0 &&
            parsed == static_cast<int32_t>(text->size()))
            lcid = uloc_getLCID(localeID);
    }
    // ICU answers 0 for a locale that has no LCID.
    return lcid != 0 ? lcid : defaultLCID;
}

Collation GetCollation(uint32_t lcid, Collation::CaseOpt caseOpt, int32_t charsetId)
{
    char locale[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(lcid, locale, sizeof(locale), &status);
    if (U_FAILURE(status) || length <= 0 || length >= static_cast<int32_t>(sizeof(locale)))
        return GetUnknownCollation();
    std::string language = Component(&uloc_getLanguage, locale);
    // Without this, an id that has no language part would give the bare name "L".
    if (language.empty())
        language = "ROOT";
    std::string name = "L" + language;
    if (const std::string region = Component(&uloc_getCountry, locale); !region.empty())
        name += "_R" + region;
    // The script goes last although ICU ids put it before the country: "zh_Hant_TW" becomes
    // "LZH_RTW_ZHANT".
    if (const std::string script = Component(&uloc_getScript, locale); !script.empty())
        name += "_Z" + script;
    return Collation(TString::fromUtf8(name), caseOpt, Collation::AccentDefault, Collation::SortDefault,
        Collation::PunctDefault, charsetId);
}

Collation GetCollation(const TString &name, Collation::CaseOpt caseOpt, Collation::AccentOpt accentOpt,
    Collation::SortOpt sortOpt, Collation::PunctOpt punctOpt, int32_t charsetId)
{
    return Collation(name, caseOpt, accentOpt, sortOpt, punctOpt, charsetId);
}

} // namespace CollationAdapter
