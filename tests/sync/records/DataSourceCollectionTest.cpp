/*
 * Checks the list of data sources: how single records are read from JSON, how a list is read,
 * sorted, changed and searched, and that a written list reads back unchanged. ReadOne goes
 * straight to the record reader, so its exceptions reach the test, while
 * DataSourceCollection::FromJson logs an unreadable element and goes on. Sorting is by the next
 * refresh time, must be stable, and puts records without a time at the end. The collection may
 * hold several records with one URI: lookup and removal by URI take the first, while moving goes
 * by the object itself. Live query assignment depends on a process-wide feature flag, which tests
 * that enable it reset afterwards.
 */
#include "sync/records/DataSourceCollection.h"

#include "platform/corcore/FeatureFlags.h"
#include "sync/core/DataSyncException.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceRefreshError.h"

#include "tests/sync/FailureText.h"
#include "tests/sync/core/LogCapture.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VizoRuze;
using boost::posix_time::time_from_string;
using CorTest::FailureText;

// Boost wants a space between date and time here, while the JSON texts may also use a "T".
Time At(const char *text)
{
    return time_from_string(text);
}

// Reads one list element without the collection around it, so a refusal is thrown to the caller
// and not turned into a log line.
std::shared_ptr<DataSource> ReadOne(const std::string &json)
{
    JsonHelper::Object object;
    JsonHelper::ParseObject(TString::fromUtf8(json), object);
    return DataSource::FromJson(object);
}

// Builds a record in which only the URI and the next refresh time vary, which is what sorting and
// lookup need. The other times are unset, and there is neither error data nor an assignment for
// live queries.
std::shared_ptr<DataSource> Make(const char *uri, const Time &nextRefreshAt)
{
    const Time none(boost::date_time::not_a_date_time);
    return std::make_shared<DataSource>(0, 0, TString(u"name"), TString(uri), none, none, false, none, none, TString(),
        TString(), TString(), TString(), 0, TString(), DataSource::kRefreshTypeFull, nextRefreshAt, nullptr, false);
}

// Gives the URIs in the current list order, so one comparison covers order, count and duplicates.
std::vector<std::string> Uris(DataSourceCollection &collection)
{
    std::vector<std::string> uris;
    collection.ForEach([&uris](DataSource &dataSource) { uris.push_back(dataSource.GetUri().toUtf8()); });
    return uris;
}

// Every member of each record, in list order, as one comparable line.
std::vector<std::string> RecordTexts(DataSourceCollection &collection)
{
    std::vector<std::string> texts;
    collection.ForEach([&texts](DataSource &dataSource) {
        std::string text = std::to_string(dataSource.GetDatasourceId()) + " " +
            std::to_string(dataSource.GetUnifiedDatasourceId()) + " " + dataSource.GetName().toUtf8() + " " +
            dataSource.GetUri().toUtf8() + " " + TimeToString(dataSource.GetFirstPublishedAt()).toUtf8() + " " +
            TimeToString(dataSource.GetLastPublishedAt()).toUtf8() + " " +
            (dataSource.IsLastRefreshIncremental() ? "incremental " : "full ") +
            TimeToString(dataSource.GetLastExtractUpdateAt()).toUtf8() + " " +
            TimeToString(dataSource.GetLastRefreshErrorAt()).toUtf8() + " " + dataSource.GetDatabaseClass().toUtf8() +
            " " + dataSource.GetDatabaseName().toUtf8() + " " + dataSource.GetDatabaseTableName().toUtf8() + " " +
            dataSource.GetDatabaseServerName().toUtf8() + " " + std::to_string(dataSource.GetDatabaseServerPort()) +
            " " + dataSource.GetDatabaseUserName().toUtf8() + " " + std::to_string(dataSource.GetNextRefreshType()) +
            " " + TimeToString(dataSource.GetNextRefreshAt()).toUtf8();
        // The optional parts are added only when present, so a record that lost its error data
        // differs in text from one that has error data with default values.
        if (const auto errorData = dataSource.GetRefreshErrorData())
            text += " error data " + std::to_string(errorData->errorServerCode) + " " +
                errorData->errorDetails.toUtf8() + " " + TimeToString(errorData->errorAt).toUtf8();
        // Separate from the error data: a record can have the data without the refresh error, when
        // "inErrorState" is false.
        if (const auto refreshError = dataSource.GetRefreshError())
            text += " refresh error " + std::to_string(refreshError->GetErrorType());
        if (dataSource.IsAssignedForLiveQuerying())
            text += " live";
        texts.push_back(text);
    });
    return texts;
}

