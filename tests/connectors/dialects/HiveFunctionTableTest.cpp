// The Hive dialects' function tables: each variant's rows over Hive's, the rows whose templates
// come from the dialect's own operations, and the function objects the tables hold.
#include "connectors/hive/HiveFunctionTable.h"
#include "connectors/hive/HiveFunctions.h"
#include "connectors/hive/HiveVariantDialects.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// Checks the SQL that the Hive dialects' function tables give out, as text compared with fixed
// expectations; nothing runs on a server. The small helpers share one path: a row is looked up by
// name and argument types through a dialect, then either its template is read or it is formatted
// with arguments. Looking up through a variant shows both the variant's rows and the Hive rows
// they leave in place. Arguments can carry a constant value beside their SQL text, and rows such
// as SPLIT and REPLACE write different SQL when that value is present.
COR_AUDIT_FUNCTION_TABLE(HiveFunctionTable(), 164);
COR_AUDIT_FUNCTION_TABLE(HivePre0_12FunctionTable(), 3);
COR_AUDIT_FUNCTION_TABLE(HivePre11FunctionTable(), 2);
COR_AUDIT_FUNCTION_TABLE(Hive12FunctionTable(), 21);

namespace {

using namespace DialectCases;
using Expression::FormatArgument;
using Expression::Type;

const HiveDialect &HiveBase()
{
    return *HiveDialect::Singleton();
}

// A missing row becomes an exception naming the function, so a failed lookup is reported as such
// and the callers can dereference the result without a check.
Expression::FunctionRef HiveRow(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const Expression::FunctionRef row = dialect.TryResolveFunction(TString(name), types);
    if (!row)
        throw std::runtime_error("no row " + TString(name).toUtf8());
    return row;
}

// Reads the template with its %1 and %2 still in place, which shows the row itself and not one use
// of it. A row that is a function object fails the cast and comes back as "(an object)", so a row
// that changes kind shows up as a text mismatch instead of a null dereference.
TString HiveTemplate(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const auto *templated = dynamic_cast<const Expression::TemplateFunction *>(HiveRow(dialect, name, types).get());
    return templated ? templated->GetTemplate() : TString(u"(an object)");
}

// Formats through the common function interface, so it serves template rows and function objects
// alike. The types choose the row and the arguments fill it; their counts may differ, as in the IN
// cases, where two types select a row that is then given four arguments.
TString HiveCall(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types,
    const Expression::FormatArguments &arguments)
{
    return HiveRow(dialect, name, std::move(types))->Format(arguments, false);
}

// Carries the number both as SQL text and as a value. Function objects can then compute with it
// while writing: SPLIT turns token 2 into the index 1, but has to write an expression for an
// argument that is text alone.
FormatArgument HiveNumber(int64_t value)
{
    return FormatArgument(TString::number(static_cast<long long>(value)), DataValue(value));
}

// The SQL text is quoted while the value stays raw. For a dot the text is '.' with its quotes and
// the value is the bare dot, which is what escaping has to start from.
FormatArgument HiveLiteral(const char16_t *text)
{
    return FormatArgument(HiveBase().QuoteStringLiteral(TString(text)), DataValue(Collation(), TString(text)));
}

// Shared by SPLIT and REGEXP_EXTRACT_NTH, which both take a subject, a delimiter or pattern, and a
// number.
const std::vector<Type> kHiveSplitTypes{Type::Str, Type::Str, Type::Int};
const std::vector<Type> kHiveIntegerPair{Type::Int, Type::Int};

TEST(HiveDialectFunctions, EachVariantsRowsTakeHivesPlacesOrStandBeside)
{
    const HiveDialect &pre012 = *HivePre0_12Dialect::Singleton();
    const HiveDialect &pre11 = *HivePre11Dialect::Singleton();
    const HiveDialect &hive12 = *Hive12Dialect::Singleton();
    // HOUR by text relies on positions counted from 1: in 2024-02-29 13:14:15 the hour is at 12
    // and 13. The general weekday formula counts from 1995-01-01, a Sunday: 2024-02-29 is 10651
    // days later, 10651 modulo 7 is 4, and adding 1 gives 5 for Thursday. PMOD keeps earlier dates
    // in 1 to 7 too. The 1.2 formula takes the first day of the week as %3; NEXT_DAY lies 1 to 7
    // days ahead, so the first day itself gives 8 - 7 = 1.
    ExpectCases({
        {"modulo of integers", [] { return HiveTemplate(HiveBase(), Expression::OPFN_MODULO, kHiveIntegerPair); },
            u"IF(%2<0, PMOD(%1,%2)-(%2), PMOD(%1, %2))"},
        {"modulo of integers, 1.2", [&] { return HiveTemplate(hive12, Expression::OPFN_MODULO, kHiveIntegerPair); },
            u"PMOD(%1, %2)"},
        {"modulo of reals, 1.2",
            [&] {
                return HiveTemplate(hive12, Expression::OPFN_MODULO, {Type::Real, Type::Real});
            },
            u"PMOD(%1, %2)"},
        {"modulo rows, 1.2",
            [&] {
                // The lookups above show which row wins, not how many there are. The count catches
                // a variant row that was added beside Hive's when it should have taken its place.
                return TString::number(static_cast<unsigned long long>(
                    hive12.GetFunctionSet().GetOverloads(TString(Expression::OPFN_MODULO)).size()));
            },
            u"2"},
        {"a base row Hive puts its own in place of", [] { return HiveTemplate(HiveBase(), u"LEN", {Type::Str}); },
            u"LENGTH(%1)"},
        {"a base row Hive keeps", [] { return HiveTemplate(HiveBase(), u"SUM", {Type::Real}); }, u"SUM(%1)"},
        {"a row listed by name",
            [] {
                return HiveCall(HiveBase(), u"ROUND", {Type::Real, Type::Int}, {u"x", u"2"});
            },
            u"ROUND(x,2)"},
        {"days added to a date",
            [] {
                // DATE_ADD takes an INT count while this dialect converts integers to BIGINT,
                // hence the inner cast. The outer cast keeps the result of adding days to a date a
                // date.
                return HiveTemplate(HiveBase(), Expression::OPFN_PLUS, {Type::Date, Type::Int});
            },
            u"CAST(DATE_ADD(%1, CAST(%2 AS INT)) AS DATE)"},
        {"days added to a date before 0.12",
            [&] {
                // Dates are timestamps in this dialect, so midnight is appended to the day
                // DATE_ADD returns: 2024-03-01 becomes 2024-03-01 00:00:00 before the cast.
                return HiveTemplate(pre012, Expression::OPFN_PLUS, {Type::Date, Type::Int});
            },
            u"CAST(CONCAT(DATE_ADD(%1, CAST(%2 AS INT)),' 00:00:00') AS TIMESTAMP)"},
        {"days taken from a date before 0.12",
            [&] {
                // Subtraction is addition of the negated count. The parentheses around %2 matter
                // when the count is itself negative: -3 gives -(-3), where a bare minus would give
                // --3 and begin an SQL comment.
                return HiveTemplate(pre012, Expression::OPFN_MINUS, {Type::Date, Type::Int});
            },
            u"CAST(DATE_ADD(%1, CAST(-(%2) AS INT)) AS TIMESTAMP)"},
        {"Hive's rows under the variant's",
            [&] {
                return HiveTemplate(pre11, u"FIND", {Type::Str, Type::Str});
            },
            u"INSTR( %1, %2 )"},
        {"hour, 1.2", [&] { return hive12.GetDatepartFormula(Expression::DATEPART, Expression::DP_HOUR, false); },
            u"HOUR(%2)"},
        {"hour", [] { return HiveBase().GetDatepartFormula(Expression::DATEPART, Expression::DP_HOUR, false); },
            u"CAST(SUBSTR(%2,12,2) AS INT)"},
        {"weekday from the chosen day, 1.2",
            [&] { return hive12.GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEKDAY, true); },
            u"(8 + DATEDIFF(%2,NEXT_DAY(%2,%3)))"},
        {"weekday without a formula of its own for the chosen day",
            [] { return HiveBase().GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEKDAY, true); },
            u"(1 + PMOD(DATEDIFF(TO_DATE(%2), '1995-01-01 00:00:00'), 7))"},
    });
}

