// The EXASolution dialects' one function table: the audit of its rows as data, the same table in both
// classes, the flags, the date-part functions with FormatDatepart's keywords and the rows at the
// edges of their domains.
#include "connectors/exasolution/EXASolutionFunctionTable.h"
#include "connectors/exasolution/EXASolutionDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <string>

// Reads the function table through both dialect objects to check that they hold the same rows,
// then formats calls and compares the SQL in full. DateCall makes the choice that date functions
// need: the table's formula for the part if there is one, else the function's row with the part's
// keyword as its first text. Call goes straight to a row by name and types. The operands are
// one-letter names that stay visible in the result, so a case shows where each argument lands.
COR_AUDIT_FUNCTION_TABLE(EXASolutionFunctionTable(), 208);

namespace EXASolutionFunctionTableTests {

using namespace DialectCases;
using Expression::FormatArgument;
using Expression::Type;

const BaseDialect &Exa()
{
    return *EXASolutionDialect::Singleton();
}

const BaseDialect &Exa5()
{
    return *EXASolution5Dialect::Singleton();
}

TString Call(const BaseDialect &dialect, const char16_t *name, const std::vector<Type> &types,
    const Expression::FormatArguments &arguments)
{
    return FormatRow(dialect, name, types, arguments);
}

// A date function on a part: the table's formula where it has one, else its function row with the
// part's keyword; "a" and "b" the arguments, "w" the start of week of a custom formula.
TString DateCall(const BaseDialect &dialect, Expression::DateFunction function, Expression::DatePart part,
    std::vector<Type> types, bool customStartOfWeek = false)
{
    // Indexed by the enum's value, so the names must stand in the order of DateFunction, from 0 to
    // 4.
    static const char16_t *const kNames[] = {u"DATENAME", u"DATEPART", u"DATEADD", u"DATEDIFF", u"DATETRUNC"};
    // The keyword goes first, so the operands start at index 1, both in a formula and in a row.
    std::vector<TString> texts{dialect.FormatDatepart(function, part), TString(u"a")};
    if (types.size() > 1)
        texts.emplace_back(u"b");
    // An empty formula means that the table has none for this function, part and kind of week, and
    // the function's row is used instead.
    const TString formula = dialect.GetDatepartFormula(function, part, customStartOfWeek);
    if (!formula.empty()) {
        // Appended last, so its index depends on the operands: 2 after a alone, 3 after a and b.
        if (customStartOfWeek)
            texts.emplace_back(u"w");
        return Expression::TranslateFormula(formula, texts);
    }
    // The types pick the row but do not cover the keyword: a single DateTime goes with two texts,
    // the keyword and a.
    return Call(dialect, kNames[function], std::move(types), Expression::FormatArguments(texts.begin(), texts.end()));
}

// Puts a row into one string, so that tables can be compared and a failing row printed. Types are
// written as enum numbers, each followed by a comma; the flag is left out.
std::string Described(const Expression::FunctionSet::Row &row)
{
    // Null for a row that is not a TemplateFunction; such a row is described by its name and types
    // alone.
    const auto *templated = dynamic_cast<const Expression::TemplateFunction *>(row.function.get());
    std::string text = row.function->name.toUtf8() + "(";
    for (const Type type : row.function->argumentTypes)
        text += std::to_string(static_cast<int>(type)) + ",";
    return text + ") " + (templated ? templated->GetTemplate().toUtf8() : std::string());
}

// Tells which rows are expected to carry a false flag, as rules kept apart from the table. Types
// are compared as whole lists, so MIN and MAX are meant with a single Bool, and their forms with
// two arguments are expected true.
bool RegisteredFalse(const Expression::Function &row)
{
    const std::vector<Type> &types = row.argumentTypes;
    // Returns at once, so INT of another type, a Bool for example, is expected to carry a true
    // flag.
    if (row.name == u"INT")
        return types == std::vector<Type>{Type::Int};
    if (row.name == u"MIN" || row.name == u"MAX")
        return types == std::vector<Type>{Type::Bool};
    // These two go by name alone, whatever their argument types.
    return row.name == u"MEDIAN" || row.name == u"PERCENTILE";
}

TEST(EXASolutionDialectFunctionTable, BothClassesHoldTheOneTableWithItsFlags)
{
    // Kept in the order of the visit, so the comparison below fails on a moved or repeated row as
    // well as on a changed template.
    std::vector<std::string> older;
    Exa().GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        older.push_back(Described(row));
        // The helper names the false rows, hence the negation; a new row registered with a false
        // flag needs a rule in RegisteredFalse.
        EXPECT_EQ(row.flag, !RegisteredFalse(*row.function)) << Described(row);
    });
    std::vector<std::string> newer;
    Exa5().GetFunctionSet().ForEachRow(
        [&](const Expression::FunctionSet::Row &row) { newer.push_back(Described(row)); });
    EXPECT_EQ(newer, older);
    for (const BaseDialect *dialect : {&Exa(), &Exa5()}) {
        const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(*dialect);
        EXPECT_EQ(formulas.plain, 19u);
        EXPECT_EQ(formulas.customStartOfWeek, 4u);
        // A false flag does not keep a row from being found: PERCENTILE has one and must still
        // resolve.
        EXPECT_TRUE(dialect->TryResolveFunction(TString(u"PERCENTILE"), {Type::Real, Type::ConstantReal}));
    }
}

