// Locale names to Windows locale identifiers and the platform's collations, through ICU.
#include "platform/corcore/CollationAdapter.h"
#include "platform/corcore/ICUUtils.h"

#include <gtest/gtest.h>

namespace {

// In a Windows locale identifier the low ten bits are the language and the bits above them the
// region variant: 1033 is 1 * 1024 + 9, 1031 is 1 * 1024 + 7. A bare 9 is therefore English with
// no region.
constexpr uint32_t kEnglishUS = 1033;
constexpr uint32_t kGerman = 1031;
// Differs from every identifier the table expects, so a fallback cannot be mistaken for a match.
constexpr uint32_t kDefault = 4242;

TEST(CollationAdapter, LocaleNamesGiveTheirLCIDOrTheDefault)
{
    struct Case
    {
        const char *name;
        TString locale;
        uint32_t lcid;
    };
    // Names that are only partly readable must give the default, not the identifier of the part
    // that could be read. The one with a NUL passes its length, 7, since the literal would
    // otherwise end at the NUL.
    const Case cases[] = {
        {"locale id", TString(u"en_US"), kEnglishUS},
        // ICU would read the tag as a locale id, the language alone (9).
        {"language tag", TString(u"en-US"), kEnglishUS},
        {"German", TString(u"de_DE"), kGerman},
        {"German tag", TString(u"de-DE"), kGerman},
        {"language alone", TString(u"en"), 9},
        {"C", TString(u"C"), kDefault},
        {"POSIX", TString(u"POSIX"), kDefault},
        {"empty", TString(), kDefault},
        {"garbage", TString(u"garbage"), kDefault},
        {"unknown region", TString(u"xx_YY"), kDefault},
        {"private-use tag", TString(u"x-abc"), kDefault},
        {"tag read only in part", TString(u"en-US-!!"), kDefault},
        {"blank inside", TString(u"en US"), kDefault},
        {"non-ASCII", TString(u"en_\u00dcS"), kDefault},
        {"NUL inside", TString(u"en_US\0x", 7), kDefault},
        {"very long", TString(10000, u'e'), kDefault},
        {"just past ICU's bound", TString(u"en_US@") + TString(ICUUtils::kMaxLocaleLength, u'a'), kDefault},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(CollationAdapter::LCIDFromLocale(testCase.locale, kDefault), testCase.lcid);
    }
    EXPECT_EQ(ICUUtils::GetLCID(TString(u"en_US")), kEnglishUS);
    // This call takes no default: 0 is its answer for a name without an identifier, however long
    // the name.
    EXPECT_EQ(ICUUtils::GetLCID(TString(u"C")), 0u);
    EXPECT_EQ(ICUUtils::GetLCID(TString(100000, u'x')), 0u);
}

TEST(CollationAdapter, AnLCIDNamesTheCollationOfItsLocale)
{
    struct Case
    {
        uint32_t lcid;
        const char16_t *name;
    };
    // The region variant decides the country part: 2057 is 2 * 1024 + 9, so English with GB, while
    // 9 alone has no country part at all.
    const Case cases[] = {
        {kEnglishUS, u"LEN_RUS"},
        {kGerman, u"LDE_RDE"},
        {2057, u"LEN_RGB"},
        {1028, u"LZH_RTW_ZHANT"},
        {9, u"LEN"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.lcid);
        const Collation collation = CollationAdapter::GetCollation(testCase.lcid, Collation::CaseDefault, 0);
        EXPECT_EQ(collation.GetName().toUtf8(), TString(testCase.name).toUtf8());
        EXPECT_EQ(collation.GetDescription(), collation.GetName());
        EXPECT_EQ(collation.GetCharsetID(), 0);
    }
    // The case option and the charset are carried into the result as given; they do not depend on
    // the locale.
    const Collation insensitive = CollationAdapter::GetCollation(kEnglishUS, Collation::CaseInsensitive, 290);
    EXPECT_EQ(insensitive.GetCaseOpt(), Collation::CaseInsensitive);
    EXPECT_EQ(insensitive.GetCharsetID(), 290);
    // An identifier of no locale gives an unknown collation and does not throw.
    EXPECT_TRUE(CollationAdapter::GetCollation(0xFFFFu, Collation::CaseDefault, 0).IsUnknown());
}

TEST(CollationAdapter, UpperCaseFollowsTheLocalesFullMapping)
{
    struct Case
    {
        const char16_t *text;
        const char16_t *locale;
        const char16_t *upper;
    };
    // Full mapping may change the length: the sharp s becomes two letters, so 6 characters give 7.
    // Turkish maps i to the dotted capital U+0130, and a locale name that cannot be used falls
    // back to the plain mapping.
    for (const Case &entry : {Case{u"straße", u"", u"STRASSE"}, Case{u"istanbul", u"tr", u"\u0130STANBUL"},
             Case{u"istanbul", u"root", u"ISTANBUL"}, Case{u"istanbul", u"no locale\u00e9", u"ISTANBUL"},
             Case{u"", u"", u""}})
        EXPECT_EQ(ICUUtils::StrToUpper(TString(entry.text), TString(entry.locale)), TString(entry.upper))
            << TString(entry.text).toUtf8();
}

} // namespace