TEST(HiveDialectFunctions, ANegativeDivisorWritesNoCommentMarker)
{
    // Two adjacent minus signs begin a comment in SQL and would cut off the rest of the statement,
    // so a negative divisor is the argument that tests the parentheses in the modulo template.
    ExpectCases({
        {"7 modulo -2",
            [] {
                // PMOD(7,-2) is ((7 % -2) + -2) % -2 = -1 in Hive, and subtracting the divisor
                // gives -1 - (-2) = 1. Without the parentheses the subtraction would read --2.
                return HiveCall(HiveBase(), Expression::OPFN_MODULO, kHiveIntegerPair, {u"7", u"-2"});
            },
            u"IF(-2<0, PMOD(7,-2)-(-2), PMOD(7, -2))"},
        {"7 modulo -2, 1.2",
            [] {
                // This row subtracts nothing, so the divisor stands alone after a comma and needs
                // no parentheses.
                return HiveCall(*Hive12Dialect::Singleton(), Expression::OPFN_MODULO, kHiveIntegerPair, {u"7", u"-2"});
            },
            u"PMOD(7, -2)"},
    });
}

TEST(HiveDialectFunctions, TemplatesFromTheDialectsOwnOperations)
{
    const HiveDialect &pre012 = *HivePre0_12Dialect::Singleton();
    // These rows hold what the dialect's conversions and additions write around a placeholder, so
    // a changed operation changes the row with it. The DATEADD texts work in two halves: DATE_ADD
    // returns just the day, and SUBSTR from position 11 puts back the space and the time. One day
    // added to 2024-02-29 13:14:15 gives 2024-03-01 followed by " 13:14:15". The cast of %3 to
    // TIMESTAMP comes first so that the text has a time part at that position. Weeks reuse the
    // same row with the count multiplied by 7, so 2 weeks add 14 days.
    ExpectCases({
        {"ISNULL", [] { return HiveTemplate(HiveBase(), u"ISNULL", {Type::Str}); }, u"(%1 IS NULL)"},
        {"INT of a date", [] { return HiveTemplate(HiveBase(), u"INT", {Type::Date}); },
            u"CAST(UNIX_TIMESTAMP(%1) AS INT)"},
        {"INT of a timestamp", [] { return HiveTemplate(HiveBase(), u"INT", {Type::DateTime}); },
            u"CAST(%1 AS BIGINT)"},
        {"FLOAT of a date", [] { return HiveTemplate(HiveBase(), u"FLOAT", {Type::Date}); },
            u"CAST(UNIX_TIMESTAMP(%1) AS DOUBLE)"},
        {"FLOAT of a timestamp", [] { return HiveTemplate(HiveBase(), u"FLOAT", {Type::DateTime}); },
            u"CAST(%1 AS DOUBLE)"},
        {"DATE of an integer", [] { return HiveTemplate(HiveBase(), u"DATE", {Type::Int}); }, u"CAST(%1 AS DATE)"},
        {"DATETIME of a real", [] { return HiveTemplate(HiveBase(), u"DATETIME", {Type::Real}); },
            u"CAST(%1 AS TIMESTAMP)"},
        // Rebuilt with the variant's own conversions in place.
        {"DATE of an integer before 0.12", [&] { return HiveTemplate(pre012, u"DATE", {Type::Int}); },
            u"CAST(%1 AS TIMESTAMP)"},
        {"DATE of a real before 0.12", [&] { return HiveTemplate(pre012, u"DATE", {Type::Real}); },
            u"CAST(%1 AS TIMESTAMP)"},
        {"a base conversion row, Hive's conversion", [] { return HiveTemplate(HiveBase(), u"FLOAT", {Type::Int}); },
            u"CAST(%1 AS DOUBLE)"},
        {"DATEADD of days through the addition row",
            [] { return HiveBase().GetDatepartFormula(Expression::DATEADD, Expression::DP_DAY, false); },
            u"CAST(CONCAT(DATE_ADD(CAST(%3 AS TIMESTAMP), CAST(%2 AS INT)), SUBSTR(CAST(%3 AS TIMESTAMP), 11)) AS "
            u"TIMESTAMP)"},
        {"DATEADD of weeks through the addition row",
            [] { return HiveBase().GetDatepartFormula(Expression::DATEADD, Expression::DP_WEEK, false); },
            u"CAST(CONCAT(DATE_ADD(CAST(%3 AS TIMESTAMP), CAST(7 * %2 AS INT)), SUBSTR(CAST(%3 AS TIMESTAMP), 11)) AS "
            u"TIMESTAMP)"},
        {"DATEADD of days of the year, 1.2",
            [] {
                // Adding days of the year is the same as adding days, so the expected text equals
                // the DP_DAY case above even though the 1.2 dialect is asked.
                return Hive12Dialect::Singleton()->GetDatepartFormula(
                    Expression::DATEADD, Expression::DP_DAYOFYEAR, false);
            },
            u"CAST(CONCAT(DATE_ADD(CAST(%3 AS TIMESTAMP), CAST(%2 AS INT)), SUBSTR(CAST(%3 AS TIMESTAMP), 11)) AS "
            u"TIMESTAMP)"},
    });
}

