// Locale names to Windows locale identifiers and the platform's collations, through ICU.
#include "platform/corcore/CollationAdapter.h"
#include "platform/corcore/ICUUtils.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kEnglishUS = 1033;
constexpr uint32_t kGerman = 1031;
constexpr uint32_t kDefault = 4242;

TEST(CollationAdapter, LocaleNamesGiveTheirLCIDOrTheDefault)
{
    struct Case
    {
        const char *name;
        TString locale;
        uint32_t lcid;
    };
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
    EXPECT_EQ(ICUUtils::GetLCID(TString(u"C")), 0u);
    EXPECT_EQ(ICUUtils::GetLCID(TString(100000, u'x')), 0u);
}

TEST(ICUUtils, UpperCaseFollowsTheLocaleGiven)
{
    using namespace std::string_literals;
    struct Case
    {
        const char *name;
        TString text;
        const char *locale;
        TString upper;
    };
    const Case cases[] = {
        {"ASCII", TString(u"utf8bin"), "", TString(u"UTF8BIN")},
        {"sharp s grows", TString(u"stra\u00dfe"), "", TString(u"STRASSE")},
        {"dotless i, root", TString(u"b\u0131n"), "", TString(u"BIN")},
        {"i, root", TString(u"i"), "", TString(u"I")},
        {"i, Turkish", TString(u"i"), "tr", TString(u"\u0130")},
        {"outside the BMP", TString(u"\U00010428"), "", TString(u"\U00010400")},
        {"an unpaired surrogate kept", TString(u"a"s + char16_t(0xd800) + u"b"), "",
            TString(u"A"s + char16_t(0xd800) + u"B")},
        {"a NUL kept", TString(u"a\0b", 3), "", TString(u"A\0B", 3)},
        {"empty", TString(), "", TString()},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(ICUUtils::StrToUpper(testCase.text, testCase.locale), testCase.upper);
    }
    EXPECT_EQ(ICUUtils::StrToUpper(TString(10000, u'\u00df'), "").size(), 20000u);
}

TEST(CollationAdapter, AnLCIDNamesTheCollationOfItsLocale)
{
    struct Case
    {
        uint32_t lcid;
        const char16_t *name;
    };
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
    const Collation insensitive = CollationAdapter::GetCollation(kEnglishUS, Collation::CaseInsensitive, 290);
    EXPECT_EQ(insensitive.GetCaseOpt(), Collation::CaseInsensitive);
    EXPECT_EQ(insensitive.GetCharsetID(), 290);
    EXPECT_TRUE(CollationAdapter::GetCollation(0xFFFFu, Collation::CaseDefault, 0).IsUnknown());
}

} // namespace