TEST(DataSourceRecordsRead, AnElementWithOnlyANameGivesTheDefaults)
{
    // The name is the one member a record must have. The absent next refresh time becomes positive
    // infinity, whereas the other absent times become not_a_date_time; sorting has to handle both.
    const auto dataSource = ReadOne(R"({"datasourceName": "Sales"})");
    EXPECT_EQ(dataSource->GetName(), u"Sales");
    EXPECT_EQ(dataSource->GetNextRefreshType(), DataSource::kRefreshTypeFull);
    EXPECT_TRUE(dataSource->GetNextRefreshAt().is_pos_infinity());
    EXPECT_TRUE(dataSource->GetLastPublishedAt().is_not_a_date_time());
    EXPECT_EQ(dataSource->GetRefreshErrorData(), nullptr);
    EXPECT_EQ(dataSource->GetRefreshError(), nullptr);
    EXPECT_EQ(dataSource->GetDefinition(), nullptr);
    EXPECT_FALSE(dataSource->IsAssignedForLiveQuerying());
}

TEST(DataSourceRecordsRead, ReadsEveryMember)
{
    // The forms vary on purpose of coverage: one id is a number and the other a string, times use
    // "T" or a space, and the refresh type is in lower case.
    const auto dataSource = ReadOne(R"({"datasourceId": 12, "unifiedDatasourceId": "34", "datasourceName": "Sales",
        "datasourceUri": "/ds/sales", "firstPublishedAt": "2024-01-02T03:04:05", "lastPublishedAt": "2024-02-03 04:05:06",
        "lastRefreshErrorAt": "2024-03-01T00:00:00", "databaseClass": "postgres", "databaseName": "db",
        "databaseTableName": "t", "databaseServerName": "pg.example.com", "databaseServerPort": 5432,
        "databaseUserName": "reader", "nextRefreshType": "incremental", "nextRefreshAt": "2024-04-01T12:00:00.250000"})");
    EXPECT_EQ(dataSource->GetDatasourceId(), 12u);
    EXPECT_EQ(dataSource->GetUnifiedDatasourceId(), 34u);
    EXPECT_EQ(dataSource->GetUri(), u"/ds/sales");
    EXPECT_EQ(dataSource->GetFirstPublishedAt(), At("2024-01-02 03:04:05"));
    EXPECT_EQ(dataSource->GetLastPublishedAt(), At("2024-02-03 04:05:06"));
    EXPECT_EQ(dataSource->GetLastRefreshErrorAt(), At("2024-03-01 00:00:00"));
    EXPECT_EQ(dataSource->GetDatabaseClass(), u"postgres");
    EXPECT_EQ(dataSource->GetDatabaseName(), u"db");
    EXPECT_EQ(dataSource->GetDatabaseTableName(), u"t");
    EXPECT_EQ(dataSource->GetDatabaseServerName(), u"pg.example.com");
    EXPECT_EQ(dataSource->GetDatabaseServerPort(), 5432u);
    EXPECT_EQ(dataSource->GetDatabaseUserName(), u"reader");
    EXPECT_EQ(dataSource->GetNextRefreshType(), DataSource::kRefreshTypeIncremental);
    // The fraction survives reading: .250000 in the text equals .250 here.
    EXPECT_EQ(dataSource->GetNextRefreshAt(), At("2024-04-01 12:00:00.250"));
}