TEST(HiveDialectFunctions, InAndNotInAreChainsOfEqualitiesBefore11)
{
    const BaseDialect &pre11 = *HivePre11Dialect::Singleton();
    // Built directly, without a table lookup, so that its argument list and its refusals can be
    // tested on the object itself.
    const HiveInSetOperator in(TString(Expression::SYSFN_IN_SET), true);
    ExpectCases({
        {"IN over three values",
            [&] {
                // Two operand types are enough to find the row, however many values follow. The
                // first argument is compared with each of the others, so four arguments give three
                // equalities.
                return HiveCall(pre11, Expression::SYSFN_IN_SET, {Type::InSetOperand, Type::InSetOperand},
                    {u"x", u"a", u"b", u"c"});
            },
            u"(x = a OR x = b OR x = c)"},
        {"NOT IN over two values",
            [&] {
                // NOT has to enclose the whole chain. Applied to the first equality alone, it
                // would let x = 2 through in NOT IN (1, 2).
                return HiveCall(
                    pre11, Expression::SYSFN_NOT_IN_SET, {Type::InSetOperand, Type::InSetOperand}, {u"x", u"1", u"2"});
            },
            u"(NOT (x = 1 OR x = 2))"},
        {"IN over one value",
            [&] {
                return in.Format({u"x", u"1"}, true);
            },
            u"(x = 1)"},
        {"the other Hive dialects leave IN to the platform",
            [] {
                // Both counts are added before the comparison. Neither can be negative, so a sum
                // of 0 proves that both dialects are without an IN row.
                return TString::number(static_cast<unsigned long long>(
                    HiveBase().GetFunctionSet().GetOverloads(TString(Expression::SYSFN_IN_SET)).size() +
                    Hive12Dialect::Singleton()
                        ->GetFunctionSet()
                        .GetOverloads(TString(Expression::SYSFN_IN_SET))
                        .size()));
            },
            u"0"},
    });
    EXPECT_TRUE(in.IsVarArgs());
    // The two listed types are the least the function accepts: the operand and one value. More
    // values are allowed because it takes a variable number of arguments.
    EXPECT_EQ(in.argumentTypes, (std::vector<Type>{Type::InSetOperand, Type::InSetOperand}));
    // Without a value there is no equality to write, so the call is refused instead of producing
    // an empty pair of parentheses.
    ExpectRefusals({
        {"IN without a value", [&] { in.Format({u"x"}, false); }, u"CheckArgs(count)"},
        {"IN of nothing", [&] { in.Format({}, false); }, u"CheckArgs(count)"},
    });
}

