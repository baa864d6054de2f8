// The Snowflake dialect's function table: the audit of its rows as data, the rows that carry the
// flag, the date functions with their formulas or the function's row, the NULLs outside the
// functions' domains, the aggregates over one row and the SPLIT object.
#include "connectors/snowflake/SnowflakeFunctionTable.h"
#include "connectors/snowflake/SnowflakeDialect.h"
#include "tests/connectors/dialects/DialectCalls.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// Checks the Snowflake function table twice over: as data, by counting and listing its rows, and
// as SQL, by formatting calls and comparing the text. Call, SingleRow and DateCall bind the shared
// helpers to the one dialect instance, so a case names only the function, the types and the
// operands. Operands are mostly bare names such as d, a or s, which makes it visible where each
// one lands in the template and how often it is repeated. The row count given to the audit has to
// move together with the counts in the first test.
COR_AUDIT_FUNCTION_TABLE(SnowflakeFunctionTable(), 188);

namespace SnowflakeFunctionTableTests {

using namespace DialectCases;
using Expression::Type;

const SnowflakeDialect &Snow()
{
    return *SnowflakeDialect::Singleton();
}

// The types choose the row and the arguments only fill its template, so the same name can give
// different SQL: MIN over a Bool becomes BOOL_AND, and plus over a Date and an Int becomes
// DATEADD.
TString Call(const char16_t *name, const std::vector<Type> &types, const Expression::FormatArguments &arguments)
{
    return DialectCalls::Call(Snow(), name, types, arguments);
}

// Gives the text used when an aggregate runs over a single row. The operand appears as x in the
// result.
TString SingleRow(const char16_t *name, Type type)
{
    return DialectCalls::SingleRow(Snow(), name, type);
}

// Without a start of the week the formula that has no start term is used. A custom start changes
// the text only for some functions and only where weeks are involved.
TString DateCall(Expression::DateFunction function, Expression::DatePart part, const std::vector<TString> &operands,
    Expression::DateStartOfWeek sow = Expression::DSW_INVALID)
{
    return DialectCalls::DateCall(Snow(), function, part, operands, sow);
}

TEST(SnowflakeDialectFunctionTable, TheFlaggedRowsAndTheFormulas)
{
    const Expression::FunctionSet &functions = Snow().GetFunctionSet();
    // 188 rows, of which ten are date-part formulas.
    EXPECT_EQ(functions.GetCount(), 178u);
    // A multiset, because two STR rows carry the flag; a set would hide the loss of one of them.
    std::multiset<std::string> flagged;
    functions.ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (row.flag)
            flagged.insert(row.function->name.toUtf8());
    });
    EXPECT_EQ(flagged,
        (std::multiset<std::string>{"COUNTD", "REGEXP_EXTRACT", "REGEXP_MATCH", "REGEXP_REPLACE", "STR", "STR"}));
    const Expression::FunctionRef dateText = Snow().TryResolveFunction(TString(u"STR"), {Type::Date});
    ASSERT_TRUE(dateText);
    const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(Snow());
    // These 7 and the 3 below make up the ten rows missing from the 178 counted above. The three
    // custom ones agree with the functions whose week text changes with the start: DATENAME,
    // DATEPART and DATETRUNC.
    EXPECT_EQ(formulas.plain, 7u);
    EXPECT_EQ(formulas.customStartOfWeek, 3u);
    // Compared as a vector, so the order of the list is fixed here as well as its members.
    EXPECT_EQ(SnowflakeSupportedAggs(),
        (std::vector<int>{8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 39, 41, 14, 15, 16, 17, 21, 22, 23, 24, 18, 19, 20, 26, 27, 28,
            30, 29, 31, 32, 33}));
}

