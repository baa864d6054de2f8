// The BigQuery dialects' function tables: the audit of the rows as data, the rows whose templates
// the dialects compose, the rows mended from what the tables first wrote, the flags, and the
// function objects with literals from outside read back with BigQuery's quoting rules.
#include "connectors/bigquery/BigQueryDialect.h"
#include "connectors/bigquery/BigQueryFunctionTables.h"
#include "tests/connectors/dialects/BigQueryTokens.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <optional>

// Checks the legacy and standard BigQuery dialects by looking rows up the way a query would: a
// name and argument types go through the dialect's function set, and the row found yields its
// template, its single-row template, its flag or its formatted SQL. Most tests list these lookups
// beside the exact text expected. The SPLIT and REPLACE tests also format awkward constants and
// decode the SQL again with the BigQueryTokens readers, so the escaping is judged by what it reads
// back to. The dialects are shared singletons, and the tests only read from them.
COR_AUDIT_FUNCTION_TABLE(BigQueryBQLFunctionTable(), 228);
COR_AUDIT_FUNCTION_TABLE(BigQuerySQLFunctionTable(), 228);

namespace BigQueryFunctionTableTests {

using namespace DialectCases;
using Expression::FormatArgument;
using Expression::Type;

// Hands out a reference to the shared dialect, so the singleton must stay alive after this call.
// Like Standard, it takes no arguments, which lets the flag test store its address and call it
// later.
const BaseDialect &Legacy()
{
    return *BigQueryBQLDialect::Singleton(false, false);
}

const BaseDialect &Standard()
{
    return *BigQuerySQLDialect::Singleton();
}

// Resolves an overload and returns its whole row. Find yields just the function, while the flag
// sits on the row, so the rows are searched for the one holding that same function object. The
// result is empty when the name and types resolve to nothing.
std::optional<Expression::FunctionSet::Row> RowOf(
    const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const Expression::FunctionRef function = dialect.GetFunctionSet().Find(TString(name), types);
    std::optional<Expression::FunctionSet::Row> found;
    dialect.GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        // Compares identity and not name, since one name can have several rows with different
        // argument types. The walk has no early exit, so if two rows shared a function object the
        // later one would be returned.
        if (row.function == function)
            found = row;
    });
    // Tests the function again because a failed lookup leaves it null, and a null must not count
    // as a match with some row that holds none.
    return function ? found : std::nullopt;
}

// Answers null both when no row is found and when the row's function is not a template, such as
// one that builds its SQL in code. The local copy of the row is gone on return, so the pointer
// relies on the dialect's table keeping the function alive.
const Expression::TemplateFunction *TemplateRow(
    const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const std::optional<Expression::FunctionSet::Row> row = RowOf(dialect, name, std::move(types));
    return row ? dynamic_cast<const Expression::TemplateFunction *>(row->function.get()) : nullptr;
}

// Gives the template with its %1, %2 placeholders unfilled. A missing row becomes a marker text,
// so a case fails with a readable difference instead of dereferencing null.
TString TemplateOf(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const Expression::TemplateFunction *row = TemplateRow(dialect, name, std::move(types));
    return row ? row->GetTemplate() : TString(u"(no template row)");
}

// Gives the form used when the aggregate covers a single row, where no aggregate call is written:
// SUM becomes plain %1, for example.
TString SingleRowOf(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const Expression::TemplateFunction *row = TemplateRow(dialect, name, std::move(types));
    return row ? row->GetSingleRowTemplate() : TString(u"(no template row)");
}

// Asks the dialect for a date formula directly, without going through a function row. In the
// formulas %2 and %3 are the operands after the date part, which is why %1 does not appear in the
// expected texts.
TString Formula(const BaseDialect &dialect, Expression::DateFunction function, Expression::DatePart part,
    bool customStartOfWeek = false)
{
    return dialect.GetDatepartFormula(function, part, customStartOfWeek);
}

// Formats a row with real arguments. The types only choose the overload and are not matched
// against the arguments here, so the counts may differ: DATEDIFF is looked up with two types but
// formatted with three arguments, the first being the part, DAY.
TString Call(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types,
    const Expression::FormatArguments &arguments)
{
    const std::optional<Expression::FunctionSet::Row> row = RowOf(dialect, name, std::move(types));
    return row ? row->function->Format(arguments, false) : TString(u"(no row)");
}

