// The DB2 family's function tables: the audit of the rows as data, which rows and flags each class
// holds, the templates the rows write with the classes' own keywords, and MEDIAN, which z/OS gains
// at run time while other threads read its table.
#include "connectors/db2/DB2FunctionTable.h"
#include "connectors/db2/BigSQLDialect.h"
#include "connectors/db2/DB2Dialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <atomic>
#include <string>
#include <thread>

// The second argument is the size expected of each table. DB2's 203 is 181 function rows plus 22
// date-part formulas (18 plain, 4 with a custom start of week), which the tests below count
// separately. The other tables hold just what a class replaces or adds, so a new row in one
// changes its number here and perhaps the totals in kClasses.
COR_AUDIT_FUNCTION_TABLE(DB2FunctionTable(), 203);
COR_AUDIT_FUNCTION_TABLE(DB2Cobra97FunctionTable(), 2);
COR_AUDIT_FUNCTION_TABLE(DB2ZOSFunctionTable(), 4);
COR_AUDIT_FUNCTION_TABLE(DB2ZOSMedianFunctionTable(), 1);
COR_AUDIT_FUNCTION_TABLE(BigSQLFunctionTable(), 2);

namespace DB2FunctionTableTests {

using namespace DialectCases;
using Expression::Type;

// One class under test, with what is expected of it. FlagOf picks its rules by the name, so the
// name is a key as well as a label in failure messages.
struct Db2Class
{
    // FlagOf compares this with "9.7", "z/OS" and "BigSQL"; a changed spelling here without the
    // same change there would drop that class's own flags from the expectation.
    const char *name;
    // A function rather than a pointer to the dialect, so the singleton is asked for when a test
    // runs and not while this file's globals are being initialised.
    const DB2Dialect *(*dialect)();
    // Rows in the table, the date-part formulas not counted.
    size_t rows;
};

// The totals show replacement against addition. 9.7 and BigSQL replace two rows each and stay at
// 181; z/OS replaces three (COT and STR of a date-time and of a real) and adds STR of an integer,
// which makes 182. The casts give the lambdas the exact return type that the function pointer
// needs.
const Db2Class kClasses[] = {
    {"DB2", [] { return DB2Dialect::Singleton(); }, 181},
    {"9.7", [] { return static_cast<const DB2Dialect *>(DB2Cobra97Dialect::Singleton()); }, 181},
    {"z/OS", [] { return static_cast<const DB2Dialect *>(DB2ZOSDialect::Singleton()); }, 182},
    {"BigSQL", [] { return static_cast<const DB2Dialect *>(BigSQLDialect::Singleton()); }, 181},
};

// Finds the overload for the given types. The result is null both when nothing resolves and when
// the row found is not a template, and it carries no ownership: it is good only while the
// dialect's table keeps the row.
const Expression::TemplateFunction *TemplateRow(
    const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(TString(name), types);
    return dynamic_cast<const Expression::TemplateFunction *>(row.get());
}

// The row applied to the arguments; a date-part row takes the class's keyword for the part.
TString Call(
    const BaseDialect &dialect, const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments)
{
    // A missing row becomes the text "no row" instead of a null dereference. A case then fails
    // with a readable difference, or can expect the absence, as the one for DB2's STR of an
    // integer does.
    const Expression::TemplateFunction *row = TemplateRow(dialect, name, std::move(types));
    return row ? row->Format(arguments, false) : TString(u"no row");
}

// Puts the class's date-part keyword in front of the caller's arguments. The types leave the part
// out, so DATEADD resolves with two types, Int and DateTime, but is formatted with three
// arguments: the keyword, "2" and "d".
TString DatePartCall(const BaseDialect &dialect, const char16_t *name, Expression::DateFunction function,
    Expression::DatePart part, std::vector<Type> types, std::vector<TString> arguments)
{
    Expression::FormatArguments all{dialect.FormatDatepart(function, part)};
    // The vector came in by value, so moving out of it leaves the caller's arguments untouched;
    // several cases pass the same const vector.
    for (TString &argument : arguments)
        all.emplace_back(std::move(argument));
    return Call(dialect, name, std::move(types), all);
}

// Writes a date-part formula, which is looked up by function, part and kind of week start rather
// than by argument types. The keyword goes first here too. With a custom start of week the caller
// passes the result of FormatStartOfWeek as the last argument.
TString Formula(const BaseDialect &dialect, Expression::DateFunction function, Expression::DatePart part,
    bool customStartOfWeek, std::vector<TString> arguments)
{
    arguments.insert(arguments.begin(), dialect.FormatDatepart(function, part));
    return Expression::TranslateFormula(dialect.GetDatepartFormula(function, part, customStartOfWeek), arguments);
}

// The rows registered with the flag true: DB2's twelve comparisons of dates and date-times, then
// each class's own.
bool FlagOf(const Db2Class &db2Class, const Expression::Function &row)
{
    // Works out the expected flag from the class and the row alone, without looking at the table's
    // own flag, so that the two can be compared.
    const TString &name = row.name;
    // Six operators over two pairs of types give the twelve rows. A comparison of any other pair,
    // such as a Date with a DateTime, falls through to the rules below.
    const bool comparison = name == TString(Expression::OPFN_EQUALS) || name == TString(Expression::OPFN_NEQUAL) ||
        name == TString(Expression::OPFN_GREATER) || name == TString(Expression::OPFN_LESS) ||
        name == TString(Expression::OPFN_GEQUAL) || name == TString(Expression::OPFN_LEQUAL);
    const std::vector<Type> dates{Type::Date, Type::Date};
    const std::vector<Type> datetimes{Type::DateTime, Type::DateTime};
    // Tested before the class is looked at, because all four classes take these rows from DB2 with
    // their flags.
    if (comparison && (row.argumentTypes == dates || row.argumentTypes == datetimes))
        return true;
    const std::string className(db2Class.name);
    // z/OS takes over the rows of 9.7, flags included, so both rows of the 9.7 table count for it
    // as well.
    const bool fromCobra97 = className == "9.7" || className == "z/OS";
    if (fromCobra97 && (name == u"DATEPART" || name == u"DATENAME"))
        return true;
    // Only two of the STR rows are flagged in z/OS. STR of an integer is its own row too but has
    // the flag false, and STR of a boolean is still DB2's, so the name alone would not decide.
    if (className == "z/OS" && name == u"STR")
        return row.argumentTypes == std::vector<Type>{Type::DateTime} ||
            row.argumentTypes == std::vector<Type>{Type::Real};
    if (className == "z/OS" && name == u"COT")
        return true;
    // The BigSQL rule comes last and is also the default: a row that no rule names is expected to
    // have the flag false.
    return className == "BigSQL" && (name == u"STDEV" || name == u"VAR");
}

// Compares each shared dialect with its line in kClasses: the number of rows, the flag of each
// row, the absence of MEDIAN and the number of formulas.
TEST(DB2DialectFunctionTable, EachClassHoldsItsRowsWithTheirFlags)
{
    for (const Db2Class &db2Class : kClasses) {
        SCOPED_TRACE(db2Class.name);
        const DB2Dialect &dialect = *db2Class.dialect();
        const Expression::FunctionSet &functions = dialect.GetFunctionSet();
        // Catches a row that was meant to replace its parent's but differs in name or types: it
        // would be added beside the old one and raise the count.
        EXPECT_EQ(functions.GetCount(), db2Class.rows);
        size_t flagged = 0;
        functions.ForEachRow([&](const Expression::FunctionSet::Row &row) {
            EXPECT_EQ(row.flag, FlagOf(db2Class, *row.function))
                << row.function->name.toUtf8() << " of " << row.function->argumentTypes.size();
            flagged += row.flag ? 1 : 0;
        });
        // The expectations inside the walk would pass if it visited nothing, so this sets a floor.
        // DB2 has exactly the twelve comparisons, while 9.7 reaches 14 with DATEPART and DATENAME.
        EXPECT_GE(flagged, 12u);
        // Holds for the shared z/OS dialect only until the last test adds MEDIAN to it, so this
        // test has to run before that one in the same process.
        EXPECT_FALSE(functions.HasFunction(TString(u"MEDIAN")));
        EXPECT_EQ(dialect.GetSupportedAggTypes().count(10), 0u);
        // Both sides are truth values, so this asks for the integer row in z/OS and for its
        // absence in the other three. It also shows that an Int is not quietly resolved to STR of
        // a Real, which 9.7 does have.
        EXPECT_EQ(functions.HasFunction(TString(u"STR")) &&
                dialect.TryResolveFunction(TString(u"STR"), {Type::Int}) != nullptr,
            &dialect == DB2ZOSDialect::Singleton());

        // Twenty-two date-part formulas: 18 plain ones and 4 for a custom start of week.
        const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(dialect);
        EXPECT_EQ(formulas.plain, 18u);
        EXPECT_EQ(formulas.customStartOfWeek, 4u);
    }
}

// Makes the same call on several classes, so the text shows whose row answered: the class's own,
// or one kept from its parent.
TEST(DB2DialectFunctionTable, EachClassesRowsTakeTheirParentsPlaces)
{
    const DB2Dialect &db2 = *DB2Dialect::Singleton();
    const DB2Dialect &cobra97 = *DB2Cobra97Dialect::Singleton();
    const DB2Dialect &zos = *DB2ZOSDialect::Singleton();
    const DB2Dialect &bigSql = *BigSQLDialect::Singleton();
    const std::vector<TString> d{TString(u"d")};
    ExpectCases({
        {"DATENAME of a month, DB2",
            [&] {
                return DatePartCall(db2, u"DATENAME", Expression::DATENAME, Expression::DP_MONTH, {Type::DateTime}, d);
            },
            u"RTRIM(CHAR(MONTHNAME(TIMESTAMP_ISO(d))))"},
        {"DATENAME of a month, BigSQL",
            [&] {
                // BigSQL's own table touches only STDEV and VAR, so the text must equal DB2's.
                return DatePartCall(
                    bigSql, u"DATENAME", Expression::DATENAME, Expression::DP_MONTH, {Type::DateTime}, d);
            },
            u"RTRIM(CHAR(MONTHNAME(TIMESTAMP_ISO(d))))"},
        {"DATENAME of a month, 9.7",
            [&] {
                // The 9.7 row drops both the RTRIM and the TIMESTAMP_ISO that DB2's row writes
                // around the argument.
                return DatePartCall(
                    cobra97, u"DATENAME", Expression::DATENAME, Expression::DP_MONTH, {Type::DateTime}, d);
            },
            u"CHAR(MONTHNAME(d))"},
        {"DATENAME of a month, z/OS",
            [&] {
                // The row is the one taken from 9.7; only the keyword differs. z/OS supplies MONTH
                // where 9.7 supplies MONTHNAME, so the result is the month's number as text.
                return DatePartCall(zos, u"DATENAME", Expression::DATENAME, Expression::DP_MONTH, {Type::DateTime}, d);
            },
            u"CHAR(MONTH(d))"},
        {"DATEPART of a weekday, DB2",
            [&] {
                return DatePartCall(
                    db2, u"DATEPART", Expression::DATEPART, Expression::DP_WEEKDAY, {Type::DateTime}, d);
            },
            u"DAYOFWEEK(TIMESTAMP_ISO(d))"},
        {"DATEPART of a weekday, 9.7",
            [&] {
                return DatePartCall(
                    cobra97, u"DATEPART", Expression::DATEPART, Expression::DP_WEEKDAY, {Type::DateTime}, d);
            },
            u"DAYOFWEEK(d)"},
        {"DATEPART of a weekday, z/OS",
            [&] {
                // Here 9.7 and z/OS agree on the keyword as well, so the inherited row gives the
                // same text for both.
                return DatePartCall(
                    zos, u"DATEPART", Expression::DATEPART, Expression::DP_WEEKDAY, {Type::DateTime}, d);
            },
            u"DAYOFWEEK(d)"},
        {"STR of a date-time, z/OS", [&] { return Call(zos, u"STR", {Type::DateTime}, {u"d"}); }, u"CHAR(d)"},
        {"STR of a real, 9.7", [&] { return Call(cobra97, u"STR", {Type::Real}, {u"x"}); }, u"RTRIM(CHAR(x))"},
        {"STR of a real, z/OS", [&] { return Call(zos, u"STR", {Type::Real}, {u"x"}); }, u"RTRIM(CHAR(DECFLOAT(x)))"},
        {"STR of an integer, z/OS", [&] { return Call(zos, u"STR", {Type::Int}, {u"n"}); }, u"RTRIM(CHAR(n))"},
        {"STR of an integer, DB2", [&] { return Call(db2, u"STR", {Type::Int}, {u"n"}); }, u"no row"},
        {"STR of a boolean, z/OS keeps DB2's", [&] { return Call(zos, u"STR", {Type::Bool}, {u"c"}); },
            u"(CASE WHEN c THEN '1' WHEN NOT c THEN '0' ELSE NULL END)"},
        {"COT, DB2", [&] { return Call(db2, u"COT", {Type::Real}, {u"x"}); },
            u"(CASE WHEN TAN(x) <> 0 THEN COT(x) ELSE NULL END)"},
        {"COT, z/OS", [&] { return Call(zos, u"COT", {Type::Real}, {u"x"}); },
            u"(CASE WHEN TAN(x) <> 0 THEN 1/TAN(x) ELSE NULL END)"},
        {"STDEV, DB2", [&] { return Call(db2, u"STDEV", {Type::Real}, {u"x"}); },
            u"(CASE WHEN count(x) > 1 THEN STDDEV(x) * SQRT(count(x) / (count(x) - 1.0)) ELSE NULL END)"},
        {"STDEV, BigSQL", [&] { return Call(bigSql, u"STDEV", {Type::Real}, {u"x"}); },
            u"(CASE WHEN count(x) > 1 THEN STDDEV(x) * SQRT(count(x) / (CAST(count(x) AS DOUBLE) - 1.0)) ELSE NULL END)"},
        {"VAR, BigSQL", [&] { return Call(bigSql, u"VAR", {Type::Real}, {u"x"}); },
            u"(CASE WHEN count(x) > 1 THEN POWER((STDDEV(x) * SQRT(count(x) / (CAST(count(x) AS DOUBLE) - 1.0))), 2) "
            u"ELSE NULL END)"},
        {"VAR of one row, BigSQL",
            [&] { return TemplateRow(bigSql, u"VAR", {Type::Real})->FormatSingleRow({TString(u"x")}); },
            u"CAST(NULL AS DOUBLE)"},
        {"VAR, z/OS keeps DB2's", [&] { return Call(zos, u"VAR", {Type::Real}, {u"x"}); },
            u"(CASE WHEN count(x) > 1 THEN POWER((STDDEV(x) * SQRT(count(x) / (count(x) - 1.0))), 2) ELSE NULL END)"},
    });
}

// Pins the exact SQL text. Most cases use the base DB2 dialect; the few on z/OS show rows and
// formulas that it inherits.
TEST(DB2DialectFunctionTable, RowsWriteDB2sTemplates)
{
    const DB2Dialect &db2 = *DB2Dialect::Singleton();
    const DB2Dialect &zos = *DB2ZOSDialect::Singleton();
    ExpectCases({
        {"a date-time and half a day",
            [&] {
                // The number is split into whole days and a rest in microseconds. For 0.5 that is
                // 0 days and 43,200,000,000 microseconds, or twelve hours; the rest is beyond a
                // 32-bit integer, hence BIGINT.
                return Call(db2, Expression::OPFN_PLUS, {Type::DateTime, Type::Real}, {u"t", u"0.5"});
            },
            u"(TIMESTAMP_ISO(t) + FLOOR(0.5) DAYS + BIGINT(1e6 * 60 * 60 * 24 * (0.5 - FLOOR(0.5))) MICROSECONDS)"},
        {"a date-time less days",
            [&] {
                // FLOOR rounds down for negative numbers too, so the rest is never below zero.
                // Taking away -0.5 takes away -1 day and then +0.5 day, which moves the time
                // twelve hours forward.
                return Call(db2, Expression::OPFN_MINUS, {Type::DateTime, Type::Real}, {u"t", u"n"});
            },
            u"(TIMESTAMP_ISO(t) - FLOOR(n) DAYS - BIGINT(1e6 * 60 * 60 * 24 * (n - FLOOR(n))) MICROSECONDS)"},
        {"days between date-times",
            [&] {
                // Each side becomes a day number with a fraction, so noon adds 43200 / 86400.0 =
                // 0.5. The decimal divisor keeps the fraction, which an integer division would
                // lose.
                return Call(db2, Expression::OPFN_MINUS, {Type::DateTime, Type::DateTime}, {u"a", u"b"});
            },
            u"( (JULIAN_DAY(a) + (MIDNIGHT_SECONDS(TIMESTAMP_ISO(a)) + MICROSECOND(TIMESTAMP_ISO(a)) / "
            u"1e6)/86400.0)- (JULIAN_DAY(b) + (MIDNIGHT_SECONDS(TIMESTAMP_ISO(b)) + MICROSECOND(TIMESTAMP_ISO(b)) / "
            u"1e6)/86400.0) )"},
        {"a date and days",
            [&] {
                // An integer has no part of a day to carry, so the row needs neither FLOOR nor
                // microseconds.
                return Call(db2, Expression::OPFN_PLUS, {Type::Date, Type::Int}, {u"d", u"3"});
            },
            u"(d + 3 DAYS)"},
        {"date-times compared",
            [&] {
                return Call(zos, Expression::OPFN_LEQUAL, {Type::DateTime, Type::DateTime}, {u"a", u"b"});
            },
            u"(TIMESTAMP_ISO(a) <= TIMESTAMP_ISO(b))"},
        {"strings joined",
            [&] {
                return Call(db2, Expression::OPFN_PLUS, {Type::Str, Type::Str}, {u"a", u"b"});
            },
            u"(a || b)"},
        {"a real divided",
            [&] {
                // DOUBLE stops two whole operands from being divided as integers. A zero divisor
                // gives NULL instead of an SQL error, and so does a null one, since the condition
                // is then unknown.
                return Call(db2, Expression::OPFN_DIVIDE, {Type::Real, Type::Real}, {u"a", u"b"});
            },
            u"(CASE WHEN b <> 0 THEN DOUBLE(a) / b ELSE NULL END)"},
        {"an integer modulo",
            [&] {
                return Call(db2, Expression::OPFN_MODULO, {Type::Int, Type::Int}, {u"a", u"b"});
            },
            u"MOD(a, b)"},
        {"a power",
            [&] {
                // A negative base is raised only to a whole exponent: -8 to the power 3 is
                // computed, while -8 to the power 0.5 has no real result and gives NULL.
                return Call(db2, Expression::OPFN_POWER, {Type::Real, Type::Real}, {u"a", u"b"});
            },
            u"(CASE WHEN b IS NULL THEN NULL WHEN a >= 0 OR (b = TRUNC(b,0)) THEN POWER(a,b) ELSE NULL END)"},
        {"a negation", [&] { return Call(db2, Expression::OPFN_MINUS, {Type::Int}, {u"a"}); }, u"(-a)"},
        {"a trivial row", [&] { return Call(db2, u"ACOS", {Type::Real}, {u"x"}); }, u"ACOS(x)"},
        {"a trivial row of two",
            [&] {
                return Call(db2, u"ROUND", {Type::Real, Type::Real}, {u"x", u"2"});
            },
            u"ROUND(x,2)"},
        {"a trivial row of three",
            [&] {
                return Call(db2, u"REPLACE", {Type::Str, Type::Str, Type::Str}, {u"a", u"b", u"c"});
            },
            u"REPLACE(a,b,c)"},
        {"ATAN2 takes its arguments the other way",
            [&] {
                // DB2's ATAN2 expects the x coordinate first, so the row swaps the caller's y and
                // x; written in order it would return a different angle.
                return Call(db2, u"ATAN2", {Type::Real, Type::Real}, {u"y", u"x"});
            },
            u"ATAN2(x,y)"},
        {"the larger of two integers",
            [&] {
                // MAX with two arguments compares within a row; with one argument it is the
                // aggregate. The null tests come first because a comparison with NULL is unknown
                // and would fall to ELSE, returning a even when b is null. Equal values return a.
                return Call(db2, u"MAX", {Type::Int, Type::Int}, {u"a", u"b"});
            },
            u"(CASE\n\tWHEN a IS NULL THEN NULL\n\tWHEN b IS NULL THEN NULL\n\tWHEN a < b THEN b\n\tELSE a END)"},
        {"the smaller of two dates",
            [&] {
                return Call(db2, u"MIN", {Type::Date, Type::Date}, {u"a", u"b"});
            },
            u"(CASE\n\tWHEN a IS NULL THEN NULL\n\tWHEN b IS NULL THEN NULL\n\tWHEN a > b THEN b\n\tELSE a END)"},
        {"PI", [&] { return Call(db2, u"PI", {}, {}); }, u"(4 * ATAN(1))"},
        {"SIGN is an integer", [&] { return Call(db2, u"SIGN", {Type::Real}, {u"x"}); }, u"SMALLINT(SIGN(x))"},
        {"a date of a number", [&] { return Call(db2, u"DATE", {Type::Real}, {u"n"}); },
            u"(DATE('1900-01-01') + FLOOR(n) DAYS)"},
        {"a date of a text", [&] { return Call(db2, u"DATE", {Type::Str}, {u"s"}); }, u"DATE(s)"},
        {"an integer of a date-time", [&] { return Call(db2, u"INT", {Type::DateTime}, {u"t"}); },
            u"(JULIAN_DAY(t) - 2415021)"},
        {"STR of a date-time", [&] { return Call(db2, u"STR", {Type::DateTime}, {u"t"}); },
            u"CHAR(LEFT(MONTHNAME(TIMESTAMP_ISO(t)),3) || ' ' || RTRIM(CHAR(DAY(TIMESTAMP_ISO(t)))) || ' ' || "
            u"RIGHT(DIGITS(YEAR(TIMESTAMP_ISO(t))),4) || ' ' ||\n\t(CASE WHEN MOD(HOUR(TIMESTAMP_ISO(t)), 12) = 0 THEN "
            u"'12' ELSE RTRIM(CHAR(MOD(HOUR(TIMESTAMP_ISO(t)), 12))) END) || ':' ||\n\tRIGHT(DIGITS(MINUTE(TIMESTAMP_ISO("
            u"t))),2) ||\n\t(CASE WHEN HOUR(TIMESTAMP_ISO(t)) < 12 THEN 'AM' ELSE 'PM' END))"},
        {"ZN", [&] { return Call(db2, u"ZN", {Type::Real}, {u"x"}); }, u"COALESCE(x, 0)"},
        {"IFNULL of dates",
            [&] {
                return Call(db2, u"IFNULL", {Type::Date, Type::Date}, {u"a", u"b"});
            },
            u"COALESCE(a, b)"},
        {"IIF of booleans",
            [&] {
                // The branches are conditions themselves, so they are combined with AND and OR
                // instead of being returned from a CASE. With c true the second half is false and
                // the result is a.
                return Call(db2, u"IIF", {Type::Bool, Type::Bool, Type::Bool}, {u"c", u"a", u"b"});
            },
            u"((c AND a) OR ((NOT c) AND b))"},
        {"IIF with an unknown branch",
            [&] {
                // The fourth argument is the answer for a null c: neither c nor NOT c is then
                // true, so the CASE reaches ELSE.
                return Call(db2, u"IIF", {Type::Bool, Type::Date, Type::Date, Type::Date}, {u"c", u"a", u"b", u"u"});
            },
            u"(CASE WHEN c THEN a WHEN NOT c THEN b ELSE u END)"},
        {"FIND from a position",
            [&] {
                // A negative position searches from the start, and one past the end gives 0, "not
                // found": position 5 in a text of three characters never reaches LOCATE. LOCATE
                // takes the text sought before the text searched, the reverse of FIND.
                return Call(db2, u"FIND", {Type::Str, Type::Str, Type::Real}, {u"s", u"f", u"p"});
            },
            u"(CASE WHEN p < 0 THEN LOCATE(f,s) WHEN p > LENGTH(s) THEN 0 ELSE LOCATE(f,s,INTEGER(p)) END)"},
        {"MID of three",
            [&] {
                // The two tests keep a start or length below 1 away from SUBSTR. A length of 0
                // gives an empty text, and a start of 0 with length 3 reads the first three
                // characters. INTEGER is needed because both arguments are reals.
                return Call(db2, u"MID", {Type::Str, Type::Real, Type::Real}, {u"s", u"p", u"n"});
            },
            u"(CASE WHEN n < 1 THEN '' WHEN p < 1 THEN SUBSTR(s,1,INTEGER(n)) ELSE SUBSTR(s,INTEGER(p),INTEGER(n)) END)"},
        {"CONTAINS",
            [&] {
                return Call(db2, u"CONTAINS", {Type::Str, Type::Str}, {u"s", u"f"});
            },
            u"(LOCATE(f,s) > 0)"},
        {"TODAY", [&] { return Call(db2, u"TODAY", {}, {}); }, u"CURRENT_DATE"},
        {"YEAR", [&] { return Call(db2, u"YEAR", {Type::DateTime}, {u"t"}); }, u"YEAR(t)"},
        {"a sum of integers", [&] { return Call(db2, u"SUM", {Type::Int}, {u"n"}); }, u"SUM(BIGINT(n))"},
        {"a sum of reals", [&] { return Call(db2, u"SUM", {Type::Real}, {u"x"}); }, u"SUM(x)"},
        {"a count of one row",
            [&] { return TemplateRow(db2, u"COUNT", {Type::Bool})->FormatSingleRow({TString(u"c")}); },
            u"(CASE WHEN c OR NOT c THEN 1 ELSE 0 END)"},
        {"a distinct count of date-times of one row",
            [&] { return TemplateRow(db2, u"COUNTD", {Type::DateTime})->FormatSingleRow({TString(u"t")}); },
            u"(case when t IS NULL THEN 0 ELSE 1 END)"},
        {"the least boolean", [&] { return Call(db2, u"MIN", {Type::Bool}, {u"c"}); },
            u"(MIN(CASE WHEN c THEN 1 WHEN NOT c THEN 0 ELSE NULL END)=1)"},
        {"the greatest date", [&] { return Call(db2, u"MAX", {Type::Date}, {u"d"}); }, u"MAX(d)"},
        {"a sample deviation of one row",
            [&] { return TemplateRow(db2, u"STDEV", {Type::Real})->FormatSingleRow({TString(u"x")}); },
            u"CAST(NULL AS DOUBLE)"},
        {"a population variance of one row",
            [&] { return TemplateRow(db2, u"VARP", {Type::Real})->FormatSingleRow({TString(u"x")}); },
            u"(CASE WHEN x IS NULL THEN NULL ELSE 0.0 END)"},
        {"COLLECT", [&] { return Call(db2, u"COLLECT", {Type::Spatial}, {u"g"}); }, u"(collect g)"},
        {"bins",
            [&] {
                // FLOOR, not truncation, keeps bins equally wide across zero: with width 2, the
                // value 7 falls in bin 3 and -1 in bin -1 rather than bin 0.
                return Call(db2, Expression::SYSFN_NUMBIN, {Type::Real, Type::Real}, {u"x", u"w"});
            },
            u"FLOOR(x / w)"},
        {"DATEADD of a day",
            [&] {
                return DatePartCall(db2, u"DATEADD", Expression::DATEADD, Expression::DP_DAY,
                    {Type::Int, Type::DateTime}, {TString(u"2"), TString(u"d")});
            },
            u"(d + 2 DAY)"},
        {"DATEDIFF of a day",
            [&] {
                // Counts midnights crossed, not spans of 24 hours: from 23:00 to 01:00 the next
                // day is 1. The first argument is the start, so a later second argument gives a
                // positive number.
                return DatePartCall(db2, u"DATEDIFF", Expression::DATEDIFF, Expression::DP_DAY,
                    {Type::DateTime, Type::DateTime}, {TString(u"a"), TString(u"b")});
            },
            u"(JULIAN_DAY(b) - JULIAN_DAY(a))"},
        {"DATETRUNC of a day",
            [&] {
                // The timestamp is rebuilt from text. DIGITS pads with leading zeros and RIGHT
                // keeps the last ones, so month 3 becomes "03"; without the padding the text would
                // not have the fixed layout TIMESTAMP reads.
                return DatePartCall(
                    db2, u"DATETRUNC", Expression::DATETRUNC, Expression::DP_DAY, {Type::DateTime}, {TString(u"d")});
            },
            u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(d)),4) || '-' || RIGHT(DIGITS(MONTH(d)),2) || '-' || "
            u"RIGHT(DIGITS(DAY(d)),2) || ' 00:00:00'))"},
        {"quarters added",
            [&] {
                // DB2 has no quarter as a duration, so quarters become months: 2 quarters are 6
                // months. Weeks in the next case become days in the same way.
                return Formula(db2, Expression::DATEADD, Expression::DP_QUARTER, false, {u"2", u"d"});
            },
            u"(d + (3 * 2) MONTH)"},
        {"weeks added",
            [&] {
                return Formula(zos, Expression::DATEADD, Expression::DP_WEEK, false, {u"2", u"d"});
            },
            u"(d + (7 * 2) DAY)"},
        {"quarters between",
            [&] {
                // Year and quarter are subtracted apart: from November 2023 to February 2024 is 1
                // * 4 + (1 - 4) = 1.
                return Formula(db2, Expression::DATEDIFF, Expression::DP_QUARTER, false, {u"a", u"b"});
            },
            u"((YEAR(b) - YEAR(a))*4 + (QUARTER(b) - QUARTER(a)))"},
        {"weeks between from Monday",
            [&] {
                // The argument 1, Monday, is written as 2, since DAYOFWEEK counts Sunday as 1.
                // Each date is moved back to its Monday before the difference is divided by 7. The
                // added 7 keeps MOD's dividend from going negative: a Sunday gives MOD(7 + 1 - 2,
                // 7) = 6 days back.
                return Formula(
                    db2, Expression::DATEDIFF, Expression::DP_WEEK, true, {u"a", u"b", db2.FormatStartOfWeek(1)});
            },
            u"FLOOR(( (JULIAN_DAY(b) - MOD((7 + DAYOFWEEK(b) - 2), 7)) - (JULIAN_DAY(a) - MOD((7 + DAYOFWEEK(a) - 2), "
            u"7)) )/7)"},
        {"the hour truncated", [&] { return Formula(db2, Expression::DATETRUNC, Expression::DP_HOUR, false, {u"d"}); },
            u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(d)),4) || '-' || RIGHT(DIGITS(MONTH(d)),2) || '-' || "
            u"RIGHT(DIGITS(DAY(d)),2) || ' ' || RIGHT(DIGITS(HOUR(TIMESTAMP_ISO(d))),2) || ':00:00'))"},
        {"the year truncated", [&] { return Formula(db2, Expression::DATETRUNC, Expression::DP_YEAR, false, {u"d"}); },
            u"TIMESTAMP(CHAR(RIGHT(DIGITS(YEAR(d)),4) || '-01-01 00:00:00'))"},
        {"the week truncated from Saturday",
            [&] {
                // Saturday, given as 6, is written as 7. A Saturday goes back MOD(7, 7) = 0 days
                // and a Friday 6. The result is a count of days from 1900-01-01, the same base
                // that the INT and DATE rows use.
                return Formula(db2, Expression::DATETRUNC, Expression::DP_WEEK, true, {u"d", db2.FormatStartOfWeek(6)});
            },
            u"(TIMESTAMP('1900-01-01 00:00:00') + ( JULIAN_DAY(d) - 2415021 - MOD((7 + DAYOFWEEK(d) - 7), 7) ) DAYS)"},
        {"the week's name from Sunday, z/OS",
            [&] {
                // The MOD part is how far January 1 lies into its own week. If it is a Monday that
                // is 1, so January 1 gives FLOOR(8 / 7) = 1 and the first Sunday, January 7, gives
                // FLOOR(14 / 7) = 2.
                return Formula(zos, Expression::DATENAME, Expression::DP_WEEK, true, {u"d", zos.FormatStartOfWeek(0)});
            },
            u"RTRIM(CHAR(FLOOR((7 + DAYOFYEAR(d) - 1 + MOD((7 + DAYOFWEEK(DATE(CHAR(RIGHT(DIGITS(YEAR(d)),4) || "
            u"'-01-01'))) - 1), 7)) / 7)))"},
        {"the week's number", [&] { return Formula(db2, Expression::DATEPART, Expression::DP_WEEK, false, {u"d"}); },
            u"FLOOR((7 + DAYOFYEAR(d) - 1 + DAYOFWEEK(DATE(CHAR(RIGHT(DIGITS(YEAR(d)),4) || '-01-01'))) - 1) / 7)"},
        {"seconds between",
            [&] {
                // Days and seconds since midnight are counted apart and joined: from 23:59:59 to
                // 00:00:01 the next day is 86400 + (1 - 86399) = 2.
                return Formula(db2, Expression::DATEDIFF, Expression::DP_SECOND, false, {u"a", u"b"});
            },
            u"((JULIAN_DAY(b) - JULIAN_DAY(a))*24*60*60 + (MIDNIGHT_SECONDS(TIMESTAMP_ISO(b)) - "
            u"MIDNIGHT_SECONDS(TIMESTAMP_ISO(a))))"},
    });
}

