/*
 * Compares the message catalogue with a reference file and pins down how it fills arguments into
 * its texts. The reference is read into a map from code to text, and the codes absent from that
 * map must be refused. Formatting runs through a helper that turns a failure into a string, so one
 * table can list results and errors side by side. The remaining tests tie the fixed-argument calls
 * to the vector call and check that adding a code twice keeps the later text.
 */
#include "sync/core/DataSyncException.h"
#include "sync/core/DataSyncMessages.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using VizoRuze::DataSyncClientMessagesSingleton;
using VizoRuze::DataSyncException;

const VizoRuze::IDataSyncMessages &Catalogue()
{
    return *DataSyncClientMessagesSingleton::GetInstance();
}

// The reviewed reference: one "code|text|" line per code, so trailing blanks stay visible.
std::map<int, TString> LoadReference()
{
    std::map<int, TString> reference;
    const std::string text = CorTest::ReadFile(CorTest::FromProgramFolder(CATALOGUE_REFERENCE));
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        // The first bar ends the code and the last character must be a second bar. For "7|ab |"
        // the size is 6 and the bar is at 1, so the text starts at 2 and has 6 - 1 - 2 = 3
        // characters, "ab " with its blank. A text may itself contain bars. Lines of another shape
        // are skipped, as is "7|", whose one bar can't serve as both.
        const size_t bar = line.find('|');
        if (bar != std::string::npos && line.size() > bar + 1 && line.back() == '|')
            reference[std::stoi(line.substr(0, bar))] = TString::fromUtf8(line.substr(bar + 1, line.size() - bar - 2));
        start = end + 1;
    }
    return reference;
}

std::string MessageOf(int code, const std::vector<TString> &arguments)
{
    // The "throws: " prefix keeps an error text apart from a formatted message with the same
    // wording.
    try {
        return Catalogue().GetMessage(code, arguments).toUtf8();
    } catch (const DataSyncException &exception) {
        return "throws: " + exception.GetMessage().toUtf8();
    }
}

TEST(CatalogueTest, EveryCodeHoldsItsExactText)
{
    const std::map<int, TString> reference = LoadReference();
    // Guards the loop below: a reference line that was skipped, or a code listed twice, would
    // otherwise shrink the comparison unnoticed.
    ASSERT_EQ(reference.size(), 134u);
    for (const auto &[code, text] : reference)
        EXPECT_EQ(Catalogue().GetMessageFormat(code), text) << "code " << code;
    // Codes between the listed ones are unknown.
    for (int code = -1; code <= 206; ++code) {
        if (reference.count(code) != 0)
            continue;
        EXPECT_THROW(Catalogue().GetMessageFormat(code), DataSyncException) << "code " << code;
    }
}

TEST(CatalogueTest, FormatsArgumentsAsTheCatalogueSays)
{
    struct Case
    {
        const char *name;
        int code;
        std::vector<TString> arguments;
        std::string expected;
    };
    const std::vector<TString> nine(9, TString(u"x"));
    // Eight is the largest number of arguments the table expects to be formatted; with nine the
    // result is an empty string and no exception.
    const std::vector<TString> eight = {TString(u"a"), TString(u"b"), TString(u"c"), TString(u"d"), TString(u"e"),
        TString(u"f"), TString(u"g"), TString(u"h")};
    // Code 110 has two places and code 69 has one. Too many arguments are ignored up to the limit,
    // too few make the call throw. An unknown code throws even with nine arguments, so the lookup
    // must come before the check of their number. In the non-ASCII case the literal is split
    // before "ber", since "b" and "e" are hex digits and would be read as part of the escape.
    const Case cases[] = {
        {"two arguments", 110, {TString(u"a"), TString(u"b")},
            "Failed to refresh data source: a due to the following error: b"},
        {"singular revoke", 125, {TString(u"e")}, "Failed to revoke the connection due to the following error: e"},
        {"plural revoke", 126, {TString(u"e")}, "Failed to revoke the connections due to the following error: e"},
        {"missing blank kept", 160, {TString(u"1"), TString(u"5")},
            "The size of the connection pool is invalid.The allowed range is between: 1 to 5."},
        {"trailing blank kept", 85, {TString(u"t")},
            "Could not connect to Corvane Online due to the following error: t Please try again. Check your internet connectivity and try again. If issue persists, contact Corvane Support. "},
        {"trailing blank kept too", 103, {TString(u"t")},
            "Failed to perform web http(s) call to Corvane Online due to the following error: t Please try again. Check your internet connectivity and try again. If issue persists, contact Corvane Support. "},
        {"no placeholder, no argument", 0, {}, "The access token is not defined."},
        {"extra arguments ignored", 0, {TString(u"unused")}, "The access token is not defined."},
        {"argument text is not rescanned", 69, {TString(u"%s and 100%")},
            "The data source %s and 100% does not exist."},
        {"non-ASCII argument", 69, {TString(u"Umsatz \u00FCber \u20AC")},
            "The data source Umsatz \xC3\xBC"
            "ber \xE2\x82\xAC does not exist."},
        {"exactly eight arguments", 110, eight, "Failed to refresh data source: a due to the following error: b"},
        {"more than eight arguments", 110, nine, ""},
        {"fewer arguments than places", 110, {TString(u"a")}, "throws: Failed to get the localized message."},
        {"no argument for a place", 69, {}, "throws: Failed to get the localized message."},
        {"unknown code", 9, {}, "throws: ERROR: 9<unable to retrieve message format>"},
        {"unknown code wins over many arguments", 9, nine, "throws: ERROR: 9<unable to retrieve message format>"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(MessageOf(testCase.code, testCase.arguments), testCase.expected) << testCase.name;
}

TEST(CatalogueTest, FixedArityFormsMatchTheVectorForm)
{
    const TString a(u"a"), b(u"b"), c(u"c"), d(u"d"), e(u"e");
    EXPECT_EQ(Catalogue().GetMessage(110, a, b), Catalogue().GetMessage(110, {a, b}));
    // The vector is spelled out because a lone {a} could also initialise a single TString and pick
    // the other overload.
    EXPECT_EQ(Catalogue().GetMessage(69, a), Catalogue().GetMessage(69, std::vector<TString>{a}));
    EXPECT_EQ(Catalogue().GetMessage(0), TString(u"The access token is not defined."));
    // Three, four and five arguments must give the same text as two, as code 110 has no place for
    // the rest.
    EXPECT_EQ(Catalogue().GetMessage(110, a, b, c), Catalogue().GetMessage(110, {a, b}));
    EXPECT_EQ(Catalogue().GetMessage(110, a, b, c, d, e), Catalogue().GetMessage(110, {a, b}));
    EXPECT_EQ(Catalogue().GetMessage(110, a, b, c, d), Catalogue().GetMessage(110, {a, b}));
    try {
        Catalogue().GetMessage(9);
        FAIL() << "unknown code formatted";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 0u);
    }
}

TEST(CatalogueTest, AddMessageReplacesAndTheSingletonIsShared)
{
    EXPECT_EQ(DataSyncClientMessagesSingleton::GetInstance(), DataSyncClientMessagesSingleton::GetInstance());
    // A separate object takes the test texts, so the shared catalogue's own code 7 stays as other
    // tests expect it.
    struct Scratch : VizoRuze::DataSyncMessages
    {
    } scratch;
    scratch.AddMessage(7, TString(u"first %s"));
    scratch.AddMessage(7, TString(u"second %s"));
    EXPECT_EQ(scratch.GetMessage(7, TString(u"x")), u"second x");
}

} // namespace
