// The name matcher: whole names only, case by the flag, and an invalid pattern that matches
// nothing and says why.
#include "platform/corcore/ReStringParser.h"

#include <gtest/gtest.h>

namespace {

// A matcher is built for each row. The a|b row fails on ab only if the anchors enclose the whole
// alternation; bound to the outer ends alone, as in ^a|b$, they would let the leading a match.
TEST(ReStringParser, MatchesWholeNamesWithCaseByTheFlag)
{
    const struct
    {
        const char *name;
        const char16_t *pattern;
        bool caseSensitive;
        const char16_t *text;
        bool matches;
    } cases[] = {
        {"equal", u"sales", false, u"sales", true},
        {"a longer name is no match", u"sales", false, u"sales_eu", false},
        {"nor a name that holds it", u"sales", false, u"old_sales", false},
        {"an alternation is anchored whole", u"a|b", false, u"ab", false},
        {"any tail", u"sales.*", false, u"sales_eu", true},
        {"case ignored", u"SALES", false, u"sales", true},
        {"case kept", u"SALES", true, u"sales", false},
        {"an empty pattern matches only the empty name", u"", false, u"", true},
        {"an empty pattern and a name", u"", false, u"x", false},
        {"non-ASCII", u"ünï.*", false, u"ÜNÏcode", true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const RefCntPtr<ReStringParser> parser(
            new ReStringParser(TString(row.pattern), row.caseSensitive, ReStringParser::QtRegularExpression));
        EXPECT_TRUE(parser->IsValid());
        EXPECT_EQ(parser->match(TString(row.text)), row.matches);
    }
}

TEST(ReStringParser, AnInvalidPatternMatchesNothingAndSaysWhy)
{
    // An unclosed group, an unclosed class, a quantifier with nothing to repeat, and a range whose
    // lower bound 2 exceeds its upper bound 1.
    for (const char16_t *pattern : {u"sales(", u"[a-", u"*x", u"a{2,1}"}) {
        SCOPED_TRACE(TString(pattern).toUtf8());
        const ReStringParser parser(TString(pattern), false, ReStringParser::QtRegularExpression);
        EXPECT_FALSE(parser.IsValid());
        EXPECT_FALSE(parser.GetErrorText().empty());
        // Trying the pattern's own text would expose a fallback to literal comparison. The empty
        // name shows that a failed pattern is not treated as an empty one, which does match it.
        EXPECT_FALSE(parser.match(TString(pattern)));
        EXPECT_FALSE(parser.match(TString()));
    }
}

} // namespace
