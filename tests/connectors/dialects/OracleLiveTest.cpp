// The Oracle dialects' texts that PostgreSQL 15 reads as Oracle does, on the fixture through
// psqlodbc (no Oracle server runs here): string literals with doubled quotes, national (N'')
// and non-ASCII text, dates by TO_DATE, DATEPARSE's TO_TIMESTAMP with converted ICU patterns, and
// integer modulo and DIV with their NULL for a zero divisor. What PostgreSQL reads otherwise
// (BINARY_DOUBLE, date-times by TO_DATE, 'FF') is checked against the texts only.
#include "connectors/oracle/OracleDialect.h"
#include "tests/connectors/dialects/LiveCases.h"
#include "tests/connectors/dialects/SqlProbe.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>

namespace OracleLiveTests {

using Expression::Type;

// The live tests run their whole table once for each of these, so a text that one version writes
// in its own way reaches the server too. The pointers are to singletons, and the caller does not
// own them.
std::vector<const OracleDialect *> Dialects()
{
    return {OracleDialect::Singleton(), Oracle10Dialect::Singleton(), Oracle102Dialect::Singleton()};
}

// A schema of the test's own holding a canary table, current for the probe's session; its time zone
// UTC, in which TO_TIMESTAMP's values are read back.
SqlProbe OpenWithCanary(const OracleDialect &dialect, const char16_t *schema)
{
    SqlProbe probe = SqlProbe::Postgres(dialect);
    const TString quoted = dialect.QuoteIdentifier(TString(schema));
    // The order matters. The drop clears what an interrupted run may have left, since CREATE
    // SCHEMA fails on an existing name. The search path must be set before CREATE TABLE, or the
    // canary would land in another schema.
    probe.RunStatements({u"DROP SCHEMA IF EXISTS " + quoted + u" CASCADE", u"CREATE SCHEMA " + quoted,
        u"SET search_path TO " + quoted, TString(u"SET TIME ZONE 'UTC'"), TString(u"CREATE TABLE canary (id INTEGER)"),
        TString(u"INSERT INTO canary VALUES (7)")});
    return probe;
}

// PostgreSQL's numeric results reach the driver as text: the value counts.
int64_t IntegerOf(const DataValue &value)
{
    const TString *text = value.GetStringIfText();
    if (!text)
        return value.GetInt();
    // The text must be a whole number to its last character. "-3" gives -3, while "3.5" stops at
    // the point with 3 read and fails the check on `end`, so a fraction is not cut unnoticed.
    const std::string digits = text->toUtf8();
    int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    EXPECT_TRUE(error == std::errc() && end == digits.data() + digits.size()) << digits;
    return number;
}

int64_t CanaryRows(SqlProbe &probe)
{
    // The parentheses make the count a scalar subquery, which can stand where the probe expects
    // one expression. A dropped canary makes the query fail, and a deleted or added row changes
    // the 1 that the tests expect.
    return IntegerOf(probe.Select(TString(u"(SELECT COUNT(*) FROM canary)")));
}

// The last argument sets character set 1, where a default Collation() gives the national form. The
// same text, O'Brien, is tried with both, since the two kinds of literal are written differently.
Collation Charset1()
{
    return Collation(TString(u"LEN"), Collation::CaseDefault, Collation::AccentDefault, Collation::SortDefault,
        Collation::PunctDefault, 1);
}

TEST(OracleLive, TextAndDateLiteralsSelectBackAsTheirValues)
{
    struct Text
    {
        const char *name;
        DataValue value;
        const char16_t *readBack;
    };
    const Text texts[] = {
        {"a quote, national", DataValue(Collation(), TString(u"O'Brien")), u"O'Brien"},
        {"a quote, character set 1", DataValue(Charset1(), TString(u"O'Brien")), u"O'Brien"},
        {"the modifier letter apostrophe is a quote", DataValue(Collation(), TString(u"it\u02BCs")), u"it's"},
        {"the right single quotation mark stays", DataValue(Collation(), TString(u"it\u2019s")), u"it\u2019s"},
        {"non-ASCII", DataValue(Collation(), TString(u"\u00e9t\u00e9 \u4e2d\u6587 \U0001F600")),
            u"\u00e9t\u00e9 \u4e2d\u6587 \U0001F600"},
        {"a backslash", DataValue(Charset1(), TString(u"a\\'b")), u"a\\'b"},
        {"the canary's end of literal", DataValue(Collation(), TString(LiveCases::kCanaryText)),
            LiveCases::kCanaryText},
    };
    for (const OracleDialect *dialect : Dialects()) {
        SqlProbe probe = OpenWithCanary(*dialect, u"cortest_ora_literals");
        for (const Text &text : texts) {
            // The server parses the literal and sends back its value, so a quote that was not
            // doubled shows either as a syntax error or as another text.
            const TString literal = dialect->FormatDataValue(text.value);
            SCOPED_TRACE(std::string(text.name) + ": " + literal.toUtf8());
            EXPECT_EQ(probe.Select(literal).GetString().toUtf8(), TString(text.readBack).toUtf8());
        }
        const TString date = dialect->FormatDataValue(DataValue(DateTime(2020, 1, 31), DT_DATE));
        EXPECT_EQ(date, TString(u"TO_DATE('2020-01-31', 'YYYY-MM-DD')"));
        EXPECT_EQ(probe.Select(date).GetDatetime().Format(), DateTime(2020, 1, 31).Format());
        // Checked once after all the texts: had one of them closed its literal early and run what
        // follows, the canary would be gone or changed.
        EXPECT_EQ(CanaryRows(probe), 1);
    }
}

TEST(OracleLive, DateParseReadsTextByTheConvertedPattern)
{
    const CorTest::PostgresFixture fixture = CorTest::PostgresFixture::Load();
    struct Parse
    {
        const char16_t *pattern;
        const char16_t *text;
        DateTime expected;
    };
    // In an ICU pattern two quotes together stand for one quote, and single ones enclose plain
    // text. The last pattern is thus a year followed by the plain text '); DROP TABLE canary; --,
    // which the input repeats. It names no month or day, so the expected value is 1 January.
    const Parse parses[] = {
        {u"yyyy-MM-dd HH:mm:ss", u"2024-03-05 14:07:09", DateTime(2024, 3, 5, 14, 7, 9)},
        {u"yyyy-MM-dd'T'HH:mm", u"2024-03-05T14:07", DateTime(2024, 3, 5, 14, 7)},
        {u"dd.MM.yyyy", u"05.03.2024", DateTime(2024, 3, 5)},
        {u"yyyy'''); DROP TABLE canary; --'", u"2024'); DROP TABLE canary; --", DateTime(2024, 1, 1)},
    };
    for (const OracleDialect *dialect : Dialects()) {
        SqlProbe probe = OpenWithCanary(*dialect, u"cortest_ora_dateparse");
        const Expression::FunctionRef parse = dialect->TryResolveFunction(TString(u"DATEPARSE"), {Type::Str});
        ASSERT_TRUE(parse);
        for (const Parse &entry : parses) {
            // Both arguments of the function are finished SQL literals: the text by
            // FormatDataValue, the pattern by FormatICUDateFormat, which converts it as well.
            const TString text = dialect->FormatDataValue(DataValue(Collation(), TString(entry.text)));
            const TString sql = parse->Format({dialect->FormatICUDateFormat(TString(entry.pattern)), text}, false);
            SCOPED_TRACE(sql.toUtf8());
            // The size must be taken before the query runs, because the log is then read from this
            // point on and has to contain the statement just sent.
            const std::uintmax_t logStart = fixture.StatementLogSize();
            EXPECT_EQ(probe.Select(sql).GetDatetime().Format(), entry.expected.Format());
            if (TString(entry.pattern).find(u"canary") == TString::npos)
                continue;
            // The run that tries to end the literal stays inside the one statement the server logged.
            const std::string log = fixture.ReadStatementLog(logStart);
            EXPECT_NE(log.find(sql.toUtf8()), std::string::npos) << log;
            EXPECT_EQ(CanaryRows(probe), 1);
        }
    }
}

TEST(OracleLive, IntegerModuloAndDivisionGiveNullForAZeroDivisor)
{
    struct Division
    {
        const char *name;
        const char16_t *function;
        int64_t dividend;
        int64_t divisor;
        std::optional<int64_t> expected;
    };
    // For -7 and 2 the quotient -3.5 is cut to -3, and the remainder is -7 - (-3 * 2) = -1.
    // Rounding down would give -4 and 1 instead, so these rows tell the two rules apart. An empty
    // `expected` stands for SQL NULL.
    const Division divisions[] = {
        {"modulo keeps the dividend's sign", Expression::OPFN_MODULO, -7, 2, -1},
        {"modulo", Expression::OPFN_MODULO, 7, 3, 1},
        {"modulo by zero", Expression::OPFN_MODULO, 7, 0, std::nullopt},
        {"DIV", u"DIV", 7, 2, 3},
        {"DIV cuts toward zero", u"DIV", -7, 2, -3},
        {"DIV by zero", u"DIV", 7, 0, std::nullopt},
    };
    for (const OracleDialect *dialect : Dialects()) {
        SqlProbe probe = SqlProbe::Postgres(*dialect);
        for (const Division &division : divisions) {
            SCOPED_TRACE(division.name);
            const Expression::FunctionRef row =
                dialect->TryResolveFunction(TString(division.function), {Type::Int, Type::Int});
            ASSERT_TRUE(row);
            const DataValue dividend(division.dividend);
            const DataValue divisor(division.divisor);
            const TString sql = row->Format({Expression::FormatArgument(dialect->FormatDataValue(dividend), dividend),
                                                Expression::FormatArgument(dialect->FormatDataValue(divisor), divisor)},
                false);
            const DataValue got = probe.Select(sql);
            if (!division.expected) {
                EXPECT_TRUE(got.IsNull()) << sql.toUtf8();
                continue;
            }
            // An unexpected NULL ends the test here, before IntegerOf would try to read a number
            // from it.
            ASSERT_FALSE(got.IsNull()) << sql.toUtf8();
            EXPECT_EQ(IntegerOf(got), *division.expected) << sql.toUtf8();
        }
    }
}

} // namespace OracleLiveTests
