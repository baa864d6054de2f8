/*
 * Checks how start-up switches and log settings are read from the application options. Each test
 * installs an option map in the global configuration and then calls the getters, which see the
 * current map each time. Text that is not a recognised boolean leaves the getter's default in
 * force. Token authentication also depends on feature flags, so the fixture resets these along
 * with the options.
 */
#include "sync/startup/StartupOptions.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace VizoRuze;

class StartupOptions : public ::testing::Test
{
protected:
    // Flags are reset before the test as well as after it, as token authentication would otherwise
    // follow a flag left on elsewhere.
    void SetUp() override { FeatureFlags::GetMutable().ResetForTesting(); }
    void TearDown() override
    {
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        FeatureFlags::GetMutable().ResetForTesting();
    }

    // Installs a new map holding just this option, so any option set earlier is gone.
    static void SetOption(const char16_t *name, const char16_t *value)
    {
        AppOptions::Map options;
        options.SetOptionValue(TString(name), TString(value));
        AppConfig::GetInstance().SetAppOptions(options);
    }
};

struct BoolGetter
{
    const char16_t *option;
    std::function<bool()> read;
    bool defaultValue;
};

// The defaults differ: the token option is off when absent and the others are on, so both
// directions of the fallback are covered.
const BoolGetter kBoolGetters[] = {
    {u"HTTP_REQUESTOR", &IsHttpRequestorEnabled, true},
    {u"LaunchFromWeb", &IsLaunchFromWebEnabled, true},
    {u"SAML", &IsSamlEnabled, true},
    {u"SERVICE", &IsServiceEnabled, true},
    {u"TOKEN", &IsTokenAuthenticationEnabled, false},
};

TEST_F(StartupOptions, BooleansReadTheirTextOrKeepTheDefault)
{
    struct Text
    {
        const char16_t *value;
        // -1: the getter's default.
        int expected;
    };
    // Case and surrounding spaces are ignored, but spaces inside the word are not. Of the numbers
    // only 1 and 0 count, so 2 keeps the default.
    const Text texts[] = {
        {u"true", 1},
        {u"TRUE", 1},
        {u"yes", 1},
        {u"On", 1},
        {u"1", 1},
        {u" true ", 1},
        {u"false", 0},
        {u"False", 0},
        {u"no", 0},
        {u"OFF", 0},
        {u"0", 0},
        {u"", -1},
        {u"maybe", -1},
        {u"2", -1},
        {u"truee", -1},
        {u"t r u e", -1},
    };
    for (const BoolGetter &getter : kBoolGetters) {
        // An empty map checks the default for a missing option, before the rows check it for
        // unrecognised text.
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        EXPECT_EQ(getter.read(), getter.defaultValue) << TString(getter.option).toUtf8() << " absent";
        for (const Text &text : texts) {
            SetOption(getter.option, text.value);
            const bool expected = text.expected < 0 ? getter.defaultValue : text.expected == 1;
            EXPECT_EQ(getter.read(), expected)
                << TString(getter.option).toUtf8() << "=" << TString(text.value).toUtf8();
        }
    }
}

TEST_F(StartupOptions, OptionNamesAreCaseSensitive)
{
    SetOption(u"service", u"false");
    // SERVICE is on by default, so true shows that the lower-case option was not taken for it.
    EXPECT_TRUE(IsServiceEnabled());
}

TEST_F(StartupOptions, TokenAuthenticationIsOnWheneverLiveQueryIs)
{
    SetOption(u"TOKEN", u"false");
    // With the live query flags reset, the option alone decides.
    EXPECT_FALSE(IsTokenAuthenticationEnabled());
    for (const FeatureId id : {FeatureIds::kLiveQuery, FeatureIds::kLiveQueryLevel2, FeatureIds::kLiveQueryLevel3}) {
        // Clears the flag from the previous round, so each one is shown to be enough by itself,
        // even against an option of false.
        FeatureFlags::GetMutable().ResetForTesting();
        FeatureFlags::GetMutable().Enable(id);
        EXPECT_TRUE(IsTokenAuthenticationEnabled()) << id;
    }
}

TEST_F(StartupOptions, LogOptionsAreTexts)
{
    EXPECT_EQ(GetLogLevelOption(), TString());
    EXPECT_EQ(GetLogDetailOption(), TString());
    // Both options go into one map, because two SetOption calls would leave only the second.
    AppOptions::Map options;
    options.SetOptionValue(TString(u"LogLevel"), TString(u"debug"));
    options.SetOptionValue(TString(u"LogDetail"), TString(u"Connection, Http"));
    AppConfig::GetInstance().SetAppOptions(options);
    EXPECT_EQ(GetLogLevelOption(), TString(u"debug"));
    EXPECT_EQ(GetLogDetailOption(), TString(u"Connection, Http"));
}

} // namespace
