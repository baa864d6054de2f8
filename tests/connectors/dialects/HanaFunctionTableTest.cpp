// The SAP HANA dialects' function tables: the audit of the rows as data, the rows and flags each
// class holds, the templates of the telling rows and the date-part formulas, and the analytic
// dialect's SUM in place of the plain one.
#include "connectors/hana/HanaFunctionTable.h"
#include "connectors/hana/HanaDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// The 96 agrees with the counts tested below: HANA's 60 rows, 33 plain formulas and 3 formulas
// with a custom start of week. Adding a row or a formula changes this number together with one of
// those.
COR_AUDIT_FUNCTION_TABLE(HanaFunctionTable(), 96);
// The one entry is the integer SUM. It takes the place of the row with the same name and
// arguments, so the analytic dialect still counts 114 rows in all.
COR_AUDIT_FUNCTION_TABLE(HanaAnalyticFunctionTable(), 1);

namespace HanaFunctionTableTests {

using namespace DialectCases;
using Expression::Type;

// Resolves a row by name and argument types and hands out a bare pointer that owns nothing, so the
// dialect has to keep the row alive. The result is null both when nothing was resolved and when
// the row found is not a TemplateFunction, because dynamic_cast turns either case into null.
const Expression::TemplateFunction *HanaTemplateRow(
    const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    return dynamic_cast<const Expression::TemplateFunction *>(dialect.TryResolveFunction(TString(name), types).get());
}

// Writes the call the way the dialect would, with plain letters as arguments so that their places
// in the template can be read off the result. A missing row becomes the text "no row", which fails
// the comparison with a readable message instead of dereferencing null.
TString HanaCall(
    const BaseDialect &dialect, const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments)
{
    const Expression::TemplateFunction *row = HanaTemplateRow(dialect, name, std::move(types));
    return row ? row->Format(arguments, false) : TString(u"no row");
}

// Translates the formula for one function and date part. The combinations marked "none" in the
// table below come back as empty text.
TString HanaFormula(const BaseDialect &dialect, Expression::DateFunction function, Expression::DatePart part,
    bool customStartOfWeek, std::vector<TString> arguments)
{
    // The text of the date part always goes in as the first argument, so the caller's own
    // arguments move up by one: {n, d} becomes {part, n, d}. The vector is taken by value, so the
    // caller's list stays unchanged.
    arguments.insert(arguments.begin(), dialect.FormatDatepart(function, part));
    return Expression::TranslateFormula(dialect.GetDatepartFormula(function, part, customStartOfWeek), arguments);
}

TEST(HanaDialectFunctionTable, BothClassesHoldTheRowsWithTheFlagTrue)
{
    const HanaDialect &plain = *HanaDialect::Singleton();
    const HanaDialect &analytic = *HanaAnalyticDialect::Singleton();
    // Both classes must give the same numbers, since the analytic one replaces a row and adds
    // none. The trace names the class in a failure, as the expectations are the same text for
    // both.
    for (const HanaDialect *dialect : {&plain, &analytic}) {
        SCOPED_TRACE(dialect == &plain ? "plain" : "analytic");
        // The platform's 62 rows and HANA's 60 beside its formulas, of which the real differences of
        // dates and of date-times take the places of the integer ones before them, and six (ABS of
        // an integer, UPPER, LOWER, TRIM, LEN and INT of a real) take a platform row's place.
        EXPECT_EQ(dialect->GetFunctionSet().GetCount(), 114u);
        // EXPECT rather than ASSERT lets the walk go on, so one run names every row whose flag is
        // false.
        dialect->GetFunctionSet().ForEachRow(
            [](const Expression::FunctionSet::Row &row) { EXPECT_TRUE(row.flag) << row.function->name.toUtf8(); });
        // Formulas are counted apart from the function set, which is why they do not enter the
        // 114. The three with a custom start of week are the week formulas of DATEPART, DATENAME
        // and DATEDIFF tried in the last test.
        const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(*dialect);
        EXPECT_EQ(formulas.plain, 33u);
        EXPECT_EQ(formulas.customStartOfWeek, 3u);
    }
}

// Fixes the whole difference between the two classes: first the SUM cases by hand, then a
// comparison of each plain row with its analytic counterpart.
TEST(HanaDialectFunctionTable, OnAnalyticViewsAnIntegerSumHasNoCast)
{
    const HanaDialect &plain = *HanaDialect::Singleton();
    const HanaDialect &analytic = *HanaAnalyticDialect::Singleton();
    // The cast to BIGINT belongs to the plain dialect's integer row only. Over a single row the
    // sum is the value itself, so FormatSingleRow writes just n. The real SUM has another argument
    // type, is therefore another row, and is untouched by the replacement.
    ExpectCases({
        {"integer SUM, plain", [&] { return HanaCall(plain, u"SUM", {Type::Int}, {u"n"}); }, u"SUM(CAST(n AS BIGINT))"},
        {"integer SUM, analytic", [&] { return HanaCall(analytic, u"SUM", {Type::Int}, {u"n"}); }, u"SUM(n)"},
        {"integer SUM of one row, analytic",
            [&] { return HanaTemplateRow(analytic, u"SUM", {Type::Int})->FormatSingleRow({TString(u"n")}); }, u"n"},
        {"real SUM, the platform's in both", [&] { return HanaCall(analytic, u"SUM", {Type::Real}, {u"x"}); },
            u"SUM(x)"},
    });
    // Every other row is the same in both classes.
    plain.GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        const auto *own = dynamic_cast<const Expression::TemplateFunction *>(row.function.get());
        // The lookup uses the row's own name and exact argument types, so overloads are compared
        // one by one. The walk covers the plain set; a row held only by the analytic class would
        // show up in the count of 114 instead.
        const auto *other = HanaTemplateRow(analytic, row.function->name.c_str(), row.function->argumentTypes);
        // Inside the lambda a failed ASSERT leaves only the current row, so the dereferences below
        // are skipped and the walk carries on with the next one.
        ASSERT_TRUE(own && other) << row.function->name.toUtf8();
        // The name alone would not do, because the real SUM must still be the same in both
        // classes.
        const bool integerSum =
            row.function->name == u"SUM" && row.function->argumentTypes == std::vector<Type>{Type::Int};
        if (!integerSum) {
            EXPECT_EQ(own->GetTemplate().toUtf8(), other->GetTemplate().toUtf8()) << row.function->name.toUtf8();
        }
    });
}

