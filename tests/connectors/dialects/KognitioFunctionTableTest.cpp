// The Kognitio function table: the audit of its rows as data, what the dialect holds over the
// platform's rows, the templates composed from the dialect's own operations, the split and the
// date parts.
#include "connectors/kognitio/KognitioFunctionTable.h"
#include "connectors/kognitio/KognitioDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// Compares the SQL the Kognitio dialect writes with fixed text, without opening a database.
// KognitioCall, behind Call, looks up a function row and formats it, while Formula fetches a date
// template and fills in its placeholders; both hand the case tables a closure to run. The counts
// hang together: 105 rows, 45 plain formulas and 4 with a custom start of week come to the 154
// given to the audit, so an added row or formula moves more than one expectation.
COR_AUDIT_FUNCTION_TABLE(KognitioFunctionTable(), 154);

namespace KognitioFunctionTableTests {

using namespace DialectCases;
using Expression::Type;

const KognitioDialect &Kognitio()
{
    return *KognitioDialect::Singleton();
}

TString KognitioCall(const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments)
{
    // The lookup goes by name and argument types, while the texts are passed separately and need
    // not match them in number: DATEPART resolves on one date-time but is formatted with the
    // keyword WEEKDAY and t.
    const Expression::FunctionRef row = Kognitio().TryResolveFunction(TString(name), types);
    // A failed lookup becomes the text "no row", so a wrong name or type list shows as a text
    // mismatch instead of a null dereference.
    return row ? row->Format(arguments, false) : TString(u"no row");
}

std::function<TString()> Call(const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments)
{
    // Captures by copy because the closure runs after Call has returned. The name is copied only
    // as a pointer, so it must be a literal or another string that outlives the closure.
    return [name, types, arguments] { return KognitioCall(name, types, arguments); };
}

// The formula of the date function on the part with the dialect's keyword and the arguments; a
// custom start of week comes last, as the dialect writes it.
std::function<TString()> Formula(Expression::DateFunction function, Expression::DatePart part,
    std::vector<TString> arguments, Expression::DateStartOfWeek sow = Expression::DSW_INVALID)
{
    return [=] {
        // The keyword takes %1, so the arguments start at %2, and a start of week after one
        // argument is %3. For DATEPART of a week on t the texts are the keyword, t and the start,
        // as the week template numbers them.
        std::vector<TString> texts{Kognitio().FormatDatepart(function, part)};
        texts.insert(texts.end(), arguments.begin(), arguments.end());
        // One flag decides both the extra text and the template asked for below. They must agree,
        // or a template with a start of week would find no text for its last placeholder.
        const bool custom = sow != Expression::DSW_INVALID;
        if (custom)
            texts.push_back(Kognitio().FormatStartOfWeek(sow));
        // A part with no formula comes out as empty text, which is what the cases expecting u""
        // check.
        return Expression::TranslateFormula(Kognitio().GetDatepartFormula(function, part, custom), texts);
    };
}

TEST(KognitioDialectFunctionTable, TheRowsLieOverThePlatformsWithTheirFlags)
{
    const KognitioDialect &dialect = Kognitio();
    // The platform's 62 rows and Kognitio's 105 beside its formulas, five of which (ABS of an
    // integer, the division and product of reals, MID of integers and INT of a real) take a
    // platform row's place.
    EXPECT_EQ(dialect.GetFunctionSet().GetCount(), 162u);
    std::vector<std::string> unflagged;
    // The label holds the number of arguments but not their types, so the two IFNULL overloads
    // read the same and both must appear in the expected list.
    dialect.GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (!row.flag)
            unflagged.push_back(row.function->name.toUtf8() + "/" + std::to_string(row.function->argumentTypes.size()));
    });
    EXPECT_EQ(unflagged, (std::vector<std::string>{"IFNULL/2", "IFNULL/2", "SPLIT/3"}));
    const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(dialect);
    EXPECT_EQ(formulas.plain, 45u);
    EXPECT_EQ(formulas.customStartOfWeek, 4u);
}