TEST(DataSourceRecordsRead, TheLastExtractUpdateIsTheLaterOfTheTwo)
{
    struct Case
    {
        const char *name;
        const char *members;
        const char *expected;
        bool incremental;
    };
    // The later of the two times becomes the last extract update, and the flag tells which one it
    // was. With 10:00 refreshed and 11:00 incremented the result is 11:00 and incremental. Equal
    // times count as a full refresh, and a single time is used as it is.
    const Case cases[] = {
        {"incremented later",
            R"("extractsRefreshedAt": "2024-05-01T10:00:00", "extractsIncrementedAt": "2024-05-01T11:00:00")",
            "2024-05-01 11:00:00", true},
        {"refreshed later",
            R"("extractsRefreshedAt": "2024-05-01T11:00:00", "extractsIncrementedAt": "2024-05-01T10:00:00")",
            "2024-05-01 11:00:00", false},
        {"equal counts as full",
            R"("extractsRefreshedAt": "2024-05-01T11:00:00", "extractsIncrementedAt": "2024-05-01T11:00:00")",
            "2024-05-01 11:00:00", false},
        {"only incremented", R"("extractsIncrementedAt": "2024-05-01T10:00:00")", "2024-05-01 10:00:00", true},
        {"only refreshed", R"("extractsRefreshedAt": "2024-05-01T10:00:00")", "2024-05-01 10:00:00", false},
    };
    for (const Case &testCase : cases) {
        const auto dataSource = ReadOne(std::string(R"({"datasourceName": "n", )") + testCase.members + "}");
        EXPECT_EQ(dataSource->GetLastExtractUpdateAt(), At(testCase.expected)) << testCase.name;
        EXPECT_EQ(dataSource->IsLastRefreshIncremental(), testCase.incremental) << testCase.name;
    }
    // With neither time present there is no last update, and the time stays unset.
    EXPECT_TRUE(ReadOne(R"({"datasourceName": "n"})")->GetLastExtractUpdateAt().is_not_a_date_time());
}

TEST(DataSourceRecordsRead, ErrorStateGivesErrorDataAndOnlyWhenTrueARefreshError)
{
    // "inErrorState" is present but false: the error members are still read into the error data,
    // yet no refresh error is made.
    const auto notFailed = ReadOne(R"({"datasourceName": "n", "datasourceUri": "/u", "inErrorState": false,
        "errorServerCode": 47, "errorDetails": "file moved", "errorAt": "2024-01-01T00:00:00"})");
    ASSERT_NE(notFailed->GetRefreshErrorData(), nullptr);
    EXPECT_EQ(notFailed->GetRefreshErrorData()->errorServerCode, 47u);
    EXPECT_EQ(notFailed->GetRefreshErrorData()->errorDetails, u"file moved");
    EXPECT_EQ(notFailed->GetRefreshErrorData()->errorAt, At("2024-01-01 00:00:00"));
    EXPECT_EQ(notFailed->GetRefreshError(), nullptr);
    EXPECT_TRUE(DataSource::IsFilePathErrorCode(notFailed->GetRefreshErrorData()->errorServerCode));
    EXPECT_TRUE(DataSource::IsFilePathErrorCode(5043));
    EXPECT_FALSE(DataSource::IsFilePathErrorCode(46));

    // No "errorAt" is given. The refresh error takes its time from "lastRefreshErrorAt" and its
    // type from "errorServerCode", here 5.
    const auto failed = ReadOne(R"({"datasourceName": "n", "datasourceUri": "/u", "inErrorState": true,
        "errorServerCode": 5, "lastRefreshErrorAt": "2024-02-02T02:02:02"})");
    ASSERT_NE(failed->GetRefreshError(), nullptr);
    EXPECT_EQ(failed->GetRefreshError()->GetErrorType(), 5u);
    EXPECT_EQ(failed->GetRefreshError()->GetLastRefreshErrorAt(), At("2024-02-02 02:02:02"));
}

TEST(DataSourceRecordsRead, LiveQueryAssignmentOnlyWithTheFeatureOn)
{
    const char *json = R"({"datasourceName": "n", "assignedForLiveQuerying": true})";
    // The flags are shared by the whole process, so the test first returns to the state in which
    // the feature is off.
    FeatureFlags::GetMutable().ResetForTesting();
    EXPECT_FALSE(ReadOne(json)->IsAssignedForLiveQuerying());
    FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
    // The same text is read again, because the first record was made while the feature was off.
    EXPECT_TRUE(ReadOne(json)->IsAssignedForLiveQuerying());
    // Keeps the enabled feature from affecting tests that run later in this process.
    FeatureFlags::GetMutable().ResetForTesting();
}

