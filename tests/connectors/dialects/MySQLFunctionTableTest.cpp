// The MySQL function tables: the audit of the rows as data, their registration calls by form and
// name in order, the flags, what 4.1 replaces and adds, and the rows written apart from the server's
// own functions on purpose (the default mode's errors in statements).
#include "connectors/mysql/MySQLFunctionTable.h"
#include "connectors/mysql/MySQLBaseDialect.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <map>

// Checks the MySQL function tables at two levels: as raw rows, and as the calls a dialect makes of
// them. The raw checks walk a table by index, counting its rows by form and turning each into a
// label for comparison with a written list. The other checks ask the 4.0 or 4.1 dialect to resolve
// a name and argument types, then compare the formatted SQL, character for character, with the
// expected text. Formulas for date parts have no argument types to resolve, so they are read from
// the dialect by function and part. A new row therefore has to be entered in the audit's number,
// the form counts, the ordered names and the function set's size.
COR_AUDIT_FUNCTION_TABLE(MySQLBase4FunctionTable(), 202);
// These 6 rows are only what 4.1 registers itself; what it has in common with 4.0 is checked
// through the dialect, not through this table.
COR_AUDIT_FUNCTION_TABLE(MySQLBase41FunctionTable(), 6);

namespace MySQLFunctionTableTests {

using Expression::Type;
using FunctionTable::Form;

// Going through the dialect's singleton tests the rows as registered and resolved, which the raw
// table alone can't show, since a later row may replace an earlier one.
const MySQLBase4Dialect &Four()
{
    return *MySQLBase4Dialect::Singleton(TString(MySQLConstants::valueClassAttr));
}
const MySQLBase41Dialect &FourOne()
{
    return *MySQLBase41Dialect::Singleton(TString(MySQLConstants::valueClassAttr));
}

// The types choose among the rows of one name, while the arguments are the texts put into the
// template. The two lists can differ in length: a date part or a format is an argument but has no
// entry among the types.
TString Call(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types,
    std::vector<Expression::FormatArgument> arguments)
{
    const Expression::FunctionRef function = dialect.TryResolveFunction(TString(name), types);
    // A name that doesn't resolve becomes a text no template yields, so the case fails with a
    // readable difference instead of calling Format on a null reference.
    if (!function)
        return TString(u"no row");
    return function->Format(arguments, false);
}

// Formats an aggregate for a group of a single row, where no aggregation is needed: COUNT becomes
// 0 or 1 by whether x is null, a population deviation is 0.0 for a value, and a sample variance is
// NULL because its divisor, count - 1, would be 0.
TString SingleRow(const char16_t *name, Type type)
{
    // The cast yields null both when nothing resolves and when the function found isn't a
    // TemplateFunction, so one test below covers both.
    const auto function =
        std::dynamic_pointer_cast<const Expression::TemplateFunction>(Four().TryResolveFunction(TString(name), {type}));
    return function ? function->FormatSingleRow({TString(u"x")}) : TString(u"no aggregation");
}

std::map<Form, size_t> CountForms(const FunctionTable::Table &table)
{
    // Indexing the map creates a missing count as 0 before it is incremented. A form without rows
    // gets no entry at all, so comparing whole maps also catches a form that the expected list
    // doesn't name.
    std::map<Form, size_t> counted;
    for (size_t index = 0; index < table.count; ++index)
        ++counted[table.rows[index].form];
    return counted;
}

TEST(MySQLDialectFunctionTable, RegistersEachFormOfCallAsOftenAsTheDialectLists)
{
    // The counts add up to the 202 of the audit: 184 up to and including DatepartFunction2, then
    // 13 formulas, 4 custom formulas and 1 object. Moving a row from one form to another leaves
    // the total alone but fails here.
    const std::map<Form, size_t> expected = {{Form::Function0, 2}, {Form::Function1, 42}, {Form::Function2, 60},
        {Form::Function3, 11}, {Form::Function4, 5}, {Form::Real0, 1}, {Form::Real1, 18}, {Form::Real2, 8},
        {Form::Int1, 2}, {Form::Int2, 2}, {Form::Agg, 28}, {Form::DatepartFunction1, 3}, {Form::DatepartFunction2, 2},
        {Form::DatepartFormula, 13}, {Form::DatepartFormulaForCustomSOW, 4}, {Form::Object, 1}};
    EXPECT_EQ(CountForms(MySQLBase4FunctionTable()), expected);
    const std::map<Form, size_t> expected41 = {{Form::Int2, 1}, {Form::Function1, 4}, {Form::DatepartFunction1, 1}};
    EXPECT_EQ(CountForms(MySQLBase41FunctionTable()), expected41);
}

// What each registration call names: the function, or the formula's date function and part.
std::string Label(const FunctionTable::Row &row)
{
    // Both arrays are indexed directly by the row's dateFunction and datePart, so their order must
    // follow the numbering of those values, and a new value needs its name here before a row uses
    // it.
    static const char *const kFunctions[] = {"DATENAME", "DATEPART", "DATEADD", "DATEDIFF", "DATETRUNC"};
    static const char *const kParts[] = {
        "year", "quarter", "month", "dayofyear", "day", "weekday", "week", "hour", "minute", "second"};
    // Object and formula rows are labelled without reading their name. A formula for DATEADD and
    // the quarter, for example, becomes "formula DATEADD quarter", and the word "custom" keeps the
    // two week formulas of one function apart.
    if (row.form == Form::Object)
        return "split";
    if (row.form == Form::DatepartFormula)
        return std::string("formula ") + kFunctions[row.dateFunction] + " " + kParts[row.datePart];
    if (row.form == Form::DatepartFormulaForCustomSOW)
        return std::string("custom formula ") + kFunctions[row.dateFunction] + " " + kParts[row.datePart];
    return TString(row.name).toUtf8();
}

TEST(MySQLDialectFunctionTable, NamesItsRowsInTheDialectsOrder)
{
    // The dialect's list, consecutive rows of one name counted.
    const std::vector<std::pair<const char *, size_t>> listed = {{"OR", 1}, {"AND", 1}, {"NOT", 1}, {"=", 1}, {"<>", 1},
        {"=", 1}, {">", 1}, {"<", 1}, {">=", 1}, {"<=", 1}, {"<>", 1}, {"=", 1}, {">", 1}, {"<", 1}, {">=", 1},
        {"<=", 1}, {"<>", 1}, {"=", 1}, {">", 1}, {"<", 1}, {">=", 1}, {"<=", 1}, {"<>", 1}, {"+", 5}, {"-", 5},
        {"*", 2}, {"/", 1}, {"%", 2}, {"^", 1}, {"-", 2}, {"ABS", 2}, {"ACOS", 1}, {"ASIN", 1}, {"ATAN", 1},
        {"ATAN2", 1}, {"CEILING", 1}, {"COS", 1}, {"COT", 1}, {"DEGREES", 1}, {"EXP", 1}, {"FLOOR", 1}, {"LN", 1},
        {"LOG", 2}, {"MAX", 2}, {"MIN", 2}, {"PI", 1}, {"POWER", 1}, {"RADIANS", 1}, {"ROUND", 2}, {"SIGN", 1},
        {"SIN", 1}, {"SQUARE", 2}, {"SQRT", 1}, {"TAN", 1}, {"HEXBINX", 1}, {"HEXBINY", 1}, {"STR", 4}, {"DATETIME", 1},
        {"TIME1899", 1}, {"DATETIME", 3}, {"DATE", 3}, {"INT", 4}, {"FLOAT", 4}, {"ISNULL", 4}, {"ISDATE", 1},
        {"IFNULL", 5}, {"ZN", 2}, {"MAX", 1}, {"MIN", 1}, {"ASCII", 1}, {"LEFT", 1}, {"RIGHT", 1}, {"MID", 2},
        {"SPACE", 1}, {"FIND", 2}, {"REPLACE", 1}, {"UPPER", 1}, {"LOWER", 1}, {"LEN", 1}, {"LTRIM", 1}, {"RTRIM", 1},
        {"TRIM", 1}, {"STARTSWITH", 1}, {"ENDSWITH", 1}, {"CONTAINS", 1}, {"IIF", 11}, {"split", 1}, {"MAKEDATE", 1},
        {"MAKETIME", 1}, {"MAKEDATETIME", 3}, {"DATENAME", 1}, {"formula DATENAME week", 1},
        {"custom formula DATENAME week", 1}, {"DATEPART", 1}, {"formula DATEPART week", 1},
        {"custom formula DATEPART week", 1}, {"YEAR", 1}, {"MONTH", 1}, {"DAY", 1}, {"DATEADD", 1},
        {"formula DATEADD quarter", 1}, {"formula DATEADD week", 1}, {"DATEDIFF", 1}, {"formula DATEDIFF year", 1},
        {"formula DATEDIFF quarter", 1}, {"formula DATEDIFF month", 1}, {"formula DATEDIFF week", 1},
        {"custom formula DATEDIFF week", 1}, {"formula DATEDIFF hour", 1}, {"formula DATEDIFF minute", 1},
        {"formula DATEDIFF second", 1}, {"DATETRUNC", 1}, {"formula DATETRUNC quarter", 1},
        {"formula DATETRUNC week", 1}, {"custom formula DATETRUNC week", 1}, {"MAX", 2}, {"MIN", 2}, {"TODAY", 1},
        {"NOW", 1}, {"SUM", 2}, {"AVG", 1}, {"STDEV", 1}, {"STDEVP", 1}, {"VAR", 1}, {"VARP", 1}, {"COUNT", 4},
        {"COUNTD", 4}, {"MIN", 6}, {"MAX", 6}, {"COLLECT", 1}, {"SYS_NUMBIN", 1}};
    // Each pair is spread out into single labels, so {"STR", 4} becomes four entries of "STR". A
    // name that comes back later in the table has a pair of its own for each run, as MAX does with
    // runs of 2, 1, 2 and 6.
    std::vector<std::string> expected;
    for (const auto &[label, count] : listed)
        expected.insert(expected.end(), count, label);
    const FunctionTable::Table &table = MySQLBase4FunctionTable();
    std::vector<std::string> labels;
    for (size_t index = 0; index < table.count; ++index)
        labels.push_back(Label(table.rows[index]));
    // Comparing vectors makes the order count as well as the names: two rows swapped fail here
    // even though the counts by form still agree.
    EXPECT_EQ(labels, expected);

    const FunctionTable::Table &added = MySQLBase41FunctionTable();
    std::vector<std::string> addedLabels;
    for (size_t index = 0; index < added.count; ++index)
        addedLabels.push_back(Label(added.rows[index]));
    EXPECT_EQ(addedLabels, (std::vector<std::string>{"DIV", "DATETIME", "DATE", "DATE", "DATETIME", "DATEPARSE"}));
}

TEST(MySQLDialectFunctionTable, FlagsAreFalseButForTheRowsThatSayTrue)
{
    // The set is matched by name alone, so a further overload of one of these names would be
    // expected to carry a true flag too.
    const std::set<std::string> true40{"HEXBINX", "HEXBINY", "TIME1899"};
    const Expression::FunctionSet &functions = Four().GetFunctionSet();
    // No row of 4.0 takes another's place: 202 calls (DATETIME of a date among them) less the 17
    // formulas.
    EXPECT_EQ(functions.GetCount(), 185u);
    functions.ForEachRow([&](const Expression::FunctionSet::Row &row) {
        // The comparison works both ways: a listed name must have the flag and an unlisted one
        // must not. The name is added to the message because the loop would otherwise not tell
        // which row failed.
        EXPECT_EQ(row.flag, true40.count(row.function->name.toUtf8()) == 1) << row.function->name.toUtf8();
    });
    // 4.1 adds DIV and DATEPARSE; its four conversions take the place of 4.0's.
    const Expression::FunctionSet &functions41 = FourOne().GetFunctionSet();
    // Six rows are registered on top of 185 and four of them replace a row of the same name and
    // types, so the count is 185 + 6 - 4 = 187.
    EXPECT_EQ(functions41.GetCount(), 187u);
    // The first six entries are 4.1's own rows in table order. The last three come from 4.0 and
    // share a name with a replaced row but not its types: they keep their false flag, which shows
    // that a replacement goes by name and argument types together.
    const struct
    {
        const char16_t *name;
        std::vector<Type> types;
        bool flag;
    } rows41[] = {
        {u"DIV", {Type::Int, Type::Int}, true},
        {u"DATETIME", {Type::Str}, true},
        {u"DATE", {Type::Str}, true},
        {u"DATE", {Type::DateTime}, true},
        {u"DATETIME", {Type::DateTime}, true},
        {u"DATEPARSE", {Type::Str}, false},
        {u"DATETIME", {Type::Real}, false},
        {u"DATE", {Type::Real}, false},
        {u"DATETIME", {Type::Date}, false},
    };
    for (const auto &row : rows41) {
        const Expression::FunctionRef function = FourOne().TryResolveFunction(TString(row.name), row.types);
        // This has to be an ASSERT: it leaves the test on a null function, where an EXPECT would
        // go on to read registrationFlag through it.
        ASSERT_TRUE(function) << TString(row.name).toUtf8();
        EXPECT_EQ(function->registrationFlag, row.flag) << TString(row.name).toUtf8();
    }
    // The additions must stay with 4.1 and not show up in the dialect it builds on.
    EXPECT_FALSE(Four().TryResolveFunction(TString(u"DIV"), {Type::Int, Type::Int}));
    EXPECT_FALSE(Four().TryResolveFunction(TString(u"DATEPARSE"), {Type::Str}));
}

TEST(MySQLDialectFunctionTable, MySQL41ReplacesTheDateConversions)
{
    const Type s = Type::Str;
    const Type t = Type::DateTime;
    // In 4.1 a string is first read by TIMESTAMP or DATE, which give NULL for a text they can't
    // read, and IFNULL then tries STR_TO_DATE. The second format takes a text such as "Jan 5 2004
    // 3:07PM": short month name, day, year, 12-hour clock, minutes and AM or PM. In the case of a
    // real number, FLOOR drops the fraction, so 2.25 and 2.75 give the same day.
    DialectCases::ExpectCases({
        {"4.0 DATETIME of a string", [=] { return Call(Four(), u"DATETIME", {s}, {u"x"}); },
            u"ADDDATE(x, INTERVAL 0 SECOND)"},
        {"4.1 DATETIME of a string", [=] { return Call(FourOne(), u"DATETIME", {s}, {u"x"}); },
            u"IFNULL(TIMESTAMP(x),STR_TO_DATE(x,'%b %e %Y %l:%i%p'))"},
        {"4.0 DATE of a date-time", [=] { return Call(Four(), u"DATE", {t}, {u"x"}); },
            u"ADDDATE(DATE_FORMAT(x, '%Y-%m-%d'), INTERVAL 0 DAY)"},
        {"4.1 DATE of a date-time", [=] { return Call(FourOne(), u"DATE", {t}, {u"x"}); }, u"DATE(x)"},
        {"4.1 DATE of a string", [=] { return Call(FourOne(), u"DATE", {s}, {u"x"}); },
            u"IFNULL(DATE(x),STR_TO_DATE(x,'%b %e %Y'))"},
        {"4.1 DATETIME of a date-time", [=] { return Call(FourOne(), u"DATETIME", {t}, {u"x"}); }, u"TIMESTAMP(x)"},
        {"4.1 DATEPARSE",
            [=] {
                // The format is passed first and has no type in the list, but the template puts it
                // second, as STR_TO_DATE wants the text before the format.
                return Call(FourOne(), u"DATEPARSE", {s}, {u"'%Y'", u"x"});
            },
            u"TIMESTAMP(STR_TO_DATE(x, '%Y'))"},
        {"4.1 keeps 4.0's other rows", [=] { return Call(FourOne(), u"DATE", {Type::Real}, {u"x"}); },
            u"FROM_DAYS(FLOOR(x) + 693961)"},
    });
}

// The rows written apart from MySQL's own functions: in its default mode the server fails a
// CREATE TABLE ... SELECT that divides by zero or takes the logarithm of 0 or less (error 1365),
// where a query answers NULL; the guards answer NULL in both.
TEST(MySQLDialectFunctionTable, DeliberateDifferencesGuardDivisorsAndLogarithms)
{
    const Type r = Type::Real;
    const Type i = Type::Int;
    // STD divides by the count, so STDEV multiplies it by the root of n / (n - 1): for 1 and 3,
    // STD is 1, STDEV is the root of 2 and VAR is 2. With one value, n - 1 is 0 and the result
    // NULL. In the custom week formula, (7 + DAYOFWEEK - start) % 7 is the number of days back to
    // the week's start. With start 2, Monday, a Wednesday gives (7 + 4 - 2) % 7 = 2 and a Sunday
    // 6; the added 7 keeps the sum from going negative.
    DialectCases::ExpectCases({
        {"division, (%1 / %2) as MySQL writes it",
            [=] {
                // NULLIF turns a divisor of 0 into NULL before the division happens, so 6 / 0
                // becomes 6 / NULL, which is NULL and no error. Another divisor passes through
                // unchanged.
                return Call(Four(), Expression::OPFN_DIVIDE, {r, r}, {u"x", u"y"});
            },
            u"(x / NULLIF(y, 0))"},
        {"integer modulo, (%1 % %2)",
            [=] {
                return Call(Four(), Expression::OPFN_MODULO, {i, i}, {u"x", u"y"});
            },
            u"(x % NULLIF(y, 0))"},
        {"DIV, (%1 DIV %2)",
            [=] {
                return Call(FourOne(), u"DIV", {i, i}, {u"x", u"y"});
            },
            u"(x DIV NULLIF(y, 0))"},
        {"bins, FLOOR(%1 / %2)",
            [=] {
                // FLOOR rounds down, not towards zero, so bins stay equally wide across 0: with a
                // width of 5, 7 falls in bin 1 and -1 in bin -1.
                return Call(Four(), Expression::SYSFN_NUMBIN, {r, r}, {u"x", u"y"});
            },
            u"FLOOR(x / NULLIF(y, 0))"},
        {"STDEV, divided by count - 1", [=] { return Call(Four(), u"STDEV", {r}, {u"x"}); },
            u"(STD(x) * SQRT(count(x) / NULLIF(count(x) - 1, 0)))"},
        {"VAR, divided by count - 1", [=] { return Call(Four(), u"VAR", {r}, {u"x"}); },
            u"POWER((STD(x) * SQRT(count(x) / NULLIF(count(x) - 1, 0))), 2)"},
        {"LN, LOG(%1)", [=] { return Call(Four(), u"LN", {r}, {u"x"}); }, u"LOG(IF(x > 0, x, NULL))"},
        {"LOG, LOG10(%1)", [=] { return Call(Four(), u"LOG", {r}, {u"x"}); }, u"LOG10(IF(x > 0, x, NULL))"},
        {"LOG of a base, (LOG(%1)/LOG(%2))",
            [=] {
                // The base needs two guards. IF turns a base of 0 or less into NULL, and NULLIF
                // catches base 1, whose logarithm is 0 and would be the divisor. For x = 8 and y =
                // 2 the result is 3.
                return Call(Four(), u"LOG", {r, r}, {u"x", u"y"});
            },
            u"(LOG(IF(x > 0, x, NULL))/NULLIF(LOG(IF(y > 0, y, NULL)), 0))"},
        // As the dialect writes them.
        {"real modulo by zero is NULL",
            [=] {
                // Subtracting 0.5 before rounding cuts the quotient to a whole number, and SIGN(x)
                // makes that work on its size. For 7.5 and 2: 3.75 - 0.5 rounds to 3, and 7.5 - 6
                // leaves 1.5. For -7.5 and 2 the result is -1.5, with the sign of x. The CASE
                // tests y first, so x/y isn't computed for 0.
                return Call(Four(), Expression::OPFN_MODULO, {r, r}, {u"x", u"y"});
            },
            u"(CASE WHEN y = 0 THEN NULL ELSE x - ( ROUND ( SIGN(x) * ( x/y ) - 0.5 , 0 ) * y * SIGN(x) ) END)"},
        {"the power operator",
            [=] {
                return Call(Four(), Expression::OPFN_POWER, {r, r}, {u"x", u"y"});
            },
            u"POWER(x,y)"},
        {"a greater of two, NULL when either is",
            [=] {
                // The null tests come before GREATEST, so the answer doesn't depend on how the
                // server's GREATEST treats nulls. The line breaks and tabs belong to the expected
                // text.
                return Call(Four(), u"MAX", {r, r}, {u"x", u"y"});
            },
            u"(CASE\n\tWHEN ISNULL(x) THEN NULL\n\tWHEN ISNULL(y) THEN NULL\n\tELSE GREATEST(x, y) END)"},
        {"a lesser of two dates",
            [=] {
                return Call(Four(), u"MIN", {Type::Date, Type::Date}, {u"x", u"y"});
            },
            u"(CASE\n\tWHEN ISNULL(x) THEN NULL\n\tWHEN ISNULL(y) THEN NULL\n\tELSE LEAST(x, y) END)"},
        {"FIND reverses its arguments",
            [=] {
                // FIND takes the text first and the sought part second, LOCATE the other way
                // round. FIND of "abc" and "c" becomes LOCATE('c','abc'), which is 3.
                return Call(Four(), u"FIND", {Type::Str, Type::Str}, {u"x", u"y"});
            },
            u"LOCATE(y,x)"},
        {"CONTAINS too",
            [=] {
                // LOCATE counts positions from 1 and answers 0 when nothing is found, so the test
                // for more than 0 also accepts a match at the very start.
                return Call(Four(), u"CONTAINS", {Type::Str, Type::Str}, {u"x", u"y"});
            },
            u"(LOCATE(y,x) > 0)"},
        {"ENDSWITH ignores the text's trailing blanks",
            [=] {
                // Without RTRIM, a text "report  " would end in blanks and not match "port";
                // trimmed, its last four characters do.
                return Call(Four(), u"ENDSWITH", {Type::Str, Type::Str}, {u"x", u"y"});
            },
            u"(RIGHT(RTRIM(x), LENGTH(y)) = y)"},
        {"STR of a text cut to 1024", [=] { return Call(Four(), u"STR", {Type::Str}, {u"x"}); },
            u"SUBSTRING(x, 1, 1024)"},
        {"ATAN2 by its name",
            [=] {
                return Call(Four(), u"ATAN2", {r, r}, {u"x", u"y"});
            },
            u"ATAN2(x,y)"},
        {"IFNULL of dates",
            [=] {
                return Call(Four(), u"IFNULL", {Type::Date, Type::Date}, {u"x", u"y"});
            },
            u"IFNULL(x, y)"},
        {"MAKETIME",
            [=] {
                return Call(Four(), u"MAKETIME", {i, i, i}, {u"h", u"m", u"s"});
            },
            u"MAKETIME(h, m, s)"},
        {"a date-part function",
            [=] {
                // The date part comes first among the arguments, ahead of the two typed ones,
                // which is why three texts go with two types.
                return Call(Four(), u"DATEADD", {i, Type::DateTime}, {u"DAY", u"n", u"d"});
            },
            u"DATE_ADD(d, INTERVAL n DAY)"},
        {"a count of one row", [] { return SingleRow(u"COUNT", Type::Bool); },
            u"(CASE WHEN x IS NULL THEN 0 ELSE 1 END)"},
        {"a distinct count of one date-time, as registered", [] { return SingleRow(u"COUNTD", Type::DateTime); },
            u"(case when x IS NULL THEN 0 ELSE 1 END)"},
        {"a sample variance of one row", [] { return SingleRow(u"VAR", Type::Real); }, u"NULL"},
        {"a population deviation of one row", [] { return SingleRow(u"STDEVP", Type::Real); },
            u"(CASE WHEN x IS NULL THEN NULL ELSE 0.0 END)"},
        {"the week of a custom start",
            [] { return Four().GetDatepartFormula(Expression::DATEDIFF, Expression::DP_WEEK, true); },
            u"FLOOR((( TO_DAYS(%3) - ((7 + DAYOFWEEK(%3) - %4) % 7)) - (TO_DAYS(%2) - ((7 + DAYOFWEEK(%2) - %4) % 7) "
            u") )/7)"},
        {"the quarter's truncation",
            [] { return FourOne().GetDatepartFormula(Expression::DATETRUNC, Expression::DP_QUARTER, false); },
            u"ADDDATE( CONCAT( DATE_FORMAT( %2, '%1' ), (3*(QUARTER(%2)-1)+1), '-01 00:00:00' ), INTERVAL 0 SECOND "
            u")"},
        {"no formula of the day",
            [] { return Four().GetDatepartFormula(Expression::DATEADD, Expression::DP_DAY, true); }, u""},
    });
}

// Pairs the quoted SQL text with the plain value, so a,b is written as 'a,b' in the statement
// while the function can still look at the unquoted value.
Expression::FormatArgument Literal(const char16_t *text)
{
    const TString value(text);
    return Expression::FormatArgument(Four().QuoteStringLiteral(value), DataValue(Collation(), value));
}

// SPLIT needs the token's value when it is formatted, not just its text, because the sign decides
// from which end the tokens are counted.
TEST(MySQLDialectFunctionTable, SplitTakesTheTemplateOfItsTokensSign)
{
    const std::vector<Type> types{Type::Str, Type::Str, Type::Int};
    const Expression::FunctionRef split = Four().TryResolveFunction(TString(u"SPLIT"), types);
    ASSERT_TRUE(split);
    EXPECT_FALSE(split->registrationFlag);
    // The number is given as text for the statement and as a value for the choice of template. The
    // cast settles on one integer type for TString::number, as int64_t isn't long long on each
    // platform.
    auto token = [](int64_t value) {
        return Expression::FormatArgument(TString::number(static_cast<long long>(value)), DataValue(value));
    };
    DialectCases::ExpectCases({
        {"a token from the start",
            [&] {
                // Traced on the server: the first 2 pieces are "a,b" and the first 2 - 1 are "a".
                // Trimming "a" from the front leaves ",b", and trimming the separator leaves "b",
                // the second token.
                return split->Format({Literal(u"a,b"), Literal(u","), token(2)}, false);
            },
            u"TRIM(LEADING ',' FROM TRIM(LEADING SUBSTRING_INDEX('a,b', ',', (2 - 1)) FROM SUBSTRING_INDEX('a,b', "
            u"',', 2)))"},
        {"a token from the end",
            [&] {
                // Counted from the end, the last piece is "b", and (-1) + 1 = 0 pieces are an
                // empty text, so nothing is trimmed and "b" remains. The negative number stands in
                // parentheses, where the 2 above stands bare.
                return split->Format({Literal(u"a,b"), Literal(u","), token(-1)}, false);
            },
            u"TRIM(TRAILING ',' FROM TRIM(TRAILING SUBSTRING_INDEX('a,b', ',', ((-1) + 1)) FROM SUBSTRING_INDEX('a,b', "
            u"',', (-1))))"},
    });
    // Token 0 lies at neither end, so there is no template for it. The error comes from Format,
    // not from resolving, which sees only the types.
    EXPECT_THROW(split->Format({Literal(u"a,b"), Literal(u","), token(0)}, false), DataSourceException);
}

} // namespace MySQLFunctionTableTests
