// The RedShift dialect's function table: the audit of its 187 rows as data, what the table holds,
// the date functions with their formulas or the function's row, templates as they are written, and
// the SPLIT object.
#include "connectors/redshift/RedShiftFunctionTable.h"
#include "connectors/redshift/RedShiftDialect.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// Compares the SQL text that the RedShift dialect writes with exact expected strings, without a
// server. The audit macro takes the table itself and its expected row count, while the tests go
// through the dialect's singleton and so see the rows and date formulas as the dialect holds them.
// Date functions are called through DateCall and the rest through Call, each wrapped in a lambda
// beside its text. A change of a single blank in a template therefore fails a case, and a new row
// changes the counts as well.
COR_AUDIT_FUNCTION_TABLE(RedShiftFunctionTable(), 187);

namespace RedShiftFunctionTableTests {

using namespace DialectCases;
using DialectCalls::Call;
using DialectCalls::DateCall;
using Expression::Type;

const RedShiftDialect &RedShift()
{
    return *RedShiftDialect::Singleton();
}

// Shared by the accepted and the refused SPLIT calls, so that those differ in the token number
// alone.
const std::vector<Type> kSplitTypes{Type::Str, Type::Str, Type::Int};
// Each date becomes a whole day number before the subtraction, so the time of day does not count.
// From 1970-01-01 23:00 (82800 s, day 0) to 1970-01-02 01:00 (90000 s, day 1) the result is 1,
// although two hours passed.
const TString kDaysBetween(u"CAST( FLOOR(EXTRACT(EPOCH FROM CAST(e AS TIMESTAMP WITHOUT TIME ZONE)) / 86400) - "
                           u"FLOOR(EXTRACT(EPOCH FROM CAST(s AS TIMESTAMP WITHOUT TIME ZONE)) / 86400) AS BIGINT)");

TEST(RedShiftDialectFunctionTable, HoldsItsRowsFormulasAndAggregations)
{
    // The vectors are compared in order, so the same numbers in another order fail; note that 30
    // stands before 29.
    EXPECT_EQ(RedShiftSupportedAggs(),
        (std::vector<int>{8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28,
            30, 29, 31, 32, 33}));
    const Expression::FunctionSet &functions = RedShift().GetFunctionSet();
    // 11 of the 187 rows are date formulas: 7 plain ones and 4 for a custom start of week.
    EXPECT_EQ(functions.GetCount(), 176u);
    // The two counts explain the gap to the audit: 187 - 7 - 4 = 176. Turning a template row into
    // a formula moves these numbers while the 187 stays.
    const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(RedShift());
    EXPECT_EQ(formulas.plain, 7u);
    EXPECT_EQ(formulas.customStartOfWeek, 4u);
    // The flag: DATEDIFF's row only.
    std::vector<TString> flagged;
    functions.ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (row.flag)
            flagged.push_back(row.function->name);
    });
    // The list gets one entry per flagged row, not per function, so a second flagged DATEDIFF
    // overload would also fail here.
    EXPECT_EQ(flagged, std::vector<TString>{TString(u"DATEDIFF")});
    EXPECT_TRUE(functions.HasFunction(TString(u"SPLIT")));
    EXPECT_FALSE(functions.HasFunction(TString(u"REGEXP_EXTRACT_NTH")));
}