TEST(SnowflakeDialectFunctionTable, DateFunctionsByPart)
{
    using namespace Expression;
    // The week number adds the weekday of 1 January to the day of the year. If that is a Wednesday
    // (3), 4 January gives (6 + 4 + 3) / 7, floored to 1, and Sunday the 5th gives 14 / 7 = 2. For
    // a custom start the weekday is first counted from that start; the added 7 keeps the remainder
    // from going negative, so Sunday counted from Monday is (7 + 0 - 1) % 7 = 6. Truncating to a
    // custom week goes back by that same remainder.
    ExpectCases({
        {"the name of a month", [] { return DateCall(DATENAME, DP_MONTH, {u"d"}); }, u"TO_CHAR(d, 'MON')"},
        {"of a weekday", [] { return DateCall(DATENAME, DP_WEEKDAY, {u"d"}); }, u"TO_CHAR(d, 'DY')"},
        {"of a day", [] { return DateCall(DATENAME, DP_DAY, {u"d"}); }, u"TO_CHAR(d, 'DD')"},
        {"of a year", [] { return DateCall(DATENAME, DP_YEAR, {u"d"}); }, u"TO_CHAR(d, 'YYYY')"},
        {"of an hour", [] { return DateCall(DATENAME, DP_HOUR, {u"d"}); }, u"TO_CHAR(d, 'HH24')"},
        {"of a quarter", [] { return DateCall(DATENAME, DP_QUARTER, {u"d"}); },
            u"CAST(DATE_PART('QUARTER',d) AS TEXT)"},
        {"of a day of the year", [] { return DateCall(DATENAME, DP_DAYOFYEAR, {u"d"}); },
            u"CAST(DATE_PART('DOY',d) AS TEXT)"},
        {"of a week", [] { return DateCall(DATENAME, DP_WEEK, {u"d"}); },
            u"CAST(FLOOR((6 + DATE_PART('DOY',d) + DATE_PART('DOW', DATE_TRUNC('YEAR', d))) / 7) AS TEXT)"},
        {"of a week from Monday", [] { return DateCall(DATENAME, DP_WEEK, {u"d"}, 1); },
            u"CAST(FLOOR((6 + DATE_PART('DOY',d) + ((7 + DATE_PART('DOW', DATE_TRUNC('YEAR', d)) - 1) % 7)) / 7) AS "
            u"TEXT)"},
        {"the weekday is the day of the week plus 1", [] { return DateCall(DATEPART, DP_WEEKDAY, {u"d"}); },
            u"(1 + DATE_PART('DOW',d))"},
        {"the month", [] { return DateCall(DATEPART, DP_MONTH, {u"d"}); }, u"DATE_PART('MONTH',d)"},
        {"the week", [] { return DateCall(DATEPART, DP_WEEK, {u"d"}); },
            u"FLOOR((6 + DATE_PART('DOY',d) + DATE_PART('DOW', DATE_TRUNC('YEAR', d))) / 7)"},
        {"the week from Saturday", [] { return DateCall(DATEPART, DP_WEEK, {u"d"}, Expression::DSW_SATURDAY); },
            u"FLOOR((6 + DATE_PART('DOY',d) + ((7 + DATE_PART('DOW', DATE_TRUNC('YEAR', d)) - 6) % 7)) / 7)"},
        {"days of the year added",
            [] {
                // The operands come as the amount and then the date. Day of the year has no unit
                // of its own when adding, so it is written as DAY.
                return DateCall(DATEADD, DP_DAYOFYEAR, {u"2", u"d"});
            },
            u"DATEADD('DAY',2,d)"},
        {"weekdays added",
            [] {
                return DateCall(DATEADD, DP_WEEKDAY, {u"2", u"d"});
            },
            u"DATEADD('DAY',2,d)"},
        {"weeks added, a custom start has no form",
            [] {
                // Two weeks are 14 days whichever day the week starts on, so the start given here
                // leaves no trace in the text.
                return DateCall(DATEADD, DP_WEEK, {u"2", u"d"}, 1);
            },
            u"DATEADD('WEEK',2,d)"},
        {"weekdays between",
            [] {
                return DateCall(DATEDIFF, DP_WEEKDAY, {u"s", u"e"});
            },
            u"DATEDIFF('DAY',s,e)"},
        {"weeks between move one day forward",
            [] {
                // DATEDIFF by WEEK counts weeks that begin on Monday by default, and moving both
                // dates a day forward makes it count from Sunday. Saturday to Sunday becomes
                // Sunday to Monday and gives 1; Sunday to Monday becomes Monday to Tuesday and
                // gives 0.
                return DateCall(DATEDIFF, DP_WEEK, {u"s", u"e"});
            },
            u"DATEDIFF('WEEK',DATEADD('DAY',1,s),DATEADD('DAY',1,e))"},
        {"weeks between from Monday keep the plain form",
            [] {
                return DateCall(DATEDIFF, DP_WEEK, {u"s", u"e"}, 1);
            },
            u"DATEDIFF('WEEK',DATEADD('DAY',1,s),DATEADD('DAY',1,e))"},
        {"a day of the year truncated", [] { return DateCall(DATETRUNC, DP_DAYOFYEAR, {u"d"}); },
            u"DATE_TRUNC('DAY',d)"},
        {"a week truncated moves forward and back", [] { return DateCall(DATETRUNC, DP_WEEK, {u"d"}); },
            u"DATEADD('DAY',-1,DATE_TRUNC('WEEK',DATEADD('DAY',1,d)))"},
        {"a week from Monday truncated", [] { return DateCall(DATETRUNC, DP_WEEK, {u"d"}, 1); },
            u"DATEADD('DAY',-((7 + DATE_PART('DOW',d) - 1) % 7),DATE_TRUNC('DAY',d))"},
        {"DATEPARSE",
            [] {
                // The operands change places: the pattern comes first in the call but second in
                // TO_TIMESTAMP.
                return Call(u"DATEPARSE", {Type::Str}, {TString(u"'YYYY'"), TString(u"s")});
            },
            u"TO_TIMESTAMP(s, 'YYYY')"},
        {"TODAY", [] { return Call(u"TODAY", {}, {}); }, u"CURRENT_DATE()"},
        {"YEAR is plain", [] { return Call(u"YEAR", {Type::DateTime}, {TString(u"d")}); }, u"YEAR(d)"},
        {"days added to a date",
            [] {
                // The date is the left operand of the plus but the last argument of DATEADD. In
                // the case after this, FLOOR drops the part of a day: 2.7 gives 2 days, hence
                // 1900-01-03.
                return Call(OPFN_PLUS, {Type::Date, Type::Int}, {TString(u"d"), TString(u"3")});
            },
            u"DATEADD('DAY',3,d)"},
        {"days from 1900", [] { return Call(u"DATE", {Type::Real}, {TString(u"2.7")}); },
            u"CAST(DATEADD('DAY',FLOOR(2.7),'1900-01-01'::DATE) AS DATE)"},
    });
}

