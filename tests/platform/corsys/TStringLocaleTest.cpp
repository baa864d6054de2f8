// Numbers keep the C locale's form in a Qt application whose user has a comma locale: the
// application object sets LC_NUMERIC from the environment.
#include "platform/corsys/TString.h"

#include "tests/support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr const char *kCommaLocale = "de_DE.UTF-8";

// Builds the comma locale into the folder, which LOCPATH names (glibc looks there before its own
// locales). It is built even where the machine has one: glibc remembers a locale it failed to
// find, so probing first would hide the built one.
void BuildCommaLocale(const CorTest::TempDir &folder)
{
    const std::string command =
        std::string("localedef -i de_DE -f UTF-8 '") + (folder / kCommaLocale).string() + "' >/dev/null 2>&1";
    // localedef answers 1 for warnings about its source files; whether the locale loads is what counts.
    if (std::system(command.c_str()) == -1)
        ADD_FAILURE() << "localedef could not be run";
}

TEST(TStringLocale, NumbersKeepThePointUnderACommaLocale)
{
    CorTest::TempDir folder;
    CorTest::ScopedEnv localePath("LOCPATH", folder.StdPath().c_str());
    BuildCommaLocale(folder);
    CorTest::ScopedEnv language("LC_ALL", kCommaLocale);
    int argc = 1;
    char name[] = "tstring_locale_test";
    char *argv[] = {name, nullptr};
    {
        QCoreApplication application(argc, argv);
        ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the comma locale is not in effect";

        struct Case
        {
            double value;
            char format;
            int precision;
            const char16_t *expected;
        };
        const Case cases[] = {
            {1.5, 'g', 6, u"1.5"},
            {-1234.5678, 'f', 2, u"-1234.57"},
            {0.1, 'g', 15, u"0.1"},
            {1234567890123456.7, 'g', 15, u"1.23456789012346e+15"},
            {6.02e23, 'e', 3, u"6.020e+23"},
            {6.02e23, 'E', 3, u"6.020E+23"},
            {1e300, 'f', 0, nullptr},
        };
        for (const Case &testCase : cases) {
            const TString text = TString::number(testCase.value, testCase.format, testCase.precision);
            if (testCase.expected) {
                EXPECT_EQ(text, testCase.expected) << testCase.value;
            }
            EXPECT_FALSE(text.contains(u",")) << text.toUtf8();
            bool ok = false;
            const double parsed = text.toDouble(&ok);
            EXPECT_TRUE(ok) << text.toUtf8();
            EXPECT_NEAR(parsed, testCase.value, std::fabs(testCase.value) * 1e-3) << text.toUtf8();
        }

        struct Parse
        {
            const char16_t *text;
            bool ok;
            double value;
        };
        const Parse parses[] = {
            {u" 1.5 ", true, 1.5},
            {u"+2.25", true, 2.25},
            {u"-0.5e1", true, -5.0},
            {u"1,5", false, 0.0},
            {u"+-1", false, 0.0},
            {u"", false, 0.0},
            {u"1.5x", false, 0.0},
        };
        for (const Parse &parse : parses) {
            bool ok = !parse.ok;
            EXPECT_EQ(TString(parse.text).toDouble(&ok), parse.value) << TString(parse.text).toUtf8();
            EXPECT_EQ(ok, parse.ok) << TString(parse.text).toUtf8();
        }
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
