// The Presto dialect's function table: its rows over the platform's, the rows whose templates come
// from the dialect's own operations, and the function objects the table holds.
#include "connectors/presto/PrestoFunctionTable.h"
#include "connectors/presto/PrestoDialect.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include <optional>
#include <stdexcept>

COR_AUDIT_FUNCTION_TABLE(PrestoFunctionTable(), 164);

namespace {

using namespace DialectCases;
using Expression::FormatArgument;
using Expression::Type;

// Cases that need another setting build a dialect of their own, as TypedNullPrestoDialect does,
// because this object is shared by the tests and handed out const.
const PrestoDialect &PrestoBase()
{
    return *PrestoDialect::Singleton();
}

// Find yields only the function, while the tests also want what the row holds beside it, such as
// its flag. So the set is walked a second time for the row holding that same function. A name or
// signature that finds nothing throws with the name in the message, which tells a misspelt case
// from a wrong template.
Expression::FunctionSet::Row PrestoRow(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    const Expression::FunctionRef function = dialect.GetFunctionSet().Find(TString(name), types);
    if (!function)
        throw std::runtime_error("no row " + TString(name).toUtf8());
    // The optional is filled from inside the walk, and the last matching row wins. Dereferencing
    // it afterwards relies on Find having returned a function that a row of this same set holds.
    std::optional<Expression::FunctionSet::Row> found;
    dialect.GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        if (row.function == function)
            found = row;
    });
    return *found;
}

// Gives the template as written, with its %1 and %2 still in place. A row whose function is not a
// TemplateFunction yields "(an object)" instead, so a case that expects a template fails with a
// readable difference rather than on a null pointer.
TString PrestoTemplate(const BaseDialect &dialect, const char16_t *name, std::vector<Type> types)
{
    // The row returned by PrestoRow is a temporary that is gone after this statement, so the
    // pointer stays usable only while the dialect's own table holds the function. The dialect must
    // therefore outlive the call.
    const auto *templated =
        dynamic_cast<const Expression::TemplateFunction *>(PrestoRow(dialect, name, types).function.get());
    return templated ? templated->GetTemplate() : TString(u"(an object)");
}

// Formats a whole call instead of reading the template. That is what shows rows whose SQL depends
// on their arguments, such as SPLIT, REPLACE and REGEXP_EXTRACT_NTH. An argument given as bare
// text, such as u"s", goes in as SQL with no constant value attached.
TString PrestoCall(const char16_t *name, std::vector<Type> types, const Expression::FormatArguments &arguments)
{
    return PrestoRow(PrestoBase(), name, std::move(types)).function->Format(arguments, false);
}

// Carries the constant twice: as quoted SQL for the output and as a plain value for functions that
// must inspect it. A single quote has the value ' but the SQL text ''''. Without the value, the
// argument would look like any other expression, as the REPLACE case with a column shows.
FormatArgument PrestoLiteral(const char16_t *text)
{
    return FormatArgument(PrestoBase().QuoteStringLiteral(TString(text)), DataValue(Collation(), TString(text)));
}

// Like PrestoLiteral, this keeps the value beside the text, so that SPLIT can refuse 0 or -1 while
// formatting. The cast picks one overload of TString::number whatever type int64_t names on the
// platform.
FormatArgument PrestoNumber(int64_t value)
{
    return FormatArgument(TString::number(static_cast<long long>(value)), DataValue(value));
}

// Presto with typed NULLs closing its rows' CASEs, its table built again with the flag set.
class TypedNullPrestoDialect : public PrestoDialect
{
public:
    TypedNullPrestoDialect()
    {
        // The flag must be set before InitDialect, since the closing NULLs are written into the
        // templates as the table is built. Set afterwards, it would leave the rows with the bare
        // NULL.
        SetWritesTypedNullText(true);
        InitDialect();
    }
};

TEST(PrestoDialectFunctions, TheLaterTodayRowTakesTheEarliersPlace)
{
    ExpectCases({
        {"TODAY", [] { return PrestoTemplate(PrestoBase(), u"TODAY", {}); }, u"CAST(NOW() AS DATE)"},
        {"one TODAY row",
            [] {
                // The count shows that the later row replaced the earlier one; the template alone
                // would look the same if both were still listed. It is turned into text because
                // the cases compare strings.
                return TString::number(static_cast<unsigned long long>(
                    PrestoBase().GetFunctionSet().GetOverloads(TString(u"TODAY")).size()));
            },
            u"1"},
        {"NOW", [] { return PrestoCall(u"NOW", {}, {}); }, u"NOW()"},
    });
}

