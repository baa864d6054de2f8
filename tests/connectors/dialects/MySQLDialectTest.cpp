// The MySQL base dialects' own texts: instances, literals and names, the three literal formatters,
// the statements they write and the calls they refuse.
#include "connectors/mysql/MySQLBaseDialect.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>
#include <limits>

namespace MySQLDialectTests {

using namespace DialectCases;

// The class name counts in the first call alone, and a later test compares it with "mysql". The
// accessors here therefore have to pass the same constant as other code in the process that may
// create the singletons earlier.
const MySQLBase4Dialect &My40()
{
    return *MySQLBase4Dialect::Singleton(TString(MySQLConstants::valueClassAttr));
}
const MySQLBase41Dialect &My41()
{
    return *MySQLBase41Dialect::Singleton(TString(MySQLConstants::valueClassAttr));
}
const MySQLBase41UnicodeDriverDialect &MyUnicode()
{
    return *MySQLBase41UnicodeDriverDialect::Singleton(TString(MySQLConstants::valueClassAttr));
}

// Without an explicit collation the text carries the unknown one. The 4.1 dialect then writes no
// introducer, so callers that want to see one have to pass a collation with a charset id or a
// listed name.
TString Text(const BaseDialect &dialect, const TString &text, const Collation &collation = Collation())
{
    return dialect.FormatDataValue(DataValue(collation, text));
}

// Keeps the name and the charset id independent of each other, since the 4.1 dialect looks at the
// id first and at the name only if the id is not listed.
Collation WithCharset(const char16_t *name, int32_t charsetId)
{
    Collation collation(name);
    collation.SetCharsetID(charsetId);
    return collation;
}

// The brackets show where one statement ends and the next begins, so a single comparison covers
// both the texts and their number. A list with no statements gives an empty text, and one empty
// statement would give "[]".
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += u"[" + statement + u"]";
    return joined;
}

// The new tuple goes straight into the returned reference-counted pointer, which owns it from then
// on.
RefCntPtr<Tuple> Row(std::vector<DataValue> values)
{
    return new Tuple(std::move(values));
}

// The three dialects form one family but are separate instances, and the Unicode driver's dialect
// reports version 4.1 like the plain one. The test also fixes limits that other texts rely on,
// such as the identifier length of 62, to which mangled names are cut.
TEST(MySQLDialect, EachClassIsOneInstanceThatKeepsItsFirstClassName)
{
    const std::vector<const MySQLBase4Dialect *> dialects{&My40(), &My41(), &MyUnicode()};
    // Runs parallel to the list of dialects and is read with the same index, so the order of the
    // two has to be kept.
    const VersionNumber versions[] = {
        MySQLConstants::sVersion40, MySQLConstants::sVersion41, MySQLConstants::sVersion41};
    // The comparison is for the exact set. The gaps count as much as the entries: 10 to 13, 25, 34
    // to 38 and 40 have to be missing, so support for a further aggregation means a change here
    // too.
    const std::set<int> aggregations{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27,
        28, 29, 30, 31, 32, 33, 39, 41};
    for (size_t index = 0; index < dialects.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(dialects[index]->GetClass().toUtf8(), "mysql");
        EXPECT_EQ(dialects[index]->GetVersion(), versions[index]);
        EXPECT_EQ(dialects[index]->GetMaxIdentifierLength(), 62);
        EXPECT_EQ(dialects[index]->GetSupportedAggTypes(), aggregations);
        // Compares a dialect with those before it, which covers each pair once: the third is
        // checked against the first and the second.
        for (size_t other = 0; other < index; ++other)
            EXPECT_NE(dialects[index], dialects[other]);
    }
    // Asking with another name has to return the existing instance and must not rename it; the
    // check of GetClass after these calls covers the second half.
    EXPECT_EQ(MySQLBase4Dialect::Singleton(TString(u"another class")), &My40());
    EXPECT_EQ(MySQLBase41Dialect::Singleton(TString(u"another class")), &My41());
    EXPECT_EQ(MySQLBase41UnicodeDriverDialect::Singleton(TString(u"another class")), &MyUnicode());
    EXPECT_EQ(My41().GetClass().toUtf8(), "mysql");
    EXPECT_EQ(VersionNumber(4, 0), MySQLConstants::sVersion40);
    EXPECT_EQ(VersionNumber(4, 1), MySQLConstants::sVersion41);
}

// Escaping works character by character, without looking at neighbours. The two characters \'
// become four, a doubled backslash and a doubled quote, so the backslash cannot swallow the quote
// that follows. If just the quote were doubled, the server would read the backslash as escaping
// the first of the pair and end the literal at the second.
TEST(MySQLDialect, StringLiteralsEscapeWhatTheServerReadsAsEscapes)
{
    // The escapes are the ones MySQL reads back: \b, \t, \n, \r, \Z for code 26 and \0 for a NUL.
    // Other control characters have no entry and pass unchanged, as do DEL and characters beyond
    // the BMP. The NUL case gives its length, because a text built from the pointer alone would
    // stop before it.
    ExpectCases({
        {"plain", [] { return My40().QuoteStringLiteral(TString(u"plain text")); }, u"'plain text'"},
        {"empty", [] { return My41().QuoteStringLiteral(TString()); }, u"''"},
        {"a quote doubled", [] { return My40().QuoteStringLiteral(TString(u"O'Neil")); }, u"'O''Neil'"},
        {"a backslash doubled", [] { return My40().QuoteStringLiteral(TString(u"a\\b")); }, u"'a\\\\b'"},
        {"a backslash before a quote", [] { return MyUnicode().QuoteStringLiteral(TString(u"\\'")); }, u"'\\\\'''"},
        {"backspace, tab, line feed, carriage return", [] { return My40().QuoteStringLiteral(TString(u"\b\t\n\r")); },
            u"'\\b\\t\\n\\r'"},
        {"code 26", [] { return My41().QuoteStringLiteral(TString(u"a\u001ab")); }, u"'a\\Zb'"},
        {"a NUL as \\0", [] { return My40().QuoteStringLiteral(TString(u"a\0b", 3)); }, u"'a\\0b'"},
        {"other control characters, DEL and non-ASCII unchanged",
            [] { return My40().QuoteStringLiteral(TString(u"\u0001\u000b\u007f\u00e9\U0001F600")); },
            u"'\u0001\u000b\u007f\u00e9\U0001F600'"},
        {"the end of a literal and a statement",
            [] { return My41().QuoteStringLiteral(TString(u"'; DROP TABLE canary; --")); },
            u"'''; DROP TABLE canary; --'"},
        {"a hostile name", [] { return My40().QuoteStringLiteral(TString(kHostileName)); },
            u"'x\"]; DROP TABLE t; --'"},
    });
    // The worst case for growth, in which every character needs a second one: 1,048,576 quotes
    // become 2,097,152 characters plus the two delimiters. It also shows that the length of a
    // literal is not capped.
    const TString large(1 << 20, u'\'');
    EXPECT_EQ(My40().QuoteStringLiteral(large).size(), 2 * large.size() + 2);
}

