/*
 * Checks how version texts become numbers, how versions are ordered, and how they are written out
 * again. The reading table runs every text through the four-argument constructor and checks the
 * number list and the string form separately, because trailing letters show up in only one of
 * them. The comparison table reduces Compare to its sign and holds the operators to the same
 * answer. The remaining tests use versions as a caller would: picking a wire format from a
 * descending list, printing with another separator, and cutting to a fixed count of parts.
 */
#include "platform/corcore/VersionNumber.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ReadCase
{
    const char *name;
    const char16_t *text;
    char16_t separator;
    // Also parts two numbers, so "7-1" reads as 7 and 1, but the version simply ends when no
    // number follows it, as in "10.11.19-MariaDB-0+deb12u1".
    char16_t secondSeparator;
    // Words passed over before reading starts. With 1 and a blank as second separator, "PostgreSQL
    // 15.4" gives 15.4, while "10.2.0" has no second word and gives 0.0.0 rather than its first
    // word.
    int skipWords;
    std::vector<uint32_t> numbers;
    const char16_t *asString;
};

TEST(VersionNumberTest, ReadsVersionTexts)
{
    const ReadCase cases[] = {
        {"plain", u"10.11.19", u'.', u'-', 0, {10, 11, 19}, u"10.11.19"},
        {"server text with distribution suffix", u"10.11.19-MariaDB-0+deb12u1", u'.', u'-', 0, {10, 11, 19},
            u"10.11.19"},
        {"driver version with leading zeros", u"03.01.0015", u'.', u'-', 0, {3, 1, 15}, u"3.1.15"},
        {"server version with zero build", u"13.02.0000", u'.', u'-', 0, {13, 2, 0}, u"13.2.0"},
        {"letters after digits end the version", u"5.2w", u'.', u'-', 0, {5, 2}, u"5.2w"},
        {"letters in the middle", u"8.0.3a.4", u'.', u'-', 0, {8, 0, 3}, u"8.0.3a"},
        {"second separator separates numbers", u"7-1", u'.', u'-', 0, {7, 1}, u"7.1"},
        {"single number", u"14", u'.', u'-', 0, {14}, u"14"},
        {"stops at a blank word", u"8.3.2 build 99", u'.', u' ', 0, {8, 3, 2}, u"8.3.2"},
        {"skips the first word", u"II 10.2.0 (a64.lnx/100)", u'.', u' ', 1, {10, 2, 0}, u"10.2.0"},
        {"no second word is zero", u"10.2.0", u'.', u' ', 1, {0, 0, 0}, u"0.0.0"},
        {"product name first", u"PostgreSQL 15.4", u'.', u' ', 1, {15, 4}, u"15.4"},
        {"no digits", u"Query failed", u'.', u'-', 0, {0, 0, 0}, u"0.0.0"},
        {"empty", u"", u'.', u'-', 0, {0, 0, 0}, u"0.0.0"},
        {"leading blanks", u"  2.5", u'.', u'-', 0, {2, 5}, u"2.5"},
        {"number too large ends the version", u"1.99999999999.3", u'.', u'-', 0, {1}, u"1"},
        {"largest part", u"4294967295.1", u'.', u'-', 0, {4294967295u, 1}, u"4294967295.1"},
        {"trailing separator", u"1.2.", u'.', u'-', 0, {1, 2}, u"1.2"},
    };
    for (const ReadCase &testCase : cases) {
        const VersionNumber version(
            TString(testCase.text), testCase.separator, testCase.secondSeparator, testCase.skipWords);
        EXPECT_EQ(version.GetNumbers(), testCase.numbers) << testCase.name;
        EXPECT_EQ(static_cast<std::u16string>(version.GetAsString()), std::u16string(testCase.asString))
            << testCase.name;
    }
}

TEST(VersionNumberTest, ComparesNumbersPaddedWithZeros)
{
    struct Case
    {
        const char *left;
        const char *right;
        int expected;
    };
    const Case cases[] = {
        {"1", "1.0.0", 0},
        {"03.01.0015", "3.1.15", 0},
        {"5.2w", "5.2", 0}, // the letters take no part in the order
        {"5.2w", "5.3", -1},
        {"10.11.19-MariaDB-0+deb12u1", "10.11.19", 0},
        {"10.11.19-MariaDB-0+deb12u1", "10.2", 1}, // numbers, not text: 11 > 2
        {"13.02.0000", "13.2.1", -1},
        {"2.5", "2.0.0", 1},
        {"0.9", "1.0.0", -1},
        {"4294967295", "4294967294.9", 1},
    };
    for (const Case &testCase : cases) {
        const VersionNumber left(testCase.left, u'.', u'-');
        const VersionNumber right(testCase.right, u'.', u'-');
        const int order = left.Compare(right);
        // Only the sign of Compare counts, so the two tests are subtracted: a result of 5 gives 1
        // - 0 = 1 and a result of -5 gives 0 - 1 = -1.
        EXPECT_EQ((order > 0) - (order < 0), testCase.expected) << testCase.left << " vs " << testCase.right;
        EXPECT_EQ(left == right, testCase.expected == 0);
        EXPECT_EQ(left < right, testCase.expected < 0);
        EXPECT_EQ(left >= right, testCase.expected >= 0);
    }
}

TEST(VersionNumberTest, WireFormatNegotiationPicksTheHighestNotAbove)
{
    // The data session's choice among the wire formats it writes.
    const VersionNumber formats[] = {VersionNumber(3, 0, 0), VersionNumber(2, 0, 0), VersionNumber(1, 0, 0)};
    struct Case
    {
        const char *requested;
        const char *chosen;
    };
    const Case cases[] = {{"2.5", "2.0.0"}, {"4.0", "3.0.0"}, {"1", "1.0.0"}, {"3.0.0", "3.0.0"}};
    for (const Case &testCase : cases) {
        const VersionNumber requested(testCase.requested, u'.', u'-');
        TString chosen;
        // This relies on formats being in descending order, so that the first one not above the
        // request is also the highest. A request of 2.5 passes over 3.0.0 and stops at 2.0.0;
        // without the break, 1.0.0 would then overwrite it.
        for (const VersionNumber &format : formats) {
            if (requested >= format) {
                chosen = format.GetAsString();
                break;
            }
        }
        EXPECT_EQ(chosen.toUtf8(), testCase.chosen);
    }
    // A request below the lowest format matches nothing in the loop above and would leave chosen
    // empty; 0.9 is such a request.
    EXPECT_LT(VersionNumber("0.9", u'.', u'-'), VersionNumber(1, 0, 0));
}

TEST(VersionNumberTest, StringFormsAndTruncate)
{
    const VersionNumber version("8.4.3.12w", u'.', u'-');
    EXPECT_EQ(version.GetAsString(), u"8.4.3.12w");
    EXPECT_EQ(version.GetNumbersAsString(u'.'), u"8.4.3.12");
    EXPECT_EQ(version.GetNumbersAsString(u'_'), u"8_4_3_12");
    EXPECT_EQ(version.Truncate(3).GetAsString(), u"8.4.3");
    EXPECT_EQ(VersionNumber("9", u'.', u'-').Truncate(3).GetAsString(), u"9.0.0");
    EXPECT_EQ(VersionNumber().GetAsString(), u"0.0.0");
    EXPECT_EQ(VersionNumber(0, 14, 0).GetNumbersAsString(), u"0.14.0");
    EXPECT_EQ(VersionNumber(0, 0, 0), VersionNumber());
}

} // namespace
