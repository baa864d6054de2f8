// The Drill dialect's function table: the audit of its rows as data, the rows it lacks, the date
// functions with their formulas or the function's row, REPLACE with literal and column arguments,
// and the templates that give NULL outside the functions' domains.
#include "connectors/drill/DrillFunctionTable.h"
#include "connectors/drill/DrillDialect.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// Checks the SQL the Drill dialect writes by comparing whole strings, so even a changed blank in a
// covered template fails a case. The macro audits the table against its row count; the tests then
// go through the dialect object, one counting and resolving rows, the other two formatting calls.
// The helpers bind the shared dialect to the generic calls, and each case pairs a label with a
// lambda and the exact text it must return. A row added or dropped changes both the 199 here and a
// count in the first test.
COR_AUDIT_FUNCTION_TABLE(DrillFunctionTable(), 199);

namespace DrillFunctionTableTests {

using namespace DialectCases;
using Expression::Type;

const DrillDialect &Drill()
{
    return *DrillDialect::Singleton();
}

// The types pick the overload and the arguments go in as SQL text, so a bare name such as a stands
// for a column. Both lists follow the order of the function's own arguments.
TString Call(const char16_t *name, const std::vector<Type> &types, const Expression::FormatArguments &arguments)
{
    return DialectCalls::Call(Drill(), name, types, arguments);
}

// Takes no operand from the caller; the expected texts below show it as x.
TString SingleRow(const char16_t *name, Type type)
{
    return DialectCalls::SingleRow(Drill(), name, type);
}

// Operands go in the order of the function's arguments: count then date for DATEADD, start then
// end for DATEDIFF. Leaving sow out passes DSW_INVALID, and a week truncated that way goes back to
// Sunday.
TString DateCall(Expression::DateFunction function, Expression::DatePart part, const std::vector<TString> &operands,
    Expression::DateStartOfWeek sow = Expression::DSW_INVALID)
{
    return DialectCalls::DateCall(Drill(), function, part, operands, sow);
}

// Carries a literal twice, as quoted SQL and as its raw value. REPLACE needs the raw value to
// escape a pattern; an argument built from a TString alone has only its SQL text and is handled as
// a column.
Expression::FormatArgument Text(const char16_t *value)
{
    return Expression::FormatArgument(
        Drill().QuoteStringLiteral(TString(value)), DataValue(Collation(), TString(value)));
}

TEST(DrillDialectFunctionTable, TheRowsItHoldsAndThoseItLacks)
{
    // The set holds function rows only. Date-part formulas are kept apart and counted below, so
    // 199 - 17 - 4 = 178.
    const Expression::FunctionSet &functions = Drill().GetFunctionSet();
    // 199 rows, of which 21 are date-part formulas; no row carries the flag.
    EXPECT_EQ(functions.GetCount(), 178u);
    functions.ForEachRow(
        [](const Expression::FunctionSet::Row &row) { EXPECT_FALSE(row.flag) << row.function->name.toUtf8(); });
    // Formulas for weeks with a chosen first day are counted apart from the plain ones; a new
    // formula of either kind must raise its own count and the total given to the audit.
    const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(Drill());
    EXPECT_EQ(formulas.plain, 17u);
    EXPECT_EQ(formulas.customStartOfWeek, 4u);
    // Vectors compare in order, so this fixes the sequence as well as the members: 8 and 9 lead,
    // and 30 stands before 29.
    EXPECT_EQ(DrillSupportedAggs(),
        (std::vector<int>{8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28, 30,
            29, 31, 32, 33}));
    // Comparisons only of booleans for equality and of reals, strings and date-times; no integer
    // division.
    EXPECT_FALSE(Drill().TryResolveFunction(TString(Expression::OPFN_LESS), {Type::Int, Type::Int}));
    // Two plain dates find no equality row, though the table does hold comparisons of date-times,
    // as the OPFN_LEQUAL line shows.
    EXPECT_FALSE(Drill().TryResolveFunction(TString(Expression::OPFN_EQUALS), {Type::Date, Type::Date}));
    EXPECT_FALSE(Drill().TryResolveFunction(TString(Expression::OPFN_DIVIDE), {Type::Int, Type::Int}));
    EXPECT_FALSE(Drill().TryResolveFunction(TString(Expression::OPFN_GREATER), {Type::Bool, Type::Bool}));
    // The one call here that must resolve; without it, a resolver that refused everything would
    // pass the lines around it.
    EXPECT_TRUE(Drill().TryResolveFunction(TString(Expression::OPFN_LEQUAL), {Type::DateTime, Type::DateTime}));
    // Asked by name alone, so the set may hold no SPLIT of whatever argument types.
    EXPECT_FALSE(functions.HasFunction(TString(u"SPLIT")));
}

TEST(DrillDialectFunctionTable, DateFunctionsByPart)
{
    using namespace Expression;
    // Drill's TO_CHAR takes Joda patterns, where e is the weekday from Monday 1 to Sunday 7 and D
    // the day of the year. The weekday is thus MOD(7, 7) + 1 = 1 on a Sunday and 2 on a Monday.
    // For week names counted from Monday in a year that opens on a Monday, day 1 gives FLOOR((7 +
    // 1 - 1 + 0) / 7) = 1 and day 8 gives 14 / 7 = 2.
    ExpectCases({
        {"the name of a minute", [] { return DateCall(DATENAME, DP_MINUTE, {u"d"}); }, u"TO_CHAR(d, 'mm')"},
        {"of a month", [] { return DateCall(DATENAME, DP_MONTH, {u"d"}); }, u"TO_CHAR(d, 'MMM')"},
        {"of a quarter", [] { return DateCall(DATENAME, DP_QUARTER, {u"d"}); },
            u"CAST(CAST((1 + ((DATE_PART('month', d) - 1) / 3)) AS INTEGER) AS VARCHAR)"},
        {"of a week from Monday", [] { return DateCall(DATENAME, DP_WEEK, {u"d"}, 1); },
            u"CAST(FLOOR((7 + CAST(TO_CHAR(d, 'D') AS INTEGER) - 1 + MOD(7 + CAST(TO_CHAR(DATE_TRUNC('YEAR', d), 'e') "
            u"AS INTEGER) - 1, 7)) / 7) AS VARCHAR)"},
        {"of a week from Sunday, day 7", [] { return DateCall(DATENAME, DP_WEEK, {u"d"}, Expression::DSW_SUNDAY); },
            u"CAST(FLOOR((7 + CAST(TO_CHAR(d, 'D') AS INTEGER) - 1 + MOD(7 + CAST(TO_CHAR(DATE_TRUNC('YEAR', d), 'e') "
            u"AS INTEGER) - 7, 7)) / 7) AS VARCHAR)"},
        {"the quarter", [] { return DateCall(DATEPART, DP_QUARTER, {u"d"}); },
            u"CAST((1 + ((DATE_PART('month', d) - 1) / 3)) AS INTEGER)"},
        {"the hour", [] { return DateCall(DATEPART, DP_HOUR, {u"d"}); }, u"DATE_PART('hour', d)"},
        {"the weekday", [] { return DateCall(DATEPART, DP_WEEKDAY, {u"d"}); },
            u"(MOD(CAST(TO_CHAR(d, 'e') AS INTEGER), 7) + 1)"},
        {"quarters added",
            [] {
                // The count multiplies an interval of three months, so 2 quarters are 6 months.
                return DateCall(DATEADD, DP_QUARTER, {u"2", u"d"});
            },
            u"DATE_ADD(d, 2 * INTERVAL '3' MONTH)"},
        {"weekdays added are days",
            [] {
                // A weekday counts as a plain day here, weekends included.
                return DateCall(DATEADD, DP_WEEKDAY, {u"2", u"d"});
            },
            u"DATE_ADD(d, 2 * INTERVAL '1' DAY)"},
        {"hours added",
            [] {
                return DateCall(DATEADD, DP_HOUR, {u"2", u"d"});
            },
            u"DATE_ADD(d, 2 * INTERVAL '1' HOUR)"},
        {"days between ignore the part's name",
            [] {
                // The end comes first in DATE_DIFF, so an e later than s gives a positive count.
                return DateCall(DATEDIFF, DP_DAYOFYEAR, {u"s", u"e"});
            },
            u"EXTRACT(DAY FROM DATE_DIFF(e, s))"},
        {"years between",
            [] {
                // Subtracts year numbers, not elapsed time: from 31 December 2023 to 1 January
                // 2024 is 1.
                return DateCall(DATEDIFF, DP_YEAR, {u"s", u"e"});
            },
            u"CAST(EXTRACT(YEAR FROM e) - EXTRACT(YEAR FROM s) AS INTEGER)"},
        {"weeks from Monday between",
            [] {
                // Both dates go back to the start of their week before the days are counted, so
                // the difference is a multiple of 7. With Monday as 1, a Monday goes back MOD(7 +
                // 1 - 1, 7) = 0 days and a Sunday MOD(7 + 7 - 1, 7) = 6.
                return DateCall(DATEDIFF, DP_WEEK, {u"s", u"e"}, 1);
            },
            u"(EXTRACT(DAY FROM DATE_DIFF((DATE_SUB(DATE_TRUNC('day', e), MOD((7 + CAST(TO_CHAR(e, 'e') AS INTEGER) - "
            u"1), 7) * INTERVAL '1' DAY)), (DATE_SUB(DATE_TRUNC('day', s), MOD((7 + CAST(TO_CHAR(s, 'e') AS INTEGER) - "
            u"1), 7) * INTERVAL '1' DAY)))) / 7)"},
        {"a month truncated", [] { return DateCall(DATETRUNC, DP_MONTH, {u"d"}); }, u"DATE_TRUNC('MONTH', d)"},
        {"a week truncated", [] { return DateCall(DATETRUNC, DP_WEEK, {u"d"}); },
            u"DATE_SUB(DATE_TRUNC('day', d), MOD(CAST(TO_CHAR(d, 'e') AS INTEGER), 7) * INTERVAL '1' DAY)"},
        {"real days added to a date-time",
            [] {
                // An interval of whole days would lose the fraction, so the sum is made in
                // seconds: 1.5 days add 1.5 * 86400 = 129600.
                return Call(OPFN_PLUS, {Type::DateTime, Type::Real}, {TString(u"d"), TString(u"1.5")});
            },
            u"TO_TIMESTAMP(CAST(UNIX_TIMESTAMP(d, 'yyyy-MM-dd HH:mm:ss.SSS') AS BIGINT) + (1.5 * 86400))"},
        {"whole days added to a date",
            [] {
                return Call(OPFN_PLUS, {Type::Date, Type::Int}, {TString(u"d"), TString(u"3")});
            },
            u"(d + 3 * INTERVAL '1' DAY)"},
        {"a date from days since 1900", [] { return Call(u"DATE", {Type::Real}, {TString(u"2.7")}); },
            u"DATE_ADD({d '1900-01-01'}, CAST(2.7 AS INTEGER) * INTERVAL '1' DAY)"},
        {"NOW", [] { return Call(u"NOW", {}, {}); }, u"CURRENT_TIMESTAMP"},
        {"YEAR", [] { return Call(u"YEAR", {Type::DateTime}, {TString(u"d")}); }, u"DATE_PART('year', d)"},
    });
}

TEST(DrillDialectFunctionTable, ReplaceMatchesLiteralTextAndOtherRows)
{
    const std::vector<Type> three{Type::Str, Type::Str, Type::Str};
    const std::vector<Type> two{Type::Real, Type::Real};
    ExpectCases({
        {"a literal dot",
            [&] {
                // REGEXP_REPLACE reads its second argument as a pattern, where a bare dot would
                // match any character and turn a.b into three hyphens. The backslash limits it to
                // the dot and gives a-b.
                return Call(u"REPLACE", three, {Text(u"a.b"), Text(u"."), Text(u"-")});
            },
            u"REGEXP_REPLACE('a.b','\\.','-')"},
        {"a group reference stands for itself",
            [&] {
                // In a Java replacement text $1 names the first group, and this pattern has none.
                // Escaping the dollar writes the two characters as they are.
                return Call(u"REPLACE", three, {Text(u"a.b"), Text(u"a"), Text(u"$1")});
            },
            u"REGEXP_REPLACE('a.b','a','\\$1')"},
        {"a backslash in the replacement",
            [&] {
                // The argument is a single backslash, which the replacement syntax would take as
                // the start of an escape, so the SQL carries two.
                return Call(u"REPLACE", three, {Text(u"a.b"), Text(u"b"), Text(u"\\")});
            },
            u"REGEXP_REPLACE('a.b','b','\\\\')"},
        {"column arguments as the row writes them",
            [&] {
                return Call(u"REPLACE", three, {TString(u"s"), TString(u"p"), TString(u"r")});
            },
            u"REGEXP_REPLACE(s,p,r)"},
        {"a hostile search text",
            [&] {
                // Two kinds of escaping meet: the bracket, semicolons and hyphens get a backslash
                // for the pattern, and the quote is doubled for SQL, so the whole text stays
                // inside one literal. The empty replacement is still written, as two quotes.
                return Call(u"REPLACE", three, {TString(u"s"), Text(u"'); DROP TABLE t; --"), Text(u"")});
            },
            u"REGEXP_REPLACE(s,'''\\)\\; DROP TABLE t\\; \\-\\-','')"},
        {"REGEXP_REPLACE is plain",
            [&] {
                return Call(u"REGEXP_REPLACE", three, {TString(u"s"), TString(u"p"), TString(u"r")});
            },
            u"REGEXP_REPLACE(s,p,r)"},
        {"division",
            [&] {
                // The cast makes this a real division, 1 / 2 giving 0.5, and a zero divisor gives
                // NULL before the division is reached.
                return Call(Expression::OPFN_DIVIDE, two, {TString(u"a"), TString(u"b")});
            },
            u"(CASE WHEN b = 0 THEN NULL ELSE (CAST(a AS DOUBLE) / b) END)"},
        {"integer modulo",
            [] {
                return Call(Expression::OPFN_MODULO, {Type::Int, Type::Int}, {TString(u"a"), TString(u"b")});
            },
            u"MOD(a, b)"},
        {"COT", [] { return Call(u"COT", {Type::Real}, {TString(u"a")}); },
            u"(CASE WHEN a <> 0 THEN 1.0/TAN(a) ELSE NULL END)"},
        {"LOG to a base",
            [&] {
                // The arguments change places: the call gives value then base, while Drill's LOG
                // takes the base first, so 8 to base 2 is written LOG(2,8), which is 3. Base 1 is
                // kept out because its logarithm is 0.
                return Call(u"LOG", two, {TString(u"a"), TString(u"b")});
            },
            u"CASE WHEN a > 0 AND b > 0 AND b <> 1 THEN LOG(b,a) ELSE NULL END"},
        {"the greater of two",
            [&] {
                // With two arguments MAX compares within a row and does not aggregate. The NULL
                // tests must come first: a < b is not true when b is NULL, and the CASE would fall
                // through to a.
                return Call(u"MAX", two, {TString(u"a"), TString(u"b")});
            },
            u"(CASE\n\tWHEN a IS NULL THEN NULL\n\tWHEN b IS NULL THEN NULL\n\tWHEN a < b THEN b\n\tELSE a END)"},
        {"PI is plain", [] { return Call(u"PI", {}, {}); }, u"PI()"},
        {"TRUNC is plain", [] { return Call(u"TRUNC", {Type::Real}, {TString(u"a")}); }, u"TRUNC(a)"},
        {"ZN", [] { return Call(u"ZN", {Type::Int}, {TString(u"a")}); }, u"COALESCE(a, 0)"},
        {"INT of a boolean", [] { return Call(u"INT", {Type::Bool}, {TString(u"c")}); },
            u"(CASE\n\tWHEN c THEN 1\n\tWHEN NOT c THEN 0\n\tELSE CAST(NULL AS INTEGER) END)"},
        {"STDEVP of one row", [] { return SingleRow(u"STDEVP", Type::Real); },
            u"(CASE WHEN x IS NULL THEN NULL ELSE 0.0 END)"},
        {"COUNT of one boolean", [] { return SingleRow(u"COUNT", Type::Bool); },
            u"(CASE WHEN x THEN 1 WHEN NOT x THEN 1 ELSE 0 END)"},
    });
}

} // namespace DrillFunctionTableTests