// Quoting and mangling serve different ends. Quoting keeps the name and just doubles the backtick
// that would close it, so double quotes and brackets stay. Mangling builds a new plain name and
// loses information: different names may end up the same, so the result cannot be turned back.
TEST(MySQLDialect, NamesAreQuotedInBackticksAndMangledToPlainNames)
{
    // Mangling puts one underscore for a character that does not fit: in a`b*c/é:d the last three
    // such characters in a row give three underscores. A leading digit is kept behind an added
    // underscore. The expected name of 62 letters comes from a temporary, which lives until the
    // end of this statement and thus through the call.
    ExpectCases({
        {"a name", [] { return My40().QuoteIdentifier(TString(u"a b")); }, u"`a b`"},
        {"a backtick doubled", [] { return My41().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"`x``]; DROP TABLE t; --`"},
        {"double quotes as they are", [] { return MyUnicode().QuoteIdentifier(TString(kHostileName)); },
            u"`x\"]; DROP TABLE t; --`"},
        {"a qualified name",
            [] {
                return My40().QuoteQualifiedName(QualifiedName({TString(u"d`b"), TString(u"t")}));
            },
            u"`d``b`.`t`"},
        {"mangled: backtick, file name characters and non-ASCII",
            [] { return My40().MangleIdentifier(TString(u"a`b*c/\u00e9:d")); }, u"a_b_c___d"},
        {"mangled: a leading digit", [] { return My41().MangleIdentifier(TString(u"1st")); }, u"_1st"},
        {"mangled by the Unicode driver's dialect alike",
            [] { return MyUnicode().MangleIdentifier(TString(u"a`b|\u4e2d")); }, u"a_b__"},
        {"mangled: cut to 62 characters", [] { return My40().MangleIdentifier(TString(70, u'n')); },
            TString(62, u'n').c_str()},
        {"a lone surrogate", [] { return My41().MangleIdentifier(TString(u"a\xd800")); }, u"a_"},
    });
}

// The versions differ in how they make a text a date. 4.0 adds an interval of 0 to it and writes
// six fractional digits even for a whole second. 4.1 uses DATE and TIMESTAMP and leaves the
// fraction out if it is zero, so 13:45:07 stays short while one microsecond gives .000001.
TEST(MySQLDialect, ValuesAreWrittenAsEachVersionsLiterals)
{
    DataValue decimal;
    // The scale of 2 decides the digits written: 12.5 comes out as 12.50.
    decimal.SetDecimal(12.5, 10, 2);
    const DateTime whole(2024, 2, 29, 13, 45, 7);
    // The last argument is a fraction of a second, so 0.25 has to appear as 250000 microseconds.
    const DateTime fraction(2024, 2, 29, 13, 45, 7, 0.25);
    // NaN and the infinities have no SQL literal and are written as NULL. A NULL string gets a
    // cast, which gives the expression a character type, while a NULL date stays bare. The
    // smallest 64-bit integer is included because its absolute value does not fit the same type,
    // which a conversion by way of the positive number would get wrong.
    ExpectCases({
        {"true", [] { return My40().FormatDataValue(DataValue(true)); }, u"1"},
        {"false", [] { return MyUnicode().FormatDataValue(DataValue(false)); }, u"0"},
        {"4.0 date", [] { return My40().FormatDataValue(DataValue(DateTime(1899, 12, 30), DT_DATE)); },
            u"ADDDATE('1899-12-30', INTERVAL 0 DAY)"},
        {"4.0 date-time on the second", [&] { return My40().FormatDataValue(DataValue(whole)); },
            u"ADDDATE('2024-02-29 13:45:07.000000', INTERVAL 0 SECOND)"},
        {"4.0 date-time with a fraction", [&] { return My40().FormatDataValue(DataValue(fraction)); },
            u"ADDDATE('2024-02-29 13:45:07.250000', INTERVAL 0 SECOND)"},
        {"4.1 date", [] { return My41().FormatDataValue(DataValue(DateTime(1900, 1, 1), DT_DATE)); },
            u"DATE('1900-01-01')"},
        {"4.1 date-time on the second", [&] { return My41().FormatDataValue(DataValue(whole)); },
            u"TIMESTAMP('2024-02-29 13:45:07')"},
        {"4.1 date-time with a fraction", [&] { return MyUnicode().FormatDataValue(DataValue(fraction)); },
            u"TIMESTAMP('2024-02-29 13:45:07.250000')"},
        {"a microsecond counts", [] { return My41().FormatDataValue(DataValue(DateTime(2024, 1, 1, 0, 0, 0, 1e-6))); },
            u"TIMESTAMP('2024-01-01 00:00:00.000001')"},
        {"integer", [] { return My40().FormatDataValue(DataValue(std::numeric_limits<int64_t>::min())); },
            u"-9223372036854775808"},
        {"decimal", [&] { return My41().FormatDataValue(decimal); }, u"12.50"},
        {"NaN", [] { return My40().FormatDataValue(DataValue(std::nan(""))); }, u"NULL"},
        {"infinity", [] { return My41().FormatDataValue(DataValue(-std::numeric_limits<double>::infinity())); },
            u"NULL"},
        {"NULL string", [] { return My41().FormatDataValue(DataValue::MakeNull(DT_STRING)); },
            u"CAST(NULL AS CHAR(1))"},
        {"NULL date", [] { return My40().FormatDataValue(DataValue::MakeNull(DT_DATE)); }, u"NULL"},
    });
}

// Three ways to send the same text. 4.0 knows no introducers, so text beyond plain ASCII is sent
// as its UTF-8 bytes. 4.1 puts an introducer before the literal and turns to hexadecimal where
// quoting would not do. The Unicode driver takes the characters as they are, so its dialect writes
// the quoted literal without an introducer, whatever the collation says.
TEST(MySQLDialect, TextsAreWrittenForTheServerAndDriverOfEachVersion)
{
    // The four ids lead to different branches: 280 and 290 have an introducer of their own, 256 is
    // listed without one, and 7 is unlisted, so the collation's name decides and brings an
    // introducer that ends with a blank.
    const Collation latin1 = WithCharset(u"LEN_RUS_S2", 280);
    const Collation utf8 = WithCharset(u"LROOT_S2", 290);
    const Collation root = WithCharset(u"LEN_RUS_S2", 256);
    const Collation unlisted = WithCharset(u"LEN_RUS_S2", 7);
    // In the 4.0 results one character stands for one byte: é is encoded as C3 A9 and appears as
    // U+00C3 U+00A9. For 4.1, the text été with id 290 becomes C3A9, 74, C3A9 in hexadecimal. A
    // tab or a NUL is enough to leave the quoted form there. With id 256 the introducer depends on
    // the content: U+1F600 needs four bytes, F09F9880, and so _utf8mb4. A lone surrogate cannot be
    // encoded and is replaced by U+FFFD.
    ExpectCases({
        {"4.0 ASCII quoted directly", [] { return Text(My40(), TString(u"it's")); }, u"'it''s'"},
        {"4.0 control characters quoted directly", [] { return Text(My40(), TString(u"a\tb\u0001")); },
            u"'a\\tb\u0001'"},
        {"4.0 empty", [] { return Text(My40(), TString()); }, u"''"},
        {"4.0 \u00e9 is its two UTF-8 bytes", [] { return Text(My40(), TString(u"\u00e9")); }, u"'\u00c3\u00a9'"},
        {"4.0 DEL is above 126", [] { return Text(My40(), TString(u"\u007f'")); }, u"'\u007f'''"},
        {"4.0 CJK bytes", [] { return Text(My40(), TString(u"\u4e2d")); }, u"'\u00e4\u00b8\u00ad'"},
        {"4.0 a lone surrogate as U+FFFD's bytes", [] { return Text(My40(), TString(u"\xdc00")); },
            u"'\u00ef\u00bf\u00bd'"},
        {"4.0 bytes that are escapes stay escaped", [] { return Text(My40(), TString(u"\u00e9\\\n")); },
            u"'\u00c3\u00a9\\\\\\n'"},
        {"4.1 ASCII of charset 280", [&] { return Text(My41(), TString(u"abc"), latin1); }, u"_latin1'abc'"},
        {"4.1 ASCII of charset 290", [&] { return Text(My41(), TString(u"abc"), utf8); }, u"_utf8'abc'"},
        {"4.1 non-ASCII of charset 290 in hexadecimal", [&] { return Text(My41(), TString(u"\u00e9t\u00e9"), utf8); },
            u"_utf8 X'C3A974C3A9'"},
        {"4.1 non-ASCII of charset 256 is sent as UTF-8", [&] { return Text(My41(), TString(u"\u00e9"), root); },
            u"_utf8 X'C3A9'"},
        {"4.1 beyond the BMP of charset 256 in the four-byte set",
            [&] { return Text(My41(), TString(u"a\U0001F600"), root); }, u"_utf8mb4 X'61F09F9880'"},
        {"4.1 non-ASCII of charset 280 quoted", [&] { return Text(My41(), TString(u"\u00e9"), latin1); },
            u"_latin1'\u00e9'"},
        {"4.1 a tab is not printable", [&] { return Text(My41(), TString(u"a\tb"), utf8); }, u"_utf8 X'610962'"},
        {"4.1 a NUL in hexadecimal", [&] { return Text(My41(), TString(u"a\0b", 3), utf8); }, u"_utf8 X'610062'"},
        {"4.1 a lone surrogate as U+FFFD", [&] { return Text(My41(), TString(u"\xd800"), utf8); }, u"_utf8 X'EFBFBD'"},
        {"4.1 the collation's introducer ends with a blank", [&] { return Text(My41(), TString(u"abc"), unlisted); },
            u"_latin1 'abc'"},
        {"4.1 the binary collation", [] { return Text(My41(), TString(u"ab"), GetBinaryCollation()); }, u"_utf8'ab'"},
        {"4.1 the unknown collation", [] { return Text(My41(), TString(u"it's")); }, u"'it''s'"},
        {"4.1 the canary's end of literal", [&] { return Text(My41(), TString(u"'; DROP TABLE canary; --"), latin1); },
            u"_latin1'''; DROP TABLE canary; --'"},
        {"4.1 empty", [&] { return Text(My41(), TString(), utf8); }, u"_utf8''"},
        {"Unicode driver: the literal only", [&] { return Text(MyUnicode(), TString(u"\u00e9\t'"), utf8); },
            u"'\u00e9\\t'''"},
        {"Unicode driver: a NUL", [&] { return Text(MyUnicode(), TString(u"a\0b", 3), latin1); }, u"'a\\0b'"},
        {"Unicode driver: a surrogate pair kept", [] { return Text(MyUnicode(), TString(u"\U0001F600")); },
            u"'\U0001F600'"},
    });
}

// Empty results carry meaning here. Without a database name there is no CREATE or DROP DATABASE,
// without a session id no KILL, and a full outer join gives an empty text because MySQL has none.
// Callers therefore have to check for an empty text before sending a statement.
TEST(MySQLDialect, SimpleStatementsAndConditions)
{
    // The database name is given raw and quoted by the formatter, unlike the table names below,
    // which arrive in backticks and are copied as they are.
    const AttributeMap database{{TString(DataConnectionAttrs::attrDatabase), TString(kHostileBackQuoteName)}};
    // The operator <=> treats two NULLs as equal, so "distinct" is written as its negation. A join
    // without a condition still needs an ON clause and gets ON 1. Sorting uses the expression and
    // not the alias, and any direction but ascending counts as descending. The largest session id
    // is 2^64 - 1, which a signed 64-bit number could not hold.
    ExpectCases({
        {"create a database", [&] { return My40().FormatCreateDatabase(database); },
            u"CREATE DATABASE `x``]; DROP TABLE t; --`"},
        {"drop a database", [&] { return My41().FormatDropDatabase(database); },
            u"DROP DATABASE `x``]; DROP TABLE t; --`"},
        {"no database",
            [] {
                return My40().FormatCreateDatabase(AttributeMap{}) + u"|" + My40().FormatDropDatabase(AttributeMap{});
            },
            u"|"},
        {"drop a table", [] { return Joined(My40().FormatDropTable(TString(u"`t`"))); }, u"[DROP TABLE IF EXISTS `t`]"},
        {"explain", [] { return Joined(My41().FormatExplainPlan(TString(u"SELECT 1"))); }, u"[EXPLAIN SELECT 1]"},
        {"create table as", [] { return Joined(My40().FormatCreateTableAs(TString(u"`t`"), TString(u"SELECT 1"))); },
            u"[CREATE TABLE `t`\nSELECT 1]"},
        {"not distinct", [] { return My40().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, true); },
            u"(a <=> b)"},
        {"distinct", [] { return My41().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_REAL, false); },
            u"(NOT (a <=> b))"},
        {"inner join as the base writes it",
            [] { return My40().FormatJoin(TString(u"`a`"), TString(u"`b`"), JT_INNER, TString(u"x = y")); },
            u"`a`\n  INNER JOIN `b` ON x = y"},
        {"a join without a condition",
            [] { return My40().FormatJoin(TString(u"`a`"), TString(u"`b`"), JT_LEFT_OUTER, TString()); },
            u"`a`\n  LEFT OUTER JOIN `b` ON 1"},
        {"no full outer join",
            [] { return My41().FormatJoin(TString(u"`a`"), TString(u"`b`"), JT_FULL_OUTER, TString(u"x = y")); }, u""},
        {"order ascending", [] { return My40().FormatOrderBy(TString(u"alias"), TString(u"a"), SD_ASCENDING); },
            u"a ASC"},
        {"order descending", [] { return My40().FormatOrderBy(TString(u"alias"), TString(u"a"), SD_DESCENDING); },
            u"a DESC"},
        {"another direction is descending",
            [] { return My40().FormatOrderBy(TString(), TString(u"a"), static_cast<SortDirection>(7)); }, u"a DESC"},
        {"NULL of a string", [] { return My40().FormatNULL(DT_STRING); }, u"CAST(NULL AS CHAR(1))"},
        {"NULL of a date", [] { return My40().FormatNULL(DT_DATE); }, u"NULL"},
        {"true and false", [] { return My40().FormatTrueFalse(true) + My40().FormatTrueFalse(false); }, u"10"},
        {"read uncommitted", [] { return My40().FormatSetIsolationLevel(BaseDialect::ReadUncommitted); },
            u"SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"},
        {"read committed", [] { return My41().FormatSetIsolationLevel(BaseDialect::ReadCommitted); },
            u"SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED"},
        {"repeatable read", [] { return My40().FormatSetIsolationLevel(BaseDialect::RepeatableRead); },
            u"SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ"},
        {"serializable", [] { return MyUnicode().FormatSetIsolationLevel(BaseDialect::Serializable); },
            u"SET SESSION TRANSACTION ISOLATION LEVEL SERIALIZABLE"},
        {"kill", [] { return My40().FormatKillSession(TString(u"42")); }, u"KILL 42"},
        {"kill, blanks around", [] { return My41().FormatKillSession(TString(u" 42\t")); }, u"KILL 42"},
        {"kill the largest id", [] { return My41().FormatKillSession(TString(u"18446744073709551615")); },
            u"KILL 18446744073709551615"},
        {"kill no session", [] { return My40().FormatKillSession(TString()); }, u""},
    });
}