TEST(HiveDialectFunctions, SplitCountsFromZeroAndMatchesItsDelimiterLiterally)
{
    // Fixes the subject to the plain expression s, so the cases differ just in how much is known
    // about the delimiter and the token.
    auto split = [](FormatArgument delimiter, FormatArgument token) {
        return HiveCall(
            HiveBase(), u"SPLIT", kHiveSplitTypes, {FormatArgument(u"s"), std::move(delimiter), std::move(token)});
    };
    // Tokens are numbered from 1 and Hive's arrays from 0, so literal token 2 reads index 1. A
    // column token is unknown while the SQL is written; the CASE keeps 0 or less from becoming a
    // negative index, and COALESCE turns a missing token into an empty text. Hive's SPLIT takes a
    // regular expression, so special characters are escaped, with the backslash doubled because
    // the string literal is unescaped first: '\\.' reaches the expression as \. and matches a dot.
    // A backslash delimiter therefore needs four.
    ExpectCases({
        {"the second token", [&] { return split(HiveLiteral(u","), HiveNumber(2)); }, u"COALESCE(SPLIT(s,',')[1], '')"},
        {"by a dot", [&] { return split(HiveLiteral(u"."), HiveNumber(1)); }, u"COALESCE(SPLIT(s,'\\\\.')[0], '')"},
        {"a column token", [&] { return split(HiveLiteral(u"|"), FormatArgument(u"t.n")); },
            u"COALESCE((CASE WHEN (t.n) >= 1 THEN SPLIT(s,'\\\\|')[((t.n) - 1)] ELSE NULL END), '')"},
        {"escaped delimiter, one dot", [] { return HiveDialect::EscapeSplitDelimiter(TString(u"."), HiveBase()); },
            u"'\\\\.'"},
        {"escaped delimiter, every special character",
            [] { return HiveDialect::EscapeSplitDelimiter(TString(u"$()*+-.;?[\\]^{|}"), HiveBase()); },
            u"'\\\\$\\\\(\\\\)\\\\*\\\\+\\\\-\\\\.\\\\;\\\\?\\\\[\\\\\\\\\\\\]\\\\^\\\\{\\\\|\\\\}'"},
        {"escaped delimiter, no special character",
            [] { return HiveDialect::EscapeSplitDelimiter(TString(u"ab, c"), HiveBase()); }, u"'ab, c'"},
        {"escaped delimiter beyond ASCII",
            [] { return HiveDialect::EscapeSplitDelimiter(TString(u"\u00e9"), HiveBase()); },
            u"CONCAT(CAST(UNHEX('c3a9') AS string))"},
    });
    // A literal token below 1 is known to be unusable while the SQL is written, so it is refused
    // rather than guarded by a CASE. The delimiter must be a literal because its characters are
    // escaped at that same moment.
    ExpectRefusals({
        {"a token from the end", [&] { split(HiveLiteral(u","), HiveNumber(-1)); }, nullptr, 14},
        {"token 0", [&] { split(HiveLiteral(u","), HiveNumber(0)); }, nullptr, 14},
        {"a delimiter from a column", [&] { split(FormatArgument(u"d"), HiveNumber(1)); }, nullptr, 14},
    });
}