TEST(KognitioDialectFunctionTable, TemplatesComposedFromTheDialectsOperations)
{
    // The percent signs in the arguments check that inserted text is not scanned again: with %2
    // and '%1' as operands, a second pass would replace them by each other's text. In the
    // divisions a zero divisor is answered with NULL before the quotient is reached.
    ExpectCases({
        {"CHAR cuts its code toward zero with the integer part", Call(u"CHAR", {Type::Real}, {u"%1"}),
            u"(CASE WHEN (%1 >= 0) THEN CHR(CAST(CASE WHEN %1 >=0 THEN FLOOR(%1) ELSE CEIL(%1) END AS INT)) ELSE NULL "
            u"END)"},
        {"CHAR of a column", Call(u"CHAR", {Type::Real}, {u"c"}),
            u"(CASE WHEN (c >= 0) THEN CHR(CAST(CASE WHEN c >=0 THEN FLOOR(c) ELSE CEIL(c) END AS INT)) ELSE NULL "
            u"END)"},
        {"DATENAME week for a custom start of week is its number as text",
            [] { return Kognitio().GetDatepartFormula(Expression::DATENAME, Expression::DP_WEEK, true); },
            u"TO_CHAR( ((6 + EXTRACT(DOY FROM %2) + MOD(8 + EXTRACT(DOW FROM DATE(YEAR(%2), 1, 1)) - %3, 7)) / 7) )"},
        {"a real by an integer", Call(Expression::OPFN_DIVIDE, {Type::Real, Type::Int}, {u"a", u"b"}),
            u"(CASE WHEN b = 0 THEN CAST(NULL AS DOUBLE PRECISION) ELSE CAST(a AS FLOAT) / b END)"},
        {"an integer by a real", Call(Expression::OPFN_DIVIDE, {Type::Int, Type::Real}, {u"a", u"b"}),
            u"(CASE WHEN b = 0 THEN CAST(NULL AS DOUBLE PRECISION) ELSE a / CAST(b AS FLOAT) END)"},
        {"a real by a real", Call(Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, {u"a", u"b"}),
            u"(CASE WHEN b = 0 THEN CAST(NULL AS DOUBLE PRECISION) ELSE a / CAST(b AS FLOAT) END)"},
        {"the divisor's text read once", Call(Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, {u"%2", u"'%1'"}),
            u"(CASE WHEN '%1' = 0 THEN CAST(NULL AS DOUBLE PRECISION) ELSE %2 / CAST('%1' AS FLOAT) END)"},
    });
}