// MEDIAN as the z/OS dialect gains it: the row, its aggregation, on the instance it is asked of.
void ExpectMedian(const DB2ZOSDialect &zos)
{
    const Expression::TemplateFunction *median = TemplateRow(zos, u"MEDIAN", {Type::Real});
    // Stops this helper before the pointer is used below. It does not stop the calling test, which
    // goes on after the helper returns.
    ASSERT_NE(median, nullptr);
    EXPECT_EQ(median->GetTemplate(), TString(u"MEDIAN(%1)"));
    // The median of a single value is the value itself, so the one-row form needs no function.
    EXPECT_EQ(median->GetSingleRowTemplate(), TString(u"%1"));
    EXPECT_EQ(median->flags, static_cast<uint32_t>(Expression::FC_AGGREGATE));
    EXPECT_EQ(median->resultType, Type::Real);
    EXPECT_EQ(median->GetKind(), Expression::TemplateFunction::Kind::Aggregate);
    EXPECT_EQ(zos.GetSupportedAggTypes().count(10), 1u);
    // One overload and a total of 183, one above the 182 that z/OS starts with, also prove that a
    // repeated AddMedianSupport has not added a second row.
    EXPECT_EQ(zos.GetFunctionSet().GetOverloads(TString(u"MEDIAN")).size(), 1u);
    EXPECT_EQ(zos.GetFunctionSet().GetCount(), 183u);
    size_t flagged = 0;
    zos.GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (row.function->name == u"MEDIAN")
            flagged += row.flag ? 1 : 0;
    });
    // MEDIAN is registered with the flag true. Counting over the whole table would also notice a
    // second MEDIAN row.
    EXPECT_EQ(flagged, 1u);
}

