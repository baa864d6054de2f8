// The function objects dialects share, row by row: SPLIT by a positive, a negative and a column
// token with each setter, the nth regular-expression match, SPLIT written from a dialect's own
// rows, and the IN and NOT IN tests.
#include "platform/cordata/DialectFunctions.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/ToyDialects.h"

namespace {

using namespace DialectCases;
using Expression::FormatArgument;
using Expression::Type;
using ToyDialects::Sql;

// A literal token: its text and its value. The value lets the split choose a template while the
// text is being written; a FormatArgument made from text alone stands for a column, whose value is
// unknown then.
FormatArgument Token(int64_t value)
{
    return FormatArgument(TString::number(static_cast<long long>(value)), DataValue(value));
}

// A literal string, quoted as the toy dialect writes it, together with its raw value. For it's the
// text is 'it''s' and the value stays it's; code that inspects or escapes a delimiter or pattern
// needs the raw form.
FormatArgument Text(const char16_t *value)
{
    return FormatArgument(
        ToySQLDialect::Singleton()->QuoteStringLiteral(TString(value)), DataValue(Collation(), TString(value)));
}

// Passes the arguments in the order the templates number them: text %1, delimiter %2, token %3.
// The helper itself takes the token before the delimiter so that the delimiter can have a default.
TString Split(const NativeSplitFunction &split, FormatArgument token, FormatArgument delimiter = Text(u","))
{
    return split.Format({FormatArgument(u"s"), std::move(delimiter), std::move(token)}, false);
}

TEST(DialectCases, SplitPicksItsTemplateByTheToken)
{
    const NativeSplitFunction forward(Sql(), TString(u"SPLIT_PART(%1, %2, %3)"), TString());
    // The second template counts from the end by reversing text and delimiter. For token -2 of
    // a,b,c the text becomes c,b,a, (-2)*-1 gives 2, the second piece is b, and the outer REVERSE
    // puts its letters back in order.
    const NativeSplitFunction both(
        Sql(), TString(u"SPLIT_PART(%1, %2, %3)"), TString(u"REVERSE(SPLIT_PART(REVERSE(%1), REVERSE(%2), %3*-1))"));
    NativeSplitFunction fromZero(Sql(), TString(u"SPLIT(%1,%2)[%3]"), TString());
    // For targets that index from 0: token 1 is written as [0]. With a column the subtraction goes
    // into the SQL as ((n) - 1), while the CASE still tests n itself against 1.
    fromZero.SetSubtractOneFromTokenNum(true);
    NativeSplitFunction empty(Sql(), TString(u"SPLIT_PART(%1, %2, %3)"), TString());
    empty.SetConvertNullToEmptyString(true);
    NativeSplitFunction escaped(Sql(), TString(u"SPLIT(%1,%2)[%3]"), TString());
    // The function gets the raw delimiter and returns the complete literal, quotes included. The
    // pattern characters must be escaped before quoting: a dot becomes \. and then '\.'. A quote
    // in the delimiter is left to QuoteStringLiteral, which doubles it.
    escaped.SetEscapeDelimiterFn([](const TString &delimiter, const BaseDialect &dialect) {
        TString pattern;
        for (const char16_t character : delimiter) {
            if (TString(u".|\\").contains(character))
                pattern.push_back(u'\\');
            pattern.push_back(character);
        }
        return dialect.QuoteStringLiteral(pattern);
    });
    // The sign of a column token is known when the query runs, not when it is written, so the text
    // carries a CASE with a branch for each template there is. A column value of 0 meets no branch
    // and gives NULL, whereas a literal 0 is refused below.
    ExpectCases({
        {"a token from the start", [&] { return Split(forward, Token(2)); }, u"SPLIT_PART(s, ',', 2)"},
        {"a token from the end", [&] { return Split(both, Token(-2)); },
            u"REVERSE(SPLIT_PART(REVERSE(s), REVERSE(','), (-2)*-1))"},
        {"a column token, both templates", [&] { return Split(both, FormatArgument(u"t.n")); },
            u"(CASE WHEN (t.n) >= 1 THEN SPLIT_PART(s, ',', (t.n)) WHEN (t.n) <= -1 THEN REVERSE(SPLIT_PART(REVERSE(s), "
            u"REVERSE(','), (t.n)*-1)) ELSE NULL END)"},
        {"a column token, the first template only", [&] { return Split(forward, FormatArgument(u"t.n")); },
            u"(CASE WHEN (t.n) >= 1 THEN SPLIT_PART(s, ',', (t.n)) ELSE NULL END)"},
        {"tokens counted from 0", [&] { return Split(fromZero, Token(1)); }, u"SPLIT(s,',')[0]"},
        {"a column token counted from 0", [&] { return Split(fromZero, FormatArgument(u"n")); },
            u"(CASE WHEN (n) >= 1 THEN SPLIT(s,',')[((n) - 1)] ELSE NULL END)"},
        {"a missing piece is empty", [&] { return Split(empty, Token(3)); }, u"COALESCE(SPLIT_PART(s, ',', 3), '')"},
        {"an escaped delimiter", [&] { return Split(escaped, Token(1), Text(u".")); }, u"SPLIT(s,'\\.')[1]"},
        {"an escaped hostile delimiter", [&] { return Split(escaped, Token(1), Text(u"'; DROP TABLE t; --")); },
            u"SPLIT(s,'''; DROP TABLE t; --')[1]"},
    });
    // These are refused while the text is written: no piece has the number 0, counting from the
    // end needs the second template, and escaping needs the delimiter's value, which a column does
    // not have.
    ExpectRefusals({
        {"token 0", [&] { Split(both, Token(0)); }, nullptr, 14},
        {"a token from the end without its template", [&] { Split(forward, Token(-1)); }, nullptr, 14},
        {"an escaped delimiter that is no literal", [&] { Split(escaped, Token(1), FormatArgument(u"t.d")); }, nullptr,
            14},
        {"two arguments",
            [&] {
                forward.Format({FormatArgument(u"s"), FormatArgument(u"','")}, false);
            },
            u"CheckArgs(count)"},
    });
}

TEST(DialectCases, TheNthMatchTakesTheSecondTemplateForAPatternWithoutAGroup)
{
    // The third argument names a group, so a pattern without one has to be wrapped first: ab+c is
    // written as CONCAT('(','ab+c',')') and group 1 is then the whole match. A pattern that is not
    // a literal cannot be inspected and goes into the first template as it stands.
    const NativeRegexpExtractNthFunction extract(
        Sql(), TString(u"REGEXP_EXTRACT(%1,%2,%3)"), TString(u"REGEXP_EXTRACT(%1,CONCAT('(',%2,')'),%3)"));
    const NativeRegexpExtractNthFunction single(
        Sql(), TString(u"REGEXP_EXTRACT_ALL(%1,%2)[SAFE_OFFSET(%3)]"), TString());
    auto call = [](const NativeRegexpExtractNthFunction &function, FormatArgument pattern) {
        return function.Format({FormatArgument(u"s"), std::move(pattern), Token(1)}, false);
    };
    ExpectCases({
        {"a group", [&] { return call(extract, Text(u"a(b+)c")); }, u"REGEXP_EXTRACT(s,'a(b+)c',1)"},
        {"no group", [&] { return call(extract, Text(u"ab+c")); }, u"REGEXP_EXTRACT(s,CONCAT('(','ab+c',')'),1)"},
        {"a pattern that is no literal", [&] { return call(extract, FormatArgument(u"t.p")); },
            u"REGEXP_EXTRACT(s,t.p,1)"},
        {"one template", [&] { return call(single, Text(u"ab")); }, u"REGEXP_EXTRACT_ALL(s,'ab')[SAFE_OFFSET(1)]"},
    });
    struct GroupCase
    {
        const char16_t *pattern;
        bool captures;
    };
    // Covers what looks like a group and is none. An escaped parenthesis is plain, and so is one
    // inside brackets, where a ] that comes first (also after ^) belongs to the class instead of
    // closing it. Named groups capture, but (?<= and (?<! begin like (?<name> and do not, so the
    // character after (?< decides. A pattern ending in a backslash must not make the scan run past
    // its end.
    for (const GroupCase &testCase :
        {GroupCase{u"(a)", true}, GroupCase{u"\\(a\\)", false}, GroupCase{u"[(]a[)]", false},
            GroupCase{u"[]()]", false}, GroupCase{u"[^](]x", false}, GroupCase{u"(?:a)", false},
            GroupCase{u"(?<name>a)", true}, GroupCase{u"(?P<name>a)", true}, GroupCase{u"(?<=a)b", false},
            GroupCase{u"(?<!a)b", false}, GroupCase{u"x\\", false}, GroupCase{u"", false}}) {
        EXPECT_EQ(NativeRegexpExtractNthFunction::HasCapturingGroup(TString(testCase.pattern)), testCase.captures)
            << TString(testCase.pattern).toUtf8();
    }
}

// The rows a recursive split is written with, as PostgreSQL reads them (the probe runs them).
class RowSplitDialect : public SQLDialect
{
public:
    RowSplitDialect() : SQLDialect(TString(u"row-split"), VersionNumber(), true)
    {
        // FIND takes the text first and the piece sought second, while POSITION wants them the
        // other way round, hence %2 before %1. The recursive split asks the dialect for rows by
        // name, so its SQL is put together from the four templates registered here.
        AddFunction2(TString(u"FIND"), Expression::FC_STRING, Type::Int, TString(u"POSITION(%2 IN %1)"), Type::Str,
            Type::Str, false);
        // A real start: the split's integer argument is promoted.
        AddFunction2(TString(u"MID"), Expression::FC_STRING, Type::Str, TString(u"SUBSTRING(%1 FROM %2)"), Type::Str,
            Type::Real, false);
        AddFunction2(
            TString(u"LEFT"), Expression::FC_STRING, Type::Str, TString(u"LEFT(%1, %2)"), Type::Str, Type::Int, false);
        AddFunction1(TString(u"LEN"), Expression::FC_STRING, Type::Int, TString(u"CHAR_LENGTH(%1)"), Type::Str, false);
    }
};

TEST(DialectCases, ARecursiveSplitIsWrittenWithTheDialectsOwnRows)
{
    const RowSplitDialect dialect;
    const RecursiveSplitFunction split(dialect, TString(u"REVERSE(%1)"));
    RecursiveSplitFunction nullForEmpty(dialect, TString());
    nullForEmpty.SetUseNullForEmptyResult(true);
    auto call = [](const RecursiveSplitFunction &function, FormatArgument text, FormatArgument token) {
        return function.Format({std::move(text), FormatArgument(u"','"), std::move(token)}, false);
    };
    // For a,b the delimiter is at position 2 and LEFT(s, 1) gives a; a text without the delimiter
    // has position 0 and is returned whole by the ELSE. The last token is the first token of the
    // reversed text, cut at the reversed delimiter and reversed back.
    ExpectCases({
        {"the first token", [&] { return call(split, FormatArgument(u"s"), Token(1)); },
            u"(CASE WHEN POSITION(',' IN s) > 0 THEN LEFT(s, (POSITION(',' IN s) - 1)) ELSE s END)"},
        {"the last token", [&] { return call(split, FormatArgument(u"s"), Token(-1)); },
            u"REVERSE((CASE WHEN POSITION(REVERSE(',') IN REVERSE(s)) > 0 THEN LEFT(REVERSE(s), (POSITION(REVERSE(',') "
            u"IN REVERSE(s)) - 1)) ELSE REVERSE(s) END))"},
        {"an empty piece as NULL", [&] { return call(nullForEmpty, FormatArgument(u"s"), Token(1)); },
            u"NULLIF((CASE WHEN POSITION(',' IN s) > 0 THEN LEFT(s, (POSITION(',' IN s) - 1)) ELSE s END), '')"},
    });
    // The second token is the first of what follows the first delimiter.
    EXPECT_TRUE(call(split, FormatArgument(u"s"), Token(2))
                    .contains(u"SUBSTRING(s FROM (POSITION(',' IN s) + CHAR_LENGTH(',')))"));
    // Each further token replaces the text by a remainder that names it twice, once in SUBSTRING
    // and once in POSITION. Token 20 takes 19 such steps, so 50000 characters would at least
    // double 19 times; the split has to refuse before it builds that.
    const FormatArgument longText(TString(50000, u'x'));
    // The token must be a literal because it fixes how many levels are written. Its size is
    // limited in both directions, so 33 and -33 are refused even for a text of one letter.
    ExpectRefusals({
        {"a column token", [&] { call(split, FormatArgument(u"s"), FormatArgument(u"t.n")); }, nullptr, 14},
        {"token 0", [&] { call(split, FormatArgument(u"s"), Token(0)); }, nullptr, 14},
        {"token 33", [&] { call(split, FormatArgument(u"s"), Token(33)); }, nullptr, 14},
        {"token -33", [&] { call(split, FormatArgument(u"s"), Token(-33)); }, nullptr, 14},
        {"from the end without a reverse template", [&] { call(nullForEmpty, FormatArgument(u"s"), Token(-1)); },
            nullptr, 14},
        {"a text the levels would make too long", [&] { call(split, longText, Token(20)); }, nullptr, 14},
        {"a dialect without the rows",
            [&] {
                RecursiveSplitFunction(Sql(), TString())
                    .Format({FormatArgument(u"s"), FormatArgument(u"','"), Token(2)}, false);
            },
            nullptr, 14},
    });
}

TEST(DialectCases, InAndNotInTestTheFirstArgumentAgainstTheRest)
{
    // The bool chooses between IN and NOT IN, and IsIn() gives it back; the name passed beside it
    // is the one the function is known by.
    const SQLInSetOperator in(TString(Expression::SYSFN_IN_SET), true);
    const SQLInSetOperator notIn(TString(Expression::SYSFN_NOT_IN_SET), false);
    ExpectCases({
        {"in",
            [&] {
                return in.Format({FormatArgument(u"x"), FormatArgument(u"1"), FormatArgument(u"2")}, false);
            },
            u"(x IN (1, 2))"},
        {"not in",
            [&] {
                return notIn.Format({FormatArgument(u"x"), Text(u"it's")}, false);
            },
            u"(x NOT IN ('it''s'))"},
    });
    EXPECT_TRUE(in.IsVarArgs());
    // One argument is the expression without a value to test it against, and SQL has no empty IN
    // list. Two is therefore the least, with 40 accepted as well; Format makes the same check
    // itself, as the refusal below shows.
    EXPECT_FALSE(in.CheckArgs(1));
    EXPECT_TRUE(notIn.CheckArgs(40));
    EXPECT_FALSE(notIn.IsIn());
    ExpectRefusals({{"the expression alone", [&] { in.Format({FormatArgument(u"x")}, false); }, u"CheckArgs(count)"}});
}

} // namespace
