/*
 * Checks how the refresh settings, with their data sources and connections, are read from JSON,
 * written back, changed in memory and compared. The reading tests parse a literal through
 * ReadRefreshSettings and look at the getters; the writing checks compare the text that Written
 * gives. One test joins both directions, because reading the written text must lead to the same
 * JSON again. No configuration file and no shared instance take part, so each test builds its own
 * records. Failures are compared as one string of category and message through FailureText.
 */
#include "sync/config/DataSourceRefreshSettings.h"

#include "sync/config/DataConnectionSettings.h"
#include "sync/config/DataSourceSettings.h"

#include "tests/sync/config/ConfigTestSupport.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
using boost::posix_time::seconds;
using CorTest::FailureText;
using CorTest::ParseJson;

// Takes the inner object alone, without the "dataSourceRefreshSettings" key that wraps it in the
// configuration file.
std::shared_ptr<DataSourceRefreshSettings> ReadRefreshSettings(const std::string &json)
{
    return DataSourceRefreshSettings::FromJson(ParseJson(json));
}

std::string Written(const DataSourceRefreshSettings &settings)
{
    return JsonHelper::ToUtf8String(settings.ToJson());
}

TEST(RefreshSettingsWrite, AnEmptyRecordWritesTheDefaults)
{
    DataSourceRefreshSettings settings;
    // The whole text is compared, so the order of the members, the indentation by four spaces and
    // the form of the empty list are fixed here. The same defaults stand in DefaultFileText of the
    // configuration tests, and a changed default has to be changed in both.
    EXPECT_EQ(Written(settings),
        "{\n    \"shutdownTimeoutInSeconds\": \"00:00:30\",\n    "
        "\"downloadDataSourcesInterval\": \"00:30:00\",\n    "
        "\"checkRefreshDataSourcesInterval\": \"00:00:05\",\n    \"dataSources\": []\n}");
    // The refresh timeout is not among the written members, so only the getter can show its
    // default of 15 * 60 = 900 seconds.
    EXPECT_EQ(settings.GetRefreshTimeout(), seconds(900));
    EXPECT_EQ(DataSourceRefreshSettings::MakeFifteenMinuteTimeout(), seconds(900));
    EXPECT_EQ(DataSourceRefreshSettings::MakeFiveSecondTimeout(), seconds(5));
}

TEST(RefreshSettingsRead, DataSourcesAndTheirConnections)
{
    // The literal lists /ds/b before /ds/a, and twice, and sheet2 before sheet1, so neither the
    // order nor the counts checked below can come from the input as it stands.
    const auto settings = ReadRefreshSettings(R"({"dataSources": [
        {"uri": "/ds/b", "connectionFilePath": "/old/b.xlsx"},
        {"uri": "/ds/a", "connections": [
            {"connection": "sheet2", "caption": "Sheet 2", "connectionFilePath": "/x/2.xlsx"},
            {"connection": "sheet1", "caption": "Sheet 1", "connectionFilePath": "/x/1.xlsx"},
            {"connection": "nocaption", "connectionFilePath": "/x/3.xlsx"},
            {"connection": "sheet1", "caption": "Sheet one", "connectionFilePath": "/x/1b.xlsx"}]},
        {"uri": "/ds/b", "connectionFilePath": "/new/b.xlsx"}]})");
    const auto dataSources = settings->GetDataSources();
    ASSERT_EQ(dataSources->size(), 2u);
    // The later element of a URI wins.
    EXPECT_EQ(settings->GetDataSourceSettings(TString(u"/ds/b"))->GetConnectionFilePath(), TPath(u"/new/b.xlsx"));

    const auto a = settings->GetDataSourceSettings(TString(u"/ds/a"));
    EXPECT_TRUE(a->GetConnectionFilePath().IsEmpty());
    const auto connections = a->GetConnections();
    // Four elements leave three connections: sheet1 is listed twice and the later one replaces the
    // earlier.
    ASSERT_EQ(connections.size(), 3u);
    // Only a connection and a caption together name it; a later name replaces an earlier one.
    const auto unnamed = a->GetConnectionSettings(DataConnectionID());
    // The element "nocaption" has a name but no caption, so it is kept under the empty ID and its
    // name is lost.
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->GetConnectionFilePath(), TPath(u"/x/3.xlsx"));
    // The caption "whatever" occurs nowhere in the input: the lookup goes by the connection name
    // alone.
    const auto sheet1 = a->GetConnectionSettings(DataConnectionID(TString(u"sheet1"), TString(u"whatever")));
    ASSERT_NE(sheet1, nullptr);
    EXPECT_EQ(sheet1->GetConnection().GetCaption(), u"Sheet one");
    // An unknown connection gives null, while an unknown data source URI makes
    // GetDataSourceSettings throw.
    EXPECT_EQ(a->GetConnectionSettings(DataConnectionID(TString(u"missing"), TString())), nullptr);

    // Written in URI order and connection-name order; a data source path only when set.
    const std::string written = Written(*settings);
    EXPECT_LT(written.find("/ds/a"), written.find("/ds/b"));
    const std::string aText = JsonHelper::ToUtf8String(a->ToJson());
    EXPECT_EQ(aText.find("\"connectionFilePath\": \"\""), std::string::npos);
    // The unnamed connection is written with an empty name, which sorts before "sheet1".
    EXPECT_LT(aText.find("\"connection\": \"\""), aText.find("sheet1"));
    EXPECT_LT(aText.find("sheet1"), aText.find("sheet2"));
    // The round trip is compared with the record and not with the literal, since duplicates and
    // the name without a caption were already dropped by the first read.
    EXPECT_EQ(ReadRefreshSettings(written)->ToJson(), settings->ToJson());
}