TEST(HanaDialectFunctionTable, RowsWriteHanasTemplates)
{
    const HanaDialect &hana = *HanaDialect::Singleton();
    // Builds a deferred call for the case table. The inner lambda copies the types and arguments,
    // since the parameters of the outer one are gone by the time the case runs; the dialect is a
    // singleton and can be held by reference.
    auto call = [&hana](const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments) {
        return [&hana, name, types, arguments] { return HanaCall(hana, name, types, arguments); };
    };
    // NULL stands in where a negative base meets a fractional exponent: for x = -8 and y = 0.5,
    // FLOOR(y) is 0 and differs from y, while y = 2 passes the test and gives 64. Two operator
    // rows and two named functions share the text, and the string must outlive the table that
    // keeps its c_str().
    const TString power(u"(CASE WHEN x < 0 AND FLOOR(y) <> y THEN NULL ELSE POWER(x,y) END)");
    // Argument order is the easy thing to break here. LOG(x, b) becomes LOG(b, x), and a - b
    // becomes DAYS_BETWEEN(b, a), earlier date first. FIND adds back the part cut off: for 'b' in
    // 'abcabc' from 3, LOCATE in 'cabc' gives 3, and 3 + 3 - 1 = 5. Real modulo keeps the
    // dividend's sign: -7 and 3 give -7 - (2 * 3 * -1) = -1. Date-time arithmetic counts seconds,
    // so half a day is 43200 / 86400. DATETRUNC is resolved by its date alone, although the part
    // is passed first.
    ExpectCases({
        {"power operator", call(Expression::OPFN_POWER, {Type::Real, Type::Real}, {u"x", u"y"}), power.c_str()},
        {"power operator of an integer", call(Expression::OPFN_POWER, {Type::Real, Type::Int}, {u"x", u"y"}),
            power.c_str()},
        {"POWER", call(u"POWER", {Type::Real, Type::Real}, {u"x", u"y"}), power.c_str()},
        {"POWER_INTERNAL", call(u"POWER_INTERNAL", {Type::Real, Type::Int}, {u"x", u"y"}), power.c_str()},
        {"ABS", call(u"ABS", {Type::Int}, {u"n"}), u"ABS(n)"},
        {"ABS of a real, the platform's", call(u"ABS", {Type::Real}, {u"x"}), u"ABS(x)"},
        {"ATAN2", call(u"ATAN2", {Type::Real, Type::Real}, {u"y", u"x"}), u"ATAN2(y,x)"},
        {"COT", call(u"COT", {Type::Real}, {u"x"}), u"(CASE WHEN x <> 0 THEN COT(x) ELSE NULL END)"},
        {"LN", call(u"LN", {Type::Real}, {u"x"}), u"( CASE WHEN x <= 0 THEN NULL ELSE LN(x) END)"},
        {"LOG", call(u"LOG", {Type::Real}, {u"x"}), u"( CASE WHEN x <= 0 THEN NULL ELSE LOG(10, x) END)"},
        {"LOG of a base", call(u"LOG", {Type::Real, Type::Real}, {u"x", u"b"}),
            u"( CASE WHEN x <= 0 THEN NULL ELSE LOG(b, x) END)"},
        {"integer modulo", call(Expression::OPFN_MODULO, {Type::Int, Type::Int}, {u"a", u"b"}), u"MOD(a, b)"},
        {"real modulo", call(Expression::OPFN_MODULO, {Type::Real, Type::Real}, {u"a", u"b"}),
            u"(CASE WHEN b = 0 THEN NULL ELSE a - ( FLOOR ( SIGN(a) * (a/b) ) * b * SIGN(a) ) END)"},
        {"ROUND", call(u"ROUND", {Type::Real}, {u"x"}), u"ROUND(x)"},
        {"ROUND to real places", call(u"ROUND", {Type::Real, Type::Real}, {u"x", u"p"}),
            u"ROUND(CAST(x AS NUMERIC),CAST(p AS INTEGER))"},
        {"ROUND to integer places", call(u"ROUND", {Type::Real, Type::Int}, {u"x", u"p"}),
            u"ROUND(CAST(x AS NUMERIC),p)"},
        {"SIGN", call(u"SIGN", {Type::Real}, {u"x"}), u"SIGN(x)"},
        {"SQRT", call(u"SQRT", {Type::Real}, {u"x"}), u"(CASE WHEN x < 0 THEN NULL ELSE SQRT(x) END)"},
        {"concatenation", call(Expression::OPFN_PLUS, {Type::Str, Type::Str}, {u"a", u"b"}), u"(a || b)"},
        {"ASCII", call(u"ASCII", {Type::Str}, {u"s"}), u"ASCII(s)"},
        {"LEFT", call(u"LEFT", {Type::Str, Type::Real}, {u"s", u"n"}), u"LEFT(s,n)"},
        {"LEN", call(u"LEN", {Type::Str}, {u"s"}), u"LENGTH(s)"},
        {"TRIM", call(u"TRIM", {Type::Str}, {u"s"}), u"TRIM(s)"},
        {"REPLACE", call(u"REPLACE", {Type::Str, Type::Str, Type::Str}, {u"s", u"a", u"b"}), u"REPLACE(s,a,b)"},
        {"SPACE", call(u"SPACE", {Type::Int}, {u"n"}), u"(CASE WHEN n >= 0 THEN LPAD('',n) ELSE NULL END)"},
        {"SPACE of a real", call(u"SPACE", {Type::Real}, {u"n"}),
            u"(CASE WHEN n >= 0 THEN LPAD('',CAST(n AS INTEGER)) ELSE NULL END)"},
        {"FIND", call(u"FIND", {Type::Str, Type::Str}, {u"s", u"t"}), u"LOCATE(s, t)"},
        {"FIND from an integer start", call(u"FIND", {Type::Str, Type::Str, Type::Int}, {u"s", u"t", u"k"}),
            u"CASE\nWHEN k < 0 THEN NULL\nWHEN k IS NULL THEN NULL\nWHEN k = 1 THEN LOCATE(SUBSTR(s, k), t)\nWHEN "
            u"LOCATE(SUBSTR(s, k), t) > 0 THEN LOCATE(SUBSTR(s, k), t) + k - 1 \nELSE LOCATE(SUBSTR(s, k), t)\nEND"},
        {"FIND from a real start", call(u"FIND", {Type::Str, Type::Str, Type::Real}, {u"s", u"t", u"k"}),
            u"CASE\nWHEN k < 0 THEN NULL\nWHEN k IS NULL THEN NULL\nWHEN FLOOR(k) = 1 THEN LOCATE(SUBSTR(s, k), "
            u"t)\nWHEN LOCATE(SUBSTR(s, k), t) > 0 THEN LOCATE(SUBSTR(s, k), t) + FLOOR(k) - 1 \nELSE "
            u"LOCATE(SUBSTR(s, k), t)\nEND"},
        {"INT of a real", call(u"INT", {Type::Real}, {u"x"}), u"CAST(x AS BIGINT)"},
        {"INT of a text", call(u"INT", {Type::Str}, {u"s"}), u"CAST(CAST(s AS DOUBLE PRECISION) AS BIGINT)"},
        {"STR of a text", call(u"STR", {Type::Str}, {u"s"}), u"CAST(s AS NVARCHAR)"},
        {"STR of a real", call(u"STR", {Type::Real}, {u"x"}), u"CAST(x AS NVARCHAR)"},
        {"FLOAT of a date", call(u"FLOAT", {Type::Date}, {u"d"}), u"DAYS_BETWEEN(TO_DATE('1900-01-01'), d)"},
        {"INT of a date-time", call(u"INT", {Type::DateTime}, {u"t"}),
            u"(SECONDS_BETWEEN(TO_TIMESTAMP('1900-01-01 00:00:00', 'YYYY-MM-DD HH24:MI:SS'), t) / 86400)"},
        {"TODAY", call(u"TODAY", {}, {}), u"CURRENT_DATE"},
        {"NOW", call(u"NOW", {}, {}), u"CURRENT_TIMESTAMP"},
        {"DATEDIFF_DAYOFMONTH_INTERNAL", call(u"DATEDIFF_DAYOFMONTH_INTERNAL", {Type::Date, Type::Date}, {u"a", u"b"}),
            u"DAYS_BETWEEN(a, b)"},
        {"days between dates", call(Expression::OPFN_MINUS, {Type::Date, Type::Date}, {u"a", u"b"}),
            u"DAYS_BETWEEN(b, a)"},
        {"days between date-times", call(Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime}, {u"a", u"b"}),
            u"(SECONDS_BETWEEN(b, a) / 86400)"},
        {"days added", call(Expression::OPFN_PLUS, {Type::DateTime, Type::Real}, {u"t", u"n"}),
            u"ADD_SECONDS(t, n * 86400)"},
        {"days taken away", call(Expression::OPFN_MINUS, {Type::DateTime, Type::Real}, {u"t", u"n"}),
            u"ADD_SECONDS(t, n * 86400 * -1)"},
        {"integer minus, the platform's", call(Expression::OPFN_MINUS, {Type::Int, Type::Int}, {u"a", u"b"}),
            u"(a - b)"},
        {"DATETRUNC", call(u"DATETRUNC", {Type::DateTime}, {u"part", u"t"}), u"CAST(t AS DATE)"},
    });
    // The written SQL does not show a row's result type, so the type's number is compared as text.
    // Reordering the rows so that the integer ones come last would change only these two cases.
    ExpectCases({
        // The real rows of the same arguments come later and take the integer rows' places.
        {"a difference of dates is real",
            [&] {
                return TString::number(static_cast<long long>(
                    hana.TryResolveFunction(TString(Expression::OPFN_MINUS), {Type::Date, Type::Date})->resultType));
            },
            u"2"},
        {"a difference of date-times is real",
            [&] {
                return TString::number(static_cast<long long>(
                    hana.TryResolveFunction(TString(Expression::OPFN_MINUS), {Type::DateTime, Type::DateTime})
                        ->resultType));
            },
            u"2"},
    });
}