TEST(DataSourceRecordsRead, RefusesWhatCannotBeRead)
{
    CorTest::LogCapture log;
    struct Case
    {
        const char *json;
        const char *failure;
    };
    // Members with text that cannot be interpreted are refused: an unknown refresh type, a time
    // with a zone offset, a word instead of a date. The last row has values of another JSON type
    // and is accepted. There "yes" does not count as true, since a true error state would demand
    // the "datasourceUri" that this row lacks.
    const Case cases[] = {
        {R"({"datasourceUri": "/u"})", "0/Failed to read the JSON field: datasourceName because it does not exist."},
        {R"({"datasourceName": ""})", "0/The name of the data source can not be null."},
        {R"({"datasourceName": "n", "nextRefreshType": "DAILY"})",
            "0/The data source refresh type: DAILY is not supported."},
        {R"({"datasourceName": "n", "nextRefreshAt": "2024-01-01T00:00:00+02:00"})",
            R"(0/Failed to parse the JSON string: "nextRefreshAt": "2024-01-01T00:00:00+02:00")"},
        {R"({"datasourceName": "n", "lastPublishedAt": "yesterday"})",
            R"(0/Failed to parse the JSON string: "lastPublishedAt": "yesterday")"},
        {R"({"datasourceName": "n", "inErrorState": true})",
            "0/Failed to read the JSON field: datasourceUri because it does not exist."},
        {R"({"datasourceName": "n", "nextRefreshType": 1, "datasourceId": "x", "inErrorState": "yes"})", "ok"},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(FailureText([&] { ReadOne(testCase.json); }), testCase.failure) << testCase.json;
    // The valid type 1 has a name; 2 lies outside the known types and is refused, with "Unknown"
    // in place of a name.
    EXPECT_EQ(DataSource::GetRefreshTypeName(1), u"INCREMENTAL");
    EXPECT_EQ(FailureText([] { DataSource::GetRefreshTypeName(2); }),
        "0/The data source refresh type: Unknown is not supported.");
}

TEST(DataSourceRecordsList, KeepsListOrderAndSkipsUnreadableElements)
{
    CorTest::LogCapture log;
    // Four of the nine elements cannot be read: one has no name, one is a plain string, one has a
    // time without a date, and one has an unknown refresh type. The other five keep their order.
    const auto collection = DataSourceCollection::FromJson(TString(uR"({"datasources": [
        {"datasourceName": "a", "datasourceUri": "/a", "nextRefreshAt": "2024-01-01T12:00:00"},
        {"datasourceUri": "/no-name"},
        {"datasourceName": "b", "datasourceUri": "/b"},
        {"datasourceName": "c", "datasourceUri": "/c", "nextRefreshAt": "2024-01-01 09:00:00"},
        "not an object",
        {"datasourceName": "bad time", "datasourceUri": "/t", "nextRefreshAt": "12:00"},
        {"datasourceName": "bad type", "datasourceUri": "/y", "nextRefreshType": "WEEKLY"},
        {"datasourceName": "a again", "datasourceUri": "/a", "nextRefreshAt": "2024-01-01T12:00:00"},
        {"datasourceName": "d", "datasourceUri": "/d", "nextRefreshAt": "2024-01-01T09:00:00"}]})"));
    EXPECT_EQ(Uris(*collection), (std::vector<std::string>{"/a", "/b", "/c", "/a", "/d"}));
    // One warning for each skipped element, so a dropped record leaves a trace in the log.
    EXPECT_EQ(log.Lines("warn").size(), 4u);
    // Duplicate URIs are kept; a lookup gives the first.
    EXPECT_EQ(collection->Get(TString(u"/a"))->GetName(), u"a");

    collection->SortByNextRefreshAt();
    // /c and /d share 09:00 and keep their list order, although one time is written with a space
    // and the other with a "T". Both /a records follow at 12:00, and /b has no time and comes
    // last.
    EXPECT_EQ(Uris(*collection), (std::vector<std::string>{"/c", "/d", "/a", "/a", "/b"}));
    // The sort is stable, so the first record with this URI is still the one named "a" and not "a
    // again".
    EXPECT_EQ(collection->Get(TString(u"/a"))->GetName(), u"a");
}