TEST(KognitioDialectFunctionTable, RowsWriteKognitiosTemplates)
{
    // One expectation serves the operator and POWER by name. With y = 0.5, FLOOR(y) is 0 and
    // differs from y, so a negative x gives NULL; an integer exponent has no fraction, and its
    // rows are expected without the test.
    const TString power(u"(CASE WHEN x < 0 AND FLOOR(y) <> y THEN NULL ELSE POWER(x,y) END)");
    // Day counts round so that taking away n matches adding -n: CEIL(1.5) takes 2 days away, and
    // FLOOR(-1.5) adds -2. The difference of date-times is divided by 86400, the seconds in a day;
    // that of dates is not.
    ExpectCases({
        {"power of reals", Call(Expression::OPFN_POWER, {Type::Real, Type::Real}, {u"x", u"y"}), power.c_str()},
        {"power of an integer exponent", Call(Expression::OPFN_POWER, {Type::Real, Type::Int}, {u"x", u"n"}),
            u"POWER(x,n)"},
        {"POWER of reals", Call(u"POWER", {Type::Real, Type::Real}, {u"x", u"y"}), power.c_str()},
        {"POWER by name", Call(u"POWER", {Type::Real, Type::Int}, {u"x", u"n"}), u"POWER(x,n)"},
        {"ROUND", Call(u"ROUND", {Type::Real}, {u"x"}), u"ROUND(x,0)"},
        {"ROUND to places by name", Call(u"ROUND", {Type::Real, Type::Int}, {u"x", u"n"}), u"ROUND(x,n)"},
        {"PI", Call(u"PI", {}, {}), u"PI()"},
        {"COT", Call(u"COT", {Type::Real}, {u"x"}), u"(CASE WHEN x <> 0 THEN COS(x)/SIN(x) ELSE NULL END)"},
        {"SQRT", Call(u"SQRT", {Type::Real}, {u"x"}), u"CASE WHEN x >= 0 THEN SQRT((cast(x as float))) ELSE NULL END"},
        {"bins", Call(Expression::SYSFN_NUMBIN, {Type::Real, Type::Real}, {u"x", u"w"}),
            u"CAST(FLOOR(x / w) AS INTEGER)"},
        {"concatenation", Call(Expression::OPFN_PLUS, {Type::Str, Type::Str}, {u"a", u"b"}), u"CONCAT(a,b)"},
        {"SPACE", Call(u"SPACE", {Type::Int}, {u"n"}),
            u"(CASE WHEN n > 0 THEN LPAD(' ', n) WHEN n = 0 THEN '' ELSE NULL END)"},
        {"FIND from a start", Call(u"FIND", {Type::Str, Type::Str, Type::Int}, {u"s", u"t", u"k"}),
            u"CASE WHEN LENGTH(s) < k THEN 0 ELSE INSTR(s,t,k) END"},
        {"STR of a boolean", Call(u"STR", {Type::Bool}, {u"f"}),
            u"CASE WHEN (f) THEN '1' WHEN NOT (f) THEN '0'  ELSE NULL END"},
        {"INT of a real", Call(u"INT", {Type::Real}, {u"x"}),
            u"CASE WHEN x <= 0 THEN CAST(x AS BIGINT) ELSE CAST( FLOOR(x) AS BIGINT) END"},
        {"IFNULL of a date", Call(u"IFNULL", {Type::Date, Type::DateTime}, {u"d", u"t"}),
            u"COALESCE(CAST(d AS TIMESTAMP), t)"},
        {"days taken away round up", Call(Expression::OPFN_MINUS, {Type::DateTime, Type::Real}, {u"t", u"n"}),
            u"(t - CAST(CEIL(n) AS INTEGER) * INTERVAL '1' DAY)"},
        {"days added round down", Call(Expression::OPFN_PLUS, {Type::DateTime, Type::Real}, {u"t", u"n"}),
            u"(t + CAST(FLOOR(n) AS INTEGER) * INTERVAL '1' DAY)"},
        {"date-times apart", Call(Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime}, {u"a", u"b"}),
            u"(a - b) / 86400.00"},
        {"dates apart", Call(Expression::OPFN_MINUS, {Type::Date, Type::Date}, {u"a", u"b"}), u"(a - b)"},
        {"MAX of two", Call(u"MAX", {Type::Int, Type::Int}, {u"a", u"b"}), u"MAXLIST(a, b)"},
        {"MIN of two texts", Call(u"MIN", {Type::Str, Type::Str}, {u"a", u"b"}), u"MINLIST(a, b)"},
        {"FLOAT of a date", Call(u"FLOAT", {Type::Date}, {u"d"}),
            u"CAST((CAST(d AS TIMESTAMP) - TIMESTAMP'1900-01-01 00:00:00') AS FLOAT) / (24.0 * 60 * 60)"},
        {"a product of an integer", Call(Expression::OPFN_MULTIPLY, {Type::Int, Type::Real}, {u"a", u"b"}),
            u"(a * CAST(b AS FLOAT))"},
        {"MID of integers", Call(u"MID", {Type::Str, Type::Int, Type::Int}, {u"s", u"p", u"n"}),
            u"CASE WHEN n >= 0 THEN SUBSTR(s,p,n) ELSE NULL END"},
        {"ISDATE", Call(u"ISDATE", {Type::Str}, {u"s"}), u"IS_DATE(s) = 1"},
        {"the platform's LEN", Call(u"LEN", {Type::Str}, {u"s"}), u"CHAR_LENGTH(s)"},
        {"SPLIT of a token", Call(u"SPLIT", {Type::Str, Type::Str, Type::Int}, {u"s", u"','", u"2"}),
            u"(CASE WHEN (2) >= 1 THEN STRCHOP(s, ',', (2), (2)) ELSE NULL END)"},
        {"SPLIT of a constant token",
            [] {
                // The value travels with the text, and with it the template drops the run-time
                // test of the token that the case above keeps. It is declared inside the lambda so
                // that it lives through the whole call.
                const DataValue token(int64_t(2));
                return KognitioCall(u"SPLIT", {Type::Str, Type::Str, Type::Int},
                    {u"s", u"','", Expression::FormatArgument(u"2", token)});
            },
            u"STRCHOP(s, ',', 2, 2)"},
    });
    ExpectRefusals({
        {"SPLIT from the end",
            [] {
                // A negative constant is turned down while the SQL is being written, whereas a
                // token known only as text gets the CASE that yields NULL below 1.
                const DataValue token(int64_t(-1));
                KognitioCall(u"SPLIT", {Type::Str, Type::Str, Type::Int},
                    {u"s", u"','", Expression::FormatArgument(u"-1", token)});
            },
            nullptr, 14},
    });
}

