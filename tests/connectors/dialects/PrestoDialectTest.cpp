// The Presto dialect: its record, and what it writes, construct by construct. There is no Presto or
// Athena server here: the texts are transcribed from what the dialect is to write.
#include "connectors/presto/PrestoDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/ConcatLiteral.h"
#include "tests/connectors/dialects/DialectCaseTable.h"

#include <cmath>

namespace {

using namespace DialectCases;
using Expression::Type;

// Returns the derived type, so the cases can call Presto's own members, and needs no capture in
// the lambdas below.
const PrestoDialect &Presto()
{
    return *PrestoDialect::Singleton();
}

// Takes the path of a text value, which can end in a CONCAT of pieces. QuoteStringLiteral is a
// separate path: it refuses a NUL, which this one writes as a byte.
TString PrestoLiteralOf(const TString &text)
{
    return Presto().FormatDataValue(DataValue(Collation(), text));
}

TEST(PrestoDialect, OneInstanceOnItsOwnRecordWithHivesClass)
{
    EXPECT_EQ(PrestoDialect::Singleton(), &Presto());
    // The cast gives both pointers a common type. Equality would mean that Presto's calls end up
    // on Hive's instance.
    EXPECT_NE(static_cast<const BaseDialect *>(&Presto()), HiveDialect::Singleton());
    // Equal addresses show one lasting record, not a new one for each call.
    EXPECT_EQ(&PrestoDialect::GetProperties(), &PrestoDialect::GetProperties());
    EXPECT_EQ(Presto().GetClass().toUtf8(), TString(HiveConstants::valueClassAttr).toUtf8());
    EXPECT_EQ(Presto().GetVersion(), VersionNumber());
    EXPECT_TRUE(Presto().GetDialectProperties() == PrestoDialect::GetProperties());
    // The list in the next test adds up to the same number: 10 from 0 to 9, 11 from 14 to 24 and 4
    // from 41 to 44.
    EXPECT_EQ(Presto().GetSupportedAggTypes().size(), 25u);
    EXPECT_EQ(Presto().GetMaxIdentifierLength(), 18);
    // The record names no quote: the dialect quotes in its own QuoteIdentifier.
    EXPECT_FALSE(Presto().GetDialectLimitations().quotesIdentifiers);
    // Hive's own limit has to stay as it was: Presto's record may change a copy, but not the
    // record it starts from.
    EXPECT_EQ(HiveDialect::GetProperties().maxIdentifierLength, 63);
}

TEST(PrestoDialect, TheRecordIsHivesButForFourMembers)
{
    // Starting from a copy of Hive's record means that a later change to Hive's other members is
    // expected of Presto too. Only the members assigned below are pinned to values here.
    GenericODBC::DialectProperties expected = HiveDialect::GetProperties();
    expected.maxIdentifierLength = 18; // 3
    expected.flag4 = true; // 10
    expected.supportedAggregations = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 41, 42, 43, 44};
    expected.smallSetA = {0, 1, 2, 3}; // 28
    EXPECT_TRUE(PrestoDialect::GetProperties() == expected);
    EXPECT_TRUE(PrestoDialect::GetProperties().identifierQuote.empty());
    // The characters that a mangled name is made of: the mangling cases below lower the capitals
    // and turn blanks and punctuation into underscores.
    EXPECT_EQ(PrestoDialect::GetProperties().identifierChars.toUtf8(), "_abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_FALSE(PrestoDialect::GetProperties().flag1);
}

TEST(PrestoDialectCases, NamesAndLiteralsAreOneTokenWhateverTheyHold)
{
    // A name doubles the double quotes inside it and a literal its single quotes, so neither can
    // end early: a"b becomes "a""b". Backslashes and percent signs pass through unchanged. The
    // mangled hostile name shows the cut: x, four underscores for the double quote, bracket,
    // semicolon and blank, then drop_table_t and one more underscore make 18 characters, and the
    // rest is dropped.
    ExpectCases({
        {"identifier", [] { return Presto().QuoteIdentifier(TString(u"Order Total")); }, u"\"Order Total\""},
        {"identifier with a double quote", [] { return Presto().QuoteIdentifier(TString(u"a\"b")); }, u"\"a\"\"b\""},
        {"identifier ending a statement", [] { return Presto().QuoteIdentifier(TString(u"x\"; DROP TABLE t; --")); },
            u"\"x\"\"; DROP TABLE t; --\""},
        {"hostile name", [] { return Presto().QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"hostile back-quoted name", [] { return Presto().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"\"x`]; DROP TABLE t; --\""},
        {"qualified name",
            [] {
                // Each part is quoted by itself and the dot stays outside the quotes, so a quote
                // in the second part cannot reach into the first.
                return Presto().QuoteQualifiedName(QualifiedName({TString(u"db"), TString(u"t\"")}));
            },
            u"\"db\".\"t\"\"\""},
        {"literal with a quote", [] { return Presto().QuoteStringLiteral(TString(u"O'Neil")); }, u"'O''Neil'"},
        {"literal with a backslash", [] { return Presto().QuoteStringLiteral(TString(u"C:\\t\\n")); }, u"'C:\\t\\n'"},
        // No backslash escapes: the quote after the backslash is doubled, so the text stays one literal.
        {"literal with a backslash before a quote", [] { return Presto().QuoteStringLiteral(TString(u"a\\'b")); },
            u"'a\\''b'"},
        {"literal ending a statement", [] { return Presto().QuoteStringLiteral(TString(u"\\'); DROP TABLE t; --")); },
            u"'\\''); DROP TABLE t; --'"},
        {"literal of a hostile name", [] { return Presto().QuoteStringLiteral(TString(kHostileName)); },
            u"'x\"]; DROP TABLE t; --'"},
        {"literal with placeholders", [] { return Presto().QuoteStringLiteral(TString(u"%1 %")); }, u"'%1 %'"},
        {"mangled name cut to 18", [] { return Presto().MangleIdentifier(TString(u"A Very Long Column Name")); },
            u"a_very_long_column"},
        {"mangled hostile name", [] { return Presto().MangleIdentifier(TString(kHostileName)); },
            u"x____drop_table_t_"},
    });
}

TEST(PrestoDialectCases, ValuesAreWrittenAsPrestoReadsThem)
{
    // Typed as a date, so only the day is written. The value below is given no type and comes out
    // as a timestamp, its 0.25 seconds as the six digits 250000.
    const DataValue leapDay(DateTime(2024, 2, 29), DT_DATE);
    const DataValue quarter(DateTime(2024, 2, 29, 13, 14, 15, 0.25));
    // Text is cut into runs: printable ASCII stays a quoted piece, other characters become the hex
    // of their UTF-8 bytes, such as c3a9 for U+00E9, and CONCAT wraps the pieces even when there
    // is just one. Wholly printable text needs no CONCAT. A whole real keeps its point, so it is
    // not read as an integer. The NUL case passes the length 3, because a string built from the
    // bare pointer would end at the NUL.
    ExpectCases({
        {"true", [] { return Presto().FormatDataValue(DataValue(true)); }, u"true"},
        {"whole real", [] { return Presto().FormatDataValue(DataValue(3.0)); }, u"3."},
        {"date", [&] { return Presto().FormatDataValue(leapDay); }, u"CAST('2024-02-29' AS DATE)"},
        {"timestamp with milliseconds", [&] { return Presto().FormatDataValue(quarter); },
            u"CAST('2024-02-29 13:14:15.250000' AS TIMESTAMP)"},
        {"printable text", [] { return PrestoLiteralOf(TString(u"O'Neil \\")); }, u"'O''Neil \\'"},
        {"empty text", [] { return PrestoLiteralOf(TString()); }, u"''"},
        {"accented letter", [] { return PrestoLiteralOf(TString(u"\u00e9")); }, u"CONCAT(from_utf8(from_hex('c3a9')))"},
        {"a quote and a backslash in a run", [] { return PrestoLiteralOf(TString(u"it's \u00e9\\")); },
            u"CONCAT('it''s ', from_utf8(from_hex('c3a9')), '\\')"},
        {"control byte between runs",
            [] {
                // Written as two literals because a hex escape takes in every hex digit after it:
                // with the c attached, \x01c would be a single character.
                return PrestoLiteralOf(TString(u"ab\x01"
                                               u"c"));
            },
            u"CONCAT('ab', from_utf8(from_hex('01')), 'c')"},
        {"NUL", [] { return PrestoLiteralOf(TString(std::u16string(u"a\0b", 3))); },
            u"CONCAT('a', from_utf8(from_hex('00')), 'b')"},
        {"lone surrogate",
            [] {
                // Half of a surrogate pair has no UTF-8 form, so the replacement character U+FFFD,
                // bytes ef bf bd, stands in its place. This one text does not come back as it went
                // in.
                return PrestoLiteralOf(TString(std::u16string{u'x', char16_t(0xD800)}));
            },
            u"CONCAT('x', from_utf8(from_hex('efbfbd')))"},
        {"four-byte character", [] { return PrestoLiteralOf(TString(u"\U0001F600")); },
            u"CONCAT(from_utf8(from_hex('f09f9880')))"},
    });
}

TEST(PrestoDialectCases, EveryStringLiteralRebuildsItsTextInFull)
{
    // The cases above pin the exact SQL of chosen texts. This hands the dialect itself to a
    // helper, together with the form that Presto's literals take.
    ExpectEveryLiteralRebuildsItsText(Presto(), kPrestoLiteralForm);
}

TEST(PrestoDialectCases, JoinsAreThePlatformsAndIntegerPartsGoTowardZero)
{
    // The integer part picks its function by sign: 2.7 goes through FLOOR to 2 and -2.7 through
    // CEIL to -2, where FLOOR alone would give -3. The operand is written three times, and a %1
    // inside it must stay as text in each place. An inner join needs a condition in the grammar,
    // so an empty one becomes ON true. The last argument of FormatIsDistinct set to true gives the
    // NOT form.
    ExpectCases({
        {"inner join", [] { return Presto().FormatJoin(TString(u"a"), TString(u"b"), JT_INNER, TString(u"k = j")); },
            u"a\n  INNER JOIN b ON k = j"},
        {"inner join without a condition",
            [] { return Presto().FormatJoin(TString(u"\"a\""), TString(u"\"b\""), JT_INNER, TString()); },
            u"\"a\"\n  INNER JOIN \"b\" ON true"},
        {"left outer join",
            [] { return Presto().FormatJoin(TString(u"a"), TString(u"b"), JT_LEFT_OUTER, TString(u"c")); },
            u"a\n  LEFT OUTER JOIN b ON c"},
        {"full outer join",
            [] { return Presto().FormatJoin(TString(u"a"), TString(u"b"), JT_FULL_OUTER, TString(u"c")); },
            u"a\n  FULL OUTER JOIN b ON c"},
        {"integer part", [] { return Presto().FormatIntegerPart(TString(u"x")); },
            u"CAST(CASE WHEN x >=0 THEN FLOOR(x) ELSE CEIL(x) END AS BIGINT)"},
        {"integer part of a placeholder text", [] { return Presto().FormatIntegerPart(TString(u"'%1'")); },
            u"CAST(CASE WHEN '%1' >=0 THEN FLOOR('%1') ELSE CEIL('%1') END AS BIGINT)"},
        {"if-then-else, Hive's", [] { return Presto().GetIfThenElseFormula(Type::Int); }, u"IF(%1,%2,%3)"},
        {"distinct, null-safe",
            [] { return Presto().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_STRING, false); },
            u"(a IS DISTINCT FROM b)"},
        {"not distinct, null-safe",
            [] { return Presto().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, true); },
            u"(a IS NOT DISTINCT FROM b)"},
        {"order, Hive's", [] { return Presto().FormatOrderBy(TString(u"alias"), TString(u"a"), SD_DESCENDING); },
            u"a DESC"},
    });
}

TEST(PrestoDialectCases, SelectIntoSamplesThePercentageOrLimitsItsRows)
{
    // The sample follows the aliased table in FROM, the only place Presto's grammar takes it; a
    // sample of rows ordered by rand() in the place of the given order.
    auto select = [](double top, SortUnits units) {
        // Holds every clause fixed, so the cases differ only in the number and its unit.
        // FormatSelectInto returns a sequence of statements, and the SELECT is its first.
        return Presto()
            .FormatSelectInto(u"a", {TString(u"unused")}, u"\"c\".\"t\" \"x\"", u"b > 1", nullptr, nullptr, u"a", top,
                units, u"\"s\"")
            .front();
    };
    // The text up to the table is kept apart because a sample goes between it and WHERE, while a
    // row limit is appended after ORDER BY.
    const TString head(u"SELECT a\nINTO \"s\"\nFROM \"c\".\"t\" \"x\"");
    const TString none = head + u"\nWHERE b > 1\nORDER BY a";
    auto sampled = [&](const char16_t *percent) {
        return head + u" TABLESAMPLE BERNOULLI(" + percent + u")\nWHERE b > 1\nORDER BY a";
    };
    // Holds the sample at 10 percent and varies the table. A null clause is left out together with
    // its keyword, so neither INTO nor WHERE appears in these texts.
    auto from = [](const char16_t *table) {
        return Presto()
            .FormatSelectInto(u"a", {}, table, nullptr, nullptr, nullptr, nullptr, 10.0, ST_SAMPLE_PERCENT, nullptr)
            .front();
    };
    // Fractions are cut off, not rounded: 12.9 percent samples 12 and 7.9 rows become LIMIT 7.
    // Half a percent is therefore written as 0 and yields no rows, whereas exactly 0 or a negative
    // percentage writes no sample and yields all rows. The c_str() pointers refer to temporary
    // strings that live until this whole statement ends, so the expected texts cannot be moved
    // into a list built beforehand without keeping the strings alive.
    ExpectCases({
        {"10 percent", [&] { return select(10.0, ST_PERCENT); }, sampled(u"10").c_str()},
        {"10 percent sampled", [&] { return select(10.0, ST_SAMPLE_PERCENT); }, sampled(u"10").c_str()},
        {"12.9 percent", [&] { return select(12.9, ST_PERCENT); }, sampled(u"12").c_str()},
        {"100 percent", [&] { return select(100.0, ST_SAMPLE_PERCENT); }, sampled(u"100").c_str()},
        // As specified: below 1 percent the sample is empty.
        {"half a percent", [&] { return select(0.5, ST_PERCENT); }, sampled(u"0").c_str()},
        {"no limit", [&] { return select(-1.0, ST_PERCENT); }, none.c_str()},
        {"0 percent", [&] { return select(0.0, ST_PERCENT); }, none.c_str()},
        {"-5 percent sampled", [&] { return select(-5.0, ST_SAMPLE_PERCENT); }, none.c_str()},
        {"100 rows at random: rand() replaces the given order", [&] { return select(100.0, ST_SAMPLE_RECORDS); },
            (head + u"\nWHERE b > 1\nORDER BY rand()\nLIMIT 100").c_str()},
        {"7 rows", [&] { return select(7.9, ST_RECORDS); }, (none + u"\nLIMIT 7").c_str()},
        {"3 rows of a query", [&] { return select(3.0, ST_QUERY_LIMIT); }, (none + u"\nLIMIT 3").c_str()},
        {"a table without an alias", [&] { return from(u"\"t\""); }, u"SELECT a\nFROM \"t\" TABLESAMPLE BERNOULLI(10)"},
        {"an alias after AS", [&] { return from(u"\"t\" AS \"x\""); },
            u"SELECT a\nFROM \"t\" AS \"x\" TABLESAMPLE BERNOULLI(10)"},
        {"a hostile table name stays one name",
            [&] { return from(Presto().QuoteIdentifier(TString(kHostileName)).c_str()); },
            u"SELECT a\nFROM \"x\"\"]; DROP TABLE t; --\" TABLESAMPLE BERNOULLI(10)"},
        {"every clause, a caller-quoted hostile target",
            [] {
                // -1 as a number of rows stands for no limit, so nothing follows ORDER BY. The
                // target is quoted here by the caller, and FormatSelectInto puts it in as given.
                return Presto()
                    .FormatSelectInto(u"a", {}, u"\"t\"", u"b", u"a", u"COUNT(*) > 1", u"a", -1.0, ST_RECORDS,
                        Presto().QuoteIdentifier(TString(kHostileName)).c_str())
                    .front();
            },
            u"SELECT a\nINTO \"x\"\"]; DROP TABLE t; --\"\nFROM \"t\"\nWHERE b\nGROUP BY a\nHAVING COUNT(*) > "
            u"1\nORDER BY a"},
    });
    // The sample is appended to the table text, so that text has to be a single table name with at
    // most an alias. After a join it would land behind the ON condition instead of behind a table,
    // and with no table there is nothing to sample.
    ExpectRefusals({
        {"a sample of a join", [&] { from(u"\"a\"\n  INNER JOIN \"b\" ON true"); }, nullptr, 14},
        {"a sample of a subquery", [&] { from(u"(SELECT 1) \"x\""); }, nullptr, 14},
        {"a sample of no table", [&] { from(nullptr); }, nullptr, 14},
        {"a back-quoted name is not Presto's", [&] { from(u"`t`"); }, nullptr, 14},
    });
}

TEST(PrestoDialectCases, APercentageAboveAllRowsWritesNoSample)
{
    // The bound is tested before the fraction is cut off: 100.5 cut first would be 100 and would
    // still write TABLESAMPLE BERNOULLI(100). 100 itself keeps its sample, as the test above
    // shows, because it is the highest percentage that BERNOULLI takes.
    ExpectCases({
        {"150 percent",
            [] {
                return Presto()
                    .FormatSelectInto(
                        u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, 150.0, ST_PERCENT, nullptr)
                    .front();
            },
            u"SELECT a\nFROM \"t\""},
        {"100.5 percent sampled",
            [] {
                return Presto()
                    .FormatSelectInto(
                        u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, 100.5, ST_SAMPLE_PERCENT, nullptr)
                    .front();
            },
            u"SELECT a\nFROM \"t\""},
    });
}

TEST(PrestoDialectCases, ColumnTypes)
{
    // A column is described by its value type and a storage number, and both can matter: the
    // integer stored as 16 comes out as TINYINT, not as the BIGINT that FormatTypeName gives for
    // an integer.
    auto column = [](DataType type, int32_t storage) {
        return Presto().FormatColumnDefinition(Column(u"c", type, storage));
    };
    // An unknown type yields an empty text without even the column's name, so a caller has to
    // check for it before joining definitions with commas. Dates take their own path to TIMESTAMP,
    // hence the second hostile name: the quoting has to hold there too.
    ExpectCases({
        {"date", [&] { return column(DT_DATE, 133); }, u"\"c\" TIMESTAMP"},
        {"timestamp", [&] { return column(DT_DATETIME, 135); }, u"\"c\" TIMESTAMP"},
        {"string", [&] { return column(DT_STRING, 130); }, u"\"c\" STRING"},
        {"one-byte integer", [&] { return column(DT_INTEGER, 16); }, u"\"c\" TINYINT"},
        {"eight-byte real", [&] { return column(DT_REAL, 5); }, u"\"c\" DOUBLE"},
        {"boolean", [&] { return column(DT_BOOLEAN, 11); }, u"\"c\" BOOLEAN"},
        {"unknown type", [&] { return column(DT_UNKNOWN, 0); }, u""},
        {"hostile name", [] { return Presto().FormatColumnDefinition(Column(kHostileName, DT_STRING, 130)); },
            u"\"x\"\"]; DROP TABLE t; --\" STRING"},
        {"hostile name of a date", [] { return Presto().FormatColumnDefinition(Column(kHostileName, DT_DATE, 133)); },
            u"\"x\"\"]; DROP TABLE t; --\" TIMESTAMP"},
    });
}

TEST(PrestoDialectCases, ConversionsTypeNamesAndTypedNulls)
{
    // The operand is the bare name e, so the expected texts show exactly where a conversion adds
    // parentheses and where it returns the operand untouched.
    auto convert = [](Type from, Type to) { return Presto().AddCorvaneTypeConversion(TString(u"e"), from, to); };
    // TRY_CAST turns unreadable text into NULL, where a plain CAST, used for dates and timestamps,
    // fails the query. Text to integer goes through DOUBLE so that '3.7' gives 3 and '-3.7' gives
    // -3; for 'abc' the comparison with NULL is not true, the ELSE branch runs and CEIL of NULL
    // stays NULL. Numbers become timestamps as seconds since 1970. A date passes unchanged as a
    // timestamp, but the way back needs a CAST to drop the time.
    ExpectCases({
        {"text to timestamp", [&] { return convert(Type::Str, Type::DateTime); }, u"CAST(e AS TIMESTAMP)"},
        {"text to date", [&] { return convert(Type::Str, Type::Date); }, u"CAST(e AS DATE)"},
        {"text to real", [&] { return convert(Type::Str, Type::Real); }, u"TRY_CAST(e AS DOUBLE)"},
        {"text to integer", [&] { return convert(Type::Str, Type::Int); },
            u"CAST(CASE WHEN TRY_CAST((e) AS DOUBLE) >= 0 THEN FLOOR(TRY_CAST((e) AS DOUBLE)) ELSE CEIL(TRY_CAST((e) AS "
            u"DOUBLE)) END AS BIGINT)"},
        {"integer to timestamp", [&] { return convert(Type::Int, Type::DateTime); }, u"FROM_UNIXTIME(e)"},
        {"integer to date", [&] { return convert(Type::Int, Type::Date); }, u"CAST(FROM_UNIXTIME(e) AS DATE)"},
        {"real to timestamp", [&] { return convert(Type::Real, Type::DateTime); },
            u"FROM_UNIXTIME(CAST((e) AS BIGINT))"},
        {"real to date", [&] { return convert(Type::Real, Type::Date); },
            u"CAST(FROM_UNIXTIME(CAST((e) AS BIGINT)) AS DATE)"},
        {"real to integer", [&] { return convert(Type::Real, Type::Int); },
            u"CAST(CASE WHEN e >=0 THEN FLOOR(e) ELSE CEIL(e) END AS BIGINT)"},
        {"date to integer", [&] { return convert(Type::Date, Type::Int); }, u"TO_UNIXTIME(e)"},
        {"date to real", [&] { return convert(Type::Date, Type::Real); }, u"CAST(TO_UNIXTIME(e) AS DOUBLE)"},
        {"date to timestamp", [&] { return convert(Type::Date, Type::DateTime); }, u"e"},
        {"date to date", [&] { return convert(Type::Date, Type::Date); }, u"e"},
        {"timestamp to integer", [&] { return convert(Type::DateTime, Type::Int); }, u"TO_UNIXTIME(e)"},
        {"timestamp to real", [&] { return convert(Type::DateTime, Type::Real); }, u"CAST(TO_UNIXTIME(e) AS DOUBLE)"},
        {"timestamp to date", [&] { return convert(Type::DateTime, Type::Date); }, u"CAST(e AS DATE)"},
        {"timestamp to timestamp", [&] { return convert(Type::DateTime, Type::DateTime); }, u"e"},
        {"boolean to text", [&] { return convert(Type::Bool, Type::Str); }, u"CAST(e AS VARCHAR)"},
        {"text to text", [&] { return convert(Type::Str, Type::Str); }, u"CAST(e AS VARCHAR)"},
        {"date to text", [&] { return convert(Type::Date, Type::Str); }, u"CAST(e AS VARCHAR)"},
        {"boolean to integer, Hive's", [&] { return convert(Type::Bool, Type::Int); }, u"CAST(e AS BIGINT)"},
        {"integer to real, Hive's", [&] { return convert(Type::Int, Type::Real); }, u"CAST(e AS DOUBLE)"},
        {"text to boolean, Hive's", [&] { return convert(Type::Str, Type::Bool); }, u"CAST(e AS BOOLEAN)"},
        {"boolean to date, the base's", [&] { return convert(Type::Bool, Type::Date); }, u"CAST(e AS TIMESTAMP)"},
        {"type name of an integer", [] { return Presto().FormatTypeName(Type::Int); }, u"BIGINT"},
        {"type name of a text", [] { return Presto().FormatTypeName(Type::Str); }, u"VARCHAR"},
        {"type name of a date", [] { return Presto().FormatTypeName(Type::Date); }, u"TIMESTAMP"},
        {"type name of a timestamp", [] { return Presto().FormatTypeName(Type::DateTime); }, u"TIMESTAMP"},
        {"type name of a boolean", [] { return Presto().FormatTypeName(Type::Bool); }, u"BOOLEAN"},
        {"type name of a real", [] { return Presto().FormatTypeName(Type::Real); }, u"DOUBLE"},
        {"type name of a spatial value", [] { return Presto().FormatTypeName(Type::Spatial); }, u""},
        {"NULL of a date", [] { return Presto().FormatNULLExpression(Type::Date); }, u"CAST(NULL AS TIMESTAMP)"},
        {"NULL of a text", [] { return Presto().FormatNULLExpression(Type::Str); }, u"CAST(NULL AS VARCHAR)"},
        {"NULL of an integer", [] { return Presto().FormatNULLExpression(Type::Int); }, u"CAST(NULL AS BIGINT)"},
        {"NULL of a type without a name", [] { return Presto().FormatNULLExpression(Type::InSetOperand); },
            u"CAST(NULL AS )"},
        {"SQL-92 conversion", [] { return Presto().AddSQL92TypeConversion(TString(u"e"), Type::Int); },
            u"CAST(e AS BIGINT)"},
    });
}

TEST(PrestoDialectCases, ImpossibleArgumentsAndUnwritableTextsAreRefused)
{
    // The explicit length keeps the NUL and the b after it; a string built from the bare pointer
    // would be just a.
    const TString nul(std::u16string(u"a\0b", 3));
    // Returns the call instead of making it, so that ExpectRefusals can run it and catch the
    // refusal. The captures are by value because the parameters are gone by then.
    auto select = [](double top, SortUnits units) {
        return [top, units] {
            Presto().FormatSelectInto(u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, nullptr, top, units, u"\"s\"");
        };
    };
    // NaN needs the check for a finite number, since it compares false with every bound: it is
    // neither below 0 nor above 100. For rows, -1 is the one negative number allowed, while the
    // percentages above accept -5 as no sample. 2147483648 is one more than the largest signed
    // 32-bit integer. Value type 7 is refused outright, unlike DT_UNKNOWN, which gives an empty
    // text.
    ExpectRefusals({
        {"a column of value type 7", [] { Presto().FormatColumnDefinition(Column(u"c", static_cast<DataType>(7), 0)); },
            u"0"},
        {"a join of type 7",
            [] { Presto().FormatJoin(TString(u"a"), TString(u"b"), static_cast<SQLJoinType>(7), TString()); },
            u"keyword"},
        {"sample NaN", select(std::nan(""), ST_PERCENT), u"std::isfinite(top)"},
        {"sample infinity", select(HUGE_VAL, ST_SAMPLE_PERCENT), u"std::isfinite(top)"},
        {"sample minus infinity", select(-HUGE_VAL, ST_PERCENT), u"std::isfinite(top)"},
        {"-1.5 rows", select(-1.5, ST_RECORDS), u"top >= 0 || top == -1.0"},
        {"-5 rows at random", select(-5.0, ST_SAMPLE_RECORDS), u"top >= 0 || top == -1.0"},
        {"2^31 rows", select(2147483648.0, ST_RECORDS), u"top fits a 32-bit integer"},
        {"a NUL in a name", [&] { Presto().QuoteIdentifier(nul); }, nullptr, 14},
        {"a NUL in a literal", [&] { Presto().QuoteStringLiteral(nul); }, nullptr, 14},
        {"a NUL in a column's name",
            [&] {
                // Built with a harmless name first; the name is then assigned as a whole string,
                // so the NUL arrives inside it.
                SQL::ColumnDefinition column = Column(u"c", DT_DATETIME, 135);
                column.name = nul;
                Presto().FormatColumnDefinition(column);
            },
            nullptr, 14},
    });
}

} // namespace