TEST(DataSourceRecordsList, RefusesTextThatIsNotAnObjectWithoutEchoingIt)
{
    CorTest::LogCapture log;
    // The text is valid JSON but has an array at the top, where an object is required. The message
    // gives just its length: the 25 characters of the literal without the C++ escapes.
    EXPECT_EQ(FailureText([] { DataSourceCollection::FromJson(TString(u"[{\"datasourceName\": \"n\"}]")); }),
        "0/Failed to parse the JSON string: <data source list, 25 characters>");
    // An object without "datasources" is no error and gives an empty list.
    EXPECT_EQ(DataSourceCollection::FromJson(TString(u"{}"))->GetCount(), 0u);
}

TEST(DataSourceRecordsSort, IsStableAndPutsRecordsWithoutATimeLast)
{
    DataSourceCollection collection;
    collection.Add(Make("/noon", At("2024-01-01 12:00:00")));
    collection.Add(Make("/never", Time(boost::date_time::pos_infin)));
    collection.Add(Make("/nine", At("2024-01-01 09:00:00")));
    collection.Add(Make("/unset", Time(boost::date_time::not_a_date_time)));
    collection.Add(Make("/noon-2", At("2024-01-01 12:00:00")));
    collection.Add(Make("/never-2", Time(boost::date_time::pos_infin)));
    collection.SortByNextRefreshAt();
    // Infinite and unset times rank as equal, so the last three keep the order in which they were
    // added: /never, /unset, /never-2. The two records at 12:00 stay in order as well.
    EXPECT_EQ(
        Uris(collection), (std::vector<std::string>{"/nine", "/noon", "/noon-2", "/never", "/unset", "/never-2"}));
}

// Below 17 records std::sort sorts by insertion, which keeps equal times in order by chance; 40
// records of three times show a sort that is not stable.
TEST(DataSourceRecordsSort, KeepsTheOrderOfEqualTimesAmongManyRecords)
{
    // Deliberately not in ascending order: index 1 is the earliest, then 2, then 0.
    const char *const times[] = {"2024-01-01 12:00:00", "2024-01-01 09:00:00", "2024-01-01 10:30:00"};
    DataSourceCollection collection;
    // Collects the URIs of each time in the order they are added, which is the order a stable sort
    // must keep within that time.
    std::vector<std::string> expected[3];
    for (int record = 0; record < 40; ++record) {
        // Because 7 % 3 is 1, the slots run 0, 1, 2, 0 and so on. Equal times are therefore never
        // neighbours in the unsorted list, and each of the three occurs at least 13 times.
        const int slot = (record * 7) % 3;
        const std::string uri = "/" + std::to_string(record);
        collection.Add(Make(uri.c_str(), At(times[slot])));
        expected[slot].push_back(uri);
    }
    collection.SortByNextRefreshAt();
    // Joins the groups by ascending time: 09:00 from slot 1, 10:30 from slot 2, 12:00 from slot 0.
    std::vector<std::string> order = expected[1];
    order.insert(order.end(), expected[2].begin(), expected[2].end());
    order.insert(order.end(), expected[0].begin(), expected[0].end());
    EXPECT_EQ(Uris(collection), order);
}

