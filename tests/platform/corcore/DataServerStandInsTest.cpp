/*
 * Exercises a handful of corcore facilities through their public calls: Base64 text, packed string
 * lists, the thread's logging context, typed option readers and the server routing id. The Base64
 * checks run one test per table row, while the rest are single tests with their samples inline.
 * The option and routing tests write to the one AppConfig instance the process shares, so each
 * ends by putting a usable state back. The option test also routes the shared log into a temporary
 * folder and counts the warnings found there.
 */
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/PackStrings.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/SessionLoggingContextOverride.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <unistd.h>

namespace {

std::vector<uint8_t> BytesOf(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// An empty bytes text still means success with no bytes, unlike nullptr. Expected bytes pass
// through a std::string built from a C string, so a row cannot expect a zero byte.
struct Base64Case
{
    const char *name;
    const char16_t *text;
    const char *bytes; // nullptr: refused
};

// The unused-bits rows differ from good ones only in bits that reach no byte: Q is 010000 and R is
// 010001, so "YQ==" and "YR==" both carry 01100001, but the four bits left over in the second are
// not zero and it is refused.
const Base64Case kBase64Cases[] = {
    {"Empty", u"", ""},
    {"OnePadded", u"YQ==", "a"},
    {"TwoPadded", u"YWI=", "ab"},
    {"Whole", u"YWJj", "abc"},
    {"HighBytes", u"/+8=", "\xff\xef"},
    {"CutGroup", u"YWJ", nullptr},
    {"PaddingInTheMiddle", u"YQ==YWJj", nullptr},
    {"PaddingBeforeADigit", u"YQ=j", nullptr},
    {"ThreePadding", u"Y===", nullptr},
    {"OutsideTheAlphabet", u"YW-j", nullptr},
    {"Whitespace", u"YW j", nullptr},
    {"UnusedBitsSet", u"YR==", nullptr},
    {"UnusedBitsSetAfterTwo", u"YWJ=", nullptr},
};

class Base64DecodeCases : public ::testing::TestWithParam<Base64Case>
{ };

// Encoding the decoded bytes must give the sample back, which pins one accepted spelling for each
// byte sequence.
TEST_P(Base64DecodeCases, DecodesOnlyWhatEncodeWrites)
{
    const Base64Case &sample = GetParam();
    if (!sample.bytes) {
        EXPECT_THROW(Base64Decode(TString(sample.text)), CorvaneException);
        return;
    }
    const std::vector<uint8_t> bytes = Base64Decode(TString(sample.text));
    EXPECT_EQ(bytes, BytesOf(sample.bytes));
    EXPECT_EQ(Base64Encode(bytes).front(), TString(sample.text));
}

// Row names become part of the test names, so googletest needs them unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, Base64DecodeCases, ::testing::ValuesIn(kBase64Cases),
    [](const auto &info) { return std::string(info.param.name); });

// Each text is written as its length in UTF-16 units, a colon, then the text unescaped. The "0:"
// after "s-1:2" is the empty text, and the third text counts 4 because the emoji takes two units.
// Reading by length is what lets colons and digits stand inside a text.
TEST(DataServerStandIns, PackedStringsReadBackWithEveryCharacter)
{
    const std::vector<TString> texts{TString(u"s-1:2"), TString(), TString(u"\u00e9\U0001F600:"), TString(u"12:x")};
    const TString packed = corvane::db::PackStrings(texts);
    EXPECT_EQ(packed, TString(u"5:s-1:20:4:\u00e9\U0001F600:4:12:x"));
    EXPECT_EQ(corvane::db::UnpackStrings(packed), texts);
    EXPECT_TRUE(corvane::db::UnpackStrings(TString()).empty());
}

// In order: no length, no colon, a length past the end, an empty length, a leading zero, a stray
// digit after a complete text, and a length too large for 64 bits.
TEST(DataServerStandIns, MalformedPackedStringsAreRefused)
{
    for (const char16_t *packed : {u"abc", u"3abc", u"4:abc", u":x", u"01:x", u"1:x2", u"99999999999999999999:x"}) {
        SCOPED_TRACE(TString(packed).toUtf8());
        EXPECT_THROW(corvane::db::UnpackStrings(TString(packed)), std::invalid_argument);
    }
}

TEST(DataServerStandIns, LoggingContextOverrideReplacesTheThreadsContextForItsLife)
{
    RefCntPtr<SessionContext> session(new SessionContext());
    session->SetSessionId(TString(u"own"));
    SessionContextRestorer restorer(session);
    {
        // Two texts are given and three are read back, the last one empty. The inner braces end
        // the override's life before the session's own id is checked again.
        SessionLoggingContextOverride override({TString(u"caller"), TString(u"bob")});
        EXPECT_EQ(SessionContext::GetCurrentContextInfo(),
            (std::vector<TString>{TString(u"caller"), TString(u"bob"), TString()}));
    }
    EXPECT_EQ(SessionContext::GetCurrentContextInfo().front(), TString(u"own"));
}

TEST(DataServerStandIns, DataServerOptionsReadTheirDefaultsAndTheirValues)
{
    AppConfig &config = AppConfig::GetInstance();
    const AppOptions::Map saved = config.GetAppOptions();
    // With no options set, each reader has to answer its built-in default.
    config.SetAppOptions(AppOptions::Map());
    EXPECT_EQ(corvane::appoptions::ServerWaitHandlerQueryLimitSeconds(), 1800);
    EXPECT_EQ(corvane::appoptions::ServerWaitHandlerCancelTimeoutSeconds(), 30);
    EXPECT_TRUE(corvane::appoptions::DataserverTempTablesEnabled());
    EXPECT_TRUE(corvane::appoptions::DataserverTempTablesAPIEnabled());
    EXPECT_FALSE(corvane::appoptions::LoggingContextEnable());
    EXPECT_FALSE(corvane::appoptions::DataServerRefreshMetadataPerSession());

    AppOptions::Map options;
    // Blanks around a number are ignored, so " 5 " reads as 5, while the -1 below is refused and
    // leaves the default of 30.
    options.SetOptionValue(TString(corvane::appoptions::kServerWaitHandlerQueryLimitSeconds), TString(u" 5 "));
    options.SetOptionValue(TString(corvane::appoptions::kServerWaitHandlerCancelTimeoutSeconds), TString(u"-1"));
    options.SetOptionValue(TString(corvane::appoptions::kDataserverTempTablesEnabled), TString(u"off"));
    options.SetOptionValue(TString(corvane::appoptions::kLoggingContextEnable), TString(u"yes"));
    config.SetAppOptions(options);
    EXPECT_EQ(corvane::appoptions::ServerWaitHandlerQueryLimitSeconds(), 5);
    EXPECT_EQ(corvane::appoptions::ServerWaitHandlerCancelTimeoutSeconds(), 30);
    EXPECT_FALSE(corvane::appoptions::DataserverTempTablesEnabled());
    EXPECT_TRUE(corvane::appoptions::LoggingContextEnable());

    // 0 is "no limit", a value of its own; what is not a whole number of seconds in range is
    // refused with one warning naming the option, and the default is used.
    CorTest::TempDir folder;
    LogImpl::Get().Open(TPath(folder / "log.txt"));
    struct SecondsCase
    {
        const char16_t *text;
        int expected;
        bool warned;
    };
    const SecondsCase cases[] = {
        {u"0", 0, false},
        {u"2147483647", 2147483647, false},
        {u"", 1800, false},
        {u"-1", 1800, true},
        {u"2147483648", 1800, true},
        {u"10s", 1800, true},
        {u"1.5", 1800, true},
        {u"+5", 1800, true},
    };
    for (const SecondsCase &entry : cases) {
        AppOptions::Map limit;
        limit.SetOptionValue(TString(corvane::appoptions::kServerWaitHandlerQueryLimitSeconds), TString(entry.text));
        config.SetAppOptions(limit);
        EXPECT_EQ(corvane::appoptions::ServerWaitHandlerQueryLimitSeconds(), entry.expected)
            << TString(entry.text).toUtf8();
        // A second read must give the same answer without warning again; otherwise the count below
        // would be 2.
        EXPECT_EQ(corvane::appoptions::ServerWaitHandlerQueryLimitSeconds(), entry.expected);
    }
    LogImpl::Get().Close();
    const std::string log = CorTest::ReadFile(folder / "log.txt");
    for (const SecondsCase &entry : cases) {
        // The closing quote matters for the empty row: without it, its search text would match the
        // warnings of all five refused rows.
        const std::string line = "ServerWaitHandlerQueryLimitSeconds = \"" + TString(entry.text).toUtf8() + "\"";
        std::size_t count = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        EXPECT_EQ(count, entry.warned ? 1U : 0U) << line << "\n" << log;
    }
    // EXPECT lets the test run on to this line after a mismatch; an ASSERT above would return
    // first and leave the altered options to later tests.
    config.SetAppOptions(saved);
}

TEST(DataServerStandIns, ServerRoutingIdIsTheProcessIdUnlessSet)
{
    AppConfig &config = AppConfig::GetInstance();
    EXPECT_EQ(config.GetServerRoutingId(), TString::number(static_cast<long long>(getpid())));
    config.SetServerRoutingId(TString(u"r7"));
    EXPECT_EQ(config.GetServerRoutingId(), TString(u"r7"));
    // The id is set back to the process id, the value the first check of this test expects to
    // find.
    config.SetServerRoutingId(TString::number(static_cast<long long>(getpid())));
}

} // namespace