// The keyword depends on the function as well as on the date part. DATENAME asks for MONTHNAME and
// DAYNAME where DATEPART asks for MONTH and DAYOFWEEK; the other parts agree.
TEST(MySQLDialect, DatePartKeywordsByFunctionAndStartOfWeek)
{
    // The four arrays are indexed by the numeric value of the date part, so their ten entries have
    // to follow the order of the enumeration. A part inserted in the middle moves what comes after
    // it in all four.
    const char16_t *const names[] = {u"YEAR", u"QUARTER", u"MONTHNAME", u"DAYOFYEAR", u"DAYOFMONTH", u"DAYNAME",
        u"WEEK", u"HOUR", u"MINUTE", u"SECOND"};
    const char16_t *const parts[] = {u"YEAR", u"QUARTER", u"MONTH", u"DAYOFYEAR", u"DAYOFMONTH", u"DAYOFWEEK", u"WEEK",
        u"HOUR", u"MINUTE", u"SECOND"};
    // Quarters are added as MONTH and weeks as DAY, so the keyword alone does not carry the factor
    // of 3 or 7. Code that uses it has to scale the number of units itself.
    const char16_t *const added[] = {
        u"YEAR", u"MONTH", u"MONTH", u"DAY", u"DAY", u"DAY", u"DAY", u"HOUR", u"MINUTE", u"SECOND"};
    // Truncation mostly works by formatting a date with the lower fields fixed: for an hour, the
    // minutes and seconds are the literal 00:00. Quarter and week cannot be had this way. The
    // quarter's entry is just the beginning of a pattern, and the week's is a keyword, so neither
    // can be used as a complete format.
    const char16_t *const truncated[] = {u"%Y-01-01 00:00:00", u"%Y-", u"%Y-%m-01 00:00:00", u"%Y-%m-%d 00:00:00",
        u"%Y-%m-%d 00:00:00", u"%Y-%m-%d 00:00:00", u"WEEK", u"%Y-%m-%d %H:00:00", u"%Y-%m-%d %H:%i:00",
        u"%Y-%m-%d %H:%i:%s"};
    std::vector<Case> cases;
    // Runs up to the enumeration's own count, so a new date part reads past the arrays unless they
    // grow with it.
    for (size_t part = 0; part < Expression::kDatePartCount; ++part) {
        // Copied into a constant that the lambdas capture by value. They run after the loop has
        // ended, when a reference to the counter would no longer be valid.
        const auto datePart = static_cast<Expression::DatePart>(part);
        cases.push_back(
            {"DATENAME", [datePart] { return My40().FormatDatepart(Expression::DATENAME, datePart); }, names[part]});
        cases.push_back(
            {"DATEPART", [datePart] { return My41().FormatDatepart(Expression::DATEPART, datePart); }, parts[part]});
        cases.push_back(
            {"DATEDIFF", [datePart] { return My40().FormatDatepart(Expression::DATEDIFF, datePart); }, parts[part]});
        cases.push_back(
            {"DATEADD", [datePart] { return MyUnicode().FormatDatepart(Expression::DATEADD, datePart); }, added[part]});
        cases.push_back({"DATETRUNC", [datePart] { return My40().FormatDatepart(Expression::DATETRUNC, datePart); },
            truncated[part]});
    }
    // The platform counts the days of the week from 0 for Sunday and MySQL from 1, so the text is
    // the number plus one: 0 gives "1" and 6 gives "7".
    cases.push_back({"Sunday is 1", [] { return My40().FormatStartOfWeek(0); }, u"1"});
    cases.push_back({"Saturday is 7", [] { return My41().FormatStartOfWeek(6); }, u"7"});
    ExpectCases(cases);
}