TEST(EXASolutionDialectFunctionTable, DatePartsWithTheirKeywordsOrFormulas)
{
    using namespace Expression;
    const std::vector<Type> one{Type::DateTime};
    // The count comes before the date, so in the DATEADD cases a is the number and b the date.
    const std::vector<Type> addition{Type::Int, Type::DateTime};
    const std::vector<Type> two{Type::DateTime, Type::DateTime};
    // With weeks starting on day w, MOD(7 + D - w, 7) is the number of days since that start: 0
    // when D equals w, 6 on the day before. DATETRUNC takes that many days off. DATEPART applies
    // it to 1 January: if that day is w, day 1 gives FLOOR((7 + 1 - 1 + 0) / 7) = 1 and day 8
    // gives 2. DATEDIFF takes it off both dates before dividing by 7; 1995-01-01 is a common
    // origin that cancels out.
    ExpectCases({
        {"DATEPART of a year", [&] { return DateCall(Exa(), DATEPART, DP_YEAR, one); }, u"EXTRACT(YEAR FROM a)"},
        {"DATEPART of a day", [&] { return DateCall(Exa5(), DATEPART, DP_DAY, one); }, u"EXTRACT(DAY FROM a)"},
        {"DATEPART of a weekday", [&] { return DateCall(Exa(), DATEPART, DP_WEEKDAY, one); },
            u"TO_NUMBER(TO_CHAR(a,'D'))"},
        {"DATEPART of a week from w", [&] { return DateCall(Exa(), DATEPART, DP_WEEK, one, true); },
            u"FLOOR((7 + TO_NUMBER(TO_CHAR(a,'DDD')) - 1 + MOD(7 + TO_NUMBER(TO_CHAR(TRUNC(CAST(a AS DATE), 'YYYY'), "
            u"'D')) - w, 7))/ 7)"},
        {"DATENAME of an hour", [&] { return DateCall(Exa(), DATENAME, DP_HOUR, one); }, u"EXTRACT(HOUR FROM a)"},
        {"DATENAME of a weekday", [&] { return DateCall(Exa(), DATENAME, DP_WEEKDAY, one); }, u"TO_CHAR(a, 'DAY')"},
        {"DATEADD of days", [&] { return DateCall(Exa(), DATEADD, DP_DAY, addition); }, u"(b + a * INTERVAL '1' DAY)"},
        {"DATEADD of days of the year", [&] { return DateCall(Exa5(), DATEADD, DP_DAYOFYEAR, addition); },
            u"(b + a * INTERVAL '1' DAY)"},
        {"DATEADD of quarters", [&] { return DateCall(Exa(), DATEADD, DP_QUARTER, addition); },
            u"ADD_MONTHS(b, (3 * a))"},
        {"DATEDIFF of days keeps its blank", [&] { return DateCall(Exa(), DATEDIFF, DP_DAY, two); },
            u" DAYS_BETWEEN(b, a)"},
        {"DATEDIFF of days from a date",
            [&] {
                // A date beside a date-time must resolve too, and to the same text as two
                // date-times.
                return DateCall(Exa(), DATEDIFF, DP_DAY, {Type::Date, Type::DateTime});
            },
            u" DAYS_BETWEEN(b, a)"},
        {"DATEDIFF of hours", [&] { return DateCall(Exa(), DATEDIFF, DP_HOUR, two); }, u"HOURS_BETWEEN(b, a)"},
        {"DATEDIFF of years", [&] { return DateCall(Exa(), DATEDIFF, DP_YEAR, two); },
            u"CASE WHEN a IS NULL OR b IS NULL THEN CAST(NULL AS INTEGER) ELSE (EXTRACT(YEAR FROM b) - EXTRACT(YEAR "
            u"FROM a)) END"},
        {"DATEDIFF of weeks from w", [&] { return DateCall(Exa(), DATEDIFF, DP_WEEK, two, true); },
            u"ABS(FLOOR((DAYS_BETWEEN(b,'1995-01-01') -  MOD(7 + TO_NUMBER(TO_CHAR(b,'D'))- w, 7) - "
            u"DAYS_BETWEEN(a,'1995-01-01') + MOD(7 + TO_NUMBER(TO_CHAR(a,'D'))- w, 7))/7))"},
        {"DATETRUNC of a month", [&] { return DateCall(Exa(), DATETRUNC, DP_MONTH, one); },
            u"DATE_TRUNC( 'month', a )"},
        {"DATETRUNC of a weekday", [&] { return DateCall(Exa5(), DATETRUNC, DP_WEEKDAY, one); },
            u"DATE_TRUNC( 'day', a )"},
        {"DATETRUNC of a week from w", [&] { return DateCall(Exa(), DATETRUNC, DP_WEEK, one, true); },
            u"DATE_TRUNC('DAY',a) -  MOD(CAST(TO_CHAR(a, 'D') AS INT) + 7 - w, 7)"},
        {"DATETRUNC of a week from Sunday", [&] { return DateCall(Exa(), DATETRUNC, DP_WEEK, one); },
            u"DATE_TRUNC( 'week', a )"},
    });
}