// Pairs the quoted SQL with the plain value, as a constant in a query would have. Functions that
// must escape or compute from a constant need the value; an argument given as bare SQL, such as
// u"s", carries none and stands for a column.
FormatArgument Text(const BaseDialect &dialect, const TString &text)
{
    return FormatArgument(dialect.QuoteStringLiteral(text), DataValue(Collation(), text));
}

// The integer counterpart of Text. The cast gives TString::number the same argument type whether
// the platform defines int64_t as long or as long long.
FormatArgument Number(int64_t value)
{
    return FormatArgument(TString::number(static_cast<long long>(value)), DataValue(value));
}

// REGEXP_EXTRACT_NTH has the same signature, text, text and integer, so its cases use this list
// too.
const std::vector<Type> kSplitTypes{Type::Str, Type::Str, Type::Int};
const std::vector<Type> kReplaceTypes{Type::Str, Type::Str, Type::Str};

TEST(BigQueryDialectFunctions, TellingRowsOfTheLegacyTable)
{
    // Backslashes shrink at each reading: the four before s in the TRIM case are two in the SQL
    // text and one once BigQuery has read the literal, leaving the class \s. The date differences
    // swap their operands, as legacy DATEDIFF takes the later date first: DAY, a, b comes out with
    // b in front.
    ExpectCases({
        {"DIV",
            [] {
                return TemplateOf(Legacy(), u"DIV", {Type::Int, Type::Int});
            },
            u"CASE WHEN %2 = 0 THEN NULL ELSE INTEGER( %1 / %2 ) END"},
        {"INT of a text", [] { return TemplateOf(Legacy(), u"INT", {Type::Str}); }, u"INTEGER(FLOAT(%1))"},
        {"INT of a real, the platform's row by the legacy cast",
            [] { return TemplateOf(Legacy(), u"INT", {Type::Real}); }, u"INTEGER(%1)"},
        {"day of the week of a date", [] { return TemplateOf(Legacy(), u"DATEPART_DAYOFWEEK_INTERNAL", {Type::Date}); },
            u"DAYOFWEEK(%1)"},
        // DAY(%1) would be the day of the month.
        {"day of the week of a date-time",
            [] { return TemplateOf(Legacy(), u"DATEPART_DAYOFWEEK_INTERNAL", {Type::DateTime}); }, u"DAYOFWEEK(%1)"},
        {"TODAY", [] { return TemplateOf(Legacy(), u"TODAY", {}); }, u"CURRENT_TIMESTAMP()"},
        {"NOW", [] { return TemplateOf(Legacy(), u"NOW", {}); }, u"CURRENT_TIMESTAMP()"},
        {"a text equal to a date-time",
            [] {
                return TemplateOf(Legacy(), Expression::OPFN_EQUALS, {Type::Str, Type::DateTime});
            },
            u"(TIMESTAMP(%1) = %2)"},
        {"modulo of integers",
            [] {
                return Call(Legacy(), Expression::OPFN_MODULO, {Type::Int, Type::Int}, {u"7", u"2"});
            },
            u"(7 % 2)"},
        {"truncated to the second", [] { return Formula(Legacy(), Expression::DATETRUNC, Expression::DP_SECOND); },
            u"%2"},
        {"days between", [] { return Formula(Legacy(), Expression::DATEDIFF, Expression::DP_DAY); },
            u"DATEDIFF(%3,%2)"},
        {"weekdays between", [] { return Formula(Legacy(), Expression::DATEDIFF, Expression::DP_WEEKDAY); },
            u"DATEDIFF(%3,%2)"},
        {"days of the year between", [] { return Formula(Legacy(), Expression::DATEDIFF, Expression::DP_DAYOFYEAR); },
            u"DATEDIFF(%3, %2)"},
        {"quarters added", [] { return Formula(Legacy(), Expression::DATEADD, Expression::DP_QUARTER); },
            u"DATE_ADD(%3, %2, 'QUARTER')"},
        {"the name of the weekday", [] { return Formula(Legacy(), Expression::DATENAME, Expression::DP_WEEKDAY); },
            u"STRING(DAYOFWEEK(%2))"},
        {"date-times between",
            [] {
                return Call(Legacy(), u"DATEDIFF", {Type::DateTime, Type::Date}, {u"DAY", u"a", u"b"});
            },
            u"DATEDIFF(b,TIMESTAMP(a))"},
        {"COUNTD of booleans", [] { return TemplateOf(Legacy(), u"COUNTD", {Type::Bool}); },
            u"CAST(COUNT(DISTINCT (CASE WHEN %1 THEN 1 WHEN NOT %1 THEN 0 ELSE NULL END)) AS INTEGER)"},
        {"TRIM", [] { return Call(Legacy(), u"TRIM", {Type::Str}, {u"s"}); },
            u"REGEXP_REPLACE( IFNULL(s,STRING(NULL)), '(^\\\\s+)|(\\\\s+$)', '' )"},
        {"HOST", [] { return Call(Legacy(), u"HOST", {Type::Str}, {u"u"}); }, u"HOST(u)"},
    });
}