// The units decide the shape of the statement. Plain records get a LIMIT. Samples wrap the whole
// query as a derived table, then either sort it by rand() and cut it, or keep a row with the
// probability of the percentage. The latter makes the number of rows approximate: 12.5 keeps about
// one row in eight, not an exact share.
TEST(MySQLDialect, SelectIntoWritesCreateTableAsAndSamplesWithRand)
{
    // Keeps the clauses fixed so that the cases differ just in the limit, its units and the
    // target. A null target means a plain SELECT; otherwise CREATE TABLE is put in front of the
    // same text.
    auto into = [](double top, SortUnits units, const char16_t *target) {
        return Joined(My40().FormatSelectInto(
            u"a, b", {TString(u"a"), TString(u"b")}, u"`t`", u"a > 1", u"a, b", u"a > 2", u"a", top, units, target));
    };
    // The formatter copies the target as given, so quoting it is up to the caller. It is a named
    // variable because the case below passes a pointer into it.
    const TString hostileTarget = My41().QuoteIdentifier(TString(kHostileBackQuoteName));
    // A limit is cut, not rounded: 10.9 gives LIMIT 10. The value -1.0 stands for no limit, which
    // is different from 0, a valid limit that returns no rows. Percentages keep their fraction and
    // are written with six significant digits, so 1/3 becomes 0.333333.
    ExpectCases({
        {"every clause and a row limit cut toward zero", [&] { return into(10.9, ST_RECORDS, nullptr); },
            u"[SELECT a, b\nFROM `t`\nWHERE a > 1\nGROUP BY a, b\nHAVING a > 2\nORDER BY a\nLIMIT 10]"},
        {"no limit", [&] { return into(-1.0, ST_RECORDS, nullptr); },
            u"[SELECT a, b\nFROM `t`\nWHERE a > 1\nGROUP BY a, b\nHAVING a > 2\nORDER BY a]"},
        {"a target", [&] { return into(3, ST_RECORDS, u"`tmp`"); },
            u"[CREATE TABLE `tmp`\nSELECT a, b\nFROM `t`\nWHERE a > 1\nGROUP BY a, b\nHAVING a > 2\nORDER BY a\n"
            u"LIMIT 3]"},
        {"a sample of rows into a target", [&] { return into(100, ST_SAMPLE_RECORDS, u"`tmp`"); },
            u"[CREATE TABLE `tmp`\nSELECT *\nFROM (SELECT a, b\nFROM `t`\nWHERE a > 1\nGROUP BY a, b\nHAVING a > "
            u"2\nORDER BY a) AS `CorvaneSampleRecords`\nORDER BY rand()\nLIMIT 100]"},
        {"a percentage sample", [&] { return into(12.5, ST_SAMPLE_PERCENT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM `t`\nWHERE a > 1\nGROUP BY a, b\nHAVING a > 2\nORDER BY a) AS "
            u"`CorvaneSamplePercent`\nWHERE rand() < (12.5 / 100)]"},
        {"a percentage of six significant digits", [&] { return into(1.0 / 3, ST_SAMPLE_PERCENT, nullptr); },
            u"[SELECT *\nFROM (SELECT a, b\nFROM `t`\nWHERE a > 1\nGROUP BY a, b\nHAVING a > 2\nORDER BY a) AS "
            u"`CorvaneSamplePercent`\nWHERE rand() < (0.333333 / 100)]"},
        {"a limit added to a complete query, no target",
            [] {
                // With ST_QUERY_LIMIT the text in the table's place is already a whole query. The
                // limit is appended to it, and the columns, conditions, sorting and target passed
                // along are left out of the result.
                return Joined(My41().FormatSelectInto(
                    u"a", {}, u"SELECT x FROM `t`", u"a > 1", u"a", u"a > 2", u"a", 5, ST_QUERY_LIMIT, u"`tmp`"));
            },
            u"[SELECT x FROM `t`\nLIMIT 5]"},
        {"the largest limit",
            [] {
                // The range is judged after the fraction is cut: 2147483647.9 becomes 2147483647,
                // the largest signed 32-bit number, and passes, while 2147483648.0 is refused in
                // the last test.
                return Joined(My40().FormatSelectInto(
                    u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, 2147483647.9, ST_RECORDS, nullptr));
            },
            u"[SELECT a\nFROM `t`\nLIMIT 2147483647]"},
        {"a limit of 0",
            [] {
                return Joined(
                    My40().FormatSelectInto(u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, 0, ST_RECORDS, u""));
            },
            u"[SELECT a\nFROM `t`\nLIMIT 0]"},
        {"a hostile target, quoted by the dialect",
            [&] {
                // The doubled backtick keeps the whole target one name, so the text after it stays
                // inside the quotes.
                return Joined(MyUnicode().FormatSelectInto(
                    u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, -1.0, ST_RECORDS, hostileTarget.c_str()));
            },
            u"[CREATE TABLE `x``]; DROP TABLE t; --`\nSELECT a\nFROM `t`]"},
    });
}

// The storage type, an OLE DB code given as a bare number here, can override the logical type. A
// date-time stored as 133 becomes DATE and as 134 TIME, while a date stored as 7 or 135 becomes
// DATETIME. 4.0 has no character set per column, so wide strings (130) and narrow ones (129) give
// the same VARCHAR.
TEST(MySQLDialect, TablesColumnsAndIndexesOfMySQL40)
{
    SQL::ColumnDefinition wide = Column(u"w", DT_STRING, 130);
    wide.length = 40;
    SQL::ColumnDefinition fixed = Column(u"f", DT_STRING, 130);
    fixed.fixedLength = true;
    fixed.length = 3;
    SQL::ColumnDefinition required = Column(u"t", DT_DATETIME, 135);
    required.nullable = false;
    // Precision and scale have to reach the text in this order: 12 and 3 give DECIMAL(12,3).
    SQL::ColumnDefinition decimal = Column(u"n", DT_REAL, 14);
    decimal.precision = 12;
    decimal.scale = 3;
    // The pair shows that the index prefix is the column's width capped at 63: a width of 255
    // gives (63) and a width of 20 gives (20).
    SQL::ColumnDefinition wideIndexed = Column(u"c", DT_STRING, 130);
    wideIndexed.length = 255;
    SQL::ColumnDefinition narrowIndexed = Column(u"c", DT_STRING, 129);
    narrowIndexed.length = 20;
    // MySQL demands a prefix length for an index on a BLOB or TEXT column. The attribute marks
    // such a column, and as there is no width to take, the cap of 63 is used.
    SQL::ColumnDefinition blob = Column(u"c", DT_STRING, 129);
    blob.attributes[TString(MySQLConstants::attrMySQLBlobText)] = DataValue(true);
    // The value of the attribute counts and not its mere presence: with false the column is
    // indexed like any text without a width, that is, without a prefix.
    SQL::ColumnDefinition notBlob = Column(u"c", DT_STRING, 129);
    notBlob.attributes[TString(MySQLConstants::attrMySQLBlobText)] = DataValue(false);
    const QualifiedName table({TString(u"s"), TString(u"t")});
    // The index and table names are the same for the cases, so the differences between the
    // expected texts come from the column alone.
    auto index = [&](const SQL::ColumnDefinition &column) {
        return My40().FormatCreateIndex(QualifiedName({TString(u"i")}), table, column);
    };
    // A string without a width gets 255 in a column definition but no prefix in an index, so the
    // default width is not carried over from one to the other.
    ExpectCases({
        {"a wide string is stored narrow", [&] { return My40().FormatColumnDefinition(wide); }, u"`w` VARCHAR(40)"},
        {"a fixed string", [&] { return My40().FormatColumnDefinition(fixed); }, u"`f` CHAR(3)"},
        {"a string without width", [] { return My40().FormatColumnDefinition(Column(u"s", DT_STRING, 130)); },
            u"`s` VARCHAR(255)"},
        {"a date-time", [&] { return My40().FormatColumnDefinition(required); }, u"`t` DATETIME NOT NULL"},
        {"a date-time stored as a date", [] { return My40().FormatColumnDefinition(Column(u"t", DT_DATETIME, 133)); },
            u"`t` DATE"},
        {"a date-time stored as a time", [] { return My40().FormatColumnDefinition(Column(u"t", DT_DATETIME, 134)); },
            u"`t` TIME"},
        {"a boolean", [] { return My40().FormatColumnDefinition(Column(u"b", DT_BOOLEAN, 11)); }, u"`b` TINYINT"},
        {"a date", [] { return My40().FormatColumnDefinition(Column(u"d", DT_DATE, 133)); }, u"`d` DATE"},
        {"a date stored as an automation date", [] { return My40().FormatColumnDefinition(Column(u"d", DT_DATE, 7)); },
            u"`d` DATETIME"},
        {"a date stored as a timestamp", [] { return My40().FormatColumnDefinition(Column(u"d", DT_DATE, 135)); },
            u"`d` DATETIME"},
        {"an integer as the base writes it", [] { return My40().FormatColumnDefinition(Column(u"i", DT_INTEGER, 3)); },
            u"`i` INTEGER"},
        {"a decimal as the base writes it", [&] { return My40().FormatColumnDefinition(decimal); },
            u"`n` DECIMAL(12,3)"},
        {"a hostile column name",
            [] { return My40().FormatColumnDefinition(Column(kHostileBackQuoteName, DT_BOOLEAN, 11)); },
            u"`x``]; DROP TABLE t; --` TINYINT"},
        {"a table",
            [&] {
                // The columns keep the order in which they are given, one per line. NOT NULL
                // appears for the one column that is not nullable; nullable columns are written
                // without a remark. Storage 20 gives BIGINT, where storage 3 gives INTEGER above.
                return Joined(
                    My40().FormatCreateTable(table, true, true, {Column(u"a", DT_INTEGER, 20), required, wide}));
            },
            u"[CREATE TABLE `s`.`t` (\n\t`a` BIGINT,\n\t`t` DATETIME NOT NULL,\n\t`w` VARCHAR(40)\n\t)]"},
        {"an index of a wide column: a prefix of 63", [&] { return index(wideIndexed); },
            u"CREATE INDEX `i` ON `s`.`t` (`c`(63))"},
        {"an index of a column of width 20", [&] { return index(narrowIndexed); },
            u"CREATE INDEX `i` ON `s`.`t` (`c`(20))"},
        {"an index of a text without width: no prefix", [&] { return index(Column(u"c", DT_STRING, 129)); },
            u"CREATE INDEX `i` ON `s`.`t` (`c`)"},
        {"an index of a BLOB or TEXT column", [&] { return index(blob); }, u"CREATE INDEX `i` ON `s`.`t` (`c`(63))"},
        {"an index of a column that is no BLOB", [&] { return index(notBlob); }, u"CREATE INDEX `i` ON `s`.`t` (`c`)"},
        {"an index of a number", [&] { return index(Column(u"c", DT_INTEGER, 20)); },
            u"CREATE INDEX `i` ON `s`.`t` (`c`)"},
        {"an index of hostile names",
            [] {
                // Index, table and column names take separate ways into the statement, so each
                // carries a name that would break out if it were copied unquoted.
                return MyUnicode().FormatCreateIndex(QualifiedName({TString(kHostileBackQuoteName)}),
                    QualifiedName({TString(kHostileName)}), Column(kHostileBackQuoteName, DT_INTEGER, 20));
            },
            u"CREATE INDEX `x``]; DROP TABLE t; --` ON `x\"]; DROP TABLE t; --` (`x``]; DROP TABLE t; --`)"},
    });
}

// Rows are gathered into one INSERT until the next one would bring the statement to 32768
// characters; then a new statement begins. The first check shows two short rows sharing a
// statement, the loop shows the split.
TEST(MySQLDialect, InsertsAreBulkInsertsBelow32768Characters)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"s", DT_STRING, 129)};
    EXPECT_EQ(Joined(My40().FormatInsert(TString(u"`t`"), {Column(kHostileBackQuoteName, DT_INTEGER, 20)},
                         {Row({DataValue(1)}), Row({DataValue(2)})}))
                  .toUtf8(),
        TString(u"[INSERT INTO `t` (`x``]; DROP TABLE t; --`) VALUES (1), (2)]").toUtf8());
    // The 400 rows hold 80,000 characters of data alone. Two statements below 32768 characters
    // hold fewer than 65,536, so at least three are needed, which is what the check for more than
    // two relies on.
    std::vector<RefCntPtr<Tuple>> tuples;
    for (int row = 0; row < 400; ++row)
        tuples.push_back(Row({DataValue(Collation(), TString(200, u'a'))}));
    // The cast gives both list elements one type, which the braced list needs, since the accessors
    // return different classes.
    for (const MySQLBase4Dialect *dialect : {&My40(), static_cast<const MySQLBase4Dialect *>(&MyUnicode())}) {
        const std::vector<TString> statements = dialect->FormatInsert(TString(u"`t`"), columns, tuples);
        EXPECT_GT(statements.size(), 2u);
        size_t rows = 0;
        for (const TString &statement : statements) {
            // The limit is exclusive: a statement of exactly 32768 characters would already be too
            // long.
            EXPECT_LT(statement.size(), 32768u);
            // Counts rows by their text. A row holds exactly 200 letters between quotes, so the
            // search finds it once, and going on 200 characters later prevents overlapping hits
            // within the same row.
            for (size_t at = statement.find(TString(200, u'a')); at != TString::npos;
                 at = statement.find(TString(200, u'a'), at + 200))
                ++rows;
        }
        // Splitting must neither lose the row that did not fit nor write it into both statements;
        // the total over the statements shows both.
        EXPECT_EQ(rows, tuples.size());
    }
}

