// The PostgreSQL dialects' function tables: the audit of the rows as data, which rows each class
// holds, and the SPLIT and regular-expression objects of the versions that have them.
#include "connectors/postgresql/PostgreSQLFunctionTable.h"
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

// Checks the SQL text that the PostgreSQL dialect classes write for their functions. The three
// audits take the tables themselves; the tests then go through the dialect singletons, resolve a
// function by name and argument types, and compare what it formats. One list of classes with two
// flags drives the first two tests, so a difference between versions is declared there and
// followed by both. The audited sizes fit those tests: 198 equals the base class's 181 functions
// plus its 13 and 4 date-part formulas.
COR_AUDIT_FUNCTION_TABLE(PostgreSQLFunctionTable(), 198);
COR_AUDIT_FUNCTION_TABLE(PostgreSQL83FunctionTable(), 4);
COR_AUDIT_FUNCTION_TABLE(PostgreSQL90FunctionTable(), 1);

namespace PostgreSQLFunctionTableTests {

using namespace DialectCases;
using Expression::Type;

struct PgClass
{
    const char *name;
    // A function and not a stored pointer, so the singleton is fetched when a test runs and not
    // while static objects are being built.
    const PostgreSQLDialect *(*dialect)();
    bool regularExpressions;
    // Picks the expected SQL for a negative SPLIT token: the reversed form where true, a refusal
    // where false.
    bool negativeSplit;
};

// A captureless lambda converts to the function pointer only if its return type is the same, hence
// the casts to the base class.
const PgClass kClasses[] = {
    {"base", [] { return PostgreSQLDialect::Singleton(); }, false, false},
    {"7.3", [] { return static_cast<const PostgreSQLDialect *>(PostgreSQL73Dialect::Singleton()); }, false, false},
    {"8.2", [] { return static_cast<const PostgreSQLDialect *>(PostgreSQL82Dialect::Singleton()); }, false, false},
    {"8.3", [] { return static_cast<const PostgreSQLDialect *>(PostgreSQL83Dialect::Singleton()); }, true, false},
    {"9.0", [] { return static_cast<const PostgreSQLDialect *>(PostgreSQL90Dialect::Singleton()); }, true, true},
};

const std::vector<Type> kSplitTypes{Type::Str, Type::Str, Type::Int};

// Pairs the SQL text with the value behind it, so a function can look at the value while it
// writes. Quotes are added without escaping, so the text must not hold a quote itself.
Expression::FormatArgument Text(const char16_t *text)
{
    const TString value(text);
    return Expression::FormatArgument(u"'" + value + u"'", DataValue(Collation(), value));
}

// A token known at writing time: -1 gives the text -1 and the value -1. A bare u"n" in the tests
// below carries text alone and stands for a column.
Expression::FormatArgument Token(int64_t token)
{
    return Expression::FormatArgument(TString::number(static_cast<long long>(token)), DataValue(token));
}

// A dialect that doesn't resolve SPLIT yields a marker text, which fails the comparison instead of
// dereferencing null. A refusal by Format passes through as an exception.
TString Split(const PostgreSQLDialect &dialect, const Expression::FormatArgument &token)
{
    const Expression::FunctionRef split = dialect.TryResolveFunction(TString(u"SPLIT"), kSplitTypes);
    if (!split)
        return TString(u"no SPLIT");
    return split->Format({Text(u"a,b"), Text(u","), token}, false);
}

TEST(PostgreSQLDialectFunctionTable, EachClassHoldsTheRowsOfItsVersion)
{
    const char16_t *const regularExpressions[] = {
        u"REGEXP_REPLACE", u"REGEXP_MATCH", u"REGEXP_EXTRACT", u"REGEXP_EXTRACT_NTH"};
    for (const PgClass &pgClass : kClasses) {
        SCOPED_TRACE(pgClass.name);
        const PostgreSQLDialect &dialect = *pgClass.dialect();
        const Expression::FunctionSet &functions = dialect.GetFunctionSet();
        // 180 rows (DATETIME of a date among them, which a date widened to a datetime row takes) and
        // the SPLIT object; 8.3 adds three rows and an object, 9.0 replaces SPLIT.
        EXPECT_EQ(functions.GetCount(), pgClass.regularExpressions ? 185u : 181u);
        // Absence is tested as well as presence: the base, 7.3 and 8.2 classes must not resolve
        // these names.
        for (const char16_t *name : regularExpressions)
            EXPECT_EQ(functions.HasFunction(TString(name)), pgClass.regularExpressions) << TString(name).toUtf8();
        functions.ForEachRow([&](const Expression::FunctionSet::Row &row) {
            // The row flag is expected on SPLIT of 9.0 alone; the same row in the older classes
            // must have it clear.
            const bool reverseSplit = pgClass.negativeSplit && row.function->name == TString(u"SPLIT");
            EXPECT_EQ(row.flag, reverseSplit) << row.function->name.toUtf8();
        });

        // The date-part formulas: 13 plain ones and 4 for a custom start of week.
        const FunctionTableAudit::FormulaCounts formulas = FunctionTableAudit::CountFormulas(dialect);
        EXPECT_EQ(formulas.plain, 13u);
        EXPECT_EQ(formulas.customStartOfWeek, 4u);
    }
}

TEST(PostgreSQLDialectFunctionTable, SplitCountsFromTheEndFrom90Only)
{
    std::vector<Case> cases;
    std::vector<Refusal> refusals;
    for (const PgClass &pgClass : kClasses) {
        const PostgreSQLDialect *dialect = pgClass.dialect();
        // The lambdas run after the loop has ended, in ExpectCases and ExpectRefusals, so they
        // copy the dialect pointer.
        cases.push_back({"token 2", [dialect] { return Split(*dialect, Token(2)); }, u"SPLIT_PART('a,b', ',', 2)"});
        if (pgClass.negativeSplit) {
            // Reversing turns 'a,b' into 'b,a'; (-1)*-1 asks for piece 1, which is 'b', and the
            // outer REVERSE restores the order of its characters. Token -1 is thus the last piece.
            cases.push_back({"token -1", [dialect] { return Split(*dialect, Token(-1)); },
                u"REVERSE(SPLIT_PART(REVERSE('a,b'), REVERSE(','), (-1)*-1))"});
            // Without a known value the sign can't be tested while writing, so the SQL tests it. A
            // token of 0 or NULL matches neither branch and gives NULL.
            cases.push_back({"a column's token", [dialect] { return Split(*dialect, u"n"); },
                u"(CASE WHEN (n) >= 1 THEN SPLIT_PART('a,b', ',', (n)) WHEN (n) <= -1 THEN "
                u"REVERSE(SPLIT_PART(REVERSE('a,b'), REVERSE(','), (n)*-1)) ELSE NULL END)"});
        } else {
            // A known negative token is refused while the SQL is written, whereas a column holding
            // one gets NULL from the CASE below.
            refusals.push_back({pgClass.name, [dialect] { Split(*dialect, Token(-1)); }, nullptr, 14});
            cases.push_back({"a column's token", [dialect] { return Split(*dialect, u"n"); },
                u"(CASE WHEN (n) >= 1 THEN SPLIT_PART('a,b', ',', (n)) ELSE NULL END)"});
        }
        // Pieces count from 1 or from -1, so a literal 0 is refused by 9.0 too.
        refusals.push_back({"token 0", [dialect] { Split(*dialect, Token(0)); }, nullptr, 14});
    }
    ExpectCases(cases);
    ExpectRefusals(refusals);
}

TEST(PostgreSQLDialectFunctionTable, RowsWriteTheirTemplates)
{
    const PostgreSQLDialect &pg90 = *PostgreSQL90Dialect::Singleton();
    // The types choose the row and the arguments fill its template, so the two lists can differ in
    // length, as for the date-part functions below.
    auto call = [&](const char16_t *name, std::vector<Type> types, Expression::FormatArguments arguments) {
        const Expression::FunctionRef row = pg90.TryResolveFunction(TString(name), types);
        return row ? row->Format(arguments, false) : TString(u"no row");
    };
    // The arguments follow the order of the formula: the part and the date, with the start of week
    // last, or for DATEADD the part, the amount and the date.
    auto formula = [&](Expression::DateFunction function, Expression::DatePart part, bool customSow,
                       std::vector<TString> arguments) {
        return Expression::TranslateFormula(pg90.GetDatepartFormula(function, part, customSow), arguments);
    };
    ExpectCases({
        {"trivial row",
            [&] {
                return call(u"ATAN2", {Type::Real, Type::Real}, {u"y", u"x"});
            },
            u"ATAN2(y,x)"},
        {"no arguments", [&] { return call(u"PI", {}, {}); }, u"PI()"},
        {"integer modulo",
            [&] {
                return call(Expression::OPFN_MODULO, {Type::Int, Type::Int}, {u"a", u"b"});
            },
            u"(a % b)"},
        {"string concatenation",
            [&] {
                return call(Expression::OPFN_PLUS, {Type::Str, Type::Str}, {u"a", u"b"});
            },
            u"(a || b)"},
        {"date-part function",
            [&] {
                return call(u"DATEPART", {Type::DateTime}, {u"DOY", u"d"});
            },
            u"TRUNC(EXTRACT(DOY FROM d))"},
        {"date name",
            [&] {
                // The pattern goes in bare and the template quotes it, while DATEPARSE below takes
                // a pattern that is already quoted.
                return call(u"DATENAME", {Type::DateTime}, {u"FMDD", u"d"});
            },
            u"TO_CHAR(d, 'FMDD')"},
        {"date parse",
            [&] {
                return call(u"DATEPARSE", {Type::Str}, {u"'YYYY'", u"s"});
            },
            u"TO_TIMESTAMP(s, 'YYYY')"},
        {"weekday formula",
            [&] {
                // PostgreSQL's DOW is 0 for Sunday, so the added 1 makes the range 1 to 7.
                return formula(Expression::DATEPART, Expression::DP_WEEKDAY, false, {u"DOW", u"d"});
            },
            u"(1 + CAST(EXTRACT(DOW FROM d) AS INTEGER))"},
        {"week truncated to a chosen start",
            [&] {
                // For a Wednesday, DOW 3, (7 + 3 - 1) % 7 takes off 2 days and lands on Monday.
                // The 7 keeps the dividend positive: a Sunday gives 6 days back, where -1 % 7
                // would move it a day forward.
                return formula(Expression::DATETRUNC, Expression::DP_WEEK, true, {u"WEEK", u"d", u"1"});
            },
            u"(DATE_TRUNC( 'day', CAST(d AS TIMESTAMP) ) + (-(CAST(7 + EXTRACT(DOW FROM d) - 1 AS BIGINT) % 7) * "
            u"INTERVAL '1 DAY'))"},
        {"quarters added",
            [&] {
                // A quarter is written as three months, so 2 quarters become 2 * 3 * one month.
                return formula(Expression::DATEADD, Expression::DP_QUARTER, false, {u"MONTH", u"2", u"d"});
            },
            u"(d + 2 * 3 * INTERVAL '1 MONTH')"},
        {"aggregate of one row",
            [&] {
                // The cast gives null for an unresolved name as well as for a function of another
                // class, and both end as the marker text.
                const auto row = std::dynamic_pointer_cast<const Expression::TemplateFunction>(
                    pg90.TryResolveFunction(TString(u"COVARP"), {Type::Real, Type::Real}));
                // A single pair has a population covariance of zero, unless one side is NULL.
                return row ? row->FormatSingleRow({TString(u"x"), TString(u"y")}) : TString(u"no row");
            },
            u"(CASE WHEN x IS NULL THEN NULL WHEN y IS NULL THEN NULL ELSE 0.0 END)"},
        {"the nth match",
            [&] {
                // The pattern has groups of its own, so the token becomes the index into the match
                // array; here [2] is 'b'.
                return call(u"REGEXP_EXTRACT_NTH", kSplitTypes, {Text(u"ab"), Text(u"(a)(b)"), Token(2)});
            },
            u"(SELECT (REGEXP_MATCHES('ab', '(a)(b)'))[2])"},
        {"the nth match of a pattern without a group",
            [&] {
                // With no group in the pattern the whole of it is wrapped in one, and SUBSTRING
                // returns what that group matched.
                return call(u"REGEXP_EXTRACT_NTH", kSplitTypes, {Text(u"ab"), Text(u"a"), Token(1)});
            },
            u"SUBSTRING( 'ab', '(' || 'a' || ')')"},
    });
}

} // namespace PostgreSQLFunctionTableTests