// STDEVP is derived from the sample deviation: for 1 and 3, STDDEV is the root of 2, and
// multiplying by SQRT(1) / SQRT(2) gives 1. One row has no sample deviation, so COUNT(x) = 1 is
// answered with 0.0 separately. That is also why the single-row forms give 0.0 for STDEVP and VARP
// but NULL for STDEV and VAR.
TEST(SnowflakeDialectFunctionTable, NullOutsideTheDomainsAndOverOneRow)
{
    const std::vector<Type> two{Type::Real, Type::Real};
    // Most templates here use a CASE without ELSE, which yields NULL when the condition is false
    // or itself NULL. The function is thus evaluated only inside its domain, instead of failing
    // the whole query.
    ExpectCases({
        {"division",
            [&] {
                return Call(Expression::OPFN_DIVIDE, two, {TString(u"a"), TString(u"b")});
            },
            u"(CASE WHEN b <> 0 THEN a / b END)"},
        {"modulo",
            [&] {
                return Call(Expression::OPFN_MODULO, two, {TString(u"a"), TString(u"b")});
            },
            u"(CASE WHEN b <> 0 THEN a % b END)"},
        {"COT", [] { return Call(u"COT", {Type::Real}, {TString(u"a")}); }, u"(CASE WHEN a <> 0 THEN COT(a) END)"},
        {"LN", [] { return Call(u"LN", {Type::Real}, {TString(u"a")}); }, u"(CASE WHEN a > 0 THEN LN(a) END)"},
        {"LOG", [] { return Call(u"LOG", {Type::Real}, {TString(u"a")}); }, u"(CASE WHEN a > 0 THEN LOG(10,a) END)"},
        {"LOG to a base",
            [&] {
                // The call gives the value and then the base, while the SQL wants the base first.
                // Base 1 is excluded because its logarithm is 0 and would be a divisor.
                return Call(u"LOG", two, {TString(u"a"), TString(u"b")});
            },
            u"(CASE WHEN a > 0 AND b > 0 AND b <> 1 THEN LOG(b,a) END)"},
        {"SQRT", [] { return Call(u"SQRT", {Type::Real}, {TString(u"a")}); }, u"(CASE WHEN a >= 0 THEN SQRT(a) END)"},
        {"POWER",
            [&] {
                // A negative number may be raised only to a whole power: -2 to the 3 passes, -8 to
                // the 0.5 gives NULL.
                return Call(u"POWER", two, {TString(u"a"), TString(u"b")});
            },
            u"(CASE WHEN a >= 0 OR FLOOR(b) = b THEN POW(a,b) END)"},
        {"the power operator",
            [&] {
                // The same rule as POWER written from the other side: it names the excluded case
                // and leaves the rest to ELSE. The two rows have separate templates, so a change
                // to one does not reach the other.
                return Call(Expression::OPFN_POWER, two, {TString(u"a"), TString(u"b")});
            },
            u"(CASE WHEN a < 0 AND FLOOR(b) <> b THEN NULL ELSE POW(a,b) END)"},
        {"CHAR", [] { return Call(u"CHAR", {Type::Real}, {TString(u"a")}); },
            u"(CASE WHEN (a >= 0) AND (a < 256) THEN CHR(FLOOR(a)) END)"},
        {"RIGHT",
            [] {
                // A negative count gives NULL and a count beyond the length gives the whole text:
                // for 'abc', 5 gives 'abc' and 2 gives 'bc'.
                return Call(u"RIGHT", {Type::Str, Type::Real}, {TString(u"s"), TString(u"n")});
            },
            u"(CASE WHEN n >= 0 THEN (CASE WHEN n > LENGTH(s) THEN s ELSE RIGHT(s,n) END) END)"},
        {"PI", [] { return Call(u"PI", {}, {}); }, u"PI()"},
        {"ATAN2 is plain",
            [&] {
                return Call(u"ATAN2", two, {TString(u"a"), TString(u"b")});
            },
            u"ATAN2(a,b)"},
        {"STDEVP over all rows", [] { return Call(u"STDEVP", {Type::Real}, {TString(u"x")}); },
            u"(CASE WHEN COUNT(x) = 1 THEN 0.0 WHEN COUNT(x) > 0 THEN (STDDEV(x) * SQRT(COUNT(x) - 1) / SQRT(COUNT(x)) ) "
            u"END)"},
        {"STDEVP of one row", [] { return SingleRow(u"STDEVP", Type::Real); },
            u"(CASE WHEN x IS NOT NULL THEN 0.0 END)"},
        {"VARP of one row", [] { return SingleRow(u"VARP", Type::Real); }, u"(CASE WHEN x IS NOT NULL THEN 0.0 END)"},
        {"STDEV of one row", [] { return SingleRow(u"STDEV", Type::Real); }, u"NULL"},
        {"VAR of one row", [] { return SingleRow(u"VAR", Type::Real); }, u"NULL"},
        {"COUNTD of one date-time", [] { return SingleRow(u"COUNTD", Type::DateTime); },
            u"(case when x IS NULL THEN 0 ELSE 1 END)"},
        {"the boolean MIN", [] { return Call(u"MIN", {Type::Bool}, {TString(u"x")}); }, u"BOOL_AND(x)"},
    });
}