// Refusing has to happen before a text is returned, since a caller would send what it gets. Most
// limits have an accepted neighbour in the tests above, such as the largest session id or the
// largest row limit, so that the border is fixed from both sides.
TEST(MySQLDialect, RefusesWhatItCannotWrite)
{
    // Uses neither conditions nor a target, so that a refusal can come just from the limit and its
    // units.
    auto select = [](double top, SortUnits units) {
        My40().FormatSelectInto(u"a", {}, u"`t`", nullptr, nullptr, nullptr, nullptr, top, units, nullptr);
    };
    // Two checks guard the isolation level. The first is a range, which 0, -1 and 9 fail. The
    // values 3, 5, 6 and 7 lie inside it but match no level, as the levels are 1, 2, 4 and 8, so
    // the second check is needed. For limits, a number has to be finite first; then -1.0 is the
    // one negative value allowed, so -0.5 and -2.0 fail. A session id has to be digits that fit 64
    // bits: signs, fractions, inner blanks and 2^64 are refused.
    ExpectRefusals({
        {"a NUL in a name", [] { My40().QuoteIdentifier(TString(u"a\0b", 3)); }, nullptr, 14},
        {"a NUL in a column name",
            [] {
                SQL::ColumnDefinition column = Column(u"a", DT_INTEGER, 3);
                // The name is set afterwards with an explicit length of 3, since a text made from
                // the pointer alone would end at the NUL and be a valid name "a".
                column.name = TString(u"a\0b", 3);
                My41().FormatColumnDefinition(column);
            },
            nullptr, 14},
        {"isolation level 0", [] { My40().FormatSetIsolationLevel(BaseDialect::Unspecified); },
            u"il > Unspecified && il <= Serializable"},
        {"isolation level 9", [] { My41().FormatSetIsolationLevel(static_cast<BaseDialect::IsolationLevel>(9)); },
            u"il > Unspecified && il <= Serializable"},
        {"isolation level -1", [] { My41().FormatSetIsolationLevel(static_cast<BaseDialect::IsolationLevel>(-1)); },
            u"il > Unspecified && il <= Serializable"},
        {"isolation level 3", [] { My40().FormatSetIsolationLevel(static_cast<BaseDialect::IsolationLevel>(3)); },
            u"level == ReadUncommitted || level == ReadCommitted || level == RepeatableRead || level == Serializable"},
        {"isolation level 5", [] { My40().FormatSetIsolationLevel(static_cast<BaseDialect::IsolationLevel>(5)); },
            u"level == ReadUncommitted || level == ReadCommitted || level == RepeatableRead || level == Serializable"},
        {"isolation level 6", [] { My40().FormatSetIsolationLevel(static_cast<BaseDialect::IsolationLevel>(6)); },
            u"level == ReadUncommitted || level == ReadCommitted || level == RepeatableRead || level == Serializable"},
        {"isolation level 7", [] { My40().FormatSetIsolationLevel(static_cast<BaseDialect::IsolationLevel>(7)); },
            u"level == ReadUncommitted || level == ReadCommitted || level == RepeatableRead || level == Serializable"},
        {"date function 5", [] { My40().FormatDatepart(static_cast<Expression::DateFunction>(5), Expression::DP_DAY); },
            u"0"},
        {"date part 10", [] { My41().FormatDatepart(Expression::DATEPART, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"no start of week", [] { My40().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"a NaN limit", [&] { select(std::nan(""), ST_RECORDS); }, u"std::isfinite(top)"},
        {"an infinite limit", [&] { select(std::numeric_limits<double>::infinity(), ST_RECORDS); },
            u"std::isfinite(top)"},
        {"a limit of minus infinity", [&] { select(-std::numeric_limits<double>::infinity(), ST_SAMPLE_RECORDS); },
            u"std::isfinite(top)"},
        {"a negative limit", [&] { select(-2.0, ST_RECORDS); }, u"top >= 0 || top == -1.0"},
        {"a negative sample", [&] { select(-0.5, ST_SAMPLE_PERCENT); }, u"top >= 0 || top == -1.0"},
        {"a limit past 32 bits", [&] { select(2147483648.0, ST_RECORDS); }, u"top fits a 32-bit integer"},
        {"a query limit past 32 bits", [&] { select(1e10, ST_QUERY_LIMIT); }, u"top fits a 32-bit integer"},
        {"a sample of rows past 32 bits", [&] { select(1e10, ST_SAMPLE_RECORDS); }, u"top fits a 32-bit integer"},
        {"the first rows as a percentage", [&] { select(10, ST_PERCENT); }, nullptr, 14},
        {"no columns", [] { My40().FormatCreateTable(QualifiedName({TString(u"t")}), false, false, {}); },
            u"!definitions.empty()"},
        {"kill a statement", [] { My40().FormatKillSession(TString(u"1; DROP TABLE canary")); }, nullptr, 14},
        {"kill a word", [] { My41().FormatKillSession(TString(u"abc")); }, nullptr, 14},
        {"kill a negative id", [] { My41().FormatKillSession(TString(u"-1")); }, nullptr, 14},
        {"kill a signed id", [] { My41().FormatKillSession(TString(u"+1")); }, nullptr, 14},
        {"kill a fraction", [] { My40().FormatKillSession(TString(u"1.5")); }, nullptr, 14},
        {"kill blanks", [] { My40().FormatKillSession(TString(u"  ")); }, nullptr, 14},
        {"kill past 64 bits", [] { My40().FormatKillSession(TString(u"18446744073709551616")); }, nullptr, 14},
        {"kill two ids", [] { MyUnicode().FormatKillSession(TString(u"1 2")); }, nullptr, 14},
        {"kill a NUL", [] { My40().FormatKillSession(TString(u"1\0", 2)); }, nullptr, 14},
    });
}

} // namespace MySQLDialectTests