// DateCall's optional last argument is the first day of the week, 1 for Monday and 5 for Friday;
// the week cases without it start on Sunday.
TEST(RedShiftDialectFunctionTable, DateFunctionsWriteTheirFormulasOrTheirRow)
{
    using namespace Expression;
    const std::vector<TString> date{TString(u"d")};
    // The count comes before the date, and in the pair below the start comes before the end; the
    // formulas subtract s from e.
    const std::vector<TString> countAndDate{TString(u"2"), TString(u"d")};
    const std::vector<TString> twoDates{TString(u"s"), TString(u"e")};
    // Both lambdas capture by value because the inner one is called after the outer has returned,
    // when a reference to part would dangle.
    auto diff = [twoDates](DatePart part) { return [=] { return DateCall(RedShift(), DATEDIFF, part, twoDates); }; };
    auto name = [date](DatePart part) { return [=] { return DateCall(RedShift(), DATENAME, part, date); }; };
    // The week's part adds the offset of 1 January within its week. In 2024 that day is a Monday,
    // so from Monday the offset is MOD(7 + 1 - 1, 7) = 0: 7 January gives FLOOR(13 / 7) = 1 and 8
    // January FLOOR(14 / 7) = 2. Weeks between first move each date back to its week's start: from
    // Friday, a Thursday goes back MOD(7 + 4 - 5, 7) = 6 days and a Friday 0, so a Thursday and
    // the next day are one week apart.
    ExpectCases({
        {"the month's name", name(DP_MONTH), u"TO_CHAR(d, 'FMMonth')"},
        {"the weekday's name", name(DP_WEEKDAY), u"TO_CHAR(d, 'FMDay')"},
        {"the day of year's name", name(DP_DAYOFYEAR), u"TO_CHAR(d, 'FMDDD')"},
        {"the hour's name", name(DP_HOUR), u"TO_CHAR(d, 'FMHH24')"},
        {"the week's name by its formula, not FMD", name(DP_WEEK),
            u"CAST(FLOOR((7 + EXTRACT(DOY FROM CAST(d AS TIMESTAMP WITHOUT TIME ZONE)) - 1 + EXTRACT(DOW FROM "
            u"DATE_TRUNC('YEAR', CAST(d AS TIMESTAMP WITHOUT TIME ZONE)))) / 7) AS TEXT)"},
        {"the day of year's part by the row", [&] { return DateCall(RedShift(), DATEPART, DP_DAYOFYEAR, date); },
            u"CAST(EXTRACT(DOY FROM CAST(d AS TIMESTAMP WITHOUT TIME ZONE)) AS INTEGER)"},
        {"the weekday's part from 1", [&] { return DateCall(RedShift(), DATEPART, DP_WEEKDAY, date); },
            u"(1 + CAST(EXTRACT(DOW FROM CAST(d AS TIMESTAMP WITHOUT TIME ZONE)) AS INTEGER))"},
        {"the week's part from Monday", [&] { return DateCall(RedShift(), DATEPART, DP_WEEK, date, 1); },
            u"FLOOR((7 + EXTRACT(DOY FROM CAST(d AS TIMESTAMP WITHOUT TIME ZONE)) - 1 + MOD(7 + EXTRACT(DOW FROM "
            u"DATE_TRUNC('YEAR', CAST(d AS TIMESTAMP WITHOUT TIME ZONE))) - 1, 7)) / 7)"},
        {"days of year added as days", [&] { return DateCall(RedShift(), DATEADD, DP_DAYOFYEAR, countAndDate); },
            u"DATEADD(DAY,2,CAST(d AS TIMESTAMP WITHOUT TIME ZONE))"},
        {"weekdays added as days", [&] { return DateCall(RedShift(), DATEADD, DP_WEEKDAY, countAndDate); },
            u"DATEADD(DAY,2,CAST(d AS TIMESTAMP WITHOUT TIME ZONE))"},
        {"weekdays between count days", diff(DP_WEEKDAY), kDaysBetween.c_str()},
        {"days of year between count days", diff(DP_DAYOFYEAR), kDaysBetween.c_str()},
        {"days between by the row", diff(DP_DAY),
            u"DATEDIFF(DAY,CAST(s AS TIMESTAMP WITHOUT TIME ZONE),CAST(e AS TIMESTAMP WITHOUT TIME ZONE))"},
        {"weeks between from Friday", [&] { return DateCall(RedShift(), DATEDIFF, DP_WEEK, twoDates, 5); },
            u"CAST( FLOOR(( (FLOOR(EXTRACT(EPOCH FROM CAST(e AS TIMESTAMP WITHOUT TIME ZONE)) / 86400) - ( MOD( CAST(7 + "
            u"EXTRACT(DOW FROM CAST(e AS TIMESTAMP WITHOUT TIME ZONE)) - 5 AS BIGINT) , 7)) ) - (FLOOR(EXTRACT(EPOCH "
            u"FROM CAST(s AS TIMESTAMP WITHOUT TIME ZONE)) / 86400) - ( MOD( CAST(7 + EXTRACT(DOW FROM CAST(s AS "
            u"TIMESTAMP WITHOUT TIME ZONE)) - 5 AS BIGINT) , 7)) ) ) / 7) AS BIGINT)"},
        {"a day of year truncated to the day", [&] { return DateCall(RedShift(), DATETRUNC, DP_DAYOFYEAR, date); },
            u"DATE_TRUNC( 'DAY', CAST(d AS TIMESTAMP WITHOUT TIME ZONE) )"},
        {"a week truncated to Sunday", [&] { return DateCall(RedShift(), DATETRUNC, DP_WEEK, date); },
            u"(DATE_TRUNC( 'day', CAST(d AS TIMESTAMP WITHOUT TIME ZONE) ) + (-EXTRACT(DOW FROM CAST(d AS TIMESTAMP "
            u"WITHOUT TIME ZONE)) * INTERVAL '1 DAY'))"},
    });
}