TEST(DataSourceRecordsCollection, MovesAndRemovesTheSameObject)
{
    CorTest::LogCapture log;
    DataSourceCollection collection;
    const auto first = Make("/a", At("2024-01-01 09:00:00"));
    const auto sameUri = Make("/a", At("2024-01-01 10:00:00"));
    collection.Add(first);
    collection.Add(Make("/b", At("2024-01-01 09:00:00")));
    // The same object is added a second time, yet it appears once in the list checked below.
    collection.Add(first);
    // Same URI as first but another object, so it is appended and does not replace or move first.
    collection.AddOrMoveToEnd(sameUri);
    collection.AddOrMoveToEnd(first);
    // Moving first to the end leaves /b, sameUri, first. The URIs alone cannot tell the last two
    // apart, so the lookup on the next line shows that sameUri comes before first.
    EXPECT_EQ(Uris(collection), (std::vector<std::string>{"/b", "/a", "/a"}));
    EXPECT_EQ(collection.Get(TString(u"/a")), sameUri);

    // An unknown URI makes Remove return false and leaves the list alone, while Get throws for a
    // missing record.
    EXPECT_FALSE(collection.Remove(TString(u"/unknown")));
    EXPECT_EQ(collection.GetCount(), 3u);
    // Removes just the first match, sameUri; the other record with this URI stays and is now the
    // one found.
    EXPECT_TRUE(collection.Remove(TString(u"/a")));
    EXPECT_EQ(collection.Get(TString(u"/a")), first);
    EXPECT_TRUE(collection.Contains(TString(u"/a")));
    // URIs are compared with regard to case.
    EXPECT_FALSE(collection.Contains(TString(u"/A")));

    EXPECT_EQ(FailureText([&] { collection.Get(TString(u"/missing")); }), "7/The data source /missing does not exist.");
    EXPECT_EQ(FailureText([&] { collection.Add(nullptr); }), "0/The data source is not defined.");
}

// The list the sync service hands to the tray is the list it read: every member, the error states
// and an unset time, in list order.
TEST(DataSourceRecordsList, TheWrittenListReadsBackAsItWasRead)
{
    FeatureFlags::GetMutable().ResetForTesting();
    // Without the feature the assignment would be dropped on reading, and the test could not show
    // that it is written and read back.
    FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
    // The three records cover different states: every part set with a true error state, error data
    // without a refresh error, and a bare name whose next refresh time is infinite and must come
    // back that way.
    const auto original = DataSourceCollection::FromJson(TString::fromUtf8(R"({"datasources": [
        {"datasourceId": 12, "unifiedDatasourceId": 34, "datasourceName": "Sales", "datasourceUri": "/ds/sales",
         "firstPublishedAt": "2024-01-02T03:04:05", "lastPublishedAt": "2024-02-03T04:05:06",
         "extractsIncrementedAt": "2024-02-04T00:00:00.500000", "lastRefreshErrorAt": "2024-03-01T00:00:00",
         "databaseClass": "postgres", "databaseName": "db", "databaseTableName": "t",
         "databaseServerName": "pg.example.com", "databaseServerPort": 5432, "databaseUserName": "reader",
         "nextRefreshType": "INCREMENTAL", "nextRefreshAt": "2024-04-01T12:00:00", "inErrorState": true,
         "errorServerCode": 5, "errorDetails": "refused", "errorAt": "2024-03-01T00:00:01",
         "assignedForLiveQuerying": true},
        {"datasourceName": "Moved file", "datasourceUri": "/ds/file", "extractsRefreshedAt": "2024-05-01T10:00:00",
         "inErrorState": false, "errorServerCode": 47, "errorDetails": "file moved"},
        {"datasourceName": "Bare"}]})"));
    const auto copy = DataSourceCollection::FromJson(original->ToJson());
    // Reset only after the second read, since both lists have to be read with the feature on.
    FeatureFlags::GetMutable().ResetForTesting();
    EXPECT_EQ(RecordTexts(*copy), RecordTexts(*original));
    // Comparing the two lists would not notice a member lost in both, so the first record is also
    // checked against literal values. It has only an incremented extract time, hence
    // "incremental", and the type 1 before the next refresh time is the incremental one.
    EXPECT_EQ(RecordTexts(*original)[0],
        "12 34 Sales /ds/sales 2024-01-02T03:04:05 2024-02-03T04:05:06 incremental 2024-02-04T00:00:00.500000 "
        "2024-03-01T00:00:00 postgres db t pg.example.com 5432 reader 1 2024-04-01T12:00:00 error data 5 refused "
        "2024-03-01T00:00:01 refresh error 5 live");
}

} // namespace
