// The MonetDB dialect's function table: the audit of the rows as data, the rows and flags the
// dialect holds, the templates composed of its own operations, and the telling rows and formulas.
#include "connectors/monetdb/MonetDBFunctionTable.h"
#include "connectors/monetdb/MonetDBDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <map>

// Checks the MonetDB function table first as data and then as SQL text, with no server involved.
// The audit and counting tests fix how many rows there are and what the dialect holds once they
// are loaded; the other tests compare generated SQL exactly, blanks included. Functions are looked
// up by name and argument types, date parts by formula, and most cases fill in plain letters so
// that the result shows where each argument lands. Adding or removing a row means changing this
// total and the counts below together.
COR_AUDIT_FUNCTION_TABLE(MonetDBFunctionTable(), 121);

namespace MonetDBFunctionTableTests {

using namespace DialectCases;
using Expression::Type;
using FunctionTable::Form;

// The types choose the overload; the argument texts are only substituted into it. A name that
// resolves to nothing, or to a row that is not a template, yields "no row", so the failed
// comparison shows the cause and the remaining cases still run.
TString MonetCall(const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments)
{
    const Expression::FunctionRef row = MonetDBDialect::Singleton()->TryResolveFunction(TString(name), types);
    const auto *function = dynamic_cast<const Expression::TemplateFunction *>(row.get());
    return function ? function->Format(arguments, false) : TString(u"no row");
}

// The formatted date part goes in front of the arguments and becomes %1, so the caller's first
// argument is %2. DATEADD callers therefore pass the count and then the date, and a custom start
// of week comes last.
TString MonetFormula(Expression::DateFunction function, Expression::DatePart part, bool customStartOfWeek,
    std::vector<TString> arguments)
{
    const MonetDBDialect &dialect = *MonetDBDialect::Singleton();
    arguments.insert(arguments.begin(), dialect.FormatDatepart(function, part));
    return Expression::TranslateFormula(dialect.GetDatepartFormula(function, part, customStartOfWeek), arguments);
}

TEST(MonetDBDialectFunctionTable, TheRowsAreTheRegistrationCallsOfTheirForms)
{
    // The counts add up to the audit's 121: 83 function rows and 34 + 4 = 38 formulas. A row moved
    // to another form keeps that total but fails here.
    const std::map<Form, size_t> expected{{Form::Function1, 19}, {Form::Function2, 31}, {Form::Function3, 3},
        {Form::Real0, 1}, {Form::Real1, 15}, {Form::Real2, 4}, {Form::Int1, 1}, {Form::Agg, 4},
        {Form::DatepartFunction1, 3}, {Form::DatepartFunction2, 2}, {Form::DatepartFormula, 34},
        {Form::DatepartFormulaForCustomSOW, 4}};
    std::map<Form, size_t> forms;
    const FunctionTable::Table &table = MonetDBFunctionTable();
    for (size_t index = 0; index < table.count; ++index)
        ++forms[table.rows[index].form];
    EXPECT_EQ(forms, expected);
}

TEST(MonetDBDialectFunctionTable, TheDialectHoldsTheRowsOverThePlatformsWithEightFalseFlags)
{
    const MonetDBDialect &dialect = *MonetDBDialect::Singleton();
    // The platform's 62 rows and MonetDB's 83 beside its formulas, of which ABS of an integer and INT
    // of a real take a platform row's place.
    EXPECT_EQ(dialect.GetFunctionSet().GetCount(), 143u);
    // A multiset, because two overloads of IFNULL are unflagged; a set would merge them and hide
    // the loss of one.
    std::multiset<std::string> unflagged;
    dialect.GetFunctionSet().ForEachRow([&unflagged](const Expression::FunctionSet::Row &row) {
        if (!row.flag)
            unflagged.insert(row.function->name.toUtf8());
    });
    EXPECT_EQ(unflagged,
        (std::multiset<std::string>{"DEGREES", "RADIANS", "STDEV", "STDEVP", "VAR", "VARP", "IFNULL", "IFNULL"}));
    // Formulas are counted apart from the function set, so they are not among the 143; both
    // numbers repeat those of the two formula forms above.
    const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(dialect);
    EXPECT_EQ(formulas.plain, 34u);
    EXPECT_EQ(formulas.customStartOfWeek, 4u);
    EXPECT_EQ(FunctionTableAudit::UnbalancedTemplates(dialect), std::vector<std::string>());
}

TEST(MonetDBDialectFunctionTable, FourTemplatesAreComposedOfTheDialectsOperations)
{
    // %2 is the date and %3 the start of the week. The MOD term is how many days January 1 lies
    // after the start of its week, and integer division then numbers the weeks from 1. If January
    // 1 has weekday value 3 and the week starts at 1, the offset is (7 + 3 - 1) mod 7 = 2: day 5
    // gives (7 + 5 - 1 + 2) / 7 = 1, day 6 gives (7 + 6 - 1 + 2) / 7 = 2.
    const TString week(
        u"((7 + DAYOFYEAR(%2) - 1 + MOD(7 + DAYOFWEEK(CAST(EXTRACT(YEAR FROM %2) || '-01-01 00:00:00' AS "
        u"TIMESTAMP) + INTERVAL '1' DAY) - %3, 7)) / 7)");
    const MonetDBDialect &dialect = *MonetDBDialect::Singleton();
    // The lookup runs only when the case does, so name and types are captured by value. It reads
    // the unfilled template, placeholders included.
    auto templateOf = [&dialect](const char16_t *name, std::vector<Type> types) {
        return [&dialect, name, types] {
            const auto *row = dynamic_cast<const Expression::TemplateFunction *>(
                dialect.TryResolveFunction(TString(name), types).get());
            return row ? row->GetTemplate() : TString(u"no row");
        };
    };
    const TString weekName = u"CAST(" + week + u" AS VARCHAR(255))";
    // The inner CASE cuts a real toward zero wherever an integer is needed. FIND of 'an' in
    // 'banana' from 2.7 cuts the start to 2, finds position 1 in 'anana' and adds 2 - 1, giving 2.
    // CHAR and SPACE test the sign before the cut, so -0.5 gives NULL although it would be cut to
    // 0.
    ExpectCases({
        {"CHAR of a real", templateOf(u"CHAR", {Type::Real}),
            u"(CASE WHEN (%1 >= 0) THEN CODE(CASE WHEN %1 >=0 THEN FLOOR(%1) ELSE CEIL(%1) END) ELSE NULL END)"},
        {"SPACE of a real", templateOf(u"SPACE", {Type::Real}),
            u"(CASE WHEN %1 >= 0 THEN SPACE(CASE WHEN %1 >=0 THEN FLOOR(%1) ELSE CEIL(%1) END) ELSE NULL END)"},
        // A text found only before the start is not found there: the search from the start decides.
        {"FIND from a real start", templateOf(u"FIND", {Type::Str, Type::Str, Type::Real}),
            u"(CASE\n\tWHEN %3 IS NULL OR %1 IS NULL OR %2 IS NULL THEN NULL\n\tWHEN %3 > CHARACTER_LENGTH(%1) THEN "
            u"0\n\tWHEN 0 = POSITION(%2 IN %1) THEN 0\n\tWHEN %3 <= 0 THEN POSITION(%2 IN %1) \n\tWHEN 0 = POSITION(%2 "
            u"IN SUBSTRING(%1, CASE WHEN %3 >=0 THEN FLOOR(%3) ELSE CEIL(%3) END, CHARACTER_LENGTH(%1))) THEN "
            u"0\n\tELSE POSITION(%2 IN SUBSTRING(%1, CASE WHEN %3 >=0 THEN FLOOR(%3) ELSE CEIL(%3) END, "
            u"CHARACTER_LENGTH(%1))) + CASE WHEN %3 >=0 THEN FLOOR(%3) ELSE CEIL(%3) END - 1\n\tEND)"},
        {"the week's name for a custom start of week",
            [&] { return dialect.GetDatepartFormula(Expression::DATENAME, Expression::DP_WEEK, true); },
            weekName.c_str()},
        {"the week's number for a custom start of week",
            [&] { return dialect.GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEK, true); }, week.c_str()},
    });
}

