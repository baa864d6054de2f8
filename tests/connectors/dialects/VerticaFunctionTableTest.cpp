// The Vertica dialect's function table: the audit of the rows as data, what the table holds, the
// date functions with their formulas or the function's row, templates as they are written, and the
// SPLIT and nth-match objects.
#include "connectors/vertica/VerticaFunctionTable.h"
#include "connectors/vertica/VerticaDialect.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// Pins the SQL text that Vertica's function table yields, without opening a connection. The audit
// macro takes the table together with its expected size, and the first test splits that size
// between ordinary functions and date formulas. The other tests pass short argument texts such as
// d or a through DialectCalls and compare what comes back with the whole expected SQL. The cases
// are lambdas, so a call is made when the case helper runs it, and a refusal reaches the helper as
// an exception. Changing a row's template, argument types or kind therefore means changing the
// matching expectation here.
COR_AUDIT_FUNCTION_TABLE(VerticaFunctionTable(), 200);

namespace VerticaFunctionTableTests {

using namespace DialectCases;
using DialectCalls::Call;
using DialectCalls::DateCall;
using Expression::Type;

// Being a namespace-level function, it can be called from lambdas that capture nothing. It hands
// out a reference to the shared singleton, so callers own nothing.
const VerticaDialect &Vertica()
{
    return *VerticaDialect::Singleton();
}

// Shared by SPLIT (text, delimiter, token) and REGEXP_EXTRACT_NTH (text, pattern, index), which
// both take two strings and an integer in that order.
const std::vector<Type> kSplitTypes{Type::Str, Type::Str, Type::Int};

// The counts depend on each other: 182 functions in the set plus 14 plain and 4 custom-start
// formulas make the 200 given to the audit. A new row changes the total and the count of its own
// kind.
TEST(VerticaDialectFunctionTable, HoldsItsRowsFormulasAndAggregations)
{
    // Vector equality compares position by position, so the order is checked as well as the
    // content: 30 stands before 29, and swapping them would fail.
    EXPECT_EQ(VerticaSupportedAggs(),
        (std::vector<int>{8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 42, 43, 44, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20,
            26, 27, 28, 30, 29, 31, 32, 33}));
    const Expression::FunctionSet &functions = Vertica().GetFunctionSet();
    // 18 of the 200 rows are date formulas: 14 plain ones and 4 for a custom start of week.
    EXPECT_EQ(functions.GetCount(), 182u);
    // Formulas are counted through the dialect because they are not in the function set, whose
    // count above leaves them out.
    const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(Vertica());
    EXPECT_EQ(formulas.plain, 14u);
    EXPECT_EQ(formulas.customStartOfWeek, 4u);
    size_t flags = 0;
    // Adds one for each row whose flag is set, so the expected zero means that no row in the set
    // carries it.
    functions.ForEachRow([&](const Expression::FunctionSet::Row &row) { flags += row.flag ? 1 : 0; });
    EXPECT_EQ(flags, 0u);
    for (const char16_t *name : {u"SPLIT", u"REGEXP_EXTRACT_NTH", u"REGEXP_MATCH", u"COVARP", u"CORR"})
        EXPECT_TRUE(functions.HasFunction(TString(name))) << TString(name).toUtf8();
    // The negative case shows that HasFunction does not simply answer true for whatever name it
    // gets.
    EXPECT_FALSE(functions.HasFunction(TString(u"ISDATE")));
}

// The optional last argument of DateCall is the first day of the week, counted from Sunday as 0.
// Without it the plain formula or the row is written; with it, DATENAME, DATEPART, DATEDIFF and
// DATETRUNC each use their custom-start week formula, which gives the four counted in the test
// above.
TEST(VerticaDialectFunctionTable, DateFunctionsWriteTheirFormulasOrTheirRow)
{
    using namespace Expression;
    const std::vector<TString> date{TString(u"d")};
    // DATEADD takes the count before the date. Two quarters become 2 * 3 = 6 months in the first
    // case.
    const std::vector<TString> countAndDate{TString(u"2"), TString(u"d")};
    // The start comes first and the end second; the formulas subtract s from e, so a later end
    // gives a positive difference.
    const std::vector<TString> twoDates{TString(u"s"), TString(u"e")};
    // The inner lambda copies part and twoDates because it runs after diff has returned. A
    // reference to part would dangle by then.
    auto diff = [twoDates](DatePart part) { return [=] { return DateCall(Vertica(), DATEDIFF, part, twoDates); }; };
    // Worked example for the custom weeks: 5 March 2024 is day 65 and 1 January was a Monday (1).
    // From Monday the formula gives FLOOR((7 + 65 - 1 + MOD(7 + 1 - 1, 7)) / 7) = FLOOR(71 / 7) =
    // 10; from Tuesday the MOD is 6 and 77 / 7 = 11. Truncating that Tuesday (2) to Saturday goes
    // back (7 + 2 - 6) % 7 = 3 days, to 2 March. The 7 added before each remainder keeps it from
    // going negative.
    ExpectCases({
        {"a quarter added as three months", [&] { return DateCall(Vertica(), DATEADD, DP_QUARTER, countAndDate); },
            u"(d + 2 * 3 * INTERVAL '1' MONTH)"},
        {"months added by the row", [&] { return DateCall(Vertica(), DATEADD, DP_MONTH, countAndDate); },
            u"(d + 2 * INTERVAL '1' MONTH)"},
        {"weeks added", [&] { return DateCall(Vertica(), DATEADD, DP_WEEK, countAndDate); },
            u"(CAST(d AS DATE) + 2 * 7 + CAST(CAST(d AS TIMESTAMP) AS TIME))"},
        {"weekdays added as days", [&] { return DateCall(Vertica(), DATEADD, DP_WEEKDAY, countAndDate); },
            u"(CAST(d AS DATE) + 2 + CAST(CAST(d AS TIMESTAMP) AS TIME))"},
        {"hours added", [&] { return DateCall(Vertica(), DATEADD, DP_HOUR, countAndDate); },
            u"(CAST(d + 2 / 24 AS DATE) + CAST(CAST(d AS TIMESTAMP) + (2 % 24) * interval '1 hour' AS TIME))"},
        {"the week's name", [&] { return DateCall(Vertica(), DATENAME, DP_WEEK, date); }, u"CAST(WEEK(d) AS VARCHAR)"},
        {"the month's name", [&] { return DateCall(Vertica(), DATENAME, DP_MONTH, date); }, u"TO_CHAR(d, 'FMMonth')"},
        {"the week's name from Monday", [&] { return DateCall(Vertica(), DATENAME, DP_WEEK, date, 1); },
            u"CAST(FLOOR((7 + DATE_PART('DOY', d) - 1 + MOD(7 + DATE_PART('DOW', DATE_TRUNC('YEAR', d)) - 1, 7)) / 7) AS "
            u"VARCHAR)"},
        {"the weekday's part", [&] { return DateCall(Vertica(), DATEPART, DP_WEEKDAY, date); },
            u"CAST((1 + DATE_PART('DOW', d)) AS INTEGER)"},
        {"the week's part by the row", [&] { return DateCall(Vertica(), DATEPART, DP_WEEK, date); },
            u"DATE_PART('WEEK', d)"},
        {"the week's part from Tuesday", [&] { return DateCall(Vertica(), DATEPART, DP_WEEK, date, 2); },
            u"CAST(FLOOR((7 + DATE_PART('DOY', d) -1 + MOD(7 + DATE_PART('DOW', DATE_TRUNC('YEAR', d)) - 2, 7)) / 7) AS "
            u"INTEGER)"},
        {"years between", diff(DP_YEAR), u"CAST( DATE_PART('YEAR', e) - DATE_PART('YEAR', s) AS BIGINT)"},
        {"quarters between", diff(DP_QUARTER),
            u"CAST( (4 * DATE_PART('YEAR', e) + DATE_PART('QUARTER', e)) - (4 * DATE_PART('YEAR', s) + "
            u"DATE_PART('QUARTER', s)) AS BIGINT)"},
        {"months between", diff(DP_MONTH),
            u"CAST( (12 * DATE_PART('YEAR', e) + DATE_PART('MONTH', e)) - (12 * DATE_PART('YEAR', s) + "
            u"DATE_PART('MONTH', s)) AS BIGINT)"},
        {"days between by the row", diff(DP_DAY), u"DATEDIFF(DAY, CAST(s AS TIMESTAMP), CAST(e AS TIMESTAMP))"},
        {"days of year between are days", diff(DP_DAYOFYEAR),
            u"DATEDIFF(DAY, CAST(s AS TIMESTAMP), CAST(e AS TIMESTAMP))"},
        {"weekdays between are days", diff(DP_WEEKDAY), u"DATEDIFF(DAY, CAST(s AS TIMESTAMP), CAST(e AS TIMESTAMP))"},
        {"weeks between by the row", diff(DP_WEEK), u"DATEDIFF(WEEK, CAST(s AS TIMESTAMP), CAST(e AS TIMESTAMP))"},
        {"seconds between by the row", diff(DP_SECOND),
            u"DATEDIFF(SECOND, CAST(s AS TIMESTAMP), CAST(e AS TIMESTAMP))"},
        {"weeks between from Wednesday", [&] { return DateCall(Vertica(), DATEDIFF, DP_WEEK, twoDates, 3); },
            u"CAST( FLOOR(( (FLOOR(EXTRACT(EPOCH FROM CAST(e AS TIMESTAMP)) / 86400) - (CAST(7 + EXTRACT(DOW FROM "
            u"CAST(e AS TIMESTAMP)) - 3 AS BIGINT) % 7) ) - (FLOOR(EXTRACT(EPOCH FROM CAST(s AS TIMESTAMP)) / 86400) - "
            u"(CAST(7 + EXTRACT(DOW FROM CAST(s AS TIMESTAMP)) - 3 AS BIGINT) % 7) ) ) / 7) AS BIGINT)"},
        {"a day of year truncated by the row", [&] { return DateCall(Vertica(), DATETRUNC, DP_DAYOFYEAR, date); },
            u"DATE_TRUNC( 'DAY', CAST(d AS TIMESTAMP) )"},
        {"a week truncated", [&] { return DateCall(Vertica(), DATETRUNC, DP_WEEK, date); },
            u"(DATE_TRUNC( 'day', CAST(d AS TIMESTAMP) ) + (-DATE_PART('DOW', d) * INTERVAL '1 DAY'))"},
        {"a week truncated to Saturday", [&] { return DateCall(Vertica(), DATETRUNC, DP_WEEK, date, 6); },
            u"(DATE_TRUNC( 'day', CAST(d AS TIMESTAMP) ) + (-(CAST(7 + EXTRACT(DOW FROM d) - 6 AS BIGINT) % 7) * "
            u"INTERVAL '1 DAY'))"},
    });
}

// A row is chosen by name and argument types together, so the same name can have a row for one
// type and none for another. The expected texts keep the templates' own tabs, line breaks and
// blanks, since those are part of what is written.
TEST(VerticaDialectFunctionTable, RowsWriteTheirTemplates)
{
    const VerticaDialect &dialect = Vertica();
    // Turns a value into a literal of the dialect, so ab arrives as 'ab'. Arguments given
    // directly, such as s or n, go into the template as bare expressions.
    auto text = [&dialect](const char16_t *value) { return DialectCalls::Text(dialect, value); };
    ExpectCases({
        {"a plain row",
            [] {
                return Call(Vertica(), u"ATAN2", {Type::Real, Type::Real}, {u"y", u"x"});
            },
            u"ATAN2(y,x)"},
        {"PI", [] { return Call(Vertica(), u"PI", {}, {}); }, u"PI()"},
        {"real division by zero",
            [] {
                // The CASE tests b before dividing, so a zero divisor yields NULL instead of a
                // division error.
                return Call(Vertica(), Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, {u"a", u"b"});
            },
            u"(CASE WHEN b = 0 THEN NULL ELSE CAST(a AS DOUBLE PRECISION) / b END)"},
        {"the real modulo",
            [] {
                // The sign of a is multiplied in before FLOOR and again after it. For a = -7 and b
                // = 3 this gives FLOOR(2.33) = 2, then 2 * 3 * -1 = -6, and -7 + 6 = -1. Flooring
                // -2.33 directly would give -3 and a result of 2.
                return Call(Vertica(), Expression::OPFN_MODULO, {Type::Real, Type::Real}, {u"a", u"b"});
            },
            u"(CASE WHEN b = 0 THEN NULL ELSE a - ( FLOOR ( SIGN(a) * (a/b) ) * b * SIGN(a) ) END)"},
        {"days between date-times",
            [] {
                // The difference in seconds is divided by 86400, so 36 hours come out as 1.5 days
                // and the fraction is kept.
                return Call(Vertica(), Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime}, {u"a", u"b"});
            },
            u"((DATE_PART('EPOCH', a) - DATE_PART('EPOCH', b)) / (60 * 60 * 24))"},
        {"LOG to a base",
            [] {
                // The call passes the value first and the base second, while the written LOG takes
                // the base first: 8 to base 2 becomes LOG(2, 8) = 3. The guards return NULL for a
                // base of 1 and for values or bases that are not positive.
                return Call(Vertica(), u"LOG", {Type::Real, Type::Real}, {u"x", u"b"});
            },
            u"(CASE WHEN x > 0 AND b > 0 AND b <> 1 THEN LOG(CAST(b AS DOUBLE PRECISION),CAST(x AS DOUBLE PRECISION)) "
            u"ELSE NULL END)"},
        {"MID on four lines, six blanks each",
            [] {
                // The order of the branches matters: a length below 1 gives the empty string
                // before the position is looked at. A position of 0 with length 3 then reads
                // SUBSTR(s,1,3).
                return Call(Vertica(), u"MID", {Type::Str, Type::Real, Type::Real}, {u"s", u"p", u"n"});
            },
            u"(CASE WHEN p IS NULL OR n IS NULL THEN NULL\n      WHEN CAST(FLOOR(n) AS INTEGER) < 1 THEN ''\n      WHEN "
            u"CAST(FLOOR(p) AS INTEGER) < 1 THEN SUBSTR(s,1,CAST(FLOOR(n) AS INTEGER))\n      ELSE SUBSTR(s, "
            u"CAST(FLOOR(p) AS INTEGER), CAST(FLOOR(n) AS INTEGER)) END)"},
        {"FIND from a position",
            [] {
                return Call(Vertica(), u"FIND", {Type::Str, Type::Str, Type::Real}, {u"s", u"t", u"p"});
            },
            u"(CASE\n\tWHEN CAST(FLOOR(p) AS INTEGER) < 1 THEN STRPOS(s,CAST(t AS VARCHAR))\n\tELSE INSTR(s, t, "
            u"CAST(FLOOR(p) AS INT))\n\tEND)"},
        {"FLOAT of a boolean", [] { return Call(Vertica(), u"FLOAT", {Type::Bool}, {u"c"}); },
            u"(CASE\n\tWHEN c THEN 1.0\n\tWHEN NOT c THEN 0.0\n\tELSE CAST(NULL AS FLOAT) END)"},
        {"the later of two dates",
            [] {
                // The NULL test has to come first. A comparison with NULL is not true, so without
                // it a NULL in a would fall through to ELSE and return b.
                return Call(Vertica(), u"MAX", {Type::Date, Type::Date}, {u"a", u"b"});
            },
            u"(CASE\n\tWHEN a IS NULL OR b IS NULL THEN NULL\n\tWHEN a > b THEN a\n\tELSE b END)"},
        {"the first match",
            [] {
                return Call(Vertica(), u"REGEXP_EXTRACT", {Type::Str, Type::Str}, {u"s", u"p"});
            },
            u"REGEXP_SUBSTR(s, p, 1, 1, '', 1)"},
        {"the nth match",
            [&] {
                // The index lands in the last argument of REGEXP_SUBSTR, which selects the
                // captured group; the occurrence before it stays 1. REGEXP_EXTRACT above is the
                // same call with group 1.
                return Call(
                    dialect, u"REGEXP_EXTRACT_NTH", kSplitTypes, {text(u"ab"), text(u"a"), DialectCalls::Token(2)});
            },
            u"REGEXP_SUBSTR('ab', 'a', 1, 1, '', 2)"},
        {"SPLIT's second piece",
            [&] {
                // The token is a constant known to be positive when the text is written, so no
                // guard is needed around SPLIT_PART.
                return Call(dialect, u"SPLIT", kSplitTypes, {text(u"a,b"), text(u","), DialectCalls::Token(2)});
            },
            u"SPLIT_PART('a,b', ',', 2)"},
        {"SPLIT of a column's token",
            [&] {
                // A column's value is unknown at writing time, so the check moves into the SQL,
                // and rows with a token below 1 yield NULL.
                return Call(dialect, u"SPLIT", kSplitTypes, {text(u"a,b"), text(u","), u"n"});
            },
            u"(CASE WHEN (n) >= 1 THEN SPLIT_PART('a,b', ',', (n)) ELSE NULL END)"},
        {"counting distinct date-times, one row",
            [] { return DialectCalls::SingleRow(Vertica(), u"COUNTD", Type::DateTime); },
            u"(case when x IS NULL THEN 0 ELSE 1 END)"},
        {"no count of integers", [] { return Call(Vertica(), u"COUNT", {Type::Int}, {u"x"}); }, u"no row"},
        {"no distinct count of dates", [] { return Call(Vertica(), u"COUNTD", {Type::Date}, {u"x"}); }, u"no row"},
    });
    // Constant tokens below 1 are refused while the text is being written, unlike the column's
    // token above. The lambdas return nothing because the call is expected to throw.
    ExpectRefusals({
        {"SPLIT's token 0",
            [&] {
                Call(dialect, u"SPLIT", kSplitTypes, {text(u"a,b"), text(u","), DialectCalls::Token(0)});
            },
            nullptr, 14},
        {"SPLIT from the end",
            [&] {
                Call(dialect, u"SPLIT", kSplitTypes, {text(u"a,b"), text(u","), DialectCalls::Token(-1)});
            },
            nullptr, 14},
    });
}

} // namespace VerticaFunctionTableTests
