/*
 * Maps locale names and Windows LCIDs to a row of one fixed language table. Both static lookups
 * end in SetLanguageCode or in a default object, so a result carries an ISO text and an LCID that
 * belong together. Table order matters: the first row is the last resort, and a language's first
 * row serves its unlisted regions.
 */
#include "platform/corcore/LanguageCode.h"

#include <cstdlib>

namespace {

struct Language
{
    const char16_t *iso;
    unsigned lcid;
};

// The languages the program's texts exist in.
constexpr Language kLanguages[] = {
    {u"en_US", 1033},
    {u"en_GB", 2057},
    {u"de_DE", 1031},
    {u"fr_FR", 1036},
    {u"fr_CA", 3084},
    {u"es_ES", 3082},
    {u"it_IT", 1040},
    {u"pt_BR", 1046},
    {u"ja_JP", 1041},
    {u"ko_KR", 1042},
    {u"zh_CN", 2052},
    {u"zh_TW", 1028},
    {u"nl_NL", 1043},
    {u"sv_SE", 1053},
};

} // namespace

LanguageCode LanguageCode::GetUILanguageCode()
{
    LanguageCode code;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        // The first variable that is set and not empty decides, even when its language is
        // unsupported; later ones are not consulted.
        if (value && *value) {
            TString text(value);
            // Cuts off encoding and modifier: "de_AT.UTF-8" becomes "de_AT", which then finds
            // de_DE by its first two letters.
            const size_t stop = text.find_first_of(u".@");
            if (stop != TString::npos)
                text.erase(stop);
            code.SetLanguageCode(text, true);
            break;
        }
    }
    return code;
}

LanguageCode LanguageCode::GetClosestSupportedLanguageCode(unsigned lcid)
{
    for (const Language &language : kLanguages) {
        if (language.lcid == lcid) {
            LanguageCode code;
            code.SetLanguageCode(TString(language.iso), false);
            return code;
        }
    }
    return GetUILanguageCode();
}

void LanguageCode::SetLanguageCode(const TString &iso, bool useClosest)
{
    TString wanted = iso;
    wanted.Replace(u"-", u"_");
    for (const Language &language : kLanguages) {
        if (wanted.CompareNoCase(language.iso) == 0) {
            m_iso = language.iso;
            m_lcid = language.lcid;
            return;
        }
    }
    if (useClosest) {
        const TString prefix = wanted.left(2);
        // The first row with the prefix wins: "fr_BE" gets fr_FR, not fr_CA.
        for (const Language &language : kLanguages) {
            if (TString(language.iso).left(2).CompareNoCase(prefix) == 0) {
                m_iso = language.iso;
                m_lcid = language.lcid;
                return;
            }
        }
    }
    m_iso = kLanguages[0].iso;
    m_lcid = kLanguages[0].lcid;
}

TString LanguageCode::GetWebLanguageCode() const
{
    TString code = m_iso.toLower();
    code.Replace(u"_", u"-");
    return code;
}