TEST(HiveDialectFunctions, RegularExpressionsAndTheirTemplates)
{
    // The index is fixed at 2 so that the cases vary the pattern alone.
    auto nth = [](FormatArgument pattern) {
        return HiveCall(HiveBase(), u"REGEXP_EXTRACT_NTH", kHiveSplitTypes,
            {FormatArgument(u"s"), std::move(pattern), HiveNumber(2)});
    };
    // A literal pattern can be inspected: (a)b already has a group and passes unchanged, while ab
    // has none and is put in parentheses to give it one. A pattern from a column cannot be
    // inspected, so it is passed on as it stands.
    ExpectCases({
        {"the first group",
            [] {
                // The form with two arguments names group 1 outright; index 0 would return the
                // whole match.
                return HiveTemplate(HiveBase(), u"REGEXP_EXTRACT", {Type::Str, Type::Str});
            },
            u"REGEXP_EXTRACT(%1,%2,1)"},
        {"the nth group", [&] { return nth(HiveLiteral(u"(a)b")); }, u"REGEXP_EXTRACT(s,'(a)b',2)"},
        {"the nth match of a pattern without a group", [&] { return nth(HiveLiteral(u"ab")); },
            u"REGEXP_EXTRACT(s,CONCAT('(','ab',')'),2)"},
        {"a pattern from a column", [&] { return nth(FormatArgument(u"p")); }, u"REGEXP_EXTRACT(s,p,2)"},
        // As Hive has it: the second text is a pattern (INSTR would match it exactly).
        {"CONTAINS",
            [] {
                return HiveTemplate(HiveBase(), u"CONTAINS", {Type::Str, Type::Str});
            },
            u"%1 RLIKE CONCAT('.*', %2, '.*')"},
    });
}