TEST(SnowflakeDialectFunctionTable, SplitCountsFromTheStartOnly)
{
    const std::vector<Type> types{Type::Str, Type::Str, Type::Int};
    // Builds a constant argument, which carries both its SQL text and its value. The value is what
    // lets the dialect judge an argument while it writes the statement.
    auto text = [](const char16_t *value) {
        return Expression::FormatArgument(
            Snow().QuoteStringLiteral(TString(value)), DataValue(Collation(), TString(value)));
    };
    auto token = [](int64_t value) {
        return Expression::FormatArgument(TString::number(static_cast<long long>(value)), DataValue(value));
    };
    ExpectCases({
        {"the second piece",
            [&] {
                return Call(u"SPLIT", types, {text(u"a,b"), text(u","), token(2)});
            },
            u"SPLIT_PART('a,b', ',', 2)"},
        {"a token from a column is tested by the server",
            [&] {
                // A bare text converts to an argument with no known value, so the token cannot be
                // judged here and the check moves into the SQL. A row where n is 0 or -1 then
                // gives NULL, although SPLIT_PART would itself count a negative part from the end.
                return Call(u"SPLIT", types, {text(u"a,b"), text(u","), TString(u"n")});
            },
            u"(CASE WHEN (n) >= 1 THEN SPLIT_PART('a,b', ',', (n)) ELSE NULL END)"},
    });
    // Constant tokens below 1 are refused while the call is being formatted, so no SQL is produced
    // for them. Only the type of the exception is compared.
    ExpectRefusals({
        {"token 0",
            [&] {
                Call(u"SPLIT", types, {text(u"a,b"), text(u","), token(0)});
            },
            nullptr, DataSourceExceptionTypes::kQueryCompile},
        {"a token from the end",
            [&] {
                Call(u"SPLIT", types, {text(u"a,b"), text(u","), token(-1)});
            },
            nullptr, DataSourceExceptionTypes::kQueryCompile},
    });
}

} // namespace SnowflakeFunctionTableTests
