/*
 * Pins the behaviour of the string type, the placeholder formatter and the path type through fixed
 * inputs and exact results. Conversions are run in both directions, between UTF-16 units and UTF-8
 * and between TString and QString, so a lost or altered unit shows. Failed parses are checked by
 * value and by flag together, because 0 is also a valid number. The tests share no state and can
 * run in any order.
 */
#include "platform/corsys/TString.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corsys/TPath.h"
#include "tests/support/FreedSecretProbe.h"

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(PlatformTString, Utf8RoundTripKeepsEveryPlane)
{
    const std::string utf8 = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"; // A é € 😀 z
    const TString text = TString::fromUtf8(utf8);
    // size() counts UTF-16 units, not characters or bytes: 1 + 1 + 1 + 2 + 1 = 6, from 11 bytes of
    // UTF-8.
    ASSERT_EQ(text.size(), 6u); // the emoji is a surrogate pair
    EXPECT_EQ(text[1], u'\u00E9');
    EXPECT_EQ(text[2], u'\u20AC');
    EXPECT_EQ(text.toUtf8(), utf8);
}

// The UTF-8 buffer was sized by the units and grew past them for any character beyond ASCII,
// freeing a copy of all but the end of a password unwiped.
TEST(PlatformTString, ConvertsASecretInOneBufferEachWay)
{
    const struct
    {
        const char *name;
        const char16_t *secret;
    } cases[] = {
        {"ASCII", u"a-secret-longer-than-any-short-buffer"},
        {"two-byte characters", u"\u00e9-secret-longer-than-any-short-buffer-\u00e9"},
        {"three-byte characters", u"\u20ac-secret-longer-than-any-short-buffer-\u20ac"},
        {"surrogate pairs", u"\U0001F600-secret-longer-than-any-short-buffer-\U0001F600"},
        {"a lone surrogate", u"\xD800-secret-longer-than-any-short-buffer-\xDC00"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const TString secret(row.secret);
        CorTest::FreedSecretProbe probe(secret);
        {
            std::string utf8 = secret.toUtf8();
            TString back = TString::fromUtf8(utf8);
            // Only the length is compared, since a lone surrogate has no valid UTF-8 form and its
            // unit need not come back the same.
            EXPECT_EQ(back.size(), secret.size());
            // Both results are cleared before their destructors free them, so a block the probe
            // still counts was left behind by the conversions and not by this test.
            std::fill(utf8.begin(), utf8.end(), '\0');
            std::fill(back.begin(), back.end(), u'\0');
        }
        EXPECT_EQ(probe.UnwipedBlocks(), 0u);
    }
}

TEST(PlatformTString, InvalidUtf8BecomesReplacementCharacters)
{
    struct Case
    {
        const char *name;
        std::string input;
        std::u16string expected;
    };
    // The number of replacements matters as much as their presence. The cut-off E2 82 yields one
    // for both bytes and ED A0 80 one for all three, while C0 AF yields two and F5 80 80 80 four,
    // one per byte.
    const Case cases[] = {
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence", "a\xE2\x82", u"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"beyond U+10FFFF", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(static_cast<std::u16string>(TString::fromUtf8(testCase.input)), testCase.expected) << testCase.name;
}

TEST(PlatformTString, NumbersFormatAndParse)
{
    EXPECT_EQ(TString::number(-5), u"-5");
    // The arguments after the value are base, width and fill, so 255 in base 16 padded to 4 gives
    // 00ff.
    EXPECT_EQ(TString::number(7, 8, 3, u'0'), u"007");
    EXPECT_EQ(TString::number(255, 16, 4, u'0'), u"00ff");
    // The magnitude is one more than the largest long long, so negating the value as a signed
    // number before printing would overflow.
    EXPECT_EQ(TString::number(static_cast<long long>(INT64_MIN)), u"-9223372036854775808");
    EXPECT_EQ(TString::number(2.5), u"2.5");
    EXPECT_EQ(TString::number(10.0), u"10");

    bool ok = true;
    EXPECT_EQ(TString(u" 42 ").toInt(&ok), 42);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TString(u"4x2").toInt(&ok), 0);
    EXPECT_FALSE(ok);
    // A number above the int maximum of 2147483647 fails with 0; it is neither clamped nor
    // truncated to its low bits.
    EXPECT_EQ(TString(u"99999999999").toInt(&ok), 0);
    EXPECT_FALSE(ok);
    // A minus sign makes the unsigned parse fail instead of wrapping to 4294967295.
    EXPECT_EQ(TString(u"-1").toUInt(&ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TString(u"").toInt(&ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TString(u"18446744073709551615").toULongLong(&ok), 18446744073709551615ull);
    EXPECT_TRUE(ok);
}

TEST(PlatformTString, CaseAndSearch)
{
    const TString text(u"Hello World");
    EXPECT_EQ(text.CompareNoCase(u"hello world"), 0);
    EXPECT_LT(text.compare(u"Hello Worlds"), 0);
    EXPECT_TRUE(text.startsWith(u"hello", TString::CaseInsensitive));
    EXPECT_FALSE(text.startsWith(u"hello"));
    EXPECT_TRUE(text.contains(u"WORLD", TString::CaseInsensitive));
    EXPECT_EQ(text.Find(u"o"), 4);
    // The second argument is where the search starts, but the result still counts from the
    // beginning of the text: 7, not 2.
    EXPECT_EQ(text.Find(u"o", 5), 7);
    EXPECT_EQ(text.Find(u"q"), -1);
    // The fields are a, b, an empty one and c. Fields 1 to 2 keep the separator between them,
    // hence the trailing comma; a negative index counts from the end.
    EXPECT_EQ(TString(u"a,b,,c").section(u',', 1, 2), u"b,");
    EXPECT_EQ(TString(u"a,b,,c").section(u',', -1), u"c");
    TString replaced(u"aXbxc");
    replaced.replace(u"x", u"--", TString::CaseInsensitive);
    EXPECT_EQ(replaced, u"a--b--c");
    EXPECT_EQ(TString(u"  pad \t").trimmed(), u"pad");
}

TEST(PlatformTFormatString, SubstitutesInOnePass)
{
    struct Case
    {
        const char *name;
        const char16_t *format;
        std::vector<TString> arguments;
        const char16_t *expected;
    };
    const Case cases[] = {
        {"in order", u"[sessionId=%1] %2", {TString(u"S"), TString(u"x")}, u"[sessionId=S] x"},
        {"out of order", u"%2-%1", {TString(u"a"), TString(u"b")}, u"b-a"},
        {"argument holding a placeholder is not rescanned", u"%1 %2", {TString(u"%2"), TString(u"z")}, u"%2 z"},
        {"missing argument stays", u"%1 %3", {TString(u"a")}, u"a %3"},
        {"other percent signs stay", u"100% of %s %1", {TString(u"x")}, u"100% of %s x"},
        {"trailing percent", u"%1%", {TString(u"a")}, u"a%"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(TFormatString::Substitute(testCase.format, testCase.arguments), testCase.expected) << testCase.name;

    // Here width comes before base, the reverse of TString::number. Read the other way round, 7 in
    // base 3 padded to 8 would give 00000021.
    EXPECT_EQ(TFormatString(u"%1|%2").arg(7, 3, 8, u'0').arg(2.5).str(), u"007|2.5");
}

TEST(PlatformTPath, JoinsAndSplits)
{
    TPath path(u"/var/log");
    // Append changes the path in place and returns it, so the chained calls both act on this
    // object.
    path.Append(TPath(u"CorSyncClient")).Append(TPath(u"log.txt"));
    EXPECT_EQ(path.String(), u"/var/log/CorSyncClient/log.txt");
    EXPECT_EQ(path.Parent().String(), u"/var/log/CorSyncClient");
    EXPECT_EQ(path.Filename(), u"log.txt");
    EXPECT_EQ(path.Extension(), u".txt");
    EXPECT_EQ(TPath(u"C:\\Users\\me\\x.cds").String(), u"C:/Users/me/x.cds");
    EXPECT_TRUE(TPath(u"C:\\Users").IsAbsolute());
    EXPECT_EQ(TPath(u"/top").Parent().String(), u"/");
    // The root and a single relative name both have an empty parent, so a loop that climbs until
    // IsEmpty() comes to an end.
    EXPECT_TRUE(TPath(u"/").Parent().IsEmpty());
    EXPECT_TRUE(TPath(u"relative").Parent().IsEmpty());
    // An absolute right-hand side replaces what was there instead of being joined to it.
    EXPECT_EQ(TPath(u"a").Append(TPath(u"/abs")).String(), u"/abs");
}

} // namespace

TEST(PlatformTString, ALeadingFeffIsTextNotAByteOrderMark)
{
    // The data server's answers carried values through Qt; one that began with U+FEFF lost it.
    for (const char16_t *text : {u"\uFEFF", u"\uFEFFa", u"a\uFEFF", u"\uFFFEb"}) {
        const TString original(text);
        const QString converted = original.toQString();
        // A swallowed mark would shorten the text by one unit, so the length is checked before the
        // way back.
        ASSERT_EQ(static_cast<size_t>(converted.size()), original.size());
        EXPECT_EQ(TString::fromQString(converted), original);
    }
}
