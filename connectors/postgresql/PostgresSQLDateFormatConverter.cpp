/*
 * Turns the fields and literals of an ICU date pattern into pieces of a PostgreSQL format and adds
 * each one to the result through Append. Fields are looked up in a table built once from kTokens,
 * and literals are quoted from the first character that could be taken for a format code. A true
 * result from InspectField means that nothing was appended for that field.
 */
#include "connectors/postgresql/PostgresSQLDateFormatConverter.h"

#include <memory>
#include <unordered_map>

namespace {

using TokenTable = std::unordered_map<TString, TString>;

struct Token
{
    const char16_t *icu;
    // Empty: ICU has the field, PostgreSQL no form of it.
    const char16_t *postgres;
};

// Keys are whole runs and case matters: "yyyy" gives the calendar year YYYY, but "YYYY" the ISO
// week year IYYY. The FM prefix drops padding, so on the 5th "d" gives 5 and "dd" gives 05.
constexpr Token kTokens[] = {
    {u"G", u"AD"},
    {u"y", u"YYYY"},
    {u"yy", u"YY"},
    {u"yyyy", u"YYYY"},
    {u"YYYY", u"IYYY"},
    {u"YY", u"IY"},
    {u"Y", u"IYYY"},
    {u"M", u"MM"},
    {u"MM", u"MM"},
    {u"MMM", u"Mon"},
    {u"MMMM", u"Month"},
    {u"L", u"MM"},
    {u"LL", u"MM"},
    {u"LLL", u"Mon"},
    {u"LLLL", u"Month"},
    {u"w", u"WW"},
    {u"ww", u"IW"},
    {u"W", u"W"},
    {u"d", u"FMDD"},
    {u"dd", u"DD"},
    {u"D", u"FMDDD"},
    {u"g", u"J"},
    {u"E", u"Dy"},
    {u"EE", u"Dy"},
    {u"EEE", u"Dy"},
    {u"EEEE", u"FMDay"},
    {u"EEEEE", u"Dy"},
    {u"e", u"D"},
    {u"ee", u"D"},
    {u"eee", u"Dy"},
    {u"eeee", u"FMDay"},
    {u"eeeee", u"Dy"},
    {u"c", u"D"},
    {u"cc", u"D"},
    {u"ccc", u"Dy"},
    {u"cccc", u"FMDay"},
    {u"ccccc", u"Dy"},
    {u"a", u"AM"},
    {u"h", u"FMHH12"},
    {u"hh", u"HH12"},
    {u"H", u"FMHH24"},
    {u"HH", u"HH24"},
    {u"m", u"FMMI"},
    {u"mm", u"MI"},
    {u"s", u"FMSS"},
    {u"ss", u"SS"},
    {u"SSS", u"MS"},
    {u"z", u"TZ"},
    {u"zz", u"TZ"},
    {u"zzz", u"TZ"},
    {u"zzzz", u"TZ"},
    {u"v", u"TZ"},
    {u"vvvv", u"TZ"},
    {u"V", u"TZ"},
    {u"VVVV", u"TZ"},
    {u"u", u""},
    {u"U", u""},
    {u"Q", u""},
    {u"QQ", u""},
    {u"QQQ", u""},
    {u"QQQQ", u""},
    {u"q", u""},
    {u"qq", u""},
    {u"qqq", u""},
    {u"qqqq", u""},
    {u"MMMMM", u""},
    {u"LLLLL", u""},
    {u"F", u""},
    {u"k", u""},
    {u"kk", u""},
    {u"K", u""},
    {u"KK", u""},
    {u"S", u""},
    {u"SS", u""},
    {u"SSSS", u""},
    {u"A", u""},
    {u"Z", u""},
    {u"ZZ", u""},
    {u"ZZZ", u""},
    {u"ZZZZ", u""},
    {u"ZZZZZ", u""},
};

// The fields that have a form; those without one are absent, as any field the table does not name.
const TokenTable &Tokens()
{
    // Built on the first call, once even across threads, and never changed afterwards, so the
    // returned reference stays valid.
    static const TokenTable tokens = [] {
        TokenTable all;
        for (const Token &token : kTokens)
            all.emplace(TString(token.icu), TString(token.postgres));
        TokenTable converted;
        for (const auto &[icu, postgres] : all) {
            if (!postgres.empty())
                converted.emplace(icu, postgres);
        }
        return converted;
    }();
    return tokens;
}

// ASCII letters of both cases, "[\]^_{|}~", DEL and 0x80 to 0xBF: what TO_CHAR may read as a code.
bool NeedsQuoting(char16_t character)
{
    // Setting bit 0x20 folds both letter cases into one range: T (0x54) becomes 0x74 and is
    // quoted, while - (0x2D) stays below 0x61 and @ (0x40) becomes 0x60, just outside.
    const unsigned folded = static_cast<unsigned>(character) | 0x20u;
    return character == u'"' || (folded >= 0x61u && folded <= 0xDBu);
}

} // namespace

bool PostgresSQLDateFormatConverter::InspectField(const TString &field)
{
    const TokenTable &tokens = Tokens();
    const auto found = tokens.find(field);
    if (found == tokens.end())
        return true;
    Append(found->second);
    return false;
}

bool PostgresSQLDateFormatConverter::InspectLiteral(const TString &literal)
{
    TString written;
    written.reserve(literal.size() + 2);
    bool quoted = false;
    for (const char16_t character : literal) {
        // Opens the quotes once and leaves them open: a space followed by "de" and another space
        // comes out as a space, then "de " in quotes, whereas a lone - is written bare.
        if (NeedsQuoting(character) && !quoted) {
            written.push_back(u'"');
            quoted = true;
        }
        // A double quote needs quoting itself, so the quotes are already open here and the
        // backslash always falls inside them.
        if (character == u'"')
            written.push_back(u'\\');
        written.push_back(character);
    }
    if (quoted)
        written.push_back(u'"');
    Append(written);
    return false;
}