TEST(PrestoDialectFunctions, RowsAndTheirTemplates)
{
    const TString date(u"CAST('2024-02-29' AS DATE)");
    ExpectCases({
        {"modulo of integers",
            [] {
                return PrestoTemplate(PrestoBase(), Expression::OPFN_MODULO, {Type::Int, Type::Int});
            },
            u"MOD((MOD(%1, %2) + ABS(%2)),%2)"},
        {"modulo of reals",
            [] {
                return PrestoTemplate(PrestoBase(), Expression::OPFN_MODULO, {Type::Real, Type::Real});
            },
            u"MOD((MOD(%1, %2) + ABS(%2)),%2)"},
        {"7 modulo -2",
            [] {
                // Adding ABS of the divisor before the second MOD keeps the result from being
                // negative, as MOD takes the sign of its dividend. Here MOD(7, -2) is 1, plus 2 is
                // 3, and MOD(3, -2) is 1. For -7 and 2 the steps are -1, 1 and 1, where a single
                // MOD would give -1.
                return PrestoCall(Expression::OPFN_MODULO, {Type::Int, Type::Int}, {u"7", u"-2"});
            },
            u"MOD((MOD(7, -2) + ABS(-2)),-2)"},
        {"power of two reals",
            [] {
                // A negative base with a fractional exponent has no real result, so the row
                // answers NULL: -8.0 is below 0 and FLOOR(0.5) is 0, not 0.5.
                return PrestoCall(u"POWER", {Type::Real, Type::Real}, {u"-8.0", u"0.5"});
            },
            u"(CASE WHEN -8.0 < 0 AND FLOOR(0.5) <> 0.5 THEN NULL ELSE POW(-8.0,0.5) END)"},
        {"power of a real and an integer",
            [] {
                // An integer exponent can't be fractional, so this overload goes without the guard
                // and its CASE.
                return PrestoCall(u"POWER", {Type::Real, Type::Int}, {u"x", u"2"});
            },
            u"POW(x,2)"},
        {"a position from a real",
            [] {
                // The real start is cut toward zero and then used to search the rest of the text.
                // For 'banana', 'a' and 3.0, SUBSTR gives 'nana', STRPOS gives 2, and 2 + 3 - 1 is
                // 4 in the whole text. A miss needs its own branch, or 0 would become start - 1. A
                // start below 1, such as -2.5, searches from the beginning.
                return PrestoCall(u"FIND", {Type::Str, Type::Str, Type::Real}, {u"s", u"'a'", u"-2.5"});
            },
            u"CASE\nWHEN -2.5 < 1 THEN STRPOS( s, 'a' )\nWHEN STRPOS( SUBSTR(s, CAST(CASE WHEN -2.5 >=0 THEN "
            u"FLOOR(-2.5) ELSE CEIL(-2.5) END AS BIGINT)), 'a' ) = 0 THEN 0\nELSE STRPOS( SUBSTR(s, CAST(CASE WHEN "
            u"-2.5 >=0 THEN FLOOR(-2.5) ELSE CEIL(-2.5) END AS BIGINT)), 'a' ) + CAST(CASE WHEN -2.5 >=0 THEN "
            u"FLOOR(-2.5) ELSE CEIL(-2.5) END AS BIGINT) - 1\nEND\n"},
        {"the name of the month",
            [] { return PrestoBase().GetDatepartFormula(Expression::DATENAME, Expression::DP_MONTH, false); },
            u"DATE_FORMAT(%2, '%M')"},
        // "%M" is the server's pattern: only "%2" takes the date.
        {"the name of a month's date",
            [&] {
                // The part's name fills %1, which this formula doesn't use, so that the date falls
                // on %2 as the formula expects.
                return Expression::TranslateFormula(
                    PrestoBase().GetDatepartFormula(Expression::DATENAME, Expression::DP_MONTH, false),
                    {TString(u"month"), date});
            },
            u"DATE_FORMAT(CAST('2024-02-29' AS DATE), '%M')"},
        {"hours between",
            [] { return PrestoBase().GetDatepartFormula(Expression::DATEDIFF, Expression::DP_HOUR, false); },
            u"DATE_DIFF('HOUR', CAST( %2 AS TIMESTAMP), CAST(%3 AS TIMESTAMP))"},
        {"seconds between",
            [] { return PrestoBase().GetDatepartFormula(Expression::DATEDIFF, Expression::DP_SECOND, false); },
            u"DATE_DIFF('SECOND', CAST( %2 AS TIMESTAMP), CAST(%3 AS TIMESTAMP))"},
        {"truncation to the quarter",
            [] { return PrestoBase().GetDatepartFormula(Expression::DATETRUNC, Expression::DP_QUARTER, false); },
            u"DATE_TRUNC('quarter', %2)"},
        {"weeks added", [] { return PrestoBase().GetDatepartFormula(Expression::DATEADD, Expression::DP_WEEK, false); },
            u"DATE_ADD('WEEK', CAST(%2 AS BIGINT), CAST(%3 AS TIMESTAMP))"},
        {"days between two dates",
            [] {
                // The operands change places because DATE_DIFF counts from its second argument to
                // its third. For 2024-03-01 minus 2024-02-29 the earlier date goes first and the
                // result is 1.
                return PrestoTemplate(PrestoBase(), Expression::OPFN_MINUS, {Type::Date, Type::Date});
            },
            u"DATE_DIFF('DAY', %2, %1)"},
        {"days added to a timestamp",
            [] {
                return PrestoTemplate(PrestoBase(), Expression::OPFN_PLUS, {Type::DateTime, Type::Int});
            },
            u"DATE_ADD('DAY', CAST(%2 AS BIGINT), %1)"},
        {"ISDATE", [] { return PrestoTemplate(PrestoBase(), u"ISDATE", {Type::Str}); },
            u"(TRY_CAST(%1 AS TIMESTAMP) IS NOT NULL)"},
        {"CHAR", [] { return PrestoTemplate(PrestoBase(), u"CHAR", {Type::Int}); }, u"CHR(%1)"},
        {"IFNULL of texts",
            [] {
                return PrestoTemplate(PrestoBase(), u"IFNULL", {Type::Str, Type::Str});
            },
            u"COALESCE(CAST(%1 AS VARCHAR), CAST(%2 AS VARCHAR))"},
        {"REGEXP_MATCH",
            [] {
                return PrestoTemplate(PrestoBase(), u"REGEXP_MATCH", {Type::Str, Type::Str});
            },
            u"REGEXP_LIKE(%1, %2)"},
        // As Presto has it: the second text is a pattern (STRPOS would match it exactly).
        {"CONTAINS",
            [] {
                return PrestoTemplate(PrestoBase(), u"CONTAINS", {Type::Str, Type::Str});
            },
            u"REGEXP_LIKE(%1, CONCAT('.*', %2, '.*'))"},
        {"a base row Presto keeps", [] { return PrestoTemplate(PrestoBase(), u"SUM", {Type::Real}); }, u"SUM(%1)"},
        {"a base row Presto puts its own in place of", [] { return PrestoTemplate(PrestoBase(), u"LEN", {Type::Str}); },
            u"LENGTH(%1)"},
    });
}

