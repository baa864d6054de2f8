// The English names of a collation's language and country, through ICU.
#include "platform/corcore/Collation.h"

#include <gtest/gtest.h>

namespace {

TEST(Collation, NamesItsLanguageAndCountryInEnglish)
{
    struct Case
    {
        const char16_t *name;
        const char *language;
        const char *country;
    };
    const Case cases[] = {
        {u"LDE_RDE_S2", "German", "Germany"},
        {u"LEN_RUS", "English", "United States"},
        {u"LEN_RGB_S2", "English", "United Kingdom"},
        {u"LZH_RTW_S2_ZHANT", "Chinese", "Taiwan"},
        {u"LES_RMX_S2", "Spanish", "Mexico"},
        {u"LCS_S2", "Czech", ""},
        {u"LSV_RSE_S2", "Swedish", "Sweden"},
        // ICU calls the root locale "Unknown language".
        {u"LROOT", "Root", ""},
        {u"LROOT_S2", "Root", ""},
        {u"Lroot", "Root", ""},
        // ICU gives the codes of a language and a country it does not know.
        {u"LXX_RYY", "xx", "YY"},
        {u"binary", "", ""},
        {u"unknown", "", ""},
        {u"", "", ""},
        {u"L", "", ""},
        {u"L_RDE", "", ""},
        {u"LD\u00c9", "", ""},
        {u"LDE_R\u00c9", "German", ""},
        {u"LDE_R", "German", ""},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(TString(testCase.name).toUtf8());
        const Collation collation{TString(testCase.name)};
        EXPECT_EQ(collation.GetDisplayLanguage().toUtf8(), testCase.language);
        EXPECT_EQ(collation.GetDisplayCountry().toUtf8(), testCase.country);
    }
    EXPECT_EQ(Collation(u"L" + TString(10000, u'a')).GetDisplayLanguage().toUtf8(), "");
    EXPECT_EQ(Collation(TString(u"LDE_RDE\0x", 9)).GetDisplayCountry().toUtf8(), "");
}

} // namespace