// The argument types pick the row as much as the name does: MINUS with a number takes days away,
// MINUS with a second date-time measures a distance, and MIN of a boolean becomes BOOL_AND.
TEST(RedShiftDialectFunctionTable, RowsWriteTheirTemplates)
{
    const RedShiftDialect &dialect = RedShift();
    // Makes a quoted literal of the dialect, such as 'a,b'; the other cases pass bare names that
    // land in the template unchanged.
    auto text = [&dialect](const char16_t *value) { return DialectCalls::Text(dialect, value); };
    ExpectCases({
        {"days added to a date-time as whole seconds",
            [] {
                // The multiplication comes before the cast, so parts of a day survive: n = 1.5
                // adds 129600 seconds.
                return Call(RedShift(), Expression::OPFN_PLUS, {Type::DateTime, Type::Real}, {u"t", u"n"});
            },
            u"DATEADD(SECOND,CAST((n * (60 * 60 * 24)) AS INTEGER),CAST(t AS DATETIME))"},
        {"days taken from a date-time in SECONDS",
            [] {
                return Call(RedShift(), Expression::OPFN_MINUS, {Type::DateTime, Type::Real}, {u"t", u"n"});
            },
            u"DATEADD(SECONDS,-CAST((n * (60 * 60 * 24)) AS INTEGER),CAST(t AS DATETIME))"},
        {"days between date-times with their fraction",
            [] {
                // DATEDIFF counts from its first date to its second, so b is written first to give
                // a - b. The 60.0 keeps the division from being an integer one: 43200 seconds are
                // 0.5 days.
                return Call(RedShift(), Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime}, {u"a", u"b"});
            },
            u"(DATEDIFF(SECONDS,CAST(b AS DATETIME),CAST(a AS DATETIME)) / (60.0 * 60 * 24))"},
        {"the real modulo",
            [] {
                // The result takes the dividend's sign: for a = -7 and b = 3 the floor is 2, the
                // product 2 * 3 * -1 = -6, and -7 + 6 = -1. A zero divisor gives NULL.
                return Call(RedShift(), Expression::OPFN_MODULO, {Type::Real, Type::Real}, {u"a", u"b"});
            },
            u"(CASE WHEN b = 0 THEN NULL ELSE a - ( FLOOR ( SIGN (a)  * (a/b) ) * b * SIGN( a )) END)"},
        {"a plain row", [] { return Call(RedShift(), u"SIGN", {Type::Real}, {u"x"}); }, u"SIGN(x)"},
        {"ISDATE", [] { return Call(RedShift(), u"ISDATE", {Type::Str}, {u"s"}); },
            u"(CAST(s AS TIMESTAMP) IS NOT NULL)"},
        {"IIF of integers with its ELSE",
            [] {
                // The fourth argument answers a NULL condition, for which neither c nor NOT c is
                // true.
                return Call(
                    RedShift(), u"IIF", {Type::Bool, Type::Int, Type::Int, Type::Int}, {u"c", u"1", u"2", u"3"});
            },
            u"CAST((CASE WHEN c THEN 1 WHEN NOT c THEN 2 ELSE 3 END) AS INTEGER)"},
        {"FIND from a position, the tab before END",
            [] {
                // The position found in the cut string is moved back to the whole one: 'a' in
                // 'banana' from 3 is at 2 in 'nana', and 2 + 3 - 1 = 4. A start below 1 is raised
                // to 1.
                return Call(RedShift(), u"FIND", {Type::Str, Type::Str, Type::Real}, {u"s", u"t", u"p"});
            },
            u"(CASE\n\tWHEN p IS NULL THEN NULL\n\tWHEN 0 = STRPOS(SUBSTRING(s,INT4LARGER(1,CAST(FLOOR(p) AS "
            u"INTEGER))),CAST(t AS TEXT)) THEN 0\n\tELSE (STRPOS(SUBSTRING(s,INT4LARGER(1,CAST(FLOOR(p)AS "
            u"INTEGER))),CAST(t AS TEXT)) + INT4LARGER(1,CAST(FLOOR(p) AS INTEGER)) - 1)\tEND)"},
        {"NOW", [] { return Call(RedShift(), u"NOW", {}, {}); }, u"SYSDATE"},
        {"the population variance", [] { return Call(RedShift(), u"VARP", {Type::Real}, {u"x"}); },
            u"(CASE WHEN COUNT(x) = 1 THEN 0.0 WHEN COUNT(x) > 0 THEN POW(STDDEV(x) * SQRT(COUNT(x) - 1) / "
            u"SQRT(COUNT(x)), 2) ELSE NULL END)"},
        {"the boolean minimum", [] { return Call(RedShift(), u"MIN", {Type::Bool}, {u"c"}); }, u"BOOL_AND(c)"},
        {"counting distinct date-times, one row",
            [] { return DialectCalls::SingleRow(RedShift(), u"COUNTD", Type::DateTime); },
            u"(case when x IS NULL THEN 0 ELSE 1 END)"},
        {"counting distinct strings, one row", [] { return DialectCalls::SingleRow(RedShift(), u"COUNTD", Type::Str); },
            u"(CASE WHEN x IS NULL THEN 0 ELSE 1 END)"},
        {"SPLIT's first piece",
            [&] {
                return Call(dialect, u"SPLIT", kSplitTypes, {text(u"a,b"), text(u","), DialectCalls::Token(1)});
            },
            u"SPLIT_PART('a,b', ',', 1)"},
    });
    // SPLIT_PART numbers pieces from 1 on the left, so token 0 and a token counted from the end
    // are refused while the text is built.
    ExpectRefusals({
        {"SPLIT's token 0",
            [&] {
                Call(dialect, u"SPLIT", kSplitTypes, {text(u"a,b"), text(u","), DialectCalls::Token(0)});
            },
            nullptr, 14},
        {"SPLIT from the end",
            [&] {
                Call(dialect, u"SPLIT", kSplitTypes, {text(u"a,b"), text(u","), DialectCalls::Token(-2)});
            },
            nullptr, 14},
    });
}

} // namespace RedShiftFunctionTableTests
