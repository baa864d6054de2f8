// What the Oracle dialects write of values and read of the server's settings: the literal
// formatter, ICU date patterns as format models, the casts between character sets, and the
// collations of NLS_SORT and NLS settings.
#include "connectors/oracle/OracleDialect.h"

#include "connectors/oracle/OracleNLSSortCollations.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/ICUDateFormatConverter.h"
#include "platform/corcore/InitOnce.h"
#include "platform/corcore/TLocale.h"
#include "platform/corsys/StringHelpers.h"

#include <boost/any.hpp>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

using DateTokenTable = std::unordered_map<TString, TString>;

struct DateToken
{
    const char16_t *icu;
    // Empty: ICU has the field, Oracle no model of it; it is written as nothing.
    const char16_t *model;
};

constexpr DateToken kDateTokens[] = {
    {u"G", u"AD"},
    {u"y", u"YYYY"},
    {u"yy", u"RR"},
    {u"yyyy", u"YYYY"},
    {u"u", u""},
    {u"U", u"EE"},
    {u"Q", u"Q"},
    {u"QQ", u"Q"},
    {u"QQQ", u"Q"},
    {u"QQQQ", u"Qth Quarter"},
    {u"q", u"Q"},
    {u"qq", u"Q"},
    {u"qqq", u"Q"},
    {u"qqqq", u"Qth Quarter"},
    {u"M", u"MM"},
    {u"MM", u"MM"},
    {u"MMM", u"MON"},
    {u"MMMM", u"Month"},
    {u"MMMMM", u""},
    {u"L", u"MM"},
    {u"LL", u"MM"},
    {u"LLL", u"Mon"},
    {u"LLLL", u"Month"},
    {u"LLLLL", u""},
    {u"w", u"IW"},
    {u"ww", u"WW"},
    {u"W", u""},
    {u"d", u"DD"},
    {u"dd", u"DD"},
    {u"D", u"DDD"},
    {u"F", u""},
    {u"g", u""},
    {u"E", u"Dy"},
    {u"EE", u"Dy"},
    {u"EEE", u"Dy"},
    {u"EEEE", u"Day"},
    {u"EEEEE", u""},
    {u"e", u"D"},
    {u"ee", u"D"},
    {u"eee", u"Dy"},
    {u"eeee", u"Day"},
    {u"eeeee", u""},
    {u"c", u"D"},
    {u"cc", u"D"},
    {u"ccc", u"Dy"},
    {u"cccc", u"Day"},
    {u"ccccc", u""},
    {u"a", u"AM"},
    {u"h", u"HH"},
    {u"hh", u"HH"},
    {u"H", u"HH24"},
    {u"HH", u"HH24"},
    {u"k", u""},
    {u"kk", u""},
    {u"K", u""},
    {u"KK", u""},
    {u"m", u"MI"},
    {u"mm", u"MI"},
    {u"s", u"SS"},
    {u"ss", u"SS"},
    {u"S", u"FF1"},
    {u"SS", u"FF2"},
    {u"SSS", u"FF3"},
    {u"SSSS", u"FF4"},
    {u"SSSSS", u"FF5"},
    {u"SSSSSS", u"FF6"},
    {u"A", u""},
    {u"z", u"TZD"},
    {u"zz", u"TZD"},
    {u"zzz", u"TZD"},
    {u"zzzz", u"TZD"},
    {u"Z", u"TZHTZM"},
    {u"ZZ", u"TZHTZM"},
    {u"ZZZ", u"TZHTZM"},
    {u"ZZZZ", u""},
    {u"ZZZZZ", u""},
    {u"v", u"TZR"},
    {u"vvvv", u"TZR"},
    {u"V", u""},
    {u"VVVV", u""},
};

boost::any *CreateDateTokenTable(void *)
{
    auto table = std::make_shared<const DateTokenTable>([] {
        DateTokenTable tokens;
        for (const DateToken &token : kDateTokens)
            tokens.emplace(TString(token.icu), TString(token.model));
        return tokens;
    }());
    return new boost::any(std::move(table));
}

void *ExtractDateTokenTable(boost::any *table)
{
    return const_cast<DateTokenTable *>(boost::any_cast<std::shared_ptr<const DateTokenTable> &>(*table).get());
}

const DateTokenTable &OracleDateTokenTable()
{
    static void *slot = nullptr;
    InitOnce(&slot, &CreateDateTokenTable, nullptr, &ExtractDateTokenTable);
    return *static_cast<const DateTokenTable *>(InitOnceLoad(&slot));
}

// ICU date patterns as Oracle format models (TO_CHAR, TO_DATE, TO_TIMESTAMP).
class OracleDateFormatConverter : public ICUDateFormatConverter
{
public:
    // The token's model, which may be nothing; a token the table lacks writes nothing and answers
    // true, which fails the whole conversion.
    bool InspectField(const TString &token) override
    {
        const DateTokenTable &tokens = OracleDateTokenTable();
        const auto found = tokens.find(token);
        if (found == tokens.end())
            return true;
        Append(found->second);
        return false;
    }

