/*
 * Checks how the site list is parsed from JSON and what is dropped, kept or refused. Read turns a
 * parse into one line of text, so that sites and errors can be compared the same way, and captures
 * the log to count warnings.
 */
#include "sync/remote/Site.h"

#include "sync/core/DataSyncException.h"

#include "tests/sync/core/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;

// Sites come out as "a=A,c=C" in list order, and a typed failure as "error", its category and its
// message. The capture starts before parsing, and warnings are counted after a failure too.
std::string Read(const char *text, size_t *warnings = nullptr)
{
    CorTest::LogCapture log;
    std::string result;
    try {
        const SiteCollection::Ptr collection = SiteCollection::FromJson(TString::fromUtf8(text));
        for (const Site::Ptr &site : collection->GetSites())
            result += (result.empty() ? "" : ",") + site->GetUri().toUtf8() + "=" + site->GetName().toUtf8();
    } catch (const DataSyncException &exception) {
        result = "error " + std::to_string(exception.GetCategory()) + ": " + exception.GetMessage().toUtf8();
    }
    if (warnings)
        *warnings = log.Lines("warn").size();
    return result;
}

TEST(Sites, ReadsTheServicesListAndSkipsIncompleteSites)
{
    struct Case
    {
        const char *name;
        const char *text;
        std::string sites;
        size_t warnings;
    };
    // An incomplete or mistyped site costs one warning and leaves its neighbours in place.
    // Duplicates are kept, and a list of the wrong type counts as empty without a warning.
    const Case cases[] = {
        {"empty object", "{}", "", 0},
        {"sites not an array", R"({"sites": {"uri": "a"}})", "", 0},
        {"extra members ignored", R"({"sites": [{"uri": "a", "name": "A", "id": 7}]})", "a=A", 0},
        {"second lacks a name", R"({"sites": [{"uri": "a", "name": "A"}, {"uri": "b"}, {"uri": "c", "name": "C"}]})",
            "a=A,c=C", 1},
        {"a uri that is no string", R"({"sites": [{"uri": 5, "name": "A"}]})", "", 1},
        {"same uri twice", R"({"sites": [{"uri": "a", "name": "A"}, {"uri": "a", "name": "B"}]})", "a=A,a=B", 0},
    };
    for (const Case &testCase : cases) {
        size_t warnings = 0;
        EXPECT_EQ(Read(testCase.text, &warnings), testCase.sites) << testCase.name;
        EXPECT_EQ(warnings, testCase.warnings) << testCase.name;
    }
}

TEST(Sites, RefusesUnreadableTextAndElementsThatAreNoObjectsWithATypedError)
{
    EXPECT_EQ(Read("not json").rfind("error 0: Failed to parse the JSON string: ", 0), 0u) << Read("not json");
    // Unlike an incomplete site, an element that is no object refuses the whole list, even though
    // the first site is valid.
    const std::string element = Read(R"({"sites": [{"uri": "a", "name": "A"}, 42]})");
    EXPECT_EQ(element.rfind("error 0: Failed to parse the JSON string: ", 0), 0u) << element;
    EXPECT_NE(element.find("sites"), std::string::npos) << element;
}

TEST(Sites, ACollectionRefusesAnEmptySite)
{
    SiteCollection collection;
    try {
        collection.Add(nullptr);
        FAIL() << "an empty site was added";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetMessage().toUtf8(), "The site is not defined.");
    }
    EXPECT_TRUE(collection.GetSites().empty());
}

} // namespace
