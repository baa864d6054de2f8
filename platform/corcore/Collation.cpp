/*
 * Describes and compares collations. The display functions parse the stored name on each call into
 * ICU language and country codes and ask ICU for their English names, while the description and
 * the comparisons work on the stored fields alone. A name that cannot be parsed is no error: it
 * yields an empty display text.
 */
#include "platform/corcore/Collation.h"

#include "platform/corcore/ICUUtils.h"

#include <unicode/uloc.h>

#include <optional>
#include <string>

namespace {

// The language and country of a name of the platform's collation naming, lower and upper case as
// ICU reads them; none for a name outside the naming.
struct CollationLocale
{
    std::string language;
    std::string country;
};

bool IsAsciiLetters(const TString &text)
{
    for (const char16_t character : text) {
        if (!((character >= u'A' && character <= u'Z') || (character >= u'a' && character <= u'z')))
            return false;
    }
    // Empty text is refused, which rejects a name such as "L_RUS" with no language and skips a
    // bare "R" part.
    return !text.empty();
}

// Splits at underscores and drops each part's one-letter prefix: "LDE_RDE_S2" gives "de" and "DE",
// and the "S2" part is passed over. The leading "L" must be upper case, so "binary" and "unknown"
// give none. If several parts hold a country, the last one wins.
std::optional<CollationLocale> LocaleOfName(const TString &name)
{
    if (name.size() < 2 || name.size() > ICUUtils::kMaxLocaleLength || name.front() != u'L')
        return std::nullopt;
    const std::vector<TString> parts = name.split(u'_');
    const TString language = parts.front().mid(1);
    if (!IsAsciiLetters(language))
        return std::nullopt;
    CollationLocale locale{language.toLower().toUtf8(), std::string()};
    for (size_t index = 1; index < parts.size(); ++index) {
        const TString country = parts[index].mid(1);
        if (parts[index].startsWith(u"R") && IsAsciiLetters(country))
            locale.country = country.toUpper().toUtf8();
    }
    return locale;
}

using DisplayFn = int32_t (*)(
    const char *locale, const char *displayLocale, UChar *buffer, int32_t capacity, UErrorCode *status);

TString DisplayName(DisplayFn display, const std::string &locale)
{
    UChar buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = display(locale.c_str(), "en", buffer, ULOC_FULLNAME_CAPACITY, &status);
    // ICU reports a too small buffer as a failure. A result that fills the buffer exactly is only
    // a warning and has no terminator, so the text is built from the length.
    if (U_FAILURE(status) || length <= 0 || length > ULOC_FULLNAME_CAPACITY)
        return TString();
    return TString(reinterpret_cast<const char16_t *>(buffer), static_cast<size_t>(length));
}

} // namespace

Collation::Collation(
    const TString &name, CaseOpt caseOpt, AccentOpt accentOpt, SortOpt sortOpt, PunctOpt punctOpt, int32_t charsetId)
    : m_name(name)
    , m_caseOpt(caseOpt)
    , m_accentOpt(accentOpt)
    , m_sortOpt(sortOpt)
    , m_punctOpt(punctOpt)
    , m_charsetId(charsetId)
{ }

// Options appear in the fixed order case, accent, sort, punctuation, as in "LEN_RUS (case
// sensitive, punctuation ignored)". The character set id is not shown, so collations that differ
// only in it read the same.
TString Collation::GetDescription() const
{
    std::vector<TString> options;
    if (m_caseOpt != CaseDefault)
        options.push_back(m_caseOpt == CaseSensitive ? u"case sensitive" : u"case insensitive");
    if (m_accentOpt != AccentDefault)
        options.push_back(m_accentOpt == AccentSensitive ? u"accent sensitive" : u"accent insensitive");
    if (m_sortOpt != SortDefault)
        options.push_back(m_sortOpt == SortStroke ? u"stroke sort" : u"phonetic sort");
    if (m_punctOpt != PunctDefault)
        options.push_back(m_punctOpt == PunctIgnore ? u"punctuation ignored" : u"punctuation respected");
    if (options.empty())
        return m_name;
    TString description = m_name + u" (";
    for (size_t index = 0; index < options.size(); ++index) {
        if (index > 0)
            description += u", ";
        description += options[index];
    }
    return description + u")";
}

TString Collation::GetDisplayLanguage() const
{
    const std::optional<CollationLocale> locale = LocaleOfName(m_name);
    if (!locale)
        return TString();
    // ICU names the root locale "Unknown language".
    if (locale->language == "root")
        return TString(u"Root");
    return DisplayName(&uloc_getDisplayLanguage, locale->language);
}

TString Collation::GetDisplayCountry() const
{
    const std::optional<CollationLocale> locale = LocaleOfName(m_name);
    if (!locale || locale->country.empty())
        return TString();
    // ICU takes the country from a full locale id. A bare "DE" would be read as a language, so the
    // undetermined language "und" goes in front: "und_DE" gives "Germany".
    return DisplayName(&uloc_getDisplayCountry, "und_" + locale->country);
}

bool Collation::Equivalent(const Collation &other) const
{
    return m_name.EqualsNoCase(other.m_name) && m_caseOpt == other.m_caseOpt && m_accentOpt == other.m_accentOpt &&
        m_sortOpt == other.m_sortOpt && m_punctOpt == other.m_punctOpt;
}

// Stricter than Equivalent: the case of the name and the character set id count too, so "LEN_RUS"
// and "len_rus" are equivalent but not equal.
bool Collation::operator==(const Collation &other) const
{
    return m_name == other.m_name && m_caseOpt == other.m_caseOpt && m_accentOpt == other.m_accentOpt &&
        m_sortOpt == other.m_sortOpt && m_punctOpt == other.m_punctOpt && m_charsetId == other.m_charsetId;
}

const Collation &GetBinaryCollation()
{
    // Built on the first call, which C++ makes thread-safe, with default options and character set
    // id 0. Callers share this one object by reference.
    static const Collation binary(Collation::s_binary);
    return binary;
}

const Collation &GetUnknownCollation()
{
    static const Collation unknown(Collation::s_unknown);
    return unknown;
}