TEST(HanaDialectFunctionTable, DatePartFormulasAreHanas)
{
    using namespace Expression;
    const HanaDialect &hana = *HanaDialect::Singleton();
    // Same deferral as in the template test: everything but the dialect is copied into the inner
    // lambda, so the shared argument lists below can serve many cases.
    auto formula = [&hana](DateFunction function, DatePart part, bool custom, std::vector<TString> arguments) {
        return
            [&hana, function, part, custom, arguments] { return HanaFormula(hana, function, part, custom, arguments); };
    };
    const std::vector<TString> d{TString(u"d")};
    // For DATEADD the number comes before the date. Swapped, the quarter case would read
    // ADD_MONTHS(n, d * 3).
    const std::vector<TString> addN{TString(u"n"), TString(u"d")};
    const std::vector<TString> between{TString(u"a"), TString(u"b")};
    // The quarter start adds whole quarters to the first of January: for August, FLOOR((8-1)/3)*3
    // = 6 months, hence July. Week numbers shift the day of the year by the weekday of January 1:
    // if that is 2, day 6 gives FLOOR(13/7) = 1 and day 7 gives FLOOR(14/7) = 2. With a custom
    // start the weekday number is the last argument, and MOD(7 + weekday - 3, 7) counts the days
    // since the week began. DATEDIFF moves both dates back to their week's start before dividing
    // by 7.
    ExpectCases({
        {"DATETRUNC year", formula(DATETRUNC, DP_YEAR, false, d),
            u"ADD_DAYS(CAST(d AS DATE),-DAYOFYEAR(CAST(d AS DATE))+1)"},
        {"DATETRUNC quarter", formula(DATETRUNC, DP_QUARTER, false, d),
            u"ADD_MONTHS(ADD_DAYS(CAST(d AS DATE),-DAYOFYEAR(CAST(d AS DATE))+1),FLOOR((MONTH(CAST(d AS "
            u"DATE))-1)/3)*3)"},
        {"DATETRUNC week", formula(DATETRUNC, DP_WEEK, false, d),
            u"ADD_DAYS(CAST(d AS DATE),-DAYOFWEEK(CAST(d AS DATE))+1)"},
        {"DATETRUNC hour: none", formula(DATETRUNC, DP_HOUR, false, d), u""},
        {"DATEADD quarter", formula(DATEADD, DP_QUARTER, false, addN), u"ADD_MONTHS(d, n * 3)"},
        {"DATEADD weekday", formula(DATEADD, DP_WEEKDAY, false, addN), u"ADD_DAYS(d, n)"},
        {"DATEADD hour", formula(DATEADD, DP_HOUR, false, addN), u"ADD_SECONDS(d, n * 60 * 60)"},
        {"DATEDIFF day", formula(DATEDIFF, DP_DAY, false, between), u"DAYS_BETWEEN(a, b)"},
        {"DATEDIFF week", formula(DATEDIFF, DP_WEEK, false, between),
            u"(( CAST(TO_CHAR(b, 'J') AS BIGINT) - MOD(7 + DAYOFWEEK(b) - 1, 7) - CAST(TO_CHAR(a, 'J') AS BIGINT) + "
            u"MOD(7 + DAYOFWEEK(a) - 1, 7)) / 7)"},
        {"DATEDIFF hour", formula(DATEDIFF, DP_HOUR, false, between), u"TO_INT(SECONDS_BETWEEN(a, b) / 3600)"},
        {"DATEDIFF year: none", formula(DATEDIFF, DP_YEAR, false, between), u""},
        {"DATEPART quarter", formula(DATEPART, DP_QUARTER, false, d), u"TO_INT(RIGHT(QUARTER(d),1))"},
        {"DATEPART week", formula(DATEPART, DP_WEEK, false, d),
            u"FLOOR((7 + DAYOFYEAR(d) - 1 + DAYOFWEEK(add_days(d, -dayofyear(d) + 1)) - 1) / 7)"},
        {"DATEPART second", formula(DATEPART, DP_SECOND, false, d), u"EXTRACT(SECOND FROM d)"},
        {"DATENAME month", formula(DATENAME, DP_MONTH, false, d), u"MONTHNAME(d)"},
        {"DATEPART week from a custom start", formula(DATEPART, DP_WEEK, true, {TString(u"d"), TString(u"3")}),
            u"floor((6 + dayofyear(d) + MOD(7 + dayofweek(add_days(d ,1-dayofyear(d))) - 3, 7))/7)"},
        {"DATENAME week from a custom start", formula(DATENAME, DP_WEEK, true, {TString(u"d"), TString(u"3")}),
            u"CAST(floor((6 + dayofyear(d) + MOD(7 + dayofweek(add_days(d ,1-dayofyear(d))) - 3, 7))/7) AS VARCHAR)"},
        {"DATEDIFF week from a custom start",
            formula(DATEDIFF, DP_WEEK, true, {TString(u"a"), TString(u"b"), TString(u"3")}),
            u"(( CAST(TO_CHAR(b, 'J') AS BIGINT) - MOD(7 + DAYOFWEEK(b) - 3, 7) - CAST(TO_CHAR(a, 'J') AS BIGINT) + "
            u"MOD(7 + DAYOFWEEK(a) - 3, 7)) / 7)"},
    });
}

} // namespace HanaFunctionTableTests
