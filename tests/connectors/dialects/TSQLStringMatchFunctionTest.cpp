// CONTAINS, STARTSWITH and ENDSWITH of the T-SQL table: a literal searched for becomes a LIKE
// pattern with its wildcards escaped, anything else a test by position.
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/TSQLTestDialect.h"

// Named apart, so that the helpers stay this file's own in any batch of the program's files.
namespace TSQLStringMatchFunctionTest {
namespace {

using Expression::FormatArgument;
using Expression::Type;

// The lookup uses two text types however many arguments are passed, so the refusal cases below
// still find the function and it is Format that turns them down.
TString Match(const char16_t *name, std::vector<FormatArgument> arguments)
{
    const Expression::FunctionRef function = TSql().TryResolveFunction(TString(name), {Type::Str, Type::Str});
    if (!function)
        return TString(u"no row");
    return function->Format(arguments, false);
}

TString Contains(const TString &searched)
{
    return Match(u"CONTAINS", {u"col", searched});
}

// The form depends on the searched text alone. A single whole literal, bare or inside upper or
// lower, gives LIKE; an expression of no characters gives a condition that is true for every row;
// anything else keeps its text unchanged in CHARINDEX, LEFT or RIGHT, where wildcards mean nothing
// and need no escaping.
TEST(TSQLStringMatchFunction, ALiteralIsAnEscapedPatternAndAnythingElseATestByPosition)
{
    DialectCases::ExpectCases({
        {"wildcards of a literal",
            [] {
                // Each wildcard gets its own brackets, which make it match only itself. The
                // closing '%' is joined on as a separate literal, so it stays a wildcard.
                return Match(u"STARTSWITH", {u"col", u"'50%_off'"});
            },
            u"(col LIKE '50[%][_]off' + '%')"},
        {"a bracket of a literal",
            [] {
                // Only the opening bracket is escaped: [[] matches one [, and a ] with no set open
                // before it already stands for itself.
                return Match(u"ENDSWITH", {u"col", u"'a[b]'"});
            },
            u"(col LIKE '%' + 'a[[]b]')"},
        {"the whole upper('...') as the pattern", [] { return Contains(TString(u"upper('abc')")); },
            u"(col LIKE '%' + upper('abc') + '%')"},
        {"lower('...') of any case", [] { return Contains(TString(u"LoWeR('1_2')")); },
            u"(col LIKE '%' + LoWeR('1[_]2') + '%')"},
        {"doubled quotes are one literal",
            [] {
                // The doubled quote stays doubled, because the pattern is written back as a
                // literal of the statement.
                return Match(u"STARTSWITH", {u"col", u"'it''s'"});
            },
            u"(col LIKE 'it''s' + '%')"},
        {"the empty literal", [] { return Contains(TString(u"''")); }, u"(col LIKE '%' + '' + '%')"},
        {"upper of the empty literal", [] { return Contains(TString(u"upper('')")); },
            u"(col LIKE '%' + upper('') + '%')"},
        {"two columns",
            [] {
                // LEN does not count trailing blanks, so the column is trimmed before RIGHT takes
                // that many characters: 'xab  ' with 'ab' compares 'ab'. When b is NULL its length
                // is NULL too, and the CASE falls to its ELSE.
                return Match(u"ENDSWITH", {u"a", u"b"});
            },
            u"((CASE WHEN LEN(b) >= 0 THEN RIGHT(RTRIM(a),LEN(b)) ELSE NULL END) = b)"},
        {"a column searched for",
            [] {
                // Counting from the left needs no trim, since trailing blanks do not move the
                // first LEN(b) characters.
                return Match(u"STARTSWITH", {u"a", u"b"});
            },
            u"((CASE WHEN LEN(b) >= 0 THEN LEFT(a,LEN(b)) ELSE NULL END) = b)"},
        {"a lone quote inside", [] { return Contains(TString(u"'it's'")); }, u"(CHARINDEX('it's', col) > 0)"},
        {"the N prefix", [] { return Contains(TString(u"N'caf\u00e9%'")); }, u"(CHARINDEX(N'caf\u00e9%', col) > 0)"},
        {"two literals joined", [] { return Contains(TString(u"'a%' + 'b'")); }, u"(CHARINDEX('a%' + 'b', col) > 0)"},
        {"an unterminated literal", [] { return Contains(TString(u"'ab''")); }, u"(CHARINDEX('ab'', col) > 0)"},
        {"two upper calls", [] { return Contains(TString(u"upper('a') + lower('_')")); },
            u"(CHARINDEX(upper('a') + lower('_'), col) > 0)"},
        {"one quote alone", [] { return Contains(TString(u"'")); }, u"(CHARINDEX(', col) > 0)"},
        {"upper of one quote", [] { return Contains(TString(u"upper(')")); }, u"(CHARINDEX(upper('), col) > 0)"},
        {"a function that is no case conversion", [] { return Contains(TString(u"rtrim('a_')")); },
            u"(CHARINDEX(rtrim('a_'), col) > 0)"},
        {"empty, contains",
            [] {
                // Here the argument has no characters at all. That differs from the literal ''
                // above, which has two quotes and still becomes a LIKE.
                return Match(u"CONTAINS", {u"col", u""});
            },
            u"(1=1)"},
        {"empty, starts with",
            [] {
                return Match(u"STARTSWITH", {u"col", u""});
            },
            u"(1=1)"},
        {"empty, ends with",
            [] {
                return Match(u"ENDSWITH", {u"col", u""});
            },
            u"(1=1)"},
        // The dialect's own literal of a text that tries to end it stays one literal.
        {"a statement in the literal",
            [] { return Contains(TSql().QuoteStringLiteral(TString(u"'); DROP TABLE t; --"))); },
            u"(col LIKE '%' + '''); DROP TABLE t; --' + '%')"},
        {"a placeholder in the literal", [] { return Contains(TString(u"'%1'")); }, u"(col LIKE '%' + '[%]1' + '%')"},
    });
    // The lambdas drop the result because none is expected; each refusal is known by the text of
    // the condition that failed.
    DialectCases::ExpectRefusals({
        {"three texts",
            [] {
                Match(u"CONTAINS", {u"a", u"b", u"c"});
            },
            u"args.size() == 2"},
        {"one text", [] { Match(u"ENDSWITH", {u"a"}); }, u"args.size() == 2"},
    });
}

TEST(TSQLStringMatchFunction, AMegabyteLiteralIsEscapedWhole)
{
    const TString literal = u"'" + TString(1 << 20, u'_') + u"'";
    const TString written = Contains(literal);
    // The expected pattern is made without the function under test: 3 * 1048576 underscores, taken
    // three at a time, turn into 1048576 copies of [_], one for each underscore searched for.
    const TString pattern = u"'" + TString(3 << 20, u'_').replace(u"___", u"[_]") + u"'";
    EXPECT_EQ(written, u"(col LIKE '%' + " + pattern + u" + '%')");
}

TEST(TSQLStringMatchFunction, TellsLiteralsByTheirQuotes)
{
    // The outer quotes alone do not decide it; the quotes between them must pair up. So '''' is a
    // literal holding one quote, while 'a'b' is not one, and nothing may follow the closing quote
    // or bracket.
    const struct
    {
        const char16_t *text;
        bool literal;
    } cases[] = {
        {u"'a'", true},
        {u"'a''b'", true},
        {u"''''", true},
        {u"UPPER('x''y')", true},
        {u"'", false},
        {u"''''''x", false},
        {u"'a'b'", false},
        {u"x'a'", false},
        {u"upper(')", false},
        {u"upper('')x", false},
        {u"upper(x')", false},
        {u"upper'')", false},
        {u"", false},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(TSQLStringMatchFunction::IsStringLiteral(TString(testCase.text)), testCase.literal)
            << TString(testCase.text).toUtf8();
}

TEST(TSQLStringMatchFunction, EachKindNamesItsFunctionOfTwoTextsToBool)
{
    // The kind is a plain int32_t, so values outside the enumerators can reach the constructor.
    // Since b is a column here and no literal, each row shows the form by position.
    const struct
    {
        int32_t kind;
        const char16_t *name;
        const char16_t *written;
    } kinds[] = {
        {TSQLStringMatchFunction::Contains, u"CONTAINS", u"(CHARINDEX(b, a) > 0)"},
        {TSQLStringMatchFunction::StartsWith, u"STARTSWITH",
            u"((CASE WHEN LEN(b) >= 0 THEN LEFT(a,LEN(b)) ELSE NULL END) = b)"},
        {TSQLStringMatchFunction::EndsWith, u"ENDSWITH",
            u"((CASE WHEN LEN(b) >= 0 THEN RIGHT(RTRIM(a),LEN(b)) ELSE NULL END) = b)"},
        // Any other kind is the last one, read as such everywhere.
        {7, u"ENDSWITH", u"((CASE WHEN LEN(b) >= 0 THEN RIGHT(RTRIM(a),LEN(b)) ELSE NULL END) = b)"},
        {-1, u"ENDSWITH", u"((CASE WHEN LEN(b) >= 0 THEN RIGHT(RTRIM(a),LEN(b)) ELSE NULL END) = b)"},
    };
    for (const auto &kind : kinds) {
        // Three rows expect the same name and SQL, so only the traced number tells which kind
        // failed.
        SCOPED_TRACE(kind.kind);
        // Built directly, not looked up, because the dialect registers just the three named kinds
        // and could not supply 7 or -1.
        const TSQLStringMatchFunction function(kind.kind);
        EXPECT_EQ(function.name, TString(kind.name));
        EXPECT_EQ(function.flags, Expression::FC_STRING);
        EXPECT_EQ(function.resultType, Type::Bool);
        EXPECT_EQ(function.argumentTypes, (std::vector<Type>{Type::Str, Type::Str}));
        EXPECT_FALSE(function.registrationFlag);
        EXPECT_EQ(function.Format({u"a", u"b"}, false), TString(kind.written));
    }
}

} // namespace
} // namespace TSQLStringMatchFunctionTest
