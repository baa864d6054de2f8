// The NLS_SORT table as data: each base sort and its collation; the _AI and _CI rows follow from it.
#include "connectors/oracle/OracleNLSSortCollations.h"

#include <algorithm>

namespace {

// One NLS_SORT name without a suffix, and the collation it stands for at full strength.
struct BaseSort
{
    const char16_t *sortName;
    const char16_t *collationName;
};

// Rows are grouped by collation, not sorted by name; BuildCollations sorts the finished list, so a
// new row may go anywhere. Several sorts may share a collation, but a sort name should appear
// once, since nothing removes duplicates later.
constexpr BaseSort kBaseSorts[] = {
    {u"ARABIC", u"LAR"},
    {u"ARABIC_ABJ_MATCH", u"LAR"},
    {u"ARABIC_ABJ_SORT", u"LAR"},
    {u"ARABIC_MATCH", u"LAR"},
    {u"BULGARIAN", u"LBG"},
    {u"BENGALI", u"LBN"},
    {u"CATALAN", u"LCA"},
    {u"XCATALAN", u"LCA"},
    {u"CZECH", u"LCS"},
    {u"CZECH_PUNCTUATION", u"LCS"},
    {u"XCZECH", u"LCS"},
    {u"XCZECH_PUNCTUATION", u"LCS"},
    {u"DANISH", u"LDA"},
    {u"DANISH_M", u"LDA"},
    {u"XDANISH", u"LDA"},
    {u"GERMAN", u"LDE"},
    {u"GERMAN_DIN", u"LDE"},
    {u"XGERMAN", u"LDE"},
    {u"XGERMAN_DIN", u"LDE"},
    {u"GREEK", u"LEL"},
    {u"ASCII7", u"LEN"},
    {u"CANADIAN_M", u"LEN"},
    {u"EBCDIC", u"LEN"},
    {u"SPANISH", u"LES"},
    {u"SPANISH_M", u"LES"},
    {u"XSPANISH", u"LES"},
    {u"ESTONIAN", u"LET"},
    {u"FINNISH", u"LFI"},
    {u"FRENCH", u"LFR"},
    {u"FRENCH_M", u"LFR"},
    {u"XFRENCH", u"LFR"},
    {u"HEBREW", u"LHE"},
    {u"CROATIAN", u"LHR"},
    {u"XCROATIAN", u"LHR"},
    {u"HUNGARIAN", u"LHU"},
    {u"XHUNGARIAN", u"LHU"},
    {u"INDONESIAN", u"LID"},
    {u"ICELANDIC", u"LIS"},
    {u"ITALIAN", u"LIT"},
    {u"JAPANESE_M", u"LJA"},
    {u"KOREAN_M", u"LKO"},
    {u"LITHUANIAN", u"LLT"},
    {u"LATVIAN", u"LLV"},
    {u"MALAY", u"LMS"},
    {u"DUTCH", u"LNL"},
    {u"XDUTCH", u"LNL"},
    {u"NORWEGIAN", u"LNO"},
    {u"POLISH", u"LPL"},
    {u"ROMANIAN", u"LRO"},
    {u"AZERBAIJANI", u"LROOT"},
    {u"EEC_EURO", u"LROOT"},
    {u"EEC_EUROPA3", u"LROOT"},
    {u"GBK", u"LROOT"},
    {u"GENERIC_M", u"LROOT"},
    {u"HKSCS", u"LROOT"},
    {u"LATIN", u"LROOT"},
    {u"PUNCTUATION", u"LROOT"},
    {u"SWISS", u"LROOT"},
    {u"WEST_EUROPEAN", u"LROOT"},
    {u"XAZERBAIJANI", u"LROOT"},
    {u"XPUNCTUATION", u"LROOT"},
    {u"XSWISS", u"LROOT"},
    {u"XWEST_EUROPEAN", u"LROOT"},
    {u"RUSSIAN", u"LRU"},
    {u"SLOVAK", u"LSK"},
    {u"XSLOVAK", u"LSK"},
    {u"SLOVENIAN", u"LSL"},
    {u"XSLOVENIAN", u"LSL"},
    {u"SWEDISH", u"LSV"},
    {u"THAI_M", u"LTH"},
    {u"TURKISH", u"LTR"},
    {u"XTURKISH", u"LTR"},
    {u"UKRAINIAN", u"LUK"},
    {u"VIETNAMESE", u"LVI"},
    {u"BIG5", u"LZH_ZHANS"},
    {u"SCHINESE_PINYIN_M", u"LZH_ZHANS"},
    {u"SCHINESE_RADICAL_M", u"LZH_ZHANS"},
    {u"SCHINESE_STROKE_M", u"LZH_ZHANS"},
    {u"TCHINESE_RADICAL_M", u"LZH_ZHANT"},
    {u"TCHINESE_STROKE_M", u"LZH_ZHANT"},
    // The binary sorts have no insensitive forms.
    {u"BINARY", u"binary"},
    {u"UNICODE_BINARY", u"binary"},
};

// The collation name with a strength after its first part: LDE_S1, LZH_S2_ZHANS.
TString WithStrength(const TString &collation, const char16_t *strength)
{
    // A collation name without an underscore is a single part, so the strength simply goes at its
    // end: LROOT becomes LROOT_S1.
    const size_t underscore = collation.find(u'_');
    if (underscore == TString::npos)
        return collation + strength;
    // The strength goes before the underscore that was found, and that underscore stays with the
    // tail. For LZH_ZHANT and _S1 the split is at index 3: LZH, then _S1, then _ZHANT.
    return collation.left(underscore) + strength + collation.mid(underscore);
}

std::vector<NLSSortCollation> BuildCollations()
{
    std::vector<NLSSortCollation> rows;
    for (const BaseSort &base : kBaseSorts) {
        const TString sortName(base.sortName);
        const TString collationName(base.collationName);
        rows.push_back({sortName, collationName});
        // The plain row is already in the list here, so the two binary sorts keep that one row and
        // get no _AI or _CI name.
        if (sortName == u"BINARY" || sortName == u"UNICODE_BINARY")
            continue;
        // Accent-insensitive is strength 1 and case-insensitive strength 2, so GERMAN yields
        // GERMAN_AI with LDE_S1 and GERMAN_CI with LDE_S2.
        rows.push_back({sortName + u"_AI", WithStrength(collationName, u"_S1")});
        rows.push_back({sortName + u"_CI", WithStrength(collationName, u"_S2")});
    }
    // Sorting has to follow the expansion, because suffixed names fall between base names:
    // GERMAN_AI and GERMAN_CI come before GERMAN_DIN. The header promises this order to callers.
    std::sort(rows.begin(), rows.end(),
        [](const NLSSortCollation &left, const NLSSortCollation &right) { return left.sortName < right.sortName; });
    return rows;
}

} // namespace

const std::vector<NLSSortCollation> &NLSSortCollations()
{
    // The function-local static is built by the first call, and the language makes that
    // initialization happen once even when threads race for it. The returned reference stays valid
    // until the process shuts down.
    static const std::vector<NLSSortCollation> collations = BuildCollations();
    return collations;
}