TEST(MonetDBDialectFunctionTable, RowsWriteMonetDBsTemplates)
{
    auto call = [](const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments) {
        return [name, types, arguments] { return MonetCall(name, types, arguments); };
    };
    const Type r = Type::Real, i = Type::Int, s = Type::Str, t = Type::DateTime, d = Type::Date, b = Type::Bool;
    // POWER with a real exponent gives NULL for a negative base and a fractional exponent: for
    // 0.5, FLOOR is 0 and differs. An integer exponent needs no such guard. RIGHT_INTERNAL puts
    // the subtracted count in parentheses because 1--3 would open an SQL comment. Date-time
    // differences are divided as milliseconds, 86400000 to a day and 3600000 to an hour. Quarters
    // are compared as year * 4 + quarter, so November 2023 (8096) and February 2024 (8097) are one
    // apart.
    ExpectCases({
        {"power operator", call(Expression::OPFN_POWER, {r, r}, {u"x", u"y"}),
            u"(CASE WHEN x < 0 AND FLOOR(y) <> y THEN NULL ELSE POWER(x,y) END)"},
        {"power operator of an integer", call(Expression::OPFN_POWER, {r, i}, {u"x", u"n"}), u"POWER(x,n)"},
        {"ROUND", call(u"ROUND", {r}, {u"x"}), u"ROUND(x,0)"},
        {"ROUND to places", call(u"ROUND", {r, i}, {u"x", u"n"}), u"ROUND(x,n)"},
        {"ATAN2", call(u"ATAN2", {r, r}, {u"y", u"x"}), u"ATAN(y,x)"},
        {"integer modulo", call(Expression::OPFN_MODULO, {i, i}, {u"a", u"b"}), u"a % b"},
        {"PI", call(u"PI", {}, {}), u"PI()"},
        {"DEGREES", call(u"DEGREES", {r}, {u"x"}), u"(x * 45 / ATAN(1))"},
        {"bins", call(Expression::SYSFN_NUMBIN, {r, r}, {u"x", u"w"}), u"CAST(FLOOR(x / w) AS INTEGER)"},
        {"concatenation", call(Expression::OPFN_PLUS, {s, s}, {u"a", u"b"}), u"CONCAT(a,b)"},
        {"FIND", call(u"FIND", {s, s}, {u"s", u"t"}),
            u"(CASE\n\tWHEN s IS NULL OR t IS NULL THEN NULL\n\tELSE POSITION(t IN s)\n\tEND)"},
        {"FIND from an integer start, a tab before its END", call(u"FIND", {s, s, i}, {u"s", u"t", u"n"}),
            u"(CASE\n\tWHEN n IS NULL OR s IS NULL OR t IS NULL THEN NULL\n\tWHEN n > CHARACTER_LENGTH(s) THEN 0\n\tWHEN "
            u"0 = POSITION(t IN SUBSTRING(s, n, CHARACTER_LENGTH(s) - n + 1)) THEN 0\n\tELSE POSITION(t IN "
            u"SUBSTRING(s, n, CHARACTER_LENGTH(s) - n + 1)) + n - 1\tEND)"},
        {"RIGHT_INTERNAL of a negative count", call(u"RIGHT_INTERNAL", {s, i}, {u"s", u"-3"}),
            u"SUBSTRING(s,CHARACTER_LENGTH(s)+1-(-3),-3)"},
        {"STR of a boolean, two blanks before ELSE", call(u"STR", {b}, {u"c"}),
            u"CASE WHEN (c <> 0) THEN '1' WHEN NOT (c <> 0) THEN '0'  ELSE CAST(NULL as STRING) END"},
        {"INT of a real", call(u"INT", {r}, {u"x"}),
            u"CASE WHEN x <= 0 THEN CAST(x AS BIGINT) ELSE CAST( FLOOR(x) AS BIGINT) END"},
        {"IFNULL of a date and a date-time", call(u"IFNULL", {d, t}, {u"a", u"b"}),
            u"COALESCE(CAST(a AS TIMESTAMP), b)"},
        {"ISDATE", call(u"ISDATE", {s}, {u"s"}), u"(CAST( s AS TIMESTAMP) IS NOT NULL)"},
        {"date-times apart in days", call(Expression::OPFN_MINUS, {t, t}, {u"a", u"b"}), u"(a - b) / 86400000.0"},
        {"dates apart", call(Expression::OPFN_MINUS, {d, d}, {u"a", u"b"}), u"(a - b)"},
        {"days on", call(Expression::OPFN_PLUS, {t, r}, {u"a", u"n"}), u"(a + CAST(n AS INTEGER) * INTERVAL '1' DAY)"},
        {"days back", call(Expression::OPFN_MINUS, {d, i}, {u"a", u"n"}),
            u"(a - CAST(n AS INTEGER) * INTERVAL '1' DAY)"},
        {"year of a date", call(u"DATEPART_YEAR_INTERNAL", {d}, {u"a"}), u"\"year\"(a)"},
        {"quarters apart", call(u"DATEDIFF_QUARTER_INTERNAL", {d, d}, {u"a", u"b"}),
            u"((\"year\"(b) * 4 + (((\"month\"(b) - 1) / 3) + 1)) - (\"year\"(a) * 4 + (((\"month\"(a) - 1) / 3) + 1)))"},
        {"hours apart", call(u"DATEDIFF_HOUR_INTERNAL", {t, t}, {u"a", u"b"}),
            u"(CAST(CAST(b AS TIMESTAMP) - CAST(a AS TIMESTAMP) AS BIGINT)) / 3600000"},
        {"DATEADD of a part without a formula, the base's keyword",
            [] {
                // This goes through the function row, not MonetFormula, so the part's keyword has
                // to be passed explicitly as the first argument, before the count and the date.
                return MonetCall(u"DATEADD", {i, t},
                    {MonetDBDialect::Singleton()->FormatDatepart(Expression::DATEADD, Expression::DP_WEEKDAY), u"n",
                        u"a"});
            },
            u"(a + CAST(n AS INTEGER) * INTERVAL '1' WEEKDAY)"},
        {"STDEV of one row",
            [] {
                // A sample deviation divides by n - 1, which is 0 for one row, so the single-row
                // text is a NULL that keeps the result's type and does not mention x.
                const auto *row = dynamic_cast<const Expression::TemplateFunction *>(
                    MonetDBDialect::Singleton()->TryResolveFunction(TString(u"STDEV"), {r}).get());
                return row->FormatSingleRow({TString(u"x")});
            },
            u"CAST(NULL AS DOUBLE PRECISION)"},
    });
}

