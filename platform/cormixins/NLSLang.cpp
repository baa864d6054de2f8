/*
 * Turns a locale name into an NLS_LANG value by cutting it down to language and territory and
 * looking these up in a fixed table. An empty argument is replaced by the locale from the
 * environment. The full name is tried before the language alone, and a locale without a row gives
 * an empty text, which callers must expect.
 */
#include "platform/cormixins/NLSLang.h"

#include "platform/corcore/TSystem.h"

namespace {

// The locale is compared exactly, so a new row needs a lower-case language and an upper-case
// territory joined by an underscore.
struct NLSLangRow
{
    const char16_t *locale; // language, or language_territory
    const char16_t *language;
    const char16_t *territory;
};

// A language alone takes its first territory; language_territory rows come before it.
constexpr NLSLangRow kNLSLangRows[] = {
    {u"en_US", u"AMERICAN", u"AMERICA"},
    {u"en_GB", u"ENGLISH", u"UNITED KINGDOM"},
    {u"en_AU", u"ENGLISH", u"AUSTRALIA"},
    {u"en_CA", u"ENGLISH", u"CANADA"},
    {u"en_IE", u"ENGLISH", u"IRELAND"},
    {u"en_NZ", u"ENGLISH", u"NEW ZEALAND"},
    {u"en", u"AMERICAN", u"AMERICA"},
    {u"de_AT", u"GERMAN", u"AUSTRIA"},
    {u"de_CH", u"GERMAN", u"SWITZERLAND"},
    {u"de", u"GERMAN", u"GERMANY"},
    {u"fr_CA", u"CANADIAN FRENCH", u"CANADA"},
    {u"fr_BE", u"FRENCH", u"BELGIUM"},
    {u"fr_CH", u"FRENCH", u"SWITZERLAND"},
    {u"fr", u"FRENCH", u"FRANCE"},
    {u"es_MX", u"MEXICAN SPANISH", u"MEXICO"},
    {u"es", u"SPANISH", u"SPAIN"},
    {u"it", u"ITALIAN", u"ITALY"},
    {u"pt_BR", u"BRAZILIAN PORTUGUESE", u"BRAZIL"},
    {u"pt", u"PORTUGUESE", u"PORTUGAL"},
    {u"nl_BE", u"DUTCH", u"BELGIUM"},
    {u"nl", u"DUTCH", u"THE NETHERLANDS"},
    {u"sv", u"SWEDISH", u"SWEDEN"},
    {u"da", u"DANISH", u"DENMARK"},
    {u"nb", u"NORWEGIAN", u"NORWAY"},
    {u"fi", u"FINNISH", u"FINLAND"},
    {u"pl", u"POLISH", u"POLAND"},
    {u"cs", u"CZECH", u"CZECH REPUBLIC"},
    {u"ru", u"RUSSIAN", u"RUSSIA"},
    {u"tr", u"TURKISH", u"TURKEY"},
    {u"el", u"GREEK", u"GREECE"},
    {u"he", u"HEBREW", u"ISRAEL"},
    {u"ar", u"ARABIC", u"SAUDI ARABIA"},
    {u"ja", u"JAPANESE", u"JAPAN"},
    {u"ko", u"KOREAN", u"KOREA"},
    {u"zh_TW", u"TRADITIONAL CHINESE", u"TAIWAN"},
    {u"zh_HK", u"TRADITIONAL CHINESE", u"HONG KONG"},
    {u"zh", u"SIMPLIFIED CHINESE", u"CHINA"},
};

// The locale the user's programs run in, as the C library chooses it.
TString UserLocale()
{
    for (const char16_t *name : {u"LC_ALL", u"LC_MESSAGES", u"LANG"}) {
        TString value = TSystem::EnvironmentString(TString(name));
        // A variable that is set but empty counts as unset: with LC_ALL empty, LC_MESSAGES unset
        // and LANG "fr_CA.UTF-8", LANG decides.
        if (!value.empty())
            return value;
    }
    return TString();
}

} // namespace

TString GetNLSLang(const TString &locale)
{
    TString name = locale.empty() ? UserLocale() : locale;
    // "de_DE.UTF-8@euro": the character set and the modifier do not choose the row.
    for (char16_t stop : {u'.', u'@'}) {
        // Each stop is looked for separately, so "de_DE@euro", which has no character set, is cut
        // as well.
        const TString::size_type at = name.find(stop);
        if (at != TString::npos)
            name.resize(at);
    }
    // Hyphenated names such as "pt-BR" then split like "pt_BR".
    name.replace(u"-", u"_");
    const TString language = name.section(u'_', 0, 0).toLower();
    // Reached when neither the caller nor the environment names a locale, or when the name starts
    // with a separator.
    if (language.empty())
        return TString();
    const TString territory = name.section(u'_', 1, 1).toUpper();
    const TString full = territory.empty() ? language : language + u'_' + territory;
    // The whole table is searched for the full name before the language gets its turn. "de_AT"
    // matches its own row; "de_DE" has none, so the second pass finds "de" and gives
    // "GERMAN_GERMANY.AL32UTF8". Without a territory both passes look for the same text.
    for (const TString &wanted : {full, language}) {
        for (const NLSLangRow &row : kNLSLangRows) {
            if (wanted == TString(row.locale))
                return TString(row.language) + u'_' + row.territory + u".AL32UTF8";
        }
    }
    return TString();
}