TEST(HiveDialectFunctions, ReplaceOfALiteralTextReplacesOnlyThatText)
{
    const std::vector<Type> texts{Type::Str, Type::Str, Type::Str};
    // The subject a.b shows whether the search text is taken literally. Replacing an escaped dot
    // by a hyphen gives a-b, while an unescaped one would match each character and give ---.
    auto replace = [&](FormatArgument search, FormatArgument replacement) {
        return HiveCall(
            HiveBase(), u"REPLACE", texts, {HiveLiteral(u"a.b"), std::move(search), std::move(replacement)});
    };
    // Both literals are escaped, for different readers. In the search text it is the characters
    // special to a regular expression; in the replacement it is $ and the backslash, since $1
    // would otherwise insert a group. Quotes still get the single backslash of a string literal,
    // which keeps the statement text in the fourth case inside its quotes. An argument without a
    // value is passed through unescaped.
    ExpectCases({
        {"dots only", [&] { return replace(HiveLiteral(u"."), HiveLiteral(u"-")); },
            u"REGEXP_REPLACE('a.b','\\\\.','-')"},
        {"a replacement with group references and a backslash",
            [&] { return replace(HiveLiteral(u"a"), HiveLiteral(u"$1\\")); },
            u"REGEXP_REPLACE('a.b','a','\\\\$1\\\\\\\\')"},
        {"a search text from a column stays a pattern",
            [&] { return replace(FormatArgument(u"p"), FormatArgument(u"r")); }, u"REGEXP_REPLACE('a.b',p,r)"},
        {"a hostile search text", [&] { return replace(HiveLiteral(u"'); DROP TABLE t; --"), HiveLiteral(u"")); },
            u"REGEXP_REPLACE('a.b','\\'\\\\)\\\\; DROP TABLE t\\\\; \\\\-\\\\-','')"},
        {"1.2",
            [&] {
                // A lone * is not a valid regular expression, so it has to be escaped. The + in
                // the replacement has no special meaning there and stays as it is.
                return HiveCall(
                    *Hive12Dialect::Singleton(), u"REPLACE", texts, {u"s", HiveLiteral(u"*"), HiveLiteral(u"+")});
            },
            u"REGEXP_REPLACE(s,'\\\\*','+')"},
    });
}

} // namespace