TEST(BigQueryDialectFunctions, TellingRowsOfTheStandardTable)
{
    // Kept apart because two cases share it: the week's name must be exactly the week's number
    // cast to a string.
    const TString week(u"CAST(FORMAT_TIMESTAMP('%U', CAST(%2 AS TIMESTAMP)) AS INT64) + 1");
    // The c_str() of the concatenated text points into a temporary that lives until this whole
    // call ends, so the cases must stay inside the call. In the start-of-week formula the inner
    // DATE_ADD goes back to January 1. If that is a Wednesday (4) and %3 is 1, MOD(7 + 4 - 1, 7)
    // is 3: January 4 gives 13 / 7, week 1, and January 5 gives 14 / 7, week 2. Adding 1.5 days
    // becomes 129600 seconds, because DATE_ADD on a date takes whole days.
    ExpectCases({
        {"DIV",
            [] {
                return TemplateOf(Standard(), u"DIV", {Type::Int, Type::Int});
            },
            u"CASE WHEN %2 = 0 THEN NULL ELSE CAST( TRUNC(( %1 / %2 )) AS INT64) END"},
        // The later DATE row of a text takes the earlier's place.
        {"DATE of a text", [] { return TemplateOf(Standard(), u"DATE", {Type::Str}); }, u"CAST(%1 AS DATE)"},
        {"week", [] { return Formula(Standard(), Expression::DATEPART, Expression::DP_WEEK); }, week.c_str()},
        {"the name of the week", [] { return Formula(Standard(), Expression::DATENAME, Expression::DP_WEEK); },
            (u"CAST(" + week + u" AS STRING)").c_str()},
        {"week from a start of week",
            [] { return Formula(Standard(), Expression::DATEPART, Expression::DP_WEEK, true); },
            u"CAST(FLOOR((6 + EXTRACT(DAYOFYEAR FROM %2) + MOD(7 + EXTRACT(DAYOFWEEK FROM DATE_ADD(CAST(%2 AS DATE), "
            u"INTERVAL (1 - EXTRACT(DAYOFYEAR FROM %2)) DAY)) - %3, 7))/7) AS INT64)"},
        {"the name of the week from a start of week",
            [] { return Formula(Standard(), Expression::DATENAME, Expression::DP_WEEK, true); },
            u"CAST(CAST(FLOOR((6 + EXTRACT(DAYOFYEAR FROM %2) + MOD(7 + EXTRACT(DAYOFWEEK FROM DATE_ADD(CAST(%2 AS "
            u"DATE), INTERVAL (1 - EXTRACT(DAYOFYEAR FROM %2)) DAY)) - %3, 7))/7) AS INT64) AS STRING)"},
        {"a start of week only where the table has one",
            [] { return Formula(Standard(), Expression::DATEPART, Expression::DP_MONTH, true); },
            u"EXTRACT(MONTH FROM %2)"},
        {"the name of the month", [] { return Formula(Standard(), Expression::DATENAME, Expression::DP_MONTH); },
            u"FORMAT_TIMESTAMP('%B', CAST(%2 AS TIMESTAMP))"},
        {"the name of the weekday", [] { return Formula(Standard(), Expression::DATENAME, Expression::DP_WEEKDAY); },
            u"FORMAT_TIMESTAMP('%A', CAST(%2 AS TIMESTAMP))"},
        {"COUNTD of integers", [] { return TemplateOf(Standard(), u"COUNTD", {Type::Int}); }, u"COUNT(DISTINCT %1)"},
        {"days added to a date",
            [] {
                return Call(Standard(), Expression::OPFN_PLUS, {Type::Date, Type::Int}, {u"d", u"2"});
            },
            u"DATE_ADD(d, INTERVAL CAST(2 AS INT64) DAY)"},
        {"a real number of days added to a date",
            [] {
                return Call(Standard(), Expression::OPFN_PLUS, {Type::Date, Type::Real}, {u"d", u"1.5"});
            },
            u"TIMESTAMP_ADD(CAST(d AS TIMESTAMP), INTERVAL CAST(ROUND(1.5 * 86400) AS INT64) SECOND)"},
        {"the type of a date plus a real",
            [] {
                return TString::number(static_cast<int>(
                    RowOf(Standard(), Expression::OPFN_PLUS, {Type::Date, Type::Real})->function->resultType));
            },
            u"5"},
        {"TODAY", [] { return TemplateOf(Standard(), u"TODAY", {}); }, u"CURRENT_DATE()"},
        {"NOW", [] { return TemplateOf(Standard(), u"NOW", {}); }, u"CURRENT_TIMESTAMP()"},
        {"truncated to a part",
            [] {
                return Call(Standard(), u"DATETRUNC", {Type::DateTime}, {u"MONTH", u"t"});
            },
            u"CAST(DATE_TRUNC(t, MONTH) AS TIMESTAMP)"},
        {"REGEXP_MATCH",
            [] {
                return TemplateOf(Standard(), u"REGEXP_MATCH", {Type::Str, Type::Str});
            },
            u"REGEXP_CONTAINS(%1,%2)"},
        {"DOMAIN", [] { return TemplateOf(Standard(), u"DOMAIN", {Type::Str}); }, u"NET.REG_DOMAIN(%1)"},
        {"the n-th match",
            [] {
                return Call(Standard(), u"REGEXP_EXTRACT_NTH", kSplitTypes, {u"s", u"'a(b)'", u"1"});
            },
            u"REGEXP_EXTRACT_ALL(s,'a(b)')[SAFE_OFFSET(1)]"},
        {"the n-th match of a pattern without a group",
            [] {
                return Call(
                    Standard(), u"REGEXP_EXTRACT_NTH", kSplitTypes, {u"s", Text(Standard(), TString(u"ab")), u"2"});
            },
            u"REGEXP_EXTRACT_ALL(s,'ab')[SAFE_OFFSET(2)]"},
    });
}