TEST(MonetDBDialectFunctionTable, DatePartsAreTheServersComponentFunctions)
{
    using namespace Expression;
    // A part without a formula yields empty text, as the day of the year shows. Quarters rely on
    // integer division: month 11 gives (11 - 1) / 3 + 1 = 4. Truncating to the month steps back by
    // day - 1, so the 17th goes back 16 days.
    ExpectCases({
        {"DATENAME year", [] { return MonetFormula(DATENAME, DP_YEAR, false, {u"a"}); },
            u"CAST(\"year\"(a) AS VARCHAR(5))"},
        {"DATENAME second", [] { return MonetFormula(DATENAME, DP_SECOND, false, {u"a"}); },
            u"CAST(CAST(\"second\"(a) AS INTEGER) AS VARCHAR(3))"},
        {"DATEPART quarter", [] { return MonetFormula(DATEPART, DP_QUARTER, false, {u"a"}); },
            u"(\"month\"(a) - 1) / 3 + 1"},
        {"DATEPART weekday", [] { return MonetFormula(DATEPART, DP_WEEKDAY, false, {u"a"}); },
            u"DAYOFWEEK(a + INTERVAL '1' DAY)"},
        {"no DATEPART of the day of the year", [] { return MonetFormula(DATEPART, DP_DAYOFYEAR, false, {u"a"}); }, u""},
        {"DATEADD quarter",
            [] {
                return MonetFormula(DATEADD, DP_QUARTER, false, {u"n", u"a"});
            },
            u"(a + CAST(n AS INTEGER) * INTERVAL '3' MONTH)"},
        {"DATEADD second",
            [] {
                // Seconds are cast to BIGINT where quarters use INTEGER: a 32-bit count would end
                // at 2147483647 seconds, about 68 years.
                return MonetFormula(DATEADD, DP_SECOND, false, {u"n", u"a"});
            },
            u"(a + CAST(n AS BIGINT) * INTERVAL '1' SECOND)"},
        {"DATEDIFF week",
            [] {
                // Each date becomes a day number, is moved back to the start of its week, and the
                // distance is divided by 7. Days 10 and 11 with weekday values 7 and 1 go back (7
                // + 7 - 1) % 7 = 6 and 0 days, to 4 and 11, so they are one week apart although
                // they are neighbours. The 1979 date cancels out in the subtraction.
                return MonetFormula(DATEDIFF, DP_WEEK, false, {u"a", u"b"});
            },
            u"CAST( FLOOR((( (( cast(b AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS TIMESTAMP) ) / 86400000) - ((7 + "
            u"DAYOFWEEK(b + INTERVAL '1' DAY) - 1) % 7)) - ((( cast(a AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS "
            u"TIMESTAMP) ) / 86400000) - ((7 + DAYOFWEEK(a + INTERVAL '1' DAY) - 1) % 7) ) )/7) AS INTEGER)"},
        {"DATEDIFF week from Monday",
            [] {
                // The start of week is handed over last, as %4. Unlike the plain formula, the
                // custom one has no outer cast to INTEGER.
                const TString monday = MonetDBDialect::Singleton()->FormatStartOfWeek(1);
                return MonetFormula(DATEDIFF, DP_WEEK, true, {u"a", u"b", monday});
            },
            u"FLOOR((( (( cast(b AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS TIMESTAMP) ) / 86400000) - ((7 + "
            u"DAYOFWEEK(b + INTERVAL '1' DAY) - 1) % 7)) - ((( cast(a AS TIMESTAMP) - cast('1979-01-01 00:00:00' AS "
            u"TIMESTAMP) ) / 86400000) - ((7 + DAYOFWEEK(a + INTERVAL '1' DAY) - 1) % 7) ) )/7)"},
        {"DATETRUNC week from Monday",
            [] {
                // Here the start of week is %3. A weekday value of 4 goes back (7 + 4 - 1) % 7 = 3
                // days, and the inner cast to DATE drops the time of day first.
                return MonetFormula(DATETRUNC, DP_WEEK, true, {u"a", u"1"});
            },
            u"CAST(CAST(a AS DATE) - ((7 + DAYOFWEEK(a + INTERVAL '1' DAY) - 1) % 7) * INTERVAL '1' DAY AS TIMESTAMP)"},
        {"DATETRUNC month of NULL is a typed NULL", [] { return MonetFormula(DATETRUNC, DP_MONTH, false, {u"a"}); },
            u"CASE WHEN a IS NULL THEN CAST(NULL AS TIMESTAMP) ELSE CAST( CAST(a AS DATE) - CAST((\"day\"(a) - 1) AS "
            u"INTEGER) * INTERVAL '1' DAY AS TIMESTAMP) END"},
        {"DATETRUNC day", [] { return MonetFormula(DATETRUNC, DP_DAY, false, {u"a"}); },
            u"CAST(CAST(a AS DATE) AS TIMESTAMP)"},
    });
}

} // namespace MonetDBFunctionTableTests