// Readers query the dialect in a loop while another thread adds MEDIAN. Each pass must see either
// the old table or the new one, complete, and the old table must outlive the change.
TEST(DB2DialectFunctionTable, MedianAppearsWholeToSixtyFourReadersThatTakeNoLock)
{
    // An instance of its own, so the test starts without MEDIAN whatever has been done to the
    // shared dialect, and leaves that one unchanged.
    const DB2ZOSDialect zos;
    // Kept across the change on purpose: the end of the test reads through this reference again to
    // show that the new table replaced the old one instead of altering it.
    const Expression::FunctionSet &before = zos.GetFunctionSet();
    ASSERT_FALSE(before.HasFunction(TString(u"MEDIAN")));
    ASSERT_EQ(zos.GetSupportedAggTypes().count(10), 0u);

    constexpr int kReaders = 64;
    // The threads only count what goes wrong; the main thread checks the counters after all of
    // them have been joined.
    std::atomic<int> reading{0};
    std::atomic<bool> added{false};
    std::atomic<int> halfTables{0};
    std::atomic<int> unresolved{0};
    std::atomic<int> sawMedian{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < kReaders; ++reader) {
        readers.emplace_back([&] {
            bool counted = false;
            for (int afterAdding = 0; afterAdding < 3;) {
                // Read before the table, so a pass counts as "after adding" only if all its
                // lookups began after the addition had finished. Read at the end, it could count a
                // pass that had still seen the old table.
                const bool done = added;
                // The aggregation first: a reader that sees it must find the row.
                const bool hasAggregation = zos.GetSupportedAggTypes().count(10) == 1;
                // One reference serves both the name lookup and the count, so they describe the
                // same table. Asking the dialect twice could straddle the change and report a half
                // table that never existed.
                const Expression::FunctionSet &functions = zos.GetFunctionSet();
                const bool hasMedian = functions.HasFunction(TString(u"MEDIAN"));
                const size_t count = functions.GetCount();
                // A table is whole if it has 182 rows without MEDIAN or 183 with it. The
                // aggregation may lag behind the row but must not come before it.
                if ((hasAggregation && !hasMedian) || (count == 183) != hasMedian || (count != 182 && count != 183))
                    ++halfTables;
                // Rows that were there from the start must resolve in each pass, including those
                // made while the table is being replaced.
                if (!zos.TryResolveFunction(TString(u"STR"), {Type::Int}) ||
                    !zos.TryResolveFunction(TString(u"DATEPART"), {Type::DateTime}))
                    ++unresolved;
                // Finding the name is not enough; the lookup by argument types must work on that
                // same table too.
                if (hasMedian && !functions.Find(TString(u"MEDIAN"), {Type::Real}))
                    ++unresolved;
                sawMedian += hasMedian ? 1 : 0;
                // Each reader reports once, after its first full pass, so the adder knows that all
                // of them are already reading.
                if (!counted) {
                    counted = true;
                    ++reading;
                }
                afterAdding += done ? 1 : 0;
            }
        });
    }
    std::thread adder([&] {
        // Waits for all 64 readers, so the addition falls among running lookups and not before
        // some threads have started.
        while (reading < kReaders)
            std::this_thread::yield();
        zos.AddMedianSupport();
        // Set only after AddMedianSupport has returned. The atomic's default ordering means that a
        // reader which sees true also sees the finished change.
        added = true;
    });
    adder.join();
    for (std::thread &reader : readers)
        reader.join();

    EXPECT_EQ(halfTables, 0);
    EXPECT_EQ(unresolved, 0);
    // Each reader makes three passes after the addition, 192 in all, so one sighting per reader is
    // a low floor. It guards against a run in which MEDIAN went unseen and the other checks passed
    // for nothing.
    EXPECT_GE(sawMedian, kReaders);
    ExpectMedian(zos);
    // The table a reader held before stays as it was.
    EXPECT_FALSE(before.HasFunction(TString(u"MEDIAN")));
    EXPECT_EQ(before.GetCount(), 182u);

    // A second call leaves one row.
    zos.AddMedianSupport();
    ExpectMedian(zos);
}