// One shape of template serves both dialects, but the NULL inside it is spelled by dialect and
// type: legacy writes STRING(NULL) for a text and a bare NULL for a real, while standard writes
// CAST(NULL AS INT64) for an integer. Dates take a bare NULL in both.
TEST(BigQueryDialectFunctions, TemplatesComposedOfTheDialectsNulls)
{
    // The NULL test has to come first. A comparison with NULL is not true, so without it a NULL %1
    // and a %2 of 5 would fall to the ELSE and answer 5.
    const TString legacyMax(u"(CASE WHEN (%1 IS NULL) OR (%2 IS NULL) THEN NULL WHEN %1 > %2 THEN %1 ELSE %2 END)");
    // The guards differ at zero: SQRT refuses only negatives, so 0 passes, while the logarithms
    // need a value above 0. VARP works from sums: for 1 and 3 the count is 2, the squares add up
    // to 10 and the values to 4, so (2 * 10 - 16) / 4 is 1. A single value answers 0.0 without
    // that arithmetic, and no values at all give NULL.
    ExpectCases({
        {"MAX of reals, legacy",
            [] {
                return TemplateOf(Legacy(), u"MAX", {Type::Real, Type::Real});
            },
            legacyMax.c_str()},
        {"MIN of texts, legacy",
            [] {
                return TemplateOf(Legacy(), u"MIN", {Type::Str, Type::Str});
            },
            u"(CASE WHEN (%1 IS NULL) OR (%2 IS NULL) THEN STRING(NULL) WHEN %1 < %2 THEN %1 ELSE %2 END)"},
        {"MAX of date-times, legacy",
            [] {
                return TemplateOf(Legacy(), u"MAX", {Type::DateTime, Type::DateTime});
            },
            u"(CASE WHEN (%1 IS NULL) OR (%2 IS NULL) THEN TIMESTAMP(NULL) WHEN %1 > %2 THEN %1 ELSE %2 END)"},
        {"MAX of dates, as timestamps",
            [] {
                return TemplateOf(Legacy(), u"MAX", {Type::Date, Type::Date});
            },
            u"(CASE WHEN (%1 IS NULL) OR (%2 IS NULL) THEN NULL WHEN TIMESTAMP(%1) > TIMESTAMP(%2) THEN %1 ELSE %2 "
            u"END)"},
        {"MIN of integers, standard",
            [] {
                return TemplateOf(Standard(), u"MIN", {Type::Int, Type::Int});
            },
            u"(CASE WHEN (%1 IS NULL) OR (%2 IS NULL) THEN CAST(NULL AS INT64) WHEN %1 < %2 THEN %1 ELSE %2 END)"},
        {"MIN of dates, standard",
            [] {
                return TemplateOf(Standard(), u"MIN", {Type::Date, Type::Date});
            },
            u"(CASE WHEN (%1 IS NULL) OR (%2 IS NULL) THEN NULL WHEN TIMESTAMP(%1) < TIMESTAMP(%2) THEN %1 ELSE %2 "
            u"END)"},
        {"SQRT, legacy", [] { return TemplateOf(Legacy(), u"SQRT", {Type::Real}); },
            u"(CASE WHEN %1 < 0 THEN NULL ELSE SQRT(%1) END)"},
        {"LN, standard", [] { return TemplateOf(Standard(), u"LN", {Type::Real}); },
            u"(CASE WHEN %1 > 0 THEN LN(%1) ELSE CAST(NULL AS FLOAT64) END)"},
        {"LOG, standard", [] { return TemplateOf(Standard(), u"LOG", {Type::Real}); },
            u"(CASE WHEN %1 > 0 THEN LOG10(%1) ELSE CAST(NULL AS FLOAT64) END)"},
        {"LOG2, legacy", [] { return TemplateOf(Legacy(), u"LOG2", {Type::Real}); },
            u"(CASE WHEN %1 > 0 THEN LOG2(%1) ELSE NULL END)"},
        {"ISNULL of a text", [] { return TemplateOf(Standard(), u"ISNULL", {Type::Str}); }, u"(%1 IS NULL)"},
        {"STDEVP, standard", [] { return TemplateOf(Standard(), u"STDEVP", {Type::Real}); },
            u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN SQRT((COUNT(%1) * SUM(POW(%1,2)) - "
            u"POW(SUM(%1), 2) ) / POW(COUNT(%1),2)) ELSE CAST(NULL AS FLOAT64) END)"},
        {"VARP, legacy", [] { return TemplateOf(Legacy(), u"VARP", {Type::Real}); },
            u"(CASE WHEN COUNT(%1) = 1 THEN 0.0 WHEN COUNT(%1) > 0 THEN ((COUNT(%1) * SUM(POW(%1,2)) - POW(SUM(%1), "
            u"2) ) / POW(COUNT(%1),2)) ELSE NULL END)"},
    });
}

TEST(BigQueryDialectFunctions, OneRowHasNoSpreadOfItsOwn)
{
    // Over one row a sample's deviation is NULL, a population's 0: never the value itself.
    const TString zero(u"(CASE WHEN %1 IS NULL THEN NULL ELSE 0.0 END)");
    // The population forms still test for NULL, because a row without a value has no population
    // and must not answer 0.0; COVARP needs both values present. COUNT turns the same test into 0
    // or 1.
    ExpectCases({
        {"STDEV, legacy", [] { return SingleRowOf(Legacy(), u"STDEV", {Type::Real}); }, u"NULL"},
        {"VAR, legacy", [] { return SingleRowOf(Legacy(), u"VAR", {Type::Real}); }, u"NULL"},
        {"COVAR, legacy",
            [] {
                return SingleRowOf(Legacy(), u"COVAR", {Type::Real, Type::Real});
            },
            u"NULL"},
        {"CORR, legacy",
            [] {
                return SingleRowOf(Legacy(), u"CORR", {Type::Real, Type::Real});
            },
            u"NULL"},
        {"STDEVP, legacy", [] { return SingleRowOf(Legacy(), u"STDEVP", {Type::Real}); }, zero.c_str()},
        {"VARP, legacy", [] { return SingleRowOf(Legacy(), u"VARP", {Type::Real}); }, zero.c_str()},
        {"COVARP, legacy",
            [] {
                return SingleRowOf(Legacy(), u"COVARP", {Type::Real, Type::Real});
            },
            u"(CASE WHEN %1 IS NULL OR %2 IS NULL THEN NULL ELSE 0.0 END)"},
        {"STDEV, standard", [] { return SingleRowOf(Standard(), u"STDEV", {Type::Real}); }, u"CAST(NULL AS FLOAT64)"},
        {"VAR, standard", [] { return SingleRowOf(Standard(), u"VAR", {Type::Real}); }, u"CAST(NULL AS FLOAT64)"},
        {"STDEVP, standard", [] { return SingleRowOf(Standard(), u"STDEVP", {Type::Real}); }, zero.c_str()},
        {"VARP, standard", [] { return SingleRowOf(Standard(), u"VARP", {Type::Real}); }, zero.c_str()},
        {"SUM keeps the value", [] { return SingleRowOf(Standard(), u"SUM", {Type::Real}); }, u"%1"},
        {"COUNT of a value", [] { return SingleRowOf(Legacy(), u"COUNT", {Type::Str}); },
            u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"},
    });
    // Takes the expected NULL from the dialect itself, so the single-row template is tied to the
    // dialect's own spelling and not just to the texts above.
    for (const BaseDialect *dialect : {&Legacy(), &Standard()}) {
        // The cast is unchecked: a dialect added to this loop must derive from GenericODBCDialect,
        // or the call on it is undefined.
        const auto &odbc = static_cast<const GenericODBCDialect &>(*dialect);
        EXPECT_EQ(
            SingleRowOf(*dialect, u"STDEV", {Type::Real}).toUtf8(), odbc.FormatNULLExpression(Type::Real).toUtf8());
    }
    // Standard has no COVAR row for two reals, which is why the covariance cases above are legacy
    // ones.
    EXPECT_FALSE(RowOf(Standard(), u"COVAR", {Type::Real, Type::Real}));
}

// Rows that carry true are listed beside the false ones, so a change that set the flag alike
// everywhere would fail as well.
TEST(BigQueryDialectFunctions, RowsRegisteredWithFalse)
{
    // One expectation: which row to look up, in which dialect, and the flag it must carry.
    struct Flagged
    {
        const char *name;
        // A function and not a reference, so the dialect is first fetched inside the loop, under
        // the trace that names the row.
        const BaseDialect &(*dialect)();
        const char16_t *function;
        std::vector<Type> types;
        bool flag;
    };
    // The flag belongs to the overload and not to the name: in legacy the week of a date is false
    // while the week of a date-time is true.
    const Flagged rows[] = {
        {"ISDATE, legacy", &Legacy, u"ISDATE", {Type::Str}, false},
        {"week of a date, legacy", &Legacy, u"DATEPART_WEEK_INTERNAL", {Type::Date}, false},
        {"week of a date-time, legacy", &Legacy, u"DATEPART_WEEK_INTERNAL", {Type::DateTime}, true},
        {"SPLIT, legacy", &Legacy, u"SPLIT", kSplitTypes, false},
        {"COUNTD of integers, legacy", &Legacy, u"COUNTD", {Type::Int}, true},
        {"ISDATE, standard", &Standard, u"ISDATE", {Type::Str}, false},
        {"week of a date, standard", &Standard, u"DATEPART_WEEK_INTERNAL", {Type::Date}, false},
        {"SPLIT, standard", &Standard, u"SPLIT", kSplitTypes, false},
        {"COUNTD of booleans, standard", &Standard, u"COUNTD", {Type::Bool}, false},
        {"COUNTD of date-times, standard", &Standard, u"COUNTD", {Type::DateTime}, false},
        {"the n-th match, standard", &Standard, u"REGEXP_EXTRACT_NTH", kSplitTypes, true},
        {"REPLACE, standard", &Standard, u"REPLACE", kReplaceTypes, true},
        {"ABS, standard", &Standard, u"ABS", {Type::Int}, true},
    };
    for (const Flagged &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Expression::FunctionSet::Row> found = RowOf(row.dialect(), row.function, row.types);
        // Stops the test here, since the next line would otherwise read from an empty optional.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->flag, row.flag);
    }
}

// Reads each delimiter back out of the SQL through both layers of escaping, the string literal and
// the regular expression. For a.b the literal decodes to (.*?)(?:a\.b|$); cutting off the fixed
// ends leaves a\.b, which matches just the text a.b.
TEST(BigQueryDialectFunctions, SplitDelimitersMatchOnlyThemselves)
{
    // Each entry strains one layer or both: the quote and the line break would end or break the
    // string literal, the dot, bar and group would act as pattern syntax, and the backslash means
    // something in both.
    const TString delimiters[] = {TString(u","), TString(u"'"), TString(u"\\"), TString(u"."), TString(u"a.b"),
        TString(u"|"), TString(u"\n"), TString(u"'); DROP TABLE t; --"), TString(u"$1\\1"), TString(u"(?:.*)")};
    // Token 3 is written as 2 because the SQL counts the tokens to skip, starting from zero.
    const TString head(u"COALESCE(IF(2 = 0, REGEXP_EXTRACT(s,");
    for (const BaseDialect *dialect : {&Legacy(), &Standard()}) {
        for (const TString &delimiter : delimiters) {
            SCOPED_TRACE(delimiter.toUtf8());
            const TString sql = Call(*dialect, u"SPLIT", kSplitTypes, {u"s", Text(*dialect, delimiter), Number(3)});
            ASSERT_TRUE(sql.startsWith(head)) << sql.toUtf8();
            // Points at the opening quote of the first pattern, where ReadQuoted expects to start;
            // it moves the position past the closing quote.
            size_t position = head.size();
            const std::optional<std::u16string> pattern = BigQueryTokens::ReadQuoted(sql, position, u'\'');
            ASSERT_TRUE(pattern) << sql.toUtf8();
            const std::u16string open(u"(.*?)(?:");
            const std::u16string close(u"|$)");
            // The length is checked before the ends are cut off, because the sizes are unsigned
            // and a pattern that is too short would wrap the subtraction below into a huge length.
            ASSERT_TRUE(pattern->size() >= open.size() + close.size() && pattern->compare(0, open.size(), open) == 0);
            // What remains must be purely literal. ReadLiteralPattern answers none for a bare
            // special character, and also for a backslash before a letter, so a line break has to
            // arrive here as the character itself and not as \n.
            const std::optional<std::u16string> matched = BigQueryTokens::ReadLiteralPattern(
                std::u16string_view(*pattern).substr(open.size(), pattern->size() - open.size() - close.size()));
            ASSERT_TRUE(matched) << TString(*pattern).toUtf8();
            EXPECT_EQ(TString(*matched).toUtf8(), delimiter.toUtf8());
        }
    }
    // The complete text is compared here, including the second pattern, which the loop does not
    // read. For token 2 the {1} skips one token with its delimiter, so a.b.c split at dots gives
    // b; token 1 takes the simpler first pattern. Asking for more tokens than there are matches
    // nothing, and COALESCE turns that NULL into an empty text.
    ExpectCases({
        {"the first token",
            [] {
                return Call(Legacy(), u"SPLIT", kSplitTypes, {u"s", Text(Legacy(), TString(u",")), Number(1)});
            },
            u"COALESCE(IF(0 = 0, REGEXP_EXTRACT(s,'(.*?)(?:,|$)'), REGEXP_EXTRACT(s,'(?:.*?,){0}(.*?)(?:,|$)')), '')"},
        {"a dot",
            [] {
                return Call(Standard(), u"SPLIT", kSplitTypes, {u"s", Text(Standard(), TString(u".")), Number(2)});
            },
            u"COALESCE(IF(1 = 0, REGEXP_EXTRACT(s,'(.*?)(?:\\\\.|$)'), REGEXP_EXTRACT(s,'(?:.*?\\\\.){1}(.*?)(?:\\\\.|$)'))"
            u", '')"},
    });
}

TEST(BigQueryDialectFunctions, ReplaceOfALiteralSearchMatchesOnlyItself)
{
    // REPLACE is written as REGEXP_REPLACE, so a constant search is escaped as a pattern. A
    // constant replacement needs its backslashes doubled as well, because \1 there means the first
    // group: \1 becomes \\1, then \\\\1 inside the SQL literal, which takes eight backslashes in
    // this source. A column carries no value to escape and is written as it stands.
    ExpectCases({
        {"a dot",
            [] {
                return Call(Legacy(), u"REPLACE", kReplaceTypes,
                    {u"s", Text(Legacy(), TString(u"a.b")), Text(Legacy(), TString(u"-"))});
            },
            u"REGEXP_REPLACE(s,'a\\\\.b','-')"},
        {"a backslash in the replacement",
            [] {
                return Call(Standard(), u"REPLACE", kReplaceTypes,
                    {u"s", Text(Standard(), TString(u"x")), Text(Standard(), TString(u"\\1"))});
            },
            u"REGEXP_REPLACE(s,'x','\\\\\\\\1')"},
        {"a column search stays a pattern",
            [] {
                return Call(Standard(), u"REPLACE", kReplaceTypes, {u"s", u"p", u"r"});
            },
            u"REGEXP_REPLACE(s,p,r)"},
    });
    const TString searches[] = {TString(u"a.b"), TString(u"'"), TString(u"\\"), TString(u"(.*)"),
        TString(u"'); DROP TABLE t; --"), TString(u"\n"), TString(u"[^a]{2}")};
    for (const BaseDialect *dialect : {&Legacy(), &Standard()}) {
        for (const TString &search : searches) {
            SCOPED_TRACE(search.toUtf8());
            // Holds a group reference, a dollar sign and a quote: the first must be escaped for
            // the replacement, the last for the literal, and the dollar sign needs nothing.
            const TString replacement(u"\\0$1'");
            const TString sql =
                Call(*dialect, u"REPLACE", kReplaceTypes, {u"s", Text(*dialect, search), Text(*dialect, replacement)});
            const TString head(u"REGEXP_REPLACE(s,");
            ASSERT_TRUE(sql.startsWith(head)) << sql.toUtf8();
            size_t position = head.size();
            const std::optional<std::u16string> pattern = BigQueryTokens::ReadQuoted(sql, position, u'\'');
            ASSERT_TRUE(pattern) << sql.toUtf8();
            // Unlike SPLIT, nothing surrounds the search, so the whole literal has to read back as
            // the search text.
            const std::optional<std::u16string> matched = BigQueryTokens::ReadLiteralPattern(*pattern);
            ASSERT_TRUE(matched);
            EXPECT_EQ(TString(*matched).toUtf8(), search.toUtf8());
            // Steps over the comma, leaving the position on the opening quote of the replacement.
            ASSERT_EQ(sql[position++], u',');
            const std::optional<std::u16string> written = BigQueryTokens::ReadQuoted(sql, position, u'\'');
            ASSERT_TRUE(written);
            // Two backslashes are expected after the literal is decoded, as REGEXP_REPLACE itself
            // reads the pair as one plain backslash. The rest of the text comes back unchanged.
            EXPECT_EQ(TString(*written).toUtf8(), "\\\\0$1'");
            // Just the closing parenthesis may follow, which shows that neither literal ended
            // before its time and spilled text into the SQL.
            EXPECT_EQ(TString(sql.substr(position)).toUtf8(), ")");
        }
    }
}

// SPLIT builds its pattern while the SQL is being written: the token number becomes a repeat count
// and the delimiter is escaped character by character. Both must therefore be known constants,
// unlike the search of REPLACE, which may be a column.
TEST(BigQueryDialectFunctions, SplitTakesOnlyConstantsWhereThePatternNeedsThem)
{
    // The lambdas drop the result, since the call is expected to refuse before giving one; a
    // missing row would return a text and so fail the case. A NULL token does carry a value, but
    // not a number to count with. Tokens 0 and -1 are refused too, as one less than either is
    // negative and cannot be a repeat count.
    ExpectRefusals({
        {"a token from a column",
            [] {
                Call(Legacy(), u"SPLIT", kSplitTypes, {u"s", Text(Legacy(), TString(u",")), u"n"});
            },
            nullptr, 14},
        {"a token of NULL",
            [] {
                Call(Standard(), u"SPLIT", kSplitTypes,
                    {u"s", Text(Standard(), TString(u",")),
                        FormatArgument(TString(u"NULL"), DataValue::MakeNull(DT_INTEGER))});
            },
            nullptr, 14},
        {"a delimiter from a column",
            [] {
                Call(Standard(), u"SPLIT", kSplitTypes, {u"s", u"d", Number(1)});
            },
            nullptr, 14},
        {"a token from the end",
            [] {
                Call(Legacy(), u"SPLIT", kSplitTypes, {u"s", Text(Legacy(), TString(u",")), Number(-1)});
            },
            nullptr, 14},
        {"token 0",
            [] {
                Call(Standard(), u"SPLIT", kSplitTypes, {u"s", Text(Standard(), TString(u",")), Number(0)});
            },
            nullptr, 14},
    });
}

} // namespace BigQueryFunctionTableTests
