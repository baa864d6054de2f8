// The MySQL dialects' character sets and collations: the tables as data and the lookups between a
// server's names and the platform's collations.
#include "connectors/mysql/MySQLBaseDialect.h"

#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/StringHelpers.h"
#include "platform/corsys/TFormatString.h"

#include <algorithm>
#include <limits>

namespace MySQLCollationData {

const TString kBinary(Collation::s_binary);

// One row of the 4.0 table; FillCharsetTable copies the rows into the dialect's map.
struct CharsetRow
{
    const char16_t *charset;
    const char16_t *collation;
};

// A 4.0 server's character sets and the 4.1 collations that hold them.
constexpr CharsetRow kCharsets[] = {
    {u"big5", u"big5_chinese_ci"},
    {u"czech", u"latin2_czech_ci"},
    {u"dec8", u"dec8_swedish_ci"},
    {u"dos", u"cp850_general_ci"},
    {u"german1", u"latin1_german1_ci"},
    {u"hp8", u"hp8_english_ci"},
    {u"koi8_ru", u"koi8r_general_ci"},
    {u"latin1", u"latin1_swedish_ci"},
    {u"latin2", u"latin2_general_ci"},
    {u"swe7", u"swe7_swedish_ci"},
    {u"usa7", u"ascii_general_ci"},
    {u"ujis", u"ujis_japanese_ci"},
    {u"sjis", u"sjis_japanese_ci"},
    {u"cp1251", u"cp1251_bulgarian_ci"},
    {u"danish", u"latin1_danish_ci"},
    {u"hebrew", u"hebrew_general_ci"},
    {u"win1251", u"(removed)"},
    {u"tis620", u"tis620_thai_ci"},
    {u"euc_kr", u"euckr_korean_ci"},
    {u"estonia", u"latin7_estonian_ci"},
    {u"hungarian", u"latin2_hungarian_ci"},
    {u"koi8_ukr", u"koi8u_ukrainian_ci"},
    {u"win1251ukr", u"cp1251_ukrainian_ci"},
    {u"gb2312", u"gb2312_chinese_ci"},
    {u"greek", u"greek_general_ci"},
    {u"win1250", u"cp1250_general_ci"},
    {u"croat", u"latin2_croatian_ci"},
    {u"gbk", u"gbk_chinese_ci"},
    {u"cp1257", u"cp1257_lithuanian_ci"},
    {u"latin5", u"latin5_turkish_ci"},
    {u"latin1_de", u"latin1_german2_ci"},
    {u"binary", u"binary"},
};

// One row of the 4.1 table, used in both directions: from the server's name to the platform's and
// back. Several rows may share a platform name, so the way back has to choose one.
struct CollationRow
{
    // The names with a dot divide one utf8 collation by region. They serve as keys here, and
    // ColumnCollation does not write them into a statement.
    const char16_t *mysql;
    const char16_t *platform;
    // Less 256, this is the position in the introducer table: 290 gives position 34, which is
    // "_utf8".
    uint16_t charsetId;
};

// The server's collation names (and "general", the default part) with the platform collation and
// charset id of each, by charset id.
constexpr CollationRow kCollations[] = {
    {u"general", u"LROOT", 256},
    {u"ascii_general_ci", u"LEN_RUS_S2", 257},
    {u"armscii8_general_ci", u"LHY_S2", 258},
    {u"big5_chinese_ci", u"LZH_RTW_S2_ZHANT", 259},
    {u"cp1250_croatian_ci", u"LHR_S2", 260},
    {u"cp1250_czech_cs", u"LCS", 260},
    {u"cp1250_general_ci", u"LCS_S2", 260},
    {u"cp1250_polish_ci", u"LPL_S2", 260},
    {u"cp1251_bulgarian_ci", u"LBG_S2", 261},
    {u"cp1251_general_ci", u"LBG_S2", 261},
    {u"cp1251_general_cs", u"LBG", 261},
    {u"cp1251_ukrainian_ci", u"LUK_S2", 261},
    {u"cp1256_general_ci", u"LAR_S2", 262},
    {u"cp1257_general_ci", u"LLT_RLT_S2", 263},
    {u"cp1257_lithuanian_ci", u"LLT_RLT_S2", 263},
    {u"cp850_general_ci", u"LEN_RGB_S2", 264},
    {u"cp852_general_ci", u"LCS_S2", 265},
    {u"cp866_general_ci", u"LRU_S2", 266},
    {u"cp932_japanese_ci", u"LJA_S2", 267},
    {u"dec8_swedish_ci", u"LSV_RSE_S2", 268},
    {u"eucjpms_japanese_ci", u"LJA_S2", 269},
    {u"euckr_korean_ci", u"LKO_RKR_S2", 270},
    {u"gb2312_chinese_ci", u"LZH_RCN_S2", 271},
    {u"gbk_chinese_ci", u"LZH_RCN_S2", 272},
    {u"geostd8_general_ci", u"LKA_S2", 273},
    {u"greek_general_ci", u"LEL_S2", 274},
    {u"hebrew_general_ci", u"LHE_S2", 275},
    {u"hp8_english_ci", u"LEN_RUS_S2", 276},
    {u"keybcs2_general_ci", u"LCS_S2", 277},
    {u"koi8r_general_ci", u"LRU_S2", 278},
    {u"koi8u_general_ci", u"LUK_S2", 279},
    {u"koi8u_ukrainian_ci", u"LUK_S2", 279},
    {u"latin1_danish_ci", u"LDA_S2", 280},
    {u"latin1_general_ci", u"LEN_RUS_S2", 280},
    {u"latin1_general_cs", u"LEN_RUS", 280},
    {u"latin1_german1_ci", u"LDE_S2", 280},
    {u"latin1_german2_ci", u"LDE_S2", 280},
    {u"latin1_spanish_ci", u"LES_RES_S2", 280},
    {u"latin1_swedish_ci", u"LEN_RUS_S2", 280},
    {u"latin2_croatian_ci", u"LHR_S2", 281},
    {u"latin2_czech_ci", u"LCS_S2", 281},
    {u"latin2_czech_cs", u"LCS", 281},
    {u"latin2_general_ci", u"LCS_S2", 281},
    {u"latin2_hungarian_ci", u"LHU_S2", 281},
    {u"latin5_turkish_ci", u"LTR_S2", 282},
    {u"latin7_estonian_ci", u"LET_S2", 283},
    {u"latin7_estonian_cs", u"LET", 283},
    {u"latin7_general_ci", u"LET_S2", 283},
    {u"latin7_general_cs", u"LET", 283},
    {u"macce_general_ci", u"LCS_S2", 284},
    {u"macroman_general_ci", u"LEN_RUS_S2", 285},
    {u"sjis_japanese_ci", u"LJA_S2", 286},
    {u"swe7_swedish_ci", u"LSV_RSE_S2", 287},
    {u"tis620_thai_ci", u"LTH", 288},
    {u"ujis_japanese_ci", u"LJA_S2", 289},
    {u"utf8_czech_ci", u"LCS_S2", 290},
    {u"utf8_danish_ci", u"LDA_S2", 290},
    {u"utf8_esperanto_ci", u"LROOT_S2", 290},
    {u"utf8_estonian_ci", u"LET_S2", 290},
    {u"utf8_general_ci.african", u"LROOT_S2", 290},
    {u"utf8_general_ci.american", u"LROOT_S2", 290},
    {u"utf8_general_ci.central_asian", u"LROOT_S2", 290},
    {u"utf8_general_ci.european", u"LROOT_S2", 290},
    {u"utf8_general_ci.indic", u"LROOT_S2", 290},
    {u"utf8_general_ci.ipa", u"LROOT_S2", 290},
    {u"utf8_general_ci.korean", u"LROOT_S2", 290},
    {u"utf8_general_ci.middle_eastern", u"LROOT_S2", 290},
    {u"utf8_general_ci.philippine", u"LROOT_S2", 290},
    {u"utf8_general_ci.phonetic", u"LROOT_S2", 290},
    {u"utf8_general_ci.south_east_asian", u"LROOT_S2", 290},
    {u"utf8_hungarian_ci", u"LHU_S2", 290},
    {u"utf8_icelandic_ci", u"LIS_S2", 290},
    {u"utf8_latvian_ci", u"LLV_S2", 290},
    {u"utf8_lithuanian_ci", u"LLT_RLT_S2", 290},
    {u"utf8_persian_ci", u"LFA_S2", 290},
    {u"utf8_polish_ci", u"LPL_S2", 290},
    {u"utf8_roman_ci", u"LEN_RUS_S2", 290},
    {u"utf8_romanian_ci", u"LRO_S2", 290},
    {u"utf8_sinhala_ci", u"LROOT_S2", 290},
    {u"utf8_slovak_ci", u"LSK_S2", 290},
    {u"utf8_slovenian_ci", u"LSL_S2", 290},
    {u"utf8_spanish2_ci", u"LES_RMX_S2", 290},
    {u"utf8_spanish_ci", u"LES_RES_S2", 290},
    {u"utf8_swedish_ci", u"LSV_RSE_S2", 290},
    {u"utf8_turkish_ci", u"LTR_S2", 290},
    {u"utf8_unicode_ci.african", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.american", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.central_asian", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.european", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.indic", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.ipa", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.korean", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.middle_eastern", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.philippine", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.phonetic", u"LROOT_S2", 290},
    {u"utf8_unicode_ci.south_east_asian", u"LROOT_S2", 290},
};

// The introducers of the charset ids 256 to 290, in order (256, the root collation's, has none).
constexpr uint16_t kFirstCharsetId = 256;
// The position carries the meaning: id 280 reads entry 24, "_latin1". An entry put in or taken out
// in the middle would give every later id a wrong introducer.
constexpr const char16_t *kIntroducersByCharsetId[] = {u"", u"_ascii", u"_armscii8", u"_big5", u"_cp1250", u"_cp1251",
    u"_cp1256", u"_cp1257", u"_cp850", u"_cp852", u"_cp866", u"_cp932", u"_dec8", u"_eucjpms", u"_euckr", u"_gb2312",
    u"_gbk", u"_geostd8", u"_greek", u"_hebrew", u"_hp8", u"_keybcs2", u"_koi8r", u"_koi8u", u"_latin1", u"_latin2",
    u"_latin5", u"_latin7", u"_macce", u"_macroman", u"_sjis", u"_swe7", u"_tis620", u"_ujis", u"_utf8"};

// The second way to an introducer, by platform name, for collations whose charset id is not in the
// table above.
struct IntroducerRow
{
    const char16_t *collation;
    const char16_t *introducer;
};

// The introducers of platform collations whose charset id is none of the above; each ends with a
// blank but binary's.
constexpr IntroducerRow kIntroducersByCollation[] = {
    {u"LAR_S2", u"_cp1256 "},
    {u"LBG", u"_cp1251 "},
    {u"LBG_S2", u"_cp1251 "},
    {u"LCS", u"_cp1250 "},
    {u"LCS_S2", u"_cp1250 "},
    {u"LCS_RCZ_S2", u"_cp1250 "},
    {u"LEL_S2", u"_greek "},
    {u"LEN_RGB_S2", u"_cp850 "},
    {u"LEN_RUS", u"_latin1 "},
    {u"LEN_RUS_S2", u"_latin1 "},
    {u"LET", u"_latin7 "},
    {u"LET_S2", u"_latin7 "},
    {u"LHE_S2", u"_hebrew "},
    // The character set is armscii8: "_armscii" is no introducer the server knows.
    {u"LHY_S2", u"_armscii8 "},
    {u"LJA_S2", u"_ujis "},
    {u"LKA_S2", u"_geostd8 "},
    {u"LKO_RKR_S2", u"_euckr "},
    {u"LLT_RLT_S2", u"_cp1257 "},
    {u"LRU_S2", u"_cp866 "},
    {u"LSV_RSE_S2", u"_latin1 "},
    {u"LTH_S2", u"_tis620 "},
    {u"LTR_S2", u"_latin5 "},
    {u"LUK_S2", u"_koi8u "},
    {u"LZH_RCN_S2", u"_gb2312 "},
    {u"LZH_RTW_S2_ZHANT", u"_big5 "},
    {u"binary", u"_utf8"},
};

// MariaDB names its utf8 collations "utf8mb3_...": read them as the "utf8_..." ones.
TString WithoutUtf8mb3(const TString &serverCollation)
{
    // The underscore is part of the prefix: "utf8mb3_polish_ci" becomes "utf8_polish_ci", while
    // names that begin with "utf8mb4_" are returned unchanged.
    constexpr std::u16string_view kMariaDbPrefix = u"utf8mb3_";
    if (!serverCollation.startsWith(kMariaDbPrefix))
        return serverCollation;
    return u"utf8_" + serverCollation.mid(kMariaDbPrefix.size());
}

// A name from the server's metadata, written unquoted after CHARSET or COLLATE.
TString CheckedServerName(const TString &name, const char16_t *what)
{
    // The name becomes part of the statement's text, so a blank, quote or semicolon in it would
    // change the statement. An empty name passes, because all_of is true for an empty range;
    // FormatColumnDefinition then leaves its clause out.
    const bool plain = std::all_of(name.begin(), name.end(), [](char16_t character) {
        return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z') ||
            (character >= u'0' && character <= u'9') || character == u'_';
    });
    if (!plain)
        throw DataSourceException(
            TFormatString(u"The column's %1 name holds characters other than letters, digits and '_'.").arg(what).str(),
            DataSourceExceptionTypes::kQueryCompile);
    return name;
}

} // namespace MySQLCollationData

using namespace MySQLCollationData;

// The map has to be filled before GetCollationForCharset is asked; until then every character set
// is unknown to it.
void MySQLBase4Dialect::FillCharsetTable()
{
    for (const CharsetRow &row : kCharsets)
        m_charsetToCollation.emplace(TString(row.charset), TString(row.collation));
}

// An unknown character set gives an empty string, not an exception, so the caller has to test for
// it.
TString MySQLBase4Dialect::GetCollationForCharset(const TString &charset) const
{
    const auto found = m_charsetToCollation.find(charset);
    return found == m_charsetToCollation.end() ? TString() : found->second;
}

int MySQLBase4Dialect::GetCollationMatchScore(int32_t, const Collation &, const TString &) const
{
    return 0;
}

void MySQLBase41Dialect::FillCollationTables()
{
    m_defaultCollationPart = TString(u"general");
    // The default part first, then by code point: the order m_collationNames is filled in.
    std::vector<const CollationRow *> ordered;
    // Only pointers are sorted. The rows are constants with static lifetime, so the pointers stay
    // valid.
    for (const CollationRow &row : kCollations)
        ordered.push_back(&row);
    // The order decides which MySQL name stands for a shared platform name. LET_S2 belongs to
    // latin7_estonian_ci, latin7_general_ci and utf8_estonian_ci; the last of them by code point,
    // utf8_estonian_ci, is kept.
    std::stable_sort(ordered.begin(), ordered.end(), [this](const CollationRow *left, const CollationRow *right) {
        const bool leftDefault = m_defaultCollationPart == left->mysql;
        const bool rightDefault = m_defaultCollationPart == right->mysql;
        if (leftDefault != rightDefault)
            return leftDefault;
        return std::u16string_view(left->mysql) < std::u16string_view(right->mysql);
    });
    for (const CollationRow *row : ordered)
        m_collations.emplace(TString(row->mysql), MySQLCollationInfo{TString(row->platform), row->charsetId});
    for (const IntroducerRow &row : kIntroducersByCollation)
        m_introducersByCollation.emplace(TString(row.collation), TString(row.introducer));
    // The id is worked out from the position, 256 for the first entry and 290 for the last, so
    // table and ids must grow together.
    for (size_t index = 0; index < std::size(kIntroducersByCharsetId); ++index)
        m_introducersByCharsetId.emplace(
            static_cast<uint16_t>(kFirstCharsetId + index), TString(kIntroducersByCharsetId[index]));
    // Where several MySQL names share a platform name, the last in that order stays, every run.
    for (const CollationRow *row : ordered)
        m_collationNames[TString(row->platform)] = TString(row->mysql);
}

// Turns a name reported by the server into a platform collation with its charset id. A name that
// is not in the table gives the unknown collation and a debug message, never an exception.
Collation MySQLBase41Dialect::TranslateCollationName(const TString &serverCollation) const
{
    const TString name = WithoutUtf8mb3(serverCollation);
    // "utf8mb3_bin" arrives here as "utf8_bin". Other names ending in "_bin" are not in the table
    // and come out as unknown.
    if (name == kBinary || name == u"utf8_bin")
        return GetBinaryCollation();
    const auto found = m_collations.find(name);
    if (found == m_collations.end() || found->second.collationName.empty()) {
        LogMessage(TLog::Debug, u"TranslateCollationName: " + serverCollation + u" --> unknown");
        return GetUnknownCollation();
    }
    Collation collation(found->second.collationName);
    // The id keeps apart what the platform name cannot: ascii_general_ci and latin1_swedish_ci are
    // both LEN_RUS_S2, but the ids 257 and 280 later lead GetCharsetIntroducer to "_ascii" and
    // "_latin1".
    collation.SetCharsetID(found->second.charsetId);
    LogMessage(TLog::Debug, u"TranslateCollationName: " + serverCollation + u" --> " + collation.GetDescription());
    return collation;
}

// Looks by charset id first, since it is the more exact key, and by platform name only if the id
// is not in the table. If neither is known the result is empty and the literal gets no introducer.
TString MySQLBase41Dialect::GetCharsetIntroducer(const Collation &collation) const
{
    const int32_t charsetId = collation.GetCharsetID();
    // The range is tested before the cast: 65816 cut down to 16 bits would be 280 and would
    // wrongly find "_latin1".
    if (charsetId >= 0 && charsetId <= std::numeric_limits<uint16_t>::max()) {
        // Id 256 is in the map with an empty introducer, so the root collation returns here and is
        // not looked up by name.
        const auto byId = m_introducersByCharsetId.find(static_cast<uint16_t>(charsetId));
        if (byId != m_introducersByCharsetId.end())
            return byId->second;
    }
    // A platform collation without a listed id is found here: LBG_S2 gives "_cp1251 " with its
    // blank, while LPL_S2 has no row and gives an empty string.
    const auto byName = m_introducersByCollation.find(collation.GetName());
    return byName == m_introducersByCollation.end() ? TString() : byName->second;
}

// Returns a reference to a constant, to a map entry or to a member, so the result must not be used
// after the dialect is gone. The result can be a whole collation name or just the default part;
// ColumnCollation tells the two apart.
const TString &MySQLBase41Dialect::GetCollationName(const Collation &collation) const
{
    if (collation.Equivalent(GetBinaryCollation()))
        return kBinary;
    // The lookup goes by platform name alone and ignores the charset id, so the name found may
    // belong to another character set than the column's.
    const auto found = m_collationNames.find(collation.GetName());
    if (found != m_collationNames.end()) {
        LogMessage(
            TLog::Debug, TFormatString(u"GetCollationName(%1): %2").arg(collation.GetName()).arg(found->second).str());
        return found->second;
    }
    LogMessage(TLog::Warning, u"Unmatched MySQLBase 4.1 collation: " + collation.GetName());
    // An unmatched collation is not an error: the default part lets ColumnCollation build a
    // general collation for the column's character set.
    return m_defaultCollationPart;
}

// Rates how well a server collation serves the wanted one; a higher score is better and 0 means
// that it does not fit. The character set is tested first, then the language, and
// ScoreCollationMatch does the finer grading.
int MySQLBase41Dialect::GetCollationMatchScore(
    int32_t oleDbType, const Collation &wanted, const TString &serverCollation) const
{
    // Single-byte strings are expected in latin1, and every other type in utf8.
    const TString expectedCharset(oleDbType == OLEDBType::DBTYPE_STR ? u"latin1" : u"utf8");
    const TString name = WithoutUtf8mb3(serverCollation);
    // "utf8_spanish2_ci" gives the parts utf8, spanish2 and ci. "binary" has a single part and is
    // turned away by the size test.
    const std::vector<TString> parts = SplitString(name, TString(u"_"));
    if (parts.size() < 2 || parts[0] != expectedCharset)
        return 0;
    // A name of two parts has no language to compare. For "latin1_bin" the score is 8 if the
    // binary collation is wanted and 2 if not, so it still beats a collation that does not fit.
    if (parts.size() == 2)
        return parts[1] == u"bin" && wanted.Equivalent(GetBinaryCollation()) ? 8 : 2;
    const auto found = m_collations.find(name);
    if (found == m_collations.end())
        return 0;
    // One trailing digit marks a variant and not a language: spanish2 is compared as spanish,
    // german1 as german.
    TString language = parts[1];
    if (!language.empty() && language.back() >= u'0' && language.back() <= u'9')
        language.pop_back();
    // These two MySQL words are not language names, so they are replaced by the words the
    // platform's display language is compared with.
    if (language == u"general")
        language = TString(u"root");
    else if (language == u"roman")
        language = TString(u"english");
    if (!language.EqualsNoCase(wanted.GetDisplayLanguage()))
        return 0;
    return ScoreCollationMatch(wanted, found->second.collationName);
}

// The same name scores 8, the same language and country 6, the same language alone 4, another
// language 0. Equal case sensitivity adds 1, which orders candidates within a step but never lifts
// one over the next: 4 + 1 is still below 6.
int MySQLBase41Dialect::ScoreCollationMatch(const Collation &wanted, const TString &platformCollationName)
{
    if (platformCollationName.empty())
        return 0;
    const Collation candidate(platformCollationName);
    int score = 8;
    if (candidate.GetName() != wanted.GetName()) {
        if (candidate.GetDisplayLanguage() != wanted.GetDisplayLanguage())
            return 0;
        score = candidate.GetDisplayCountry() == wanted.GetDisplayCountry() ? 6 : 4;
    }
    return candidate.IsCaseSensitive() == wanted.IsCaseSensitive() ? score + 1 : score;
}

// Chooses the COLLATE name for a text column so that it always begins with the column's own
// character set; MySQL refuses a collation that belongs to another one.
TString MySQLBase41Dialect::ColumnCollation(const TString &charset, const Collation &collation) const
{
    const TString &name = GetCollationName(collation);
    // COLLATE binary belongs to binary strings only: a text column takes its character set's.
    if (name == kBinary)
        return charset + u"_bin";
    // Only the default part "general" has to be completed. With latin1 and a case-sensitive
    // collation it becomes "latin1_general_cs".
    if (name == m_defaultCollationPart) {
        const TString composed =
            TFormatString(u"%1_%2_%3").arg(charset).arg(name).arg(collation.IsCaseSensitive() ? u"cs" : u"ci").str();
        // MySQL has no utf8_general_cs, so the case-insensitive one is used, although the wanted
        // collation is case-sensitive.
        return composed == u"utf8_general_cs" ? TString(u"utf8_general_ci") : composed;
    }
    // A whole MySQL name fits only a column of its character set; the dotted names are no server's.
    if (!name.contains(u'.') && name.startsWith(charset + u"_"))
        return name;
    // LPL_S2 is stored as utf8_polish_ci: a utf8 column gets that name, a latin1 column ends here
    // with latin1_general_ci. LROOT_S2 is stored under a dotted name, so it ends here for utf8 as
    // well.
    return charset + u"_general_ci";
}

// Writes string columns itself, with character set and collation, and leaves all other types to
// the 4.0 dialect.
TString MySQLBase41Dialect::FormatColumnDefinition(const SQL::ColumnDefinition &column) const
{
    if (column.dataType != DT_STRING)
        return MySQLBase4Dialect::FormatColumnDefinition(column);
    TString charset;
    TString collation;
    // Names kept from a MySQL source go before anything worked out from the platform's collation.
    // One of the two attributes is enough to take this branch, and the clause of the missing one
    // is left out; with COLLATE alone the server takes the character set from the collation.
    const auto collationAttribute = column.attributes.find(TString(MySQLConstants::attrMySQLCollationID));
    const auto charsetAttribute = column.attributes.find(TString(MySQLConstants::attrMySQLCharSet));
    if (collationAttribute != column.attributes.end() || charsetAttribute != column.attributes.end()) {
        if (collationAttribute != column.attributes.end())
            collation = CheckedServerName(collationAttribute->second.GetString(), u"collation");
        if (charsetAttribute != column.attributes.end())
            charset = CheckedServerName(charsetAttribute->second.GetString(), u"character set");
    } else {
        // Without such attributes the character set follows the string type, by the same split
        // between latin1 and utf8 that GetCollationMatchScore uses.
        charset = TString(column.oleDbType == OLEDBType::DBTYPE_STR ? u"latin1" : u"utf8");
        collation = column.collation ? ColumnCollation(charset, *column.collation) : charset + u"_general_ci";
    }
    // A column without a length gets 255.
    TString type = TFormatString(u"%1(%2)")
                       .arg(column.fixedLength ? u"CHAR" : u"VARCHAR")
                       .arg(static_cast<unsigned long long>(column.length.value_or(255)))
                       .str();
    if (!charset.empty())
        type += u" CHARSET " + charset;
    if (!collation.empty())
        type += u" COLLATE " + collation;
    // A required utf8 column of length 40 without a collation gives its quoted name, then
    // VARCHAR(40) CHARSET utf8 COLLATE utf8_general_ci NOT NULL. For a nullable column nothing is
    // added at the end.
    return QuoteIdentifier(column.name) + u" " + type + (column.nullable ? u"" : u" NOT NULL");
}