TEST(EXASolutionDialectFunctionTable, RowsAtTheEdgesOfTheirDomains)
{
    // These are bare texts, so x and y stand for columns and show up unquoted in the results.
    const Expression::FormatArguments x{FormatArgument(u"x")};
    const Expression::FormatArguments xy{FormatArgument(u"x"), FormatArgument(u"y")};
    // DATETIME adds days, hours, minutes and seconds in turn, each from what the larger unit
    // leaves. For 1.25 the day is 1900-01-02, (1.25 - 1) * 24 gives 6 hours, and 30 - 30 and 1800
    // - 1800 leave no minutes or seconds. The guarded rows differ at their borders: SQRT accepts 0
    // and LN does not, and CHAR takes values from 0 to below 128.
    ExpectCases({
        {"division by zero",
            [&] {
                // The test for zero stands ahead of the division. A NULL y does not equal 0 and
                // goes on to ELSE, where the quotient is NULL anyway.
                return Call(Exa(), Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, xy);
            },
            u"(CASE WHEN y = 0 THEN NULL ELSE x / y END)"},
        {"modulo by zero",
            [&] {
                return Call(Exa5(), Expression::OPFN_MODULO, {Type::Int, Type::Int}, xy);
            },
            u"(CASE WHEN y = 0 THEN NULL ELSE MOD(x,y) END)"},
        {"power of a negative base",
            [&] {
                // A negative base is allowed with a whole exponent: -8 and 2 pass, as 2 - TRUNC(2)
                // = 0, while -8 and 0.5 give NULL, having no real result.
                return Call(Exa(), u"POWER", {Type::Real, Type::Real}, xy);
            },
            u"CASE WHEN x>= 0 OR (x < 0 AND (y - TRUNC(y))=0)THEN POWER(x,y) ELSE NULL END"},
        {"power of integers",
            [&] {
                // An integer exponent would pass the whole-number test above with any base, and
                // this row writes POWER with no CASE.
                return Call(Exa(), Expression::OPFN_POWER, {Type::Int, Type::Int}, xy);
            },
            u"POWER(x,y)"},
        {"LN", [&] { return Call(Exa(), u"LN", {Type::Real}, x); }, u"CASE WHEN x > 0 THEN LN(x) ELSE NULL END"},
        {"LOG to base 1",
            [&] {
                // Value and base change places: 8 to base 2 becomes LOG(2,8), which is 3. Base 1
                // has the logarithm 0 and is kept out.
                return Call(Exa(), u"LOG", {Type::Real, Type::Real}, xy);
            },
            u"CASE WHEN x > 0 AND y > 0 AND y <> 1 THEN LOG(y,x) ELSE NULL END"},
        {"SQRT", [&] { return Call(Exa(), u"SQRT", {Type::Real}, x); }, u"CASE WHEN x >= 0 THEN SQRT(x) ELSE NULL END"},
        {"CHAR", [&] { return Call(Exa(), u"CHAR", {Type::Real}, x); },
            u"(CASE WHEN ((x >= 0) AND (x < 128)) THEN CHR(x) ELSE NULL END)"},
        {"days added to a timestamp",
            [&] {
                // The interval is made from a real number of days, so 0.5 adds twelve hours.
                return Call(Exa(), Expression::OPFN_PLUS, {Type::DateTime, Type::Real}, xy);
            },
            u"(x + NUMTODSINTERVAL(y, 'day'))"},
        {"days taken from a date",
            [&] {
                // A DATE holds no time of day, so it becomes a TIMESTAMP before a fraction of a
                // day is taken off.
                return Call(Exa(), Expression::OPFN_MINUS, {Type::Date, Type::Real}, xy);
            },
            u"(CAST(x AS TIMESTAMP) - NUMTODSINTERVAL(y, 'day'))"},
        {"an integer added to a date",
            [&] {
                // Whole days need neither the cast nor the interval of the real-number rows.
                return Call(Exa(), Expression::OPFN_PLUS, {Type::Date, Type::Int}, xy);
            },
            u"(x + y)"},
        {"timestamps apart",
            [&] {
                // Dividing the seconds by 86400 gives days with their fraction: 12 hours are 43200
                // / 86400 = 0.5.
                return Call(Exa(), Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime}, xy);
            },
            u"SECONDS_BETWEEN(x, y) / (60*60*24)"},
        {"concatenation",
            [&] {
                // The CASE makes the result NULL when either side is, without relying on how the
                // || operator treats a NULL.
                return Call(Exa(), Expression::OPFN_PLUS, {Type::Str, Type::Str}, xy);
            },
            u"(CASE WHEN x IS NULL OR y IS NULL THEN NULL ELSE x || y END)"},
        {"equal conditions",
            [&] {
                // Equality is spelled out with AND and OR: two false conditions make the second
                // half true, and one true with one false makes neither half true.
                return Call(Exa(), Expression::OPFN_EQUALS, {Type::Bool, Type::Bool}, xy);
            },
            u"(x AND y OR NOT x AND NOT y)"},
        {"texts not equal",
            [&] {
                return Call(Exa5(), Expression::OPFN_NEQUAL, {Type::Str, Type::Str}, xy);
            },
            u"(x <> y)"},
        {"STR of a condition", [&] { return Call(Exa(), u"STR", {Type::Bool}, x); },
            u"(CASE\n\tWHEN x THEN '1'\n\tWHEN NOT x THEN '0'\n\tELSE NULL END)"},
        {"ISNULL of a condition", [&] { return Call(Exa(), u"ISNULL", {Type::Bool}, x); },
            u"(CASE WHEN x THEN 0 WHEN NOT x THEN 0 ELSE 1 END)=1"},
        {"the IIF of conditions",
            [&] {
                // The result must itself be a condition, so the choice is made with AND and OR: a
                // true c leaves x to decide, a false c leaves y.
                return Call(Exa(), u"IIF", {Type::Bool, Type::Bool, Type::Bool}, {FormatArgument(u"c"), u"x", u"y"});
            },
            u"((c AND x) OR ((NOT c) AND y))"},
        {"PERCENTILE",
            [&] {
                // The fraction is the second argument of the call but goes into the brackets of
                // PERCENTILE_CONT, while the first argument becomes the ordering.
                return Call(Exa(), u"PERCENTILE", {Type::Real, Type::ConstantReal}, {FormatArgument(u"x"), u"0.5"});
            },
            u"PERCENTILE_CONT(0.5) WITHIN GROUP (ORDER BY x ASC)"},
        {"COUNTD of a condition", [&] { return Call(Exa(), u"COUNTD", {Type::Bool}, x); },
            u"COUNT(DISTINCT (CASE WHEN x THEN 1 WHEN NOT x THEN 0 ELSE NULL END))"},
        {"DATETIME of days since 1900", [&] { return Call(Exa(), u"DATETIME", {Type::Real}, x); },
            u"(CAST(CAST('1900-01-01' AS DATE) + CAST(x AS INTEGER) AS TIMESTAMP) +  CAST((x - CAST(x AS INTEGER)) * 24 "
            u"AS INTEGER) * INTERVAL '1' HOUR + CAST((x * 24  - CAST(x * 24 AS INTEGER)) * 60 AS INTEGER) * INTERVAL "
            u"'1' MINUTE + CAST((x * 24 * 60  - CAST(x * 24 * 60 AS INTEGER)) * 60 AS DECIMAL(6)) * INTERVAL '1' "
            u"SECOND)"},
        {"TODAY", [&] { return Call(Exa(), u"TODAY", {}, {}); }, u"TRUNC(CURRENT_DATE, 'DD')"},
    });
}

} // namespace EXASolutionFunctionTableTests
