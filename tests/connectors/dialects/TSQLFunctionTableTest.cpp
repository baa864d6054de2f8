// The T-SQL function table: its registration calls by form and name in order, the rows it must not
// have, and the templates of the rows that keep the server from raising errors where the query
// language answers NULL.
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"
#include "tests/connectors/dialects/TSQLTestDialect.h"

#include <map>

// The count covers registration calls, not rows of the finished set: it equals the sum of the
// per-form counts in the first test, and the six formulas in it never become functions. Adding or
// removing a call therefore means changing this figure, one per-form count and the name list
// together.
COR_AUDIT_FUNCTION_TABLE(TSQLFunctionTable(), 186);

// Named apart, so that the helpers stay this file's own in any batch of the program's files.
namespace TSQLFunctionTableTest {
namespace {

using Expression::Type;
using FunctionTable::Form;

TEST(TSQLDialectFunctionTable, RegistersEachFormOfCallAsOftenAsTheDialectLists)
{
    // Only forms that occur in the table get a key in the counted map, so a form the table does
    // not use must stay out of this list. A zero entry would make the maps differ.
    const std::map<Form, size_t> expected = {{Form::Function0, 2}, {Form::Function1, 41}, {Form::Function2, 56},
        {Form::Function3, 9}, {Form::Function4, 5}, {Form::Real0, 1}, {Form::Real1, 18}, {Form::Real2, 6},
        {Form::Int1, 2}, {Form::Int2, 2}, {Form::Agg, 29}, {Form::DatepartFunction1, 3}, {Form::DatepartFunction2, 3},
        {Form::DatepartFormula, 2}, {Form::DatepartFormulaForCustomSOW, 4}, {Form::Object, 3}};
    const FunctionTable::Table &table = TSQLFunctionTable();
    std::map<Form, size_t> counted;
    for (size_t index = 0; index < table.count; ++index) {
        ++counted[table.rows[index].form];
        EXPECT_EQ(table.rows[index].flag, FunctionTable::Flag::TableDefault) << "row " << index + 1;
    }
    EXPECT_EQ(counted, expected);
}

// What each registration call names: the function, or the formula's date function and part.
std::string Label(const FunctionTable::Row &row)
{
    // Both arrays are indexed directly by the row's dateFunction and datePart, so their order must
    // follow the enumerators' values. A formula over a new function or part needs its name added
    // here first.
    static const char *const kFunctions[] = {"DATENAME", "DATEPART", "DATEADD", "DATEDIFF", "DATETRUNC"};
    static const char *const kParts[] = {
        "year", "quarter", "month", "dayofyear", "day", "weekday", "week", "hour", "minute", "second"};
    // Object rows share one label and their own name is not read here. Which three functions they
    // are, and in what order, is checked on the finished set further down.
    if (row.form == Form::Object)
        return "object";
    if (row.form == Form::DatepartFormula)
        return std::string("formula ") + kFunctions[row.dateFunction] + " " + kParts[row.datePart];
    // The separate prefix keeps apart two formulas of the same function and part: DATETRUNC week
    // is listed once as a formula and once as a custom formula.
    if (row.form == Form::DatepartFormulaForCustomSOW)
        return std::string("custom formula ") + kFunctions[row.dateFunction] + " " + kParts[row.datePart];
    return TString(row.name).toUtf8();
}

TEST(TSQLDialectFunctionTable, NamesItsRowsInTheDialectsOrder)
{
    // The dialect's list, consecutive rows of one name counted.
    const std::vector<std::pair<const char *, size_t>> listed = {{"OR", 1}, {"AND", 1}, {"NOT", 1}, {"=", 1}, {"<>", 1},
        {"=", 1}, {">", 1}, {"<", 1}, {">=", 1}, {"<=", 1}, {"<>", 1}, {"=", 1}, {">", 1}, {"<", 1}, {">=", 1},
        {"<=", 1}, {"<>", 1}, {"=", 1}, {">", 1}, {"<", 1}, {">=", 1}, {"<=", 1}, {"<>", 1}, {"+", 5}, {"-", 5},
        {"*", 2}, {"/", 1}, {"%", 2}, {"^", 2}, {"-", 2}, {"ABS", 2}, {"ACOS", 1}, {"ASIN", 1}, {"ATAN", 1},
        {"ATAN2", 1}, {"CEILING", 1}, {"COS", 1}, {"COT", 1}, {"DEGREES", 1}, {"EXP", 1}, {"FLOOR", 1}, {"LN", 1},
        {"LOG", 2}, {"MAX", 2}, {"MIN", 2}, {"PI", 1}, {"POWER", 2}, {"RADIANS", 1}, {"ROUND", 2}, {"SIGN", 1},
        {"SIN", 1}, {"SQUARE", 2}, {"SQRT", 1}, {"TAN", 1}, {"STR", 4}, {"DATETIME", 3}, {"DATE", 3}, {"INT", 4},
        {"FLOAT", 4}, {"ISNULL", 4}, {"ISDATE", 1}, {"IFNULL", 5}, {"ZN", 2}, {"MAX", 1}, {"MIN", 1}, {"CHAR", 1},
        {"ASCII", 1}, {"LEFT", 1}, {"RIGHT", 1}, {"MID", 2}, {"SPACE", 1}, {"FIND", 2}, {"REPLACE", 1}, {"UPPER", 1},
        {"LOWER", 1}, {"LEN", 1}, {"LTRIM", 1}, {"RTRIM", 1}, {"TRIM", 1}, {"object", 3}, {"IIF", 11}, {"DATENAME", 1},
        {"DATEPART", 1}, {"custom formula DATEPART week", 1}, {"custom formula DATENAME week", 1}, {"YEAR", 1},
        {"MONTH", 1}, {"DAY", 1}, {"DATEADD", 2}, {"DATEDIFF", 1}, {"custom formula DATEDIFF week", 1},
        {"DATETRUNC", 1}, {"formula DATETRUNC week", 1}, {"custom formula DATETRUNC week", 1},
        {"formula DATETRUNC second", 1}, {"MAX", 2}, {"MIN", 2}, {"NOW", 1}, {"TODAY", 1}, {"SUM", 2}, {"AVG", 2},
        {"STDEV", 1}, {"STDEVP", 1}, {"VAR", 1}, {"VARP", 1}, {"COUNT", 4}, {"COUNTD", 4}, {"MIN", 6}, {"MAX", 6},
        {"COLLECT", 1}, {"SYS_NUMBIN", 1}};
    std::vector<std::string> expected;
    // Each pair becomes that many equal labels, so {"+", 5} gives five in a row. A name that
    // returns later in the table needs a pair of its own there: MAX has four, of 2, 1, 2 and 6
    // rows.
    for (const auto &[label, count] : listed)
        expected.insert(expected.end(), count, label);
    const FunctionTable::Table &table = TSQLFunctionTable();
    std::vector<std::string> labels;
    for (size_t index = 0; index < table.count; ++index)
        labels.push_back(Label(table.rows[index]));
    // Comparing vectors checks the order as well as the counts. Labels carry no argument types, so
    // two overloads of one name that trade places within their run go unnoticed here.
    EXPECT_EQ(labels, expected);
}

// Reads the set the dialect ends up with rather than the table, so a call whose signature repeats
// an earlier one would show as a smaller count.
TEST(TSQLDialectFunctionTable, HoldsOneRowPerCallWithTheStringMatchesTheOnlyObjects)
{
    const Expression::FunctionSet &functions = TSql().GetFunctionSet();
    // No row takes another's place: 186 calls less the 6 formulas.
    EXPECT_EQ(functions.GetCount(), 180u);
    std::vector<std::string> objects;
    functions.ForEachRow([&](const Expression::FunctionSet::Row &row) {
        EXPECT_TRUE(row.flag) << row.function->name.toUtf8();
        // A null cast means the row is not written from a template. Such a row must then be a
        // string match function, and its name is kept in the order of the walk, which the
        // comparison below also checks.
        if (!dynamic_cast<const Expression::TemplateFunction *>(row.function.get())) {
            EXPECT_NE(dynamic_cast<const TSQLStringMatchFunction *>(row.function.get()), nullptr);
            objects.push_back(row.function->name.toUtf8());
        }
    });
    EXPECT_EQ(objects, (std::vector<std::string>{"CONTAINS", "STARTSWITH", "ENDSWITH"}));
    const Expression::FunctionRef contains = TSql().TryResolveFunction(TString(u"CONTAINS"), {Type::Str, Type::Str});
    ASSERT_TRUE(contains);
    EXPECT_EQ(contains->resultType, Type::Bool);
    EXPECT_EQ(contains->flags, Expression::FC_STRING);
    // The flag on the function object itself stays false, although the set's row that holds it has
    // its flag set, as the walk above expects of every row.
    EXPECT_FALSE(contains->registrationFlag);
}

TEST(TSQLDialectFunctionTable, LeavesOutTheRowsItsServersLack)
{
    // INT, STR and FLOAT are all registered with other argument types, so what must fail is the
    // signature and not the name. A lookup that converted an argument to reach a neighbouring
    // overload would fail this test too.
    const struct
    {
        const char16_t *name;
        std::vector<Type> types;
    } absent[] = {
        {u"INT", {Type::Int}},
        {u"STR", {Type::Date}},
        {u"FLOAT", {Type::Date}},
        {Expression::OPFN_MINUS, {Type::DateTime, Type::Int}},
    };
    for (const auto &row : absent)
        EXPECT_FALSE(TSql().TryResolveFunction(TString(row.name), row.types)) << TString(row.name).toUtf8();
}

// The types choose the overload and the arguments are the texts put into it. A missing row gives a
// text that matches no expected SQL, instead of a null dereference.
TString Call(const char16_t *name, std::vector<Type> types, std::vector<Expression::FormatArgument> arguments)
{
    const Expression::FunctionRef function = TSql().TryResolveFunction(TString(name), types);
    if (!function)
        return TString(u"no row");
    return function->Format(arguments, false);
}

// FormatSingleRow is called on a template function, so the cast is needed, and its null result
// covers both a missing row and a row of another class. The text is what an aggregate comes to
// over one row: a sample variance has no value there, while a population deviation is 0 unless the
// value is NULL.
TString SingleRow(const char16_t *name, Type type)
{
    const auto function =
        std::dynamic_pointer_cast<const Expression::TemplateFunction>(TSql().TryResolveFunction(TString(name), {type}));
    if (!function)
        return TString(u"no aggregation");
    return function->FormatSingleRow({TString(u"x")});
}

// Overloads of one name can have different guards, so the types in each call matter. The last
// cases show how the third argument of GetDatepartFormula works: true prefers a custom formula but
// falls back to the plain one, as for DATETRUNC second, while false never takes the custom one and
// gives an empty text for DATEDIFF week.
TEST(TSQLDialectFunctionTable, GuardsDomainsWhereTheServerWouldRaiseAnError)
{
    const Type r = Type::Real;
    const Type i = Type::Int;
    DialectCases::ExpectCases({
        {"division by zero",
            [=] {
                return Call(Expression::OPFN_DIVIDE, {r, r}, {u"x", u"y"});
            },
            u"(CASE WHEN y = 0 THEN NULL ELSE (CAST(x as float) / y) END)"},
        {"real modulo by zero and of zero",
            [=] {
                // With x = 7 and y = 3 the quotient 2.33 less 0.5 rounds to 2, and 7 - 2 * 3
                // leaves 1. With x = -7 the two SIGN factors make it -7 + 6 = -1.
                return Call(Expression::OPFN_MODULO, {r, r}, {u"x", u"y"});
            },
            u"(CASE WHEN y = 0 THEN NULL WHEN x = 0 THEN 0 ELSE x - ( ROUND ( SIGN ( x ) * ( x/y ) - 0.5 , 0 ) * y * "
            u"SIGN ( x ) ) END)"},
        {"integer modulo",
            [=] {
                return Call(Expression::OPFN_MODULO, {i, i}, {u"x", u"y"});
            },
            u"(x % y)"},
        {"LN", [=] { return Call(u"LN", {r}, {u"x"}); }, u"CASE WHEN x > 0 THEN LOG(x) ELSE NULL END"},
        {"LOG", [=] { return Call(u"LOG", {r}, {u"x"}); }, u"CASE WHEN x > 0 THEN LOG10(x) ELSE NULL END"},
        {"LOG of a base",
            [=] {
                // A base of 1 is shut out because LOG(1) is 0 and would be the divisor. For x = 8
                // and y = 2 the quotient is 3.
                return Call(u"LOG", {r, r}, {u"x", u"y"});
            },
            u"CASE WHEN x > 0 AND y > 0 AND y <> 1 THEN LOG(x)/LOG(y) ELSE NULL END"},
        {"SQRT", [=] { return Call(u"SQRT", {r}, {u"x"}); }, u"CASE WHEN x >= 0 THEN SQRT(x) ELSE NULL END"},
        {"COT", [=] { return Call(u"COT", {r}, {u"x"}); }, u"CASE WHEN x != 0.0 THEN COT(x) ELSE NULL END"},
        {"POWER of a negative base",
            [=] {
                // ROUND with a third argument of 1 truncates, so y - ROUND(y,0,1) is 0 just for
                // whole exponents. A base of -8 with y = 3 is computed, with y = 0.5 it gives
                // NULL.
                return Call(u"POWER", {r, r}, {u"x", u"y"});
            },
            u"CASE WHEN x>= 0 OR (x < 0 AND (y - ROUND(y,0,1))=0)THEN POWER(CAST(x as float),y) ELSE NULL END"},
        {"the power operator",
            [=] {
                return Call(Expression::OPFN_POWER, {r, r}, {u"x", u"y"});
            },
            u"CASE WHEN x>= 0 OR (x < 0 AND (y - ROUND(y,0,1))=0)THEN POWER(CAST(x as float),y) ELSE NULL END"},
        {"POWER of integers",
            [=] {
                // An integer exponent is whole, so the test for a fraction is not needed. The cast
                // still is: POWER returns the type of its first argument, and 2 to the power -1
                // would otherwise come out as integer 0 instead of 0.5.
                return Call(u"POWER", {i, i}, {u"x", u"y"});
            },
            u"POWER(CAST(x as float),y)"},
        {"a function by its name",
            [=] {
                return Call(u"REPLACE", {Type::Str, Type::Str, Type::Str}, {u"x", u"y", u"z"});
            },
            u"REPLACE(x,y,z)"},
        {"a date-part function by its name",
            [=] {
                // The date part is the first of three texts but has no type in the signature,
                // which names only the number and the date.
                return Call(u"DATEADD", {i, Type::DateTime}, {u"day", u"x", u"y"});
            },
            u"DATEADD(day,x,y)"},
        {"text cut to 1024 characters", [=] { return Call(u"STR", {Type::Str}, {u"x"}); },
            u"CAST(x as nvarchar(1024))"},
        {"a count of one row", [] { return SingleRow(u"COUNT", Type::Bool); },
            u"(CASE WHEN x THEN 1 WHEN NOT x THEN 1 ELSE 0 END)"},
        {"a sample variance of one row", [] { return SingleRow(u"VAR", Type::Real); }, u"NULL"},
        {"a population deviation of one row", [] { return SingleRow(u"STDEVP", Type::Real); },
            u"(CASE WHEN x IS NULL THEN NULL ELSE 0.0 END)"},
        {"a week of a custom start",
            [] { return TSql().GetDatepartFormula(Expression::DATEDIFF, Expression::DP_WEEK, true); },
            u"DATEDIFF(week, DATEADD(day, 1 - %4, %2), DATEADD(day, 1 - %4, %3))"},
        {"no week difference of the server's start",
            [] { return TSql().GetDatepartFormula(Expression::DATEDIFF, Expression::DP_WEEK, false); }, u""},
        {"the second's truncation whatever the start",
            [] { return TSql().GetDatepartFormula(Expression::DATETRUNC, Expression::DP_SECOND, true); },
            u"DATEADD(second, DATEPART(second, %2), DATEADD(minute, DATEDIFF(minute, 0, %2), 0))"},
    });
}

} // namespace
} // namespace TSQLFunctionTableTest