TEST(KognitioDialectFunctionTable, DatePartsByFormulaAndTheirEmptyRows)
{
    using namespace Expression;
    // Call writes through a function row, with the keyword handed in as the first text; Formula
    // asks for the part's template. With d as the DOW of 1 January from 0 to 6 and a start s,
    // MOD(8 + d - s, 7) is d itself for s = 1, the same as the formula without a start; for s = 2,
    // d = 0 gives 6 and d = 1 gives 0. DATEDIFF takes b - a, so a later second argument counts as
    // positive.
    ExpectCases({
        {"DATEPART is the platform's call of its keyword", Call(u"DATEPART", {Type::DateTime}, {u"WEEKDAY", u"t"}),
            u"DATEPART(WEEKDAY,t)"},
        {"DATEDIFF likewise", Call(u"DATEDIFF", {Type::DateTime, Type::DateTime}, {u"DAY", u"a", u"b"}),
            u"DATEDIFF(DAY,a,b)"},
        {"DATEADD's own template", Call(u"DATEADD", {Type::Int, Type::DateTime}, {u"DAY", u"n", u"t"}),
            u"(t + CAST(n AS INTEGER) * INTERVAL '1' DAY)"},
        {"DATENAME of a weekday", Formula(DATENAME, DP_WEEKDAY, {u"t"}), u"CAST(DAYOFWEEK(t) + 1 AS VARCHAR(10))"},
        {"DATENAME has no week of its own", Formula(DATENAME, DP_WEEK, {u"t"}), u""},
        {"DATEPART of a week", Formula(DATEPART, DP_WEEK, {u"t"}),
            u" (6 + EXTRACT(DOY FROM t) + EXTRACT(DOW FROM DATE(YEAR(t), 1, 1)))/7"},
        {"DATEPART of a week from Tuesday", Formula(DATEPART, DP_WEEK, {u"t"}, 2),
            u"((6 + EXTRACT(DOY FROM t) + MOD(8 + EXTRACT(DOW FROM DATE(YEAR(t), 1, 1)) - 2, 7)) / 7)"},
        {"DATETRUNC of a week from Monday", Formula(DATETRUNC, DP_WEEK, {u"t"}, 1),
            u"CAST(CAST(t AS DATE) - ((7 + DAYOFWEEK(t) + 1 - 1) MOD 7) * INTERVAL '1' DAY AS TIMESTAMP)"},
        {"DATEDIFF of seconds", Formula(DATEDIFF, DP_SECOND, {u"a", u"b"}),
            u"CAST((CAST(b AS TIMESTAMP) - CAST(a AS TIMESTAMP)) SECOND(9) AS INT)"},
        {"DATEDIFF has no quarter formula", Formula(DATEDIFF, DP_QUARTER, {u"a", u"b"}), u""},
        {"DATEADD of a quarter", Formula(DATEADD, DP_QUARTER, {u"n", u"t"}),
            u"TIMESTAMP(ADD_MONTHS(t, n*3), CAST( CAST(t AS TIMESTAMP) AS TIME))"},
        {"DATEADD has no weekday formula", Formula(DATEADD, DP_WEEKDAY, {u"n", u"t"}), u""},
        {"DATETRUNC of a second keeps the value", Formula(DATETRUNC, DP_SECOND, {u"t"}), u"t"},
    });
}

} // namespace KognitioFunctionTableTests