// Changes the shared z/OS dialect for the rest of the process, as nothing here takes MEDIAN out
// again. Tests that expect it to be absent there must run earlier.
TEST(DB2DialectFunctionTable, MedianStaysWithTheSharedZOSInstanceOnly)
{
    const DB2ZOSDialect &zos = *DB2ZOSDialect::Singleton();
    EXPECT_FALSE(zos.GetFunctionSet().HasFunction(TString(u"MEDIAN")));
    zos.AddMedianSupport();
    zos.AddMedianSupport();
    // Asks for the singleton afresh, to show that later callers get the instance with MEDIAN, and
    // with a single row despite the two calls.
    ExpectMedian(*DB2ZOSDialect::Singleton());
    for (const Db2Class &db2Class : kClasses) {
        const DB2Dialect &dialect = *db2Class.dialect();
        // z/OS now has 183 rows, so the 182 in kClasses no longer fits it. The others, including
        // 9.7 whose rows it takes over, must be unchanged.
        if (&dialect == &zos)
            continue;
        SCOPED_TRACE(db2Class.name);
        EXPECT_FALSE(dialect.GetFunctionSet().HasFunction(TString(u"MEDIAN")));
        EXPECT_EQ(dialect.GetSupportedAggTypes().count(10), 0u);
        EXPECT_EQ(dialect.GetFunctionSet().GetCount(), db2Class.rows);
    }
    // A z/OS dialect built after keeps its own table: MEDIAN belongs to the instance it was added to.
    const DB2ZOSDialect another;
    EXPECT_FALSE(another.GetFunctionSet().HasFunction(TString(u"MEDIAN")));
}

} // namespace DB2FunctionTableTests