    // As it is up to the first character a format model may read as a code (a letter, much of
    // Latin-1, or a double quote); from there to its end in double quotes, a double quote doubled.
    bool InspectLiteral(const TString &literal) override
    {
        if (literal.empty())
            return false;
        TString written;
        written.reserve(literal.size() + 2);
        bool quoted = false;
        for (const char16_t character : literal) {
            const unsigned folded = static_cast<unsigned>(character) | 0x20u;
            if (!quoted && (character == u'"' || (folded >= 0x61u && folded <= 0xDBu))) {
                written.push_back(u'"');
                quoted = true;
            }
            written.push_back(character);
            if (character == u'"')
                written.push_back(u'"');
        }
        if (quoted)
            written.push_back(u'"');
        Append(written);
        return false;
    }
};

} // namespace

ICUDateFormatConverter *OracleDialect::MakeDateFormatConverter() const
{
    return new OracleDateFormatConverter();
}

TString OracleDialect::FormatCollationCast(const TString &expression, const Collation &from, const Collation &to) const
{
    // Character set 0 is none.
    if (from.GetCharsetID() == 0 || to.GetCharsetID() == from.GetCharsetID())
        return expression;
    return (from.GetCharsetID() == 1 ? u"TO_CHAR(" : u"TO_NCHAR(") + expression + u")";
}

Collation OracleDialect::GetCollationFromNLSSort(const TString &nlsSort) const
{
    // GERMAN_AI_CI, CI_GERMAN and GERMAN_CI are one sort: the last insensitivity named goes last.
    // One pass: a server's value of many "CI" parts must not take quadratic time.
    std::vector<TString> parts = SplitString(nlsSort, TString(u"_"));
    TString insensitivity;
    size_t kept = 0;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (parts[index] == u"CI" || parts[index] == u"AI") {
            insensitivity = parts[index];
            continue;
        }
        if (kept != index)
            parts[kept] = std::move(parts[index]);
        ++kept;
    }
    parts.resize(kept);
    if (!insensitivity.empty())
        parts.push_back(insensitivity);
    const TString name = JoinString(parts, TString(u"_"));

    const std::vector<NLSSortCollation> &collations = NLSSortCollations();
    const auto range = std::equal_range(collations.begin(), collations.end(), NLSSortCollation{name, TString()},
        [](const NLSSortCollation &left, const NLSSortCollation &right) { return left.sortName < right.sortName; });
    if (range.first == range.second)
        return GetUnknownCollation();
    COR_CHECK(std::distance(range.first, range.second) == 1);
    return Collation(range.first->collationName);
}

TString OracleDialect::GetLocaleNameFromNLS(const TString &nls) const
{
    if (nls == u"BINARY" || nls == u"UNICODE_BINARY")
        return TString(u"C");
    const size_t underscore = nls.find(u'_');
    if (underscore == TString::npos)
        return TString();
    TString language = nls.left(underscore);
    TString territory = nls.mid(underscore + 1);
    const size_t dot = territory.find(u'.');
    if (dot != TString::npos)
        territory = territory.left(dot);
    if (!language.empty() && !territory.empty()) {
        if (language.EqualsNoCase(u"AMERICAN"))
            language = u"english";
        if (territory.EqualsNoCase(u"AMERICA"))
            territory = u"united states";
    }
    return language + u"_" + territory;
}

void OracleDialect::OracleDataValueFormatter::InspectDate(const DateTime &value)
{
    SetResult(u"TO_DATE('" +
        value.Format(LookupDateTimeParsingFormatString(DTPF_DATE), TLocale::GetISODefaultLocale()) +
        u"', 'YYYY-MM-DD')");
}

void OracleDialect::OracleDataValueFormatter::InspectDatetime(const DateTime &value)
{
    const TLocale &iso = TLocale::GetISODefaultLocale();
    if (value.GetFraction() > DateTime::s_accuracy) {
        SetResult(u"TO_TIMESTAMP('" + value.Format(LookupDateTimeParsingFormatString(DTPF_DATETIME_FRACTION), iso) +
            u"', 'YYYY-MM-DD HH24:MI:SS.FF')");
        return;
    }
    SetResult(u"TO_DATE('" + value.Format(LookupDateTimeParsingFormatString(DTPF_DATETIME), iso) +
        u"', 'YYYY-MM-DD HH24:MI:SS')");
}

void OracleDialect::OracleDataValueFormatter::InspectString(const Collation &collation, const TString &text)
{
    const TString literal = GetDialect().QuoteStringLiteral(text);
    SetResult(collation.GetCharsetID() == 1 ? literal : u"N" + literal);
}