TEST(PrestoDialectFunctions, AsciiIsTheCodeOfTheFirstCharacter)
{
    // CODEPOINT accepts only a VARCHAR(1), hence the cast around the one-character SUBSTR. NULLIF
    // turns an empty text into NULL, so it never reaches CODEPOINT as a text without a character.
    ExpectCases({
        {"ASCII", [] { return PrestoCall(u"ASCII", {Type::Str}, {u"s"}); },
            u"CODEPOINT(CAST(NULLIF(SUBSTR(s, 1, 1), '') AS VARCHAR(1)))"},
    });
    // The formatted text says nothing of the type the row declares, so that is checked apart.
    EXPECT_EQ(PrestoRow(PrestoBase(), u"ASCII", {Type::Str}).function->resultType, Type::Int);
}

TEST(PrestoDialectFunctions, TemplatesFromTheDialectsOwnOperations)
{
    // A separate object, so the flag doesn't touch the singleton that the other cases read. It has
    // to stay alive until ExpectCases returns, since the lambdas hold it by reference.
    const TypedNullPrestoDialect typed;
    // The boolean templates test both %1 and NOT %1, because a NULL boolean satisfies neither and
    // must fall through to ELSE. With the flag set, that NULL is cast to the row's own result
    // type: VARCHAR for STR, BIGINT for INT, DOUBLE for FLOAT. INT of a real cuts toward zero, so
    // -2.5 gives -2 where FLOOR alone would give -3.
    ExpectCases({
        {"ISNULL", [] { return PrestoTemplate(PrestoBase(), u"ISNULL", {Type::Bool}); }, u"(%1 IS NULL)"},
        {"INT of a real", [] { return PrestoTemplate(PrestoBase(), u"INT", {Type::Real}); },
            u"CAST(CASE WHEN %1 >=0 THEN FLOOR(%1) ELSE CEIL(%1) END AS BIGINT)"},
        {"FLOAT of a text", [] { return PrestoTemplate(PrestoBase(), u"FLOAT", {Type::Str}); },
            u"TRY_CAST(%1 AS DOUBLE)"},
        {"INT of a date", [] { return PrestoTemplate(PrestoBase(), u"INT", {Type::Date}); }, u"TO_UNIXTIME(%1)"},
        {"FLOAT of a timestamp", [] { return PrestoTemplate(PrestoBase(), u"FLOAT", {Type::DateTime}); },
            u"CAST(TO_UNIXTIME(%1) AS DOUBLE)"},
        {"DATE of an integer", [] { return PrestoTemplate(PrestoBase(), u"DATE", {Type::Int}); },
            u"CAST(FROM_UNIXTIME(%1) AS DATE)"},
        {"DATE of a real", [] { return PrestoTemplate(PrestoBase(), u"DATE", {Type::Real}); },
            u"CAST(FROM_UNIXTIME(CAST((%1) AS BIGINT)) AS DATE)"},
        {"DATETIME of a real", [] { return PrestoTemplate(PrestoBase(), u"DATETIME", {Type::Real}); },
            u"FROM_UNIXTIME(CAST((%1) AS BIGINT))"},
        {"DATE of a date", [] { return PrestoTemplate(PrestoBase(), u"DATE", {Type::Date}); }, u"%1"},
        {"DATETIME of a timestamp", [] { return PrestoTemplate(PrestoBase(), u"DATETIME", {Type::DateTime}); }, u"%1"},
        {"STR of a boolean", [] { return PrestoTemplate(PrestoBase(), u"STR", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN '1'\n\tWHEN NOT %1 = TRUE THEN '0'\n\tELSE NULL END)"},
        {"FLOAT of a boolean", [] { return PrestoTemplate(PrestoBase(), u"FLOAT", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN 1.0\n\tWHEN NOT %1 = TRUE THEN 0.0\n\tELSE NULL END)"},
        {"STR of a boolean, typed NULLs", [&] { return PrestoTemplate(typed, u"STR", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN '1'\n\tWHEN NOT %1 = TRUE THEN '0'\n\tELSE CAST(NULL AS VARCHAR) END)"},
        {"INT of a boolean, typed NULLs", [&] { return PrestoTemplate(typed, u"INT", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN 1\n\tWHEN NOT %1 = TRUE THEN 0\n\tELSE CAST(NULL AS BIGINT) END)"},
        {"FLOAT of a boolean, typed NULLs", [&] { return PrestoTemplate(typed, u"FLOAT", {Type::Bool}); },
            u"(CASE\n\tWHEN %1 = TRUE THEN 1.0\n\tWHEN NOT %1 = TRUE THEN 0.0\n\tELSE CAST(NULL AS DOUBLE) END)"},
    });
}

TEST(PrestoDialectFunctions, TheFlagIsFalseInTheAggregatesOfSpreadAndTheSplit)
{
    for (const char16_t *name : {u"STDEVP", u"STDEV", u"VAR", u"VARP"}) {
        SCOPED_TRACE(TString(name).toUtf8());
        EXPECT_FALSE(PrestoRow(PrestoBase(), name, {Type::Real}).flag);
    }
    // These take two reals and so need their own loop: a lookup with one type would ask for
    // another signature.
    for (const char16_t *name : {u"COVAR", u"COVARP", u"CORR"}) {
        SCOPED_TRACE(TString(name).toUtf8());
        EXPECT_FALSE(PrestoRow(PrestoBase(), name, {Type::Real, Type::Real}).flag);
    }
    EXPECT_FALSE(PrestoRow(PrestoBase(), u"SPLIT", {Type::Str, Type::Str, Type::Int}).flag);
    // REGEXP_EXTRACT_NTH has the same argument types as SPLIT yet the opposite flag, so the flag
    // follows the row and not the signature.
    EXPECT_TRUE(PrestoRow(PrestoBase(), u"REGEXP_EXTRACT_NTH", {Type::Str, Type::Str, Type::Int}).flag);
    EXPECT_TRUE(PrestoRow(PrestoBase(), u"TODAY", {}).flag);
    EXPECT_TRUE(PrestoRow(PrestoBase(), u"ASCII", {Type::Str}).flag);
    const auto *covarp = dynamic_cast<const Expression::TemplateFunction *>(
        PrestoRow(PrestoBase(), u"COVARP", {Type::Real, Type::Real}).function.get());
    ASSERT_NE(covarp, nullptr);
    // Over a single row the population covariance is 0, unless either input is NULL, in which case
    // it is NULL. The template therefore tests both arguments before it gives 0.0.
    EXPECT_EQ(covarp->GetSingleRowTemplate().toUtf8(),
        "(CASE WHEN %1 IS NULL THEN NULL WHEN %2 IS NULL THEN NULL ELSE 0.0 END)");
}

TEST(PrestoDialectFunctions, SplitCountsFromOneAndTheNthMatchMakesAGroup)
{
    const std::vector<Type> splitTypes{Type::Str, Type::Str, Type::Int};
    // A pattern that already has a group, '(a)b', passes through unchanged, while 'ab' is wrapped
    // in parentheses by CONCAT so that REGEXP_EXTRACT has a group to number. The quote as
    // delimiter comes out doubled inside its literal.
    ExpectCases({
        {"the second token",
            [&] {
                return PrestoCall(u"SPLIT", splitTypes, {u"s", PrestoLiteral(u"."), PrestoNumber(2)});
            },
            u"SPLIT_PART(s, '.', 2)"},
        {"a delimiter with a quote",
            [&] {
                return PrestoCall(u"SPLIT", splitTypes, {u"s", PrestoLiteral(u"'"), PrestoNumber(1)});
            },
            u"SPLIT_PART(s, '''', 1)"},
        {"the nth group",
            [&] {
                return PrestoCall(u"REGEXP_EXTRACT_NTH", splitTypes, {u"s", PrestoLiteral(u"(a)b"), PrestoNumber(2)});
            },
            u"REGEXP_EXTRACT(s,'(a)b',2)"},
        {"the nth match of a pattern without a group",
            [&] {
                return PrestoCall(u"REGEXP_EXTRACT_NTH", splitTypes, {u"s", PrestoLiteral(u"ab"), PrestoNumber(2)});
            },
            u"REGEXP_EXTRACT(s,CONCAT('(','ab',')'),2)"},
    });
    // SPLIT_PART counts tokens from 1, so 0 and negative positions are refused while the SQL is
    // being written, before a server could see it.
    ExpectRefusals({
        {"a token from the end",
            [&] {
                PrestoCall(u"SPLIT", splitTypes, {u"s", PrestoLiteral(u","), PrestoNumber(-1)});
            },
            nullptr, 14},
        {"token 0",
            [&] {
                PrestoCall(u"SPLIT", splitTypes, {u"s", PrestoLiteral(u","), PrestoNumber(0)});
            },
            nullptr, 14},
    });
}

TEST(PrestoDialectFunctions, ReplaceOfALiteralTextReplacesOnlyThatText)
{
    const std::vector<Type> texts{Type::Str, Type::Str, Type::Str};
    // The text searched stays 'a.b' throughout, so the cases differ only in whether the search and
    // the replacement are constants or bare SQL.
    auto replace = [&](FormatArgument search, FormatArgument replacement) {
        return PrestoCall(u"REPLACE", texts, {PrestoLiteral(u"a.b"), std::move(search), std::move(replacement)});
    };
    // Escaping hangs on the argument having a constant value. Unescaped, a dot would match all
    // three characters of 'a.b' and give '---' instead of 'a-b'. In the replacement, $ and the
    // backslash are escaped so that $1 is not read as a group. Quotes are doubled after the
    // escaping, which keeps the whole search text inside one literal. A character beyond ASCII is
    // spelled by its UTF-8 bytes, c3a9 here, and joined to the rest with CONCAT.
    ExpectCases({
        // Presto's literal keeps the backslash as it is: the pattern gets one.
        {"dots only", [&] { return replace(PrestoLiteral(u"."), PrestoLiteral(u"-")); },
            u"REGEXP_REPLACE('a.b','\\.','-')"},
        {"a replacement with a group reference and a backslash",
            [&] { return replace(PrestoLiteral(u"a"), PrestoLiteral(u"$1\\")); },
            u"REGEXP_REPLACE('a.b','a','\\$1\\\\')"},
        {"a search text from a column stays a pattern",
            [&] { return replace(FormatArgument(u"p"), FormatArgument(u"r")); }, u"REGEXP_REPLACE('a.b',p,r)"},
        {"a hostile search text", [&] { return replace(PrestoLiteral(u"'); DROP TABLE t; --"), PrestoLiteral(u"")); },
            u"REGEXP_REPLACE('a.b','''\\)\\; DROP TABLE t\\; \\-\\-','')"},
        {"a search text beyond ASCII", [&] { return replace(PrestoLiteral(u"\u00e9."), PrestoLiteral(u"")); },
            u"REGEXP_REPLACE('a.b',CONCAT(from_utf8(from_hex('c3a9')), '\\.'),'')"},
    });
}

} // namespace
