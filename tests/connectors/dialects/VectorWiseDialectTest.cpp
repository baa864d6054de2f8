// The VectorWise dialects: two instances on one record, their tables, conversions, statements,
// U&'' literals and collations. The literals also run on PostgreSQL 15 (VectorWiseLiveTest.cpp).
#include "connectors/vectorwise/VectorWiseDialect.h"
#include "connectors/vectorwise/VectorWiseFunctionTable.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

COR_AUDIT_FUNCTION_TABLE(VectorWiseFunctionTable(), 84);
COR_AUDIT_FUNCTION_TABLE(VectorWise20FunctionTable(), 9);

namespace VectorWiseDialectTests {

using namespace DialectCases;
using Expression::Type;
using FunctionTableAudit::RowsOf;

// Tests compare addresses through this reference, so it must refer to the singleton itself and not
// to a copy.
const VectorWiseDialect &VW()
{
    return *VectorWiseDialect::Singleton();
}
// Returned as the base type, so that one lambda or loop can take either instance.
const VectorWiseDialect &VW20()
{
    return *VectorWise20Dialect::Singleton();
}

// Puts a bar after every statement, the last included, so the expected text also fixes how many
// statements came back. One statement reads "EXPLAIN SELECT 1|", and an empty list gives an empty
// text.
TString Joined(const std::vector<TString> &statements)
{
    TString joined;
    for (const TString &statement : statements)
        joined += statement + u"|";
    return joined;
}

// Goes through FormatDataValue with a default collation, so that the dialect itself chooses
// between a plain literal and a U&'' one.
TString Text(const VectorWiseDialect &dialect, const TString &text)
{
    return dialect.FormatDataValue(DataValue(Collation(), text));
}

// Works on its own copy of the column and returns it, so calls can be nested inside a case.
// Nullable defaults to true, and the NOT NULL case passes false.
SQL::ColumnDefinition Sized(SQL::ColumnDefinition column, uint64_t length, bool fixed, bool nullable = true)
{
    column.length = length;
    column.fixedLength = fixed;
    column.nullable = nullable;
    return column;
}

TEST(VectorWiseDialect, TwoInstancesOnOneRecordThe20TableOnlyAddsTruncations)
{
    // Two distinct objects are required even though the loop below finds the same properties,
    // version, class and name limit on both.
    EXPECT_NE(static_cast<const VectorWiseDialect *>(&VW20()), &VW());
    for (const VectorWiseDialect *dialect : {&VW(), &VW20()}) {
        // Passes if the dialect hands out the very same record or an equal copy of it.
        EXPECT_EQ(&dialect->GetDialectProperties() == &VectorWiseDialect::GetProperties() ||
                dialect->GetDialectProperties() == VectorWiseDialect::GetProperties(),
            true);
        // Both report a default version, so GetVersion cannot be used to tell the two instances
        // apart.
        EXPECT_EQ(dialect->GetVersion(), VersionNumber());
        EXPECT_EQ(dialect->GetClass().toUtf8(), TString(VectorWiseConstants::valueClassAttr).toUtf8());
        EXPECT_EQ(dialect->GetMaxIdentifierLength(), 31);
    }
    // The loop has tied both dialects to this record, so checking its contents once covers the two
    // of them. The sets are compared whole, so an added or a missing member fails.
    const GenericODBC::DialectProperties &record = VectorWiseDialect::GetProperties();
    EXPECT_EQ(record.capabilities.size(), 22u);
    EXPECT_EQ(record.capabilities.count(2142530211u), 1u);
    EXPECT_EQ(record.codeSet, (std::set<int32_t>{2, 8, 11, 24}));
    EXPECT_EQ(record.datePartSet, (std::set<int32_t>{1, 2, 6, 7, 9}));
    EXPECT_EQ(record.smallSetB, (std::set<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(record.typeConversions.size(), 20u);
    EXPECT_FALSE(record.flag1);
    EXPECT_EQ(record.identifierChars.toUtf8(), "_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@#$");
    // The rows compare equal although the two dialects truncate a day differently, as the next
    // test shows. This comparison therefore says nothing about truncation formulas, which need
    // cases of their own.
    EXPECT_EQ(RowsOf(VW20()), RowsOf(VW()));
    EXPECT_GT(VectorWiseConstants::sVersion20, VersionNumber(1, 9));
}

TEST(VectorWiseDialectCases, ConversionsRowsAndTruncations)
{
    using namespace Expression;
    // Returns the formula as the table holds it, with nothing filled in. That is why the expected
    // texts below still contain %2.
    auto truncation = [](const VectorWiseDialect &dialect, DatePart part) {
        return dialect.GetDatepartFormula(DATETRUNC, part, false);
    };
    // A text reaches BIGINT by way of FLOAT8, and INT of a text also puts a TRUNC between the two
    // casts, so '3.7' becomes 3.7 and then 3. Before 2.0 a day is truncated by casting to
    // ANSIDATE, which drops the time, and back to TIMESTAMP. In 2.0 a weekday truncates with the
    // same text as a day.
    ExpectCases({
        {"to a date", [] { return VW().AddCorvaneTypeConversion(u"x", Type::Int, Type::Date); },
            u"CAST(x AS ANSIDATE)"},
        {"to a timestamp", [] { return VW().AddCorvaneTypeConversion(u"x", Type::Str, Type::DateTime); },
            u"CAST(x AS TIMESTAMP)"},
        {"a real to an integer", [] { return VW().AddCorvaneTypeConversion(u"x", Type::Real, Type::Int); },
            u"CAST(x AS BIGINT)"},
        {"a text to an integer", [] { return VW20().AddCorvaneTypeConversion(u"x", Type::Str, Type::Int); },
            u"CAST(CAST(x AS FLOAT8) AS BIGINT)"},
        {"int of a text", [] { return FormatRow(VW(), u"INT", {Type::Str}, {TString(u"x")}); },
            u"CAST(TRUNC(CAST(x AS FLOAT8),0) AS BIGINT)"},
        {"find from a real start",
            [] {
                // The third argument is a Real, so the row chosen casts c to INTEGER in the
                // SUBSTRING start and in the offset added afterwards. The comparisons use c
                // without a cast.
                return FormatRow(
                    VW(), u"FIND", {Type::Str, Type::Str, Type::Real}, {TString(u"a"), TString(u"b"), TString(u"c")});
            },
            u"(CASE\n\tWHEN c > CHARACTER_LENGTH(a) THEN 0\n\tWHEN c IS NULL OR a IS NULL OR b IS NULL THEN "
            u"NULL\n\tWHEN 0 = POSITION(b IN a) THEN 0\n\tWHEN c <= 0 THEN POSITION(b IN a) \n\tELSE POSITION(b IN "
            u"SUBSTRING(a, CAST(c AS INTEGER), CHARACTER_LENGTH(a))) + CAST(c AS INTEGER) - 1\n\tEND)"},
        {"zero for NULL", [] { return FormatRow(VW(), u"ZN", {Type::Real}, {TString(u"x")}); }, u"IFNULL(x, 0.0)"},
        {"today", [] { return FormatRow(VW(), u"TODAY", {}, {}); }, u"CAST('today' AS ANSIDATE)"},
        {"day, before 2.0", [&] { return truncation(VW(), DP_DAY); }, u"CAST(CAST(%2 AS ANSIDATE) AS TIMESTAMP)"},
        {"day, 2.0", [&] { return truncation(VW20(), DP_DAY); }, u"DATE_TRUNC('DAY', %2)"},
        {"weekday, 2.0", [&] { return truncation(VW20(), DP_WEEKDAY); }, u"DATE_TRUNC('DAY', %2)"},
        {"year, 2.0", [&] { return truncation(VW20(), DP_YEAR); }, u"DATE_TRUNC('YEAR', %2)"},
        {"integer part", [] { return VW().FormatIntegerPart(u"x"); }, u"CAST(x AS INTEGER)"},
        {"fractional part", [] { return VW().FormatFractionalPart(u"x"); }, u"ABS(x - TRUNC(x,0))"},
    });
    // An empty text means that the table has no formula for the part. YEAR has one in 2.0 but not
    // before, and WEEK has none even in 2.0.
    EXPECT_TRUE(truncation(VW(), DP_YEAR).empty());
    EXPECT_TRUE(truncation(VW20(), DP_WEEK).empty());
    // The qualified call bypasses virtual dispatch and runs the base class's version. The check
    // thus holds the quarter literal to the inherited text without copying that text here.
    EXPECT_EQ(VW().FormatIntervalLiteral(2, DP_QUARTER).toUtf8(),
        VW().GenericODBCDetectedDialect::FormatIntervalLiteral(2, DP_QUARTER).toUtf8());
}

TEST(VectorWiseDialectCases, ColumnsStatementsAndNames)
{
    // The length of a wide string is doubled, so 10 becomes NVARCHAR(20), or NCHAR(20) when fixed.
    // A string without a length gets 255. Among the reals, code 4 gives FLOAT4 and code 5 gives
    // FLOAT8. The names with quotes in them must stay inside one quoted identifier, with an inner
    // double quote doubled.
    ExpectCases({
        {"wide string of 10",
            [] { return VW().FormatColumnDefinition(Sized(Column(u"s", DT_STRING, 130), 10, false)); },
            u"\"s\" NVARCHAR(20)"},
        {"fixed wide string of 10",
            [] { return VW().FormatColumnDefinition(Sized(Column(u"s", DT_STRING, 130), 10, true, false)); },
            u"\"s\" NCHAR(20) NOT NULL"},
        {"narrow string without a length", [] { return VW().FormatColumnDefinition(Column(u"s", DT_STRING, 129)); },
            u"\"s\" VARCHAR(255)"},
        {"FLOAT4", [] { return VW().FormatColumnDefinition(Column(u"r", DT_REAL, 4)); }, u"\"r\" FLOAT4"},
        {"FLOAT8", [] { return VW().FormatColumnDefinition(Column(u"r", DT_REAL, 5)); }, u"\"r\" FLOAT8"},
        {"nullable boolean", [] { return VW().FormatColumnDefinition(Column(u"b", DT_BOOLEAN, 11)); },
            u"\"b\" TINYINT"},
        {"date", [] { return VW().FormatColumnDefinition(Column(u"d", DT_DATE, 133)); }, u"\"d\" ANSIDATE"},
        {"hostile column", [] { return VW().FormatColumnDefinition(Column(kHostileName, DT_DATE, 133)); },
            u"\"x\"\"]; DROP TABLE t; --\" ANSIDATE"},
        {"schema", [] { return VW().FormatCreateSchema(TString(kHostileBackQuoteName)); },
            u"CREATE SCHEMA AUTHORIZATION \"x`]; DROP TABLE t; --\""},
        {"explain", [] { return Joined(VW().FormatExplainPlan(u"SELECT 1")); }, u"EXPLAIN SELECT 1|"},
        // The SQL base has already made every character but ASCII letters, digits and "_" a "_".
        {"mangled", [] { return VW().MangleIdentifier(u"a.b:c#d@e(f)-g$h \u00e9"); }, u"a_b_c_d_e_f__g_h__"},
        {"mangled, a digit first", [] { return VW().MangleIdentifier(u"1x"); }, u"_1x"},
    });
    // For these three columns the dialect must add nothing of its own, so the expected text is
    // taken from SQLDialect by a qualified call.
    for (const SQL::ColumnDefinition &column :
        {Column(u"r", DT_REAL, 14), Column(u"i", DT_INTEGER, 3), Column(u"t", DT_DATETIME, 135)})
        EXPECT_EQ(
            VW().FormatColumnDefinition(column).toUtf8(), VW().SQLDialect::FormatColumnDefinition(column).toUtf8());
    // The base class's SELECT serves as the expected body of both statements below. Its exact text
    // is pinned at the end of the test, so a change in the base class cannot slip through on both
    // sides of the comparison.
    const TString plain =
        VW().GenericODBCDetectedDialect::FormatSelect(u"a", u"s", u"a > 1", nullptr, nullptr, nullptr, 5, ST_RECORDS);
    // With a target the whole SELECT, its TOP 5 included, is wrapped in CREATE TEMPORARY TABLE,
    // and the distribution clause comes after it. The result is still a single statement.
    EXPECT_EQ(Joined(VW().FormatSelectInto(u"a", {}, u"s", u"a > 1", nullptr, nullptr, nullptr, 5, ST_RECORDS, u"t"))
                  .toUtf8(),
        "CREATE TEMPORARY TABLE t AS\n" + plain.toUtf8() + "\nDISTRIBUTED RANDOMLY|");
    // A null target leaves the bare SELECT, with no table and no distribution clause.
    EXPECT_EQ(Joined(VW().FormatSelectInto(u"a", {}, u"s", u"a > 1", nullptr, nullptr, nullptr, 5, ST_RECORDS, nullptr))
                  .toUtf8(),
        plain.toUtf8() + "|");
    EXPECT_EQ(plain.toUtf8(), "SELECT TOP 5 a\nFROM s\nWHERE a > 1");
}

TEST(VectorWiseDialectCases, LiteralsAndCollations)
{
    using namespace std::string_literals;
    // Printable ASCII stays a plain literal, and a single other character, even a tab, turns the
    // whole literal into the U&'' form. There a code is four lower-case hex digits, and
    // apostrophes and backslashes are doubled. U+1F600 lies beyond 16 bits and is written as its
    // two surrogates, d83d and de00, while a lone surrogate is written as it stands. The s suffix
    // makes a string object to which a single code unit can be added.
    ExpectCases({
        {"true", [] { return VW().FormatDataValue(DataValue(true)); }, u"1"},
        {"false", [] { return VW20().FormatDataValue(DataValue(false)); }, u"0"},
        {"ASCII with an apostrophe", [] { return Text(VW(), u"it's"); }, u"'it''s'"},
        {"empty", [] { return Text(VW(), u""); }, u"''"},
        {"e acute", [] { return Text(VW(), u"abc\u00e9"); }, u"U&'abc\\00e9'"},
        {"quote and backslash", [] { return Text(VW(), u"\u00e9'\\"); }, u"U&'\\00e9''\\\\'"},
        {"surrogate pair", [] { return Text(VW(), u"\U0001F600"); }, u"U&'\\d83d\\de00'"},
        {"control", [] { return Text(VW(), u"a\tb"); }, u"U&'a\\0009b'"},
        {"lone surrogate", [] { return Text(VW(), u"a"s + char16_t(0xdc00)); }, u"U&'a\\dc00'"},
        {"hostile name", [] { return VW().QuoteIdentifier(TString(kHostileName)); }, u"\"x\"\"]; DROP TABLE t; --\""},
    });
    // A NUL is refused instead of being written as a code. The text is built as a string object,
    // since a plain character pointer would end at the NUL.
    ExpectRefusals({{"a NUL", [] { Text(VW(), u"\u00e9"s + char16_t(0)); }, nullptr, 14}});
    // The lookup ignores case: both spellings lead to LFR. The second check compares the whole
    // collation, so the sensitivities must be the defaults too.
    EXPECT_EQ(VW().GetCollationFromName(TString(u"UniCode_French")).GetName().toUtf8(), "LFR");
    EXPECT_EQ(VW().GetCollationFromName(TString(u"unicode_french")),
        Collation(TString(u"LFR"), Collation::CaseDefault, Collation::AccentDefault, Collation::SortDefault,
            Collation::PunctDefault, 0));
    // The name is 15 code units long, the last a NUL. A lookup that stopped at the NUL would take
    // it for unicode_french and return LFR.
    TString withNul(u"unicode_french");
    withNul.push_back(u'\0');
    // A name that is not known falls back to the binary collation and raises no error, whether it
    // is empty, unlisted, very long or ends in a NUL.
    for (const TString &name : {TString(), TString(u"unicode_german"), TString(10000, u'x'), withNul})
        EXPECT_EQ(VW20().GetCollationFromName(name), GetBinaryCollation());
}

} // namespace VectorWiseDialectTests