TEST(RefreshSettingsRead, OnlyDurationTextsAreRead)
{
    const auto settings =
        ReadRefreshSettings(R"({"shutdownTimeoutInSeconds": 30, "downloadDataSourcesInterval": "00:10:00",
        "checkRefreshDataSourcesInterval": "00:00:00"})");
    EXPECT_EQ(settings->GetShutdownTimeout(), seconds(30));
    EXPECT_EQ(settings->GetDownloadDataSourcesInterval(), seconds(600));
    // Zero is a value of its own and does not fall back to the default of five seconds.
    EXPECT_EQ(settings->GetCheckRefreshDataSourcesInterval(), seconds(0));
}

TEST(RefreshSettingsMap, ChangesMakeANewMap)
{
    CorTest::LogCapture log;
    DataSourceRefreshSettings settings;
    settings.SetDataSourceSettings(std::make_shared<DataSourceSettings>(TString(u"/ds/1"), TPath(u"/f/1")));
    // Taken between the first and the second change. Replacing /ds/1 and adding /ds/2 must both
    // leave this map with its single entry /f/1, which holds only if a change builds a new map
    // instead of editing the shared one.
    const auto before = settings.GetDataSources();
    settings.SetDataSourceSettings(std::make_shared<DataSourceSettings>(TString(u"/ds/1"), TPath(u"/f/1b")));
    settings.SetDataSourceSettings(std::make_shared<DataSourceSettings>(TString(u"/ds/2"), TPath(u"/f/2")));
    // A map handed out stays as it was.
    ASSERT_EQ(before->size(), 1u);
    EXPECT_EQ(before->at(TString(u"/ds/1"))->GetConnectionFilePath(), TPath(u"/f/1"));
    EXPECT_EQ(settings.GetDataSourceSettings(TString(u"/ds/1"))->GetConnectionFilePath(), TPath(u"/f/1b"));
    EXPECT_TRUE(settings.HasDataSourceSettings(TString(u"/ds/2")));

    settings.RemoveDataSourceSettings(TString(u"/ds/2"));
    // Removing a URI that is not in the map does nothing and does not throw.
    settings.RemoveDataSourceSettings(TString(u"/ds/unknown"));
    EXPECT_FALSE(settings.HasDataSourceSettings(TString(u"/ds/2")));
    // Reading an absent URI throws the same failure as storing null, so a caller that is not sure
    // asks HasDataSourceSettings first.
    EXPECT_EQ(FailureText([&] { settings.GetDataSourceSettings(TString(u"/ds/2")); }),
        "21/The settings of the data source can not be null.");
    EXPECT_EQ(FailureText([&] { settings.SetDataSourceSettings(nullptr); }),
        "21/The settings of the data source can not be null.");
    EXPECT_EQ(
        FailureText([&] { settings.SetDataSources(nullptr); }), "21/The settings of the data sources can not be null.");
    settings.ClearDataSourceSettings();
    EXPECT_TRUE(settings.GetDataSources()->empty());
}

TEST(RefreshSettingsCompare, InvertsTheSignOfNamesAndKeepsThatOfPaths)
{
    struct Case
    {
        const char *name;
        DataConnectionSettings left;
        DataConnectionSettings right;
        // The exact result and not just its sign: Compare is expected to give -1, 0 or 1.
        int expected;
    };
    // The second and third ID each differ from the first in one part, the name or the caption, so
    // a case shows which part decided.
    const DataConnectionID a(TString(u"a"), TString(u"x"));
    const DataConnectionID b(TString(u"b"), TString(u"x"));
    const DataConnectionID aOtherCaption(TString(u"a"), TString(u"y"));
    // With equal paths, "a" against "b" gives 1, although "a" comes first; with equal names, "/p1"
    // against "/p2" gives the usual -1. Sorting by this result puts names in descending and paths
    // in ascending order.
    const Case cases[] = {
        {"name before", DataConnectionSettings(a, TPath(u"/p")), DataConnectionSettings(b, TPath(u"/p")), 1},
        {"name after", DataConnectionSettings(b, TPath(u"/p")), DataConnectionSettings(a, TPath(u"/p")), -1},
        {"caption before", DataConnectionSettings(a, TPath(u"/p")), DataConnectionSettings(aOtherCaption, TPath(u"/p")),
            1},
        {"path before", DataConnectionSettings(a, TPath(u"/p1")), DataConnectionSettings(a, TPath(u"/p2")), -1},
        {"equal", DataConnectionSettings(a, TPath(u"/p")), DataConnectionSettings(a, TPath(u"/p")), 0},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(testCase.left.Compare(testCase.right), testCase.expected) << testCase.name;

    const DataSourceSettings first(TString(u"/ds/a"), TPath(u"/p2"));
    // The URI follows the inverted rule, /ds/a against /ds/b giving 1. In the next line the URIs
    // are equal and the path decides with its usual sign, /p2 against /p1 giving 1.
    EXPECT_EQ(first.Compare(DataSourceSettings(TString(u"/ds/b"), TPath(u"/p1"))), 1);
    EXPECT_EQ(first.Compare(DataSourceSettings(TString(u"/ds/a"), TPath(u"/p1"))), 1);
    EXPECT_EQ(first.Compare(DataSourceSettings(TString(u"/ds/a"), TPath(u"/p2"))), 0);
}

} // namespace
