// The MySQL dialects' character sets and collations (server names to platform collations and back,
// introducers, the scores of a server's collations, CHARSET and COLLATE of text columns) and their
// ICU date-format converter.
#include "connectors/mysql/MySQLBaseDialect.h"
#include "platform/corcore/ICUDateFormatConverter.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/TempDir.h"

#include <memory>

namespace MySQLCollationsTests {

using namespace DialectCases;

// The singleton takes its class name from the first call in the process and ignores the name on
// later calls, so the accessors here pass the same constant as the other tests. A different name
// in one place would make the class name depend on the order in which tests run.
const MySQLBase4Dialect &Base40()
{
    return *MySQLBase4Dialect::Singleton(TString(MySQLConstants::valueClassAttr));
}
const MySQLBase41Dialect &Base41()
{
    return *MySQLBase41Dialect::Singleton(TString(MySQLConstants::valueClassAttr));
}
// The Unicode driver's dialect shares the 4.1 collation tables as far as these tests go, so some
// cases below ask it instead of the plain 4.1 dialect to show that both give the same kind of
// answer.
const MySQLBase41UnicodeDriverDialect &Unicode41()
{
    return *MySQLBase41UnicodeDriverDialect::Singleton(TString(MySQLConstants::valueClassAttr));
}

// These OLE DB storage types decide the character set of a text column: narrow columns go with
// latin1 and wide ones with utf8, both in the scores and in the column definitions below.
constexpr int32_t kNarrow = OLEDBType::DBTYPE_STR;
constexpr int32_t kWide = OLEDBType::DBTYPE_WSTR;

// A charset id of 0 stands for no id, which sends the introducer lookup to the name. The case
// option is part of the collation's identity: a collation named "binary" with an explicit option
// no longer counts as the binary one.
Collation Named(const char16_t *name, int32_t charsetId = 0, Collation::CaseOpt caseOpt = Collation::CaseDefault)
{
    Collation collation(TString(name), caseOpt);
    collation.SetCharsetID(charsetId);
    return collation;
}

// Joins the name and the charset id into one text, so that a single comparison covers both results
// of a translation. For example, latin1_swedish_ci has to give "LEN_RUS_S2/280", and a name that
// finds nothing gives "unknown/0".
TString Described(const Collation &collation)
{
    return collation.GetDescription() + u"/" + TString::number(collation.GetCharsetID());
}

// The lookup takes the old 4.0 character set names exactly as written. "Latin1" finds nothing
// because of its capital, and neither does a name that is already a 4.1 collation. A removed
// character set still has an entry, whose text is "(removed)", so a caller has to tell that apart
// from the empty result of an unknown name.
TEST(MySQLDialectCollations, CharacterSetsOfMySQL40GiveTheir41Collations)
{
    ExpectCases({
        {"latin1", [] { return Base40().GetCollationForCharset(TString(u"latin1")); }, u"latin1_swedish_ci"},
        {"latin1_de", [] { return Base41().GetCollationForCharset(TString(u"latin1_de")); }, u"latin1_german2_ci"},
        {"usa7", [] { return Unicode41().GetCollationForCharset(TString(u"usa7")); }, u"ascii_general_ci"},
        {"win1251 was removed", [] { return Base40().GetCollationForCharset(TString(u"win1251")); }, u"(removed)"},
        {"binary", [] { return Base40().GetCollationForCharset(TString(u"binary")); }, u"binary"},
        {"utf8 is no 4.0 name", [] { return Base40().GetCollationForCharset(TString(u"utf8")); }, u""},
        {"a 4.1 name", [] { return Base41().GetCollationForCharset(TString(u"latin1_swedish_ci")); }, u""},
        {"another case", [] { return Base40().GetCollationForCharset(TString(u"Latin1")); }, u""},
    });
}

// Translation is an exact, case-sensitive lookup with one rewriting before it: a utf8mb3 prefix is
// read as utf8, so utf8mb3_czech_ci gives LCS_S2 with id 290. The utf8mb4 prefix gets no such
// treatment and ends as unknown. Both utf8_bin and binary become the binary collation with charset
// id 0, while latin1_bin has no entry.
TEST(MySQLDialectCollations, ServerCollationNamesGivePlatformCollations)
{
    auto translate = [](const char16_t *name) { return Described(Base41().TranslateCollationName(TString(name))); };
    ExpectCases({
        {"utf8_bin", [&] { return translate(u"utf8_bin"); }, u"binary/0"},
        {"binary", [&] { return translate(u"binary"); }, u"binary/0"},
        {"latin1_swedish_ci", [&] { return translate(u"latin1_swedish_ci"); }, u"LEN_RUS_S2/280"},
        {"big5_chinese_ci", [&] { return translate(u"big5_chinese_ci"); }, u"LZH_RTW_S2_ZHANT/259"},
        {"utf8_spanish2_ci", [] { return Described(Unicode41().TranslateCollationName(TString(u"utf8_spanish2_ci"))); },
            u"LES_RMX_S2/290"},
        {"a dotted name", [&] { return translate(u"utf8_general_ci.european"); }, u"LROOT_S2/290"},
        {"utf8_general_ci: only the dotted forms are listed", [&] { return translate(u"utf8_general_ci"); },
            u"unknown/0"},
        {"MariaDB's utf8mb3_bin", [&] { return translate(u"utf8mb3_bin"); }, u"binary/0"},
        {"MariaDB's utf8mb3_czech_ci", [&] { return translate(u"utf8mb3_czech_ci"); }, u"LCS_S2/290"},
        {"utf8mb4 is not utf8", [&] { return translate(u"utf8mb4_czech_ci"); }, u"unknown/0"},
        {"latin1_bin is not listed", [&] { return translate(u"latin1_bin"); }, u"unknown/0"},
        {"another case", [&] { return translate(u"Latin1_Swedish_CI"); }, u"unknown/0"},
        {"empty", [&] { return translate(u""); }, u"unknown/0"},
        {"a hostile name", [&] { return translate(kHostileBackQuoteName); }, u"unknown/0"},
    });
}

// The charset id is tried first and the collation's name second. The two sources can be told apart
// in the expected texts, because an introducer found by name ends with a blank: id 280 gives
// "_latin1", while LEN_RUS_S2 with the unlisted id 17 gives "_latin1 ". Id 256 is a listed id
// without an introducer, so it ends the search and the name is not consulted.
TEST(MySQLDialectCollations, IntroducersComeFromTheCharsetIdThenTheName)
{
    // The id 65536 + 290 guards the width of the comparison. Cut to 16 bits it would be 290 and
    // give "_utf8"; compared in full it is unlisted, and the name LET gives "_latin7 ". The
    // negative id takes the same way to the name.
    auto introducer = [](const Collation &collation) { return Base41().GetCharsetIntroducer(collation); };
    ExpectCases({
        {"charset id 290", [&] { return introducer(Named(u"LCS_S2", 290)); }, u"_utf8"},
        {"charset id 280", [&] { return introducer(Named(u"LDE_S2", 280)); }, u"_latin1"},
        {"charset id 258", [&] { return introducer(Named(u"LHY_S2", 258)); }, u"_armscii8"},
        {"charset id 256: none, whatever the name", [&] { return introducer(Named(u"LEN_RUS_S2", 256)); }, u""},
        {"a listed name with another id", [&] { return introducer(Named(u"LEN_RUS_S2", 17)); }, u"_latin1 "},
        {"a listed name without id", [&] { return introducer(Named(u"LZH_RTW_S2_ZHANT")); }, u"_big5 "},
        {"armscii8 by name is the character set's full name", [&] { return introducer(Named(u"LHY_S2")); },
            u"_armscii8 "},
        {"the binary collation", [&] { return introducer(GetBinaryCollation()); }, u"_utf8"},
        {"an unlisted name", [&] { return introducer(Named(u"LDE_S2")); }, u""},
        {"a negative id", [&] { return introducer(Named(u"LET", -1)); }, u"_latin7 "},
        {"an id past 16 bits", [&] { return introducer(Named(u"LET", 65536 + 290)); }, u"_latin7 "},
        {"the unknown collation", [&] { return introducer(GetUnknownCollation()); }, u""},
    });
}

// The reverse lookup has to choose where several MySQL names share a platform name. LEN_RUS_S2
// belongs to latin1_swedish_ci and to utf8_roman_ci, and the latter wins because "u" sorts after
// "l". In the same way latin1_german2_ci wins over latin1_german1_ci for LDE_S2. A new table entry
// that sorts later would therefore change an expected name here.
TEST(MySQLDialectCollations, PlatformCollationsGiveTheirMySQLNames)
{
    // Every platform name of the table gives a MySQL name of its own; where several share one, the
    // last in code-point order.
    const char16_t *const names[] = {u"LROOT", u"LEN_RUS_S2", u"LHY_S2", u"LZH_RTW_S2_ZHANT", u"LHR_S2", u"LCS",
        u"LCS_S2", u"LPL_S2", u"LBG_S2", u"LBG", u"LUK_S2", u"LAR_S2", u"LLT_RLT_S2", u"LEN_RGB_S2", u"LRU_S2",
        u"LJA_S2", u"LSV_RSE_S2", u"LKO_RKR_S2", u"LZH_RCN_S2", u"LKA_S2", u"LEL_S2", u"LHE_S2", u"LDA_S2", u"LEN_RUS",
        u"LDE_S2", u"LES_RES_S2", u"LHU_S2", u"LTR_S2", u"LET_S2", u"LET", u"LTH", u"LROOT_S2", u"LIS_S2", u"LLV_S2",
        u"LFA_S2", u"LRO_S2", u"LSK_S2", u"LSL_S2", u"LES_RMX_S2"};
    // Fixes the length of the list, so that a name dropped from it by accident does not quietly
    // lower the number of distinct results expected below.
    EXPECT_EQ(std::size(names), 39u);
    std::set<TString> given;
    for (const char16_t *name : names) {
        const TString &mysql = Base41().GetCollationName(Named(name));
        // The fallback for an unmatched collation is "general", which has no underscore, while the
        // names found in the table have one. LROOT is exempt because "general" is its proper
        // result.
        EXPECT_TRUE(mysql.contains(u'_') || TString(name) == u"LROOT") << TString(name).toUtf8();
        given.insert(mysql);
    }
    // With 39 different results for 39 names, no two platform names share a MySQL name. A name
    // that fell back to "general" would collide with the result of LROOT and leave the set one
    // short.
    EXPECT_EQ(given.size(), 39u);
    auto name = [](const Collation &collation) { return Base41().GetCollationName(collation); };
    // Matching ignores the case of "binary" but heeds the collation's options, so "BINARY" is
    // found and "binary" with CaseInsensitive falls back to "general". Strength and case are part
    // of the platform name: LCS leads to the case-sensitive latin2_czech_cs, LCS_S2 to
    // utf8_czech_ci.
    ExpectCases({
        {"the root collation", [&] { return name(Named(u"LROOT")); }, u"general"},
        {"the binary collation", [&] { return name(GetBinaryCollation()); }, u"binary"},
        {"binary, another case", [&] { return name(Named(u"BINARY")); }, u"binary"},
        {"a binary collation with options is not the binary one",
            [&] { return name(Named(u"binary", 0, Collation::CaseInsensitive)); }, u"general"},
        {"German", [&] { return name(Named(u"LDE_S2")); }, u"latin1_german2_ci"},
        {"the case-sensitive Czech", [&] { return name(Named(u"LCS")); }, u"latin2_czech_cs"},
        {"Czech", [&] { return name(Named(u"LCS_S2")); }, u"utf8_czech_ci"},
        {"Japanese", [&] { return name(Named(u"LJA_S2")); }, u"ujis_japanese_ci"},
        {"English", [&] { return name(Named(u"LEN_RUS_S2")); }, u"utf8_roman_ci"},
        {"the root collation of strength 2", [&] { return name(Named(u"LROOT_S2")); },
            u"utf8_unicode_ci.south_east_asian"},
        {"an unmatched collation", [&] { return name(Named(u"LXX_RYY")); }, u"general"},
    });
}

// The returned names are ignored here, because the subject is the trace that the lookups leave.
// Both directions log their outcome, and a failed lookup names the collation that was asked for,
// which is what helps to extend the table.
TEST(MySQLDialectCollations, UnmatchedAndTranslatedNamesAreLogged)
{
    // Declared first so that the folder is removed last, after the log file in it has been closed
    // at the end of the test.
    CorTest::TempDir folder;
    LogImpl::Get().Open(TPath(folder / "log.txt"));
    // The messages looked for below have to pass the severity threshold, so it is lowered to
    // "debug" before the first lookup. Set any later, the earlier lines would be missing from the
    // file.
    LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
    Base41().GetCollationName(Named(u"LXX_RYY"));
    Base41().GetCollationName(Named(u"LDE_S2"));
    Base41().TranslateCollationName(TString(u"latin1_swedish_ci"));
    Base41().TranslateCollationName(TString(u"no_such_ci"));
    const std::string text = CorTest::ReadOpenLogFile(folder / "log.txt");
    // The log is shared by the whole process. Closing it and setting the severity anew before the
    // checks keeps later tests from writing into a folder that is about to go. The text was read
    // beforehand, so the checks need no open log.
    LogImpl::Get().Close();
    LogImpl::Get().SetMinimalAcceptedSeverity(TString());
    EXPECT_NE(text.find("Unmatched MySQLBase 4.1 collation: LXX_RYY"), std::string::npos) << text;
    EXPECT_NE(text.find("GetCollationName(LDE_S2): latin1_german2_ci"), std::string::npos) << text;
    EXPECT_NE(text.find("TranslateCollationName: latin1_swedish_ci --> LEN_RUS_S2"), std::string::npos) << text;
    EXPECT_NE(text.find("TranslateCollationName: no_such_ci --> unknown"), std::string::npos) << text;
}

// A score tells how well a server's collation suits a wanted platform collation for a column of
// the given storage; 0 means that it is not usable. The server's name is translated first and then
// compared by platform name: the same name gives 9, the same language and country 7, the same
// language alone 5, and another language 0.
TEST(MySQLDialectCollations, ServerCollationsAreScoredAgainstTheWantedOne)
{
    struct Score
    {
        const char *name;
        // A reference to the base class, so the call in the loop is dispatched to the dialect
        // behind it. The same binary collation and utf8_bin score 8 with 4.1 and 0 with 4.0. The
        // referenced singletons outlive the table.
        const MySQLBase4Dialect &dialect;
        // The storage type has to agree with the character set before names count at all: LCS_S2
        // against utf8_czech_ci scores 0 for a narrow column, although both name the same
        // collation.
        int32_t type;
        Collation wanted;
        const char16_t *server;
        int score;
    };
    const Collation root = Named(u"LROOT");
    const Collation german = Named(u"LDE_RDE");
    // Names ending in "_bin" are scored apart from the table: 8 if the binary collation is wanted
    // and 2 otherwise. Any other name has to lead to a platform collation of the same language, as
    // LDE_RDE and latin1_german2_ci do through LDE_S2: the languages agree, LDE_S2 names no
    // country, and the score is 5.
    const Score scores[] = {
        {"a wide column, root and a dotted general name", Base41(), kWide, root, u"utf8_general_ci.european", 7},
        {"latin1_german2_ci is German", Base41(), kNarrow, german, u"latin1_german2_ci", 5},
        {"the same platform name", Base41(), kNarrow, Named(u"LDE_S2"), u"latin1_german1_ci", 9},
        {"roman is English, same country", Unicode41(), kWide, Named(u"LEN_RUS"), u"utf8_roman_ci", 7},
        {"Spanish of another country", Base41(), kWide, Named(u"LES_RES"), u"utf8_spanish2_ci", 5},
        {"the same name, another case sensitivity", Base41(), kNarrow, Named(u"LEN_RUS", 0, Collation::CaseSensitive),
            u"latin1_general_cs", 0},
        {"utf8_bin, the binary collation", Base41(), kWide, GetBinaryCollation(), u"utf8_bin", 8},
        {"utf8_bin, another collation", Base41(), kWide, german, u"utf8_bin", 2},
        {"two parts, not bin", Base41(), kWide, GetBinaryCollation(), u"utf8_x", 2},
        {"MariaDB's utf8mb3_bin", Base41(), kWide, GetBinaryCollation(), u"utf8mb3_bin", 8},
        {"MariaDB's utf8mb3_czech_ci", Base41(), kWide, Named(u"LCS_S2"), u"utf8mb3_czech_ci", 9},
        {"latin1 for a wide column", Base41(), kWide, Named(u"LEN_RUS_S2"), u"latin1_swedish_ci", 0},
        {"utf8 for a narrow column", Base41(), kNarrow, Named(u"LCS_S2"), u"utf8_czech_ci", 0},
        {"another language", Base41(), kWide, german, u"utf8_czech_ci", 0},
        {"an unlisted name", Base41(), kNarrow, german, u"latin1_german3_ci", 0},
        {"one part", Base41(), kWide, GetBinaryCollation(), u"utf8", 0},
        {"empty", Base41(), kWide, root, u"", 0},
        {"4.0 scores nothing", Base40(), kWide, GetBinaryCollation(), u"utf8_bin", 0},
    };
    for (const Score &score : scores) {
        SCOPED_TRACE(score.name);
        EXPECT_EQ(score.dialect.GetCollationMatchScore(score.type, score.wanted, TString(score.server)), score.score);
    }
    // The static function compares platform names directly, without a storage type or a
    // translation. An equal name with a different case option gives 8 instead of 9. LDE_RDE and
    // LDE_RAT share the language and give 5, whereas LDE_RDE and LEN_RDE share just the country
    // and give 0.
    EXPECT_EQ(MySQLBase41Dialect::ScoreCollationMatch(root, TString()), 0);
    EXPECT_EQ(
        MySQLBase41Dialect::ScoreCollationMatch(Named(u"LEN_RUS", 0, Collation::CaseSensitive), TString(u"LEN_RUS")),
        8);
    EXPECT_EQ(MySQLBase41Dialect::ScoreCollationMatch(german, TString(u"LDE_RAT")), 5);
    EXPECT_EQ(MySQLBase41Dialect::ScoreCollationMatch(german, TString(u"LEN_RDE")), 0);
}

// Leaving the collation out differs from passing the unknown one: the column then has no wish at
// all, and the dialect picks the general collation of the character set that goes with the
// storage.
SQL::ColumnDefinition Text(int32_t storage, std::optional<Collation> collation = std::nullopt)
{
    SQL::ColumnDefinition column = Column(u"s", DT_STRING, storage);
    column.collation = std::move(collation);
    return column;
}

// Builds a column as if it had been read from a server, whose own names travel as attributes. An
// argument of nullopt leaves the attribute out, while an empty text stores an empty attribute; the
// cases below use both.
SQL::ColumnDefinition FromServer(std::optional<TString> collation, std::optional<TString> charset)
{
    SQL::ColumnDefinition column = Column(u"s", DT_STRING, kWide);
    column.length = 40;
    if (collation)
        column.attributes[TString(MySQLConstants::attrMySQLCollationID)] = DataValue(Collation(), *collation);
    if (charset)
        column.attributes[TString(MySQLConstants::attrMySQLCharSet)] = DataValue(Collation(), *charset);
    return column;
}

// The server's own names win if present and are written as they came, with a missing one simply
// left out. Otherwise the storage picks latin1 or utf8, and the wanted collation's MySQL name is
// used if it belongs to that character set. LDE_S2 gives latin1_german2_ci, which suits a narrow
// column; a wide one falls back to utf8_general_ci.
TEST(MySQLDialectCollations, TextColumnsTakeACharacterSetAndACollationOfIt)
{
    SQL::ColumnDefinition fixed = Text(kWide);
    fixed.fixedLength = true;
    fixed.nullable = false;
    auto define = [](const SQL::ColumnDefinition &column) { return Base41().FormatColumnDefinition(column); };
    // The dotted names exist just in the table, not on a server. LROOT_S2 maps to
    // utf8_unicode_ci.south_east_asian, which must not reach the statement, so utf8_general_ci is
    // written. A case-sensitive root collation gets latin1_general_cs, but utf8 has no counterpart
    // and keeps the case-insensitive one.
    ExpectCases({
        {"narrow, no collation", [&] { return define(Text(kNarrow)); },
            u"`s` VARCHAR(255) CHARSET latin1 COLLATE latin1_general_ci"},
        {"wide, no collation", [&] { return define(Text(kWide)); },
            u"`s` VARCHAR(255) CHARSET utf8 COLLATE utf8_general_ci"},
        {"fixed without width", [&] { return define(fixed); },
            u"`s` CHAR(255) CHARSET utf8 COLLATE utf8_general_ci NOT NULL"},
        {"root, case-sensitive, wide: utf8 has no general_cs",
            [&] { return define(Text(kWide, Named(u"LROOT", 0, Collation::CaseSensitive))); },
            u"`s` VARCHAR(255) CHARSET utf8 COLLATE utf8_general_ci"},
        {"root, case-sensitive, narrow",
            [&] { return define(Text(kNarrow, Named(u"LROOT", 0, Collation::CaseSensitive))); },
            u"`s` VARCHAR(255) CHARSET latin1 COLLATE latin1_general_cs"},
        {"binary, wide: the character set's binary collation",
            [&] { return define(Text(kWide, GetBinaryCollation())); },
            u"`s` VARCHAR(255) CHARSET utf8 COLLATE utf8_bin"},
        {"binary, narrow", [&] { return define(Text(kNarrow, GetBinaryCollation())); },
            u"`s` VARCHAR(255) CHARSET latin1 COLLATE latin1_bin"},
        {"German, narrow: the MySQL name of its character set", [&] { return define(Text(kNarrow, Named(u"LDE_S2"))); },
            u"`s` VARCHAR(255) CHARSET latin1 COLLATE latin1_german2_ci"},
        {"German, wide: no utf8 name, the general one", [&] { return define(Text(kWide, Named(u"LDE_S2"))); },
            u"`s` VARCHAR(255) CHARSET utf8 COLLATE utf8_general_ci"},
        {"Czech, wide", [&] { return define(Text(kWide, Named(u"LCS_S2"))); },
            u"`s` VARCHAR(255) CHARSET utf8 COLLATE utf8_czech_ci"},
        {"a dotted name is no server's", [&] { return define(Text(kWide, Named(u"LROOT_S2"))); },
            u"`s` VARCHAR(255) CHARSET utf8 COLLATE utf8_general_ci"},
        {"an unmatched collation", [&] { return define(Text(kWide, Named(u"LXX"))); },
            u"`s` VARCHAR(255) CHARSET utf8 COLLATE utf8_general_ci"},
        {"the server's collation and character set",
            [&] { return define(FromServer(TString(u"utf8mb4_unicode_ci"), TString(u"utf8mb4"))); },
            u"`s` VARCHAR(40) CHARSET utf8mb4 COLLATE utf8mb4_unicode_ci"},
        {"the server's collation alone",
            [&] { return define(FromServer(TString(u"latin1_swedish_ci"), std::nullopt)); },
            u"`s` VARCHAR(40) COLLATE latin1_swedish_ci"},
        {"the server's character set alone", [&] { return define(FromServer(std::nullopt, TString(u"latin1"))); },
            u"`s` VARCHAR(40) CHARSET latin1"},
        {"empty attributes", [&] { return define(FromServer(TString(), TString())); }, u"`s` VARCHAR(40)"},
        {"not a text", [] { return Unicode41().FormatColumnDefinition(Column(u"b", DT_BOOLEAN, 11)); }, u"`b` TINYINT"},
        {"4.0 writes no character set", [&] { return Base40().FormatColumnDefinition(Text(kWide, Named(u"LCS_S2"))); },
            u"`s` VARCHAR(255)"},
    });
    // The server's names stand in the clause without quotes, so a character outside a plain ASCII
    // name has to be refused instead of escaped. The NUL case passes the length 3, since a text
    // built from the pointer alone would end after "a".
    ExpectRefusals({
        {"a collation that ends the clause", [&] { define(FromServer(TString(u"utf8_bin; DROP TABLE t"), {})); },
            nullptr, 14},
        {"a character set in backticks", [&] { define(FromServer({}, TString(u"`utf8`"))); }, nullptr, 14},
        {"a collation with a NUL", [&] { define(FromServer(TString(u"a\0b", 3), {})); }, nullptr, 14},
        {"a non-ASCII letter", [&] { define(FromServer(TString(u"utf8_\u00e9"), {})); }, nullptr, 14},
    });
}

// The caller owns the converter it asks for. Holding it in a unique_ptr frees it also when Convert
// throws, which the test of unmapped fields provokes again and again.
TString Converted(const BaseDialect &dialect, const TString &pattern)
{
    const std::unique_ptr<ICUDateFormatConverter> converter(dialect.MakeDateFormatConverter());
    return converter->Convert(pattern);
}

// A field is a run of the same letter, and the length of the run selects the specifier: "M" is %c,
// "MM" is %m, "MMM" is %b and "MMMM" is %M. Runs of one and two letters may share a specifier, as
// "H" and "HH" do, so a conversion does not keep the difference in padding.
TEST(MySQLDialectDateFormats, ICUFieldsBecomeDateFormatSpecifiers)
{
    const std::vector<std::pair<std::vector<const char16_t *>, const char16_t *>> fields = {
        {{u"y", u"yyyy"}, u"%Y"},
        {{u"yy"}, u"%y"},
        {{u"Y", u"YYYY"}, u"%X"},
        {{u"M", u"L"}, u"%c"},
        {{u"MM", u"LL"}, u"%m"},
        {{u"MMM", u"MMMMM", u"LLL", u"LLLLL"}, u"%b"},
        {{u"MMMM", u"LLLL"}, u"%M"},
        {{u"w", u"ww"}, u"%V"},
        {{u"d"}, u"%e"},
        {{u"dd"}, u"%d"},
        {{u"D"}, u"%j"},
        {{u"E", u"EE", u"EEE", u"EEEEE", u"eee", u"eeeee", u"ccc", u"ccccc"}, u"%a"},
        {{u"EEEE", u"eeee", u"cccc"}, u"%W"},
        {{u"e", u"ee", u"c", u"cc"}, u"%w"},
        {{u"a"}, u"%p"},
        {{u"h", u"hh"}, u"%h"},
        {{u"H", u"HH"}, u"%H"},
        {{u"m", u"mm"}, u"%i"},
        {{u"s", u"ss"}, u"%s"},
        {{u"S", u"SS", u"SSS", u"SSSS", u"SSSSS", u"SSSSSS"}, u"%f"},
    };
    size_t count = 0;
    for (const auto &[icuFields, specifier] : fields) {
        for (const char16_t *field : icuFields) {
            ++count;
            EXPECT_EQ(Converted(Base41(), TString(field)).toUtf8(), TString(specifier).toUtf8())
                << TString(field).toUtf8();
        }
    }
    // Guards the table itself: 50 fields are expected, so a row or a field lost while editing
    // shows up even though the remaining ones still convert.
    EXPECT_EQ(count, 50u);
    // A percent sign in the pattern is doubled, because DATE_FORMAT would read it as the start of
    // a specifier. In "%%y" the two signs become four and the field adds %Y, which makes five
    // signs in a row. Quoted text is copied without its quotes, and a doubled quote inside it
    // yields one. The 4.0 dialect returns the pattern unchanged.
    ExpectCases({
        {"a date and time", [] { return Converted(Base41(), TString(u"yyyy-MM-dd HH:mm:ss")); }, u"%Y-%m-%d %H:%i:%s"},
        {"a percent sign", [] { return Converted(Unicode41(), TString(u"d'%'")); }, u"%e%%"},
        {"percent signs outside quotes", [] { return Converted(Base41(), TString(u"%%y")); }, u"%%%%%Y"},
        {"quoted letters and a quote", [] { return Converted(Base41(), TString(u"h 'o''clock'")); }, u"%h o'clock"},
        {"an empty pattern", [] { return Converted(Base41(), TString()); }, u""},
        {"4.0 keeps the platform's converter", [] { return Converted(Base40(), TString(u"yyyy-MM")); }, u"yyyy-MM"},
    });
}

TEST(MySQLDialectDateFormats, FieldsWithoutASpecifierFailTheWholePattern)
{
    // Some entries are mapped letters with an unmapped run length: "yyy" lies between %y and %Y,
    // "EEEEEE" is one longer than the longest weekday, and seven "S" exceed the six digits of %f.
    const char16_t *const unmapped[] = {u"G", u"u", u"U", u"Q", u"QQ", u"QQQ", u"QQQQ", u"q", u"qq", u"qqq", u"qqqq",
        u"W", u"F", u"g", u"k", u"kk", u"K", u"KK", u"A", u"z", u"zz", u"zzz", u"zzzz", u"Z", u"ZZ", u"ZZZ", u"ZZZZ",
        u"ZZZZZ", u"v", u"vvvv", u"V", u"VVVV", u"yyy", u"EEEEEE", u"x", u"SSSSSSS"};
    for (const char16_t *field : unmapped) {
        SCOPED_TRACE(TString(field).toUtf8());
        // The convertible "yyyy-" in front shows that one bad field fails the whole pattern
        // instead of leaving a partial result. The dash is needed: without it "yyy" would merge
        // with the year into one run of seven letters.
        EXPECT_THROW(Converted(Base41(), u"yyyy-" + TString(field)), CorvaneException);
    }
    ExpectRefusals({
        {"a quarter in a date-part literal", [] { Base41().FormatICUDateFormat(TString(u"yyyy QQQ")); }, nullptr, 14},
        {"a time zone", [] { Unicode41().FormatICUDateFormat(TString(u"HH:mm zzzz")); }, nullptr, 14},
        {"an open quote", [] { Base41().FormatICUDateFormat(TString(u"yyyy 'T")); }, nullptr, 14},
    });
}

// Two quotings follow each other: the ICU quotes are resolved during conversion, and the result is
// then written as a MySQL literal. For 'o''clock' the converter yields o'clock, and the literal
// doubles the quote again, so input and output look alike. The backslash shows the second step on
// its own, as ICU does not treat it specially but the literal doubles it.
TEST(MySQLDialectDateFormats, AConvertedPatternIsOneLiteral)
{
    ExpectCases({
        {"a quote inside", [] { return Base41().FormatICUDateFormat(TString(u"'o''clock'")); }, u"'o''clock'"},
        {"a backslash inside", [] { return Base41().FormatICUDateFormat(TString(u"'a\\b'")); }, u"'a\\\\b'"},
        {"the canary's end of literal",
            [] { return Unicode41().FormatICUDateFormat(TString(u"'''); DROP TABLE canary; --'")); },
            u"'''); DROP TABLE canary; --'"},
        {"fields and a percent sign", [] { return Base41().FormatICUDateFormat(TString(u"yyyy'%'MM")); }, u"'%Y%%%m'"},
    });
}

} // namespace MySQLCollationsTests
