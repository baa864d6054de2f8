// The text helpers every dialect writes with: templates filled in one pass, lists split and
// joined with their empty parts, aliases ordered without case.
#include "platform/cordata/BaseDialect.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/StringHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(DialectBaseHelpers, TemplatesAreFilledOnceAndOtherPercentSignsStay)
{
    struct FormulaCase
    {
        const char16_t *formula;
        std::vector<TString> arguments;
        const char16_t *expected;
    };
    // Besides a minus meeting a minus, a slash meeting a star is kept apart, since together they
    // would open a block comment: "a/" and "*b" around "/" give "a// *b". Two slashes need no
    // space. The check works where an argument touches the template on either side, so "-" before
    // the template's "-" gives "- -", while a "--" the template wrote itself stays whole.
    const FormulaCase cases[] = {
        {u"(%1 + %2)", {TString(u"a"), TString(u"b")}, u"(a + b)"},
        {u"%1 %1", {TString(u"x")}, u"x x"},
        {u"F(%2)", {TString(u"unused"), TString(u"y")}, u"F(y)"},
        // What an argument brings is never read again.
        {u"%1", {TString(u"%2")}, u"%2"},
        {u"%1%2", {TString(u"'%2'"), TString(u"y")}, u"'%2'y"},
        {u"LIKE '100%'", {}, u"LIKE '100%'"},
        {u"%", {}, u"%"},
        {u"a %", {}, u"a %"},
        {u"%%1", {TString(u"x")}, u"%x"},
        {u"%0", {}, u"%0"},
        {u"(%1 % %2)", {TString(u"a"), TString(u"b")}, u"(a % b)"},
        {u"%1", {TString()}, u""},
        // A negative argument after a minus would start a line comment that hides the rest.
        {u"(-%1)", {TString(u"-3")}, u"(- -3)"},
        {u"DATEADD(d, -%2, %1)", {TString(u"x"), TString(u"-2")}, u"DATEADD(d, - -2, x)"},
        {u"%1-%2", {TString(u"a-"), TString(u"-1")}, u"a- - -1"},
        {u"%1/%2", {TString(u"a/"), TString(u"*b")}, u"a// *b"},
        {u"%1-- kept", {TString(u"a")}, u"a-- kept"},
        {u"(%1-)", {TString(u"-")}, u"(- -)"},
    };
    for (const FormulaCase &testCase : cases) {
        SCOPED_TRACE(TString(testCase.formula).toUtf8());
        EXPECT_EQ(
            Expression::TranslateFormula(TString(testCase.formula), testCase.arguments), TString(testCase.expected));
    }
    // The result is the highest number, not how many placeholders there are: %1 and %9 give 9. A
    // lone percent sign and %0 do not count.
    EXPECT_EQ(Expression::HighestPlaceholder(TString(u"%1 %9 % %0")), 9);
    EXPECT_EQ(Expression::HighestPlaceholder(TString(u"100%")), 0);
    // A placeholder without its argument never reaches SQL unfilled.
    EXPECT_THROW(Expression::TranslateFormula(TString(u"F(%1, %3)"), {TString(u"a"), TString(u"b")}), LogicException);
}

TEST(DialectBaseHelpers, SplittingAndJoiningKeepEmptyParts)
{
    struct SplitCase
    {
        const char16_t *text;
        const char16_t *separator;
        // An empty string turns escaping off.
        const char16_t *escape;
        std::vector<TString> pieces;
    };
    // Separators at the ends yield empty pieces, so "a,,b," has four pieces and "," has two. With
    // an escape, the text a\,b,c splits into "a,b" and "c", and a doubled backslash stands for one
    // and leaves the comma after it a separator.
    const SplitCase cases[] = {
        {u"a,,b,", u",", u"", {TString(u"a"), TString(), TString(u"b"), TString()}},
        {u"", u",", u"", {TString()}},
        {u",", u",", u"", {TString(), TString()}},
        {u"a::b:c", u"::", u"", {TString(u"a"), TString(u"b:c")}},
        {u"a\\,b,c", u",", u"\\", {TString(u"a,b"), TString(u"c")}},
        {u"a\\\\,b", u",", u"\\", {TString(u"a\\"), TString(u"b")}},
    };
    for (const SplitCase &testCase : cases) {
        SCOPED_TRACE(TString(testCase.text).toUtf8());
        EXPECT_EQ(SplitString(TString(testCase.text), TString(testCase.separator), TString(testCase.escape)),
            testCase.pieces);
        // Joining undoes splitting only without an escape: "a,b" and "c" would join to a,b,c,
        // which has lost the backslash of the original text.
        if (!*testCase.escape) {
            EXPECT_EQ(JoinString(testCase.pieces, TString(testCase.separator)), TString(testCase.text));
        }
    }
    // No pieces and one empty piece both join to empty text, yet splitting empty text gives one
    // empty piece, so an empty list does not survive a round trip.
    EXPECT_EQ(JoinString({}, TString(u",")), TString());
    EXPECT_EQ(JoinString({TString(), TString()}, TString(u", ")), TString(u", "));
    EXPECT_THROW(SplitString(TString(u"a"), TString()), LogicException);
}

TEST(DialectBaseHelpers, AliasesOrderWithoutCase)
{
    EXPECT_TRUE(SQLDialect::NoCaseAliasLessThan(TString(u"a"), TString(u"B")));
    EXPECT_FALSE(SQLDialect::NoCaseAliasLessThan(TString(u"B"), TString(u"a")));
    // Names that differ only in case are less in neither direction, so a sorted container using
    // this order treats them as the same key.
    EXPECT_FALSE(SQLDialect::NoCaseAliasLessThan(TString(u"a"), TString(u"A")));
    EXPECT_FALSE(SQLDialect::NoCaseAliasLessThan(TString(u"A"), TString(u"a")));
    // Built this way, the dialect hands out a comparison that sees case. The pair that was true
    // above is now false, because "B" (0x42) comes before "a" (0x61).
    const SQLDialect dialect(TString(u"helpers"), VersionNumber(), true);
    EXPECT_FALSE(dialect.GetAliasLessThanFunc()(TString(u"a"), TString(u"B")));
}

} // namespace
