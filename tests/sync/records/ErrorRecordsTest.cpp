/*
 * Pins the JSON text, the reading back and the construction of the error records a data source
 * refresh produces. Records arrive by four paths: built by hand with the helpers at the top, read
 * with FromJson, derived from the service's JSON with FromDataSourceJson, or made from exceptions
 * by RefreshErrorBuilders. A recurring point is how the numeric error type is settled: it may be
 * given outright, derived from a type name, or decided by the connection errors, where two of them
 * give 48. Expected texts are compared to the character, so a change of key order or wording fails
 * here.
 */
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/records/RefreshInformation.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/records/DataSource.h"
#include "sync/records/RefreshErrorBuilders.h"

#include "tests/sync/FailureText.h"
#include "tests/sync/core/LogCapture.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace VizoRuze;
using boost::posix_time::time_from_string;
using CorTest::FailureText;

// The builder test compares the factory's format for error 110 with this constant, so the two must
// change together. The first %s takes the data source URI, the second the error text.
const TString kFormat110(u"Failed to refresh data source: %s due to the following error: %s");

JsonHelper::Object Parse(const std::string &json)
{
    JsonHelper::Object object;
    JsonHelper::ParseObject(TString::fromUtf8(json), object);
    return object;
}

std::shared_ptr<DataConnectionRefreshError> ConnectionError(
    const char16_t *name, const char16_t *caption, const char16_t *typeName, const char16_t *message)
{
    return std::make_shared<DataConnectionRefreshError>(
        DataConnectionID(TString(name), TString(caption)), TString(typeName), TString(message));
}

// The fixed time keeps the text made from this sample the same on each run, and every call builds
// new entries, so tests can't disturb each other through it. The 48 is handed to the constructor,
// not counted from the entries.
DataSourceRefreshError TwoConnectionRecord()
{
    DataSourceRefreshError error(110, {TString(u"/ds/sales"), TString(u"multiple errors")}, kFormat110, kFormat110,
        TString(u"Sales"), TString(u"/ds/sales"), DataSource::kRefreshTypeIncremental, 48,
        time_from_string("2024-06-01 08:30:00"));
    error.AddConnectionError(ConnectionError(u"pg", u"Postgres", u"ConnectFailure", u"refused"));
    error.AddConnectionError(ConnectionError(u"xl", u"Sheet", u"InvalidFilePath", u"no file"));
    return error;
}

// Key order, indentation and the lack of a final newline are all part of the comparison. The
// refresh type constant is written as INCREMENTAL, and MultipleErrors is worked out from 48. The
// captions Postgres and Sheet are left out of the text, so a reader can't get them back.
TEST(ErrorRecordsWrite, WritesTheRefreshErrorExactly)
{
    EXPECT_EQ(TwoConnectionRecord().ToJsonText().toUtf8(),
        "{\n"
        "    \"errorId\": 110,\n"
        "    \"errorArguments\": [\n        \"/ds/sales\",\n        \"multiple errors\"\n    ],\n"
        "    \"errorFormat\": \"Failed to refresh data source: %s due to the following error: %s\",\n"
        "    \"errorFormatUs\": \"Failed to refresh data source: %s due to the following error: %s\",\n"
        "    \"errorTime\": \"2024-06-01T08:30:00\",\n"
        "    \"datasourceRefreshError\": {\n"
        "        \"datasourceName\": \"Sales\",\n"
        "        \"datasourceUri\": \"/ds/sales\",\n"
        "        \"refreshType\": \"INCREMENTAL\",\n"
        "        \"errorType\": 48,\n"
        "        \"errorTypeName\": \"MultipleErrors\",\n"
        "        \"connectionErrors\": [\n"
        "            {\n"
        "                \"connectionName\": \"pg\",\n"
        "                \"errorTypeName\": \"ConnectFailure\",\n"
        "                \"errorMessage\": \"refused\"\n"
        "            },\n"
        "            {\n"
        "                \"connectionName\": \"xl\",\n"
        "                \"errorTypeName\": \"InvalidFilePath\",\n"
        "                \"errorMessage\": \"no file\"\n"
        "            }\n"
        "        ]\n"
        "    }\n"
        "}");
}

// The connection errors and the error type name used to be dropped on the way back, so the windows
// of the tray program lost them when the record crossed the service pipe.
TEST(ErrorRecordsRead, ARefreshErrorRoundTripsWithItsConnectionErrors)
{
    const DataSourceRefreshError written = TwoConnectionRecord();
    DataSourceRefreshError read;
    read.FromJson(Parse(written.ToJsonText().toUtf8()));
    EXPECT_EQ(read.GetErrorId(), 110u);
    EXPECT_EQ(read.GetErrorArguments(), written.GetErrorArguments());
    EXPECT_EQ(read.GetErrorFormat(), kFormat110);
    EXPECT_EQ(read.GetErrorTime(), written.GetErrorTime());
    EXPECT_EQ(read.GetLastRefreshErrorAt(), written.GetErrorTime());
    EXPECT_EQ(read.GetDataSourceName(), u"Sales");
    EXPECT_EQ(read.GetDataSourceUri(), u"/ds/sales");
    EXPECT_EQ(read.GetRefreshType(), DataSource::kRefreshTypeIncremental);
    EXPECT_EQ(read.GetErrorType(), 48u);
    EXPECT_EQ(read.GetErrorTypeName(), u"MultipleErrors");
    // Ends the test on a wrong count, because the next lines dereference the entries and a null
    // pointer would take down the whole run.
    ASSERT_EQ(read.GetConnectionErrorCount(), 2);
    // The captions were lost in the text, so a result of 0 also shows that Compare leaves them out
    // of account.
    EXPECT_EQ(read.GetConnectionError(0)->Compare(*written.GetConnectionError(0)), 0);
    EXPECT_EQ(read.GetConnectionError(1)->Compare(*written.GetConnectionError(1)), 0);
    // The entry's JSON holds no number; 47 is derived again from InvalidFilePath.
    EXPECT_EQ(read.FindConnectionError(DataConnectionID(TString(u"xl"), TString()))->GetErrorType(), 47u);
    EXPECT_EQ(read.ToJsonText(), written.ToJsonText());
}

// An errorType number in the text is taken as it stands. Without one, a type name that isn't empty
// decides, and errorServerCode counts when the name is empty. Code 5 next to InvalidFilePath
// therefore reads as 47, but next to an empty name it stays 5; with none of the members the type
// is 0.
TEST(ErrorRecordsRead, TheErrorTypeComesFromWhatTheTextHolds)
{
    // This text for an unset time must be accepted and stay a special value, unlike the word
    // today, which the next test expects to be refused.
    const std::string base = R"("errorId": 1, "errorArguments": [], "errorFormat": "f", "errorFormatUs": "f",
        "errorTime": "not-a-date-time")";
    struct Case
    {
        const char *name;
        const char *inner;
        uint32_t type;
    };
    const Case cases[] = {
        {"written number wins over a stale name", R"("errorType": 41, "errorTypeName": "ConnectFailure")", 41},
        {"service code replaced by the name", R"("errorServerCode": 5, "errorTypeName": "InvalidFilePath")", 47},
        {"service code with an empty name", R"("errorServerCode": 5, "errorTypeName": "")", 5},
        {"nothing", "", 0},
    };
    for (const Case &testCase : cases) {
        std::string inner = R"("datasourceName": "n", "datasourceUri": "/u")";
        // The row without members must not add a comma, as a trailing one isn't valid JSON.
        if (*testCase.inner)
            inner += std::string(", ") + testCase.inner;
        DataSourceRefreshError read;
        read.FromJson(Parse("{" + base + R"(, "datasourceRefreshError": {)" + inner + "}}"));
        EXPECT_EQ(read.GetErrorType(), testCase.type) << testCase.name;
        EXPECT_TRUE(read.GetErrorTime().is_not_a_date_time()) << testCase.name;
    }
}

// The first row has no datasourceRefreshError and still reads, so that object is optional; once it
// is present, datasourceName is required. An unknown refreshType is refused, while a missing one
// is accepted, as the records read in the previous test show.
TEST(ErrorRecordsRead, RefusesMissingAndUnreadableMembers)
{
    CorTest::LogCapture log;
    const std::string good = R"("errorId": 1, "errorArguments": ["a"], "errorFormat": "f", "errorFormatUs": "f",
        "errorTime": "2024-01-01T00:00:00")";
    struct Case
    {
        std::string json;
        const char *failure;
    };
    // The row with the number 7 among its arguments also has x as its time. Its expected text
    // names errorArguments, so the arguments have to be checked before the time.
    const Case cases[] = {
        {"{" + good + "}", "ok"},
        {R"({"errorArguments": [], "errorFormat": "f", "errorFormatUs": "f", "errorTime": "2024-01-01T00:00:00"})",
            "0/Failed to read the JSON field: errorId because it does not exist."},
        {R"({"errorId": 1, "errorFormat": "f", "errorFormatUs": "f", "errorTime": "2024-01-01T00:00:00"})",
            "0/Failed to read the JSON field: errorArguments because it does not exist."},
        {R"({"errorId": 1, "errorArguments": [7], "errorFormat": "f", "errorFormatUs": "f", "errorTime": "x"})",
            R"(0/Failed to parse the JSON string: "errorArguments": "an element that is not a string")"},
        {R"({"errorId": 1, "errorArguments": [], "errorFormat": "f", "errorFormatUs": "f"})",
            "0/Failed to read the JSON field: errorTime because it does not exist."},
        {R"({"errorId": 1, "errorArguments": [], "errorFormat": "f", "errorFormatUs": "f", "errorTime": "today"})",
            R"(0/Failed to parse the JSON string: "errorTime": "today")"},
        {"{" + good + R"(, "datasourceRefreshError": {"datasourceUri": "/u"}})",
            "0/Failed to read the JSON field: datasourceName because it does not exist."},
        {"{" + good +
                R"(, "datasourceRefreshError": {"datasourceName": "n", "datasourceUri": "/u", "refreshType": "X"}})",
            "0/The data source refresh type: X is not supported."},
        {"{" + good +
                R"(, "datasourceRefreshError": {"datasourceName": "n", "datasourceUri": "/u", "connectionErrors": [1]}})",
            R"(0/Failed to parse the JSON string: "connectionErrors": "an element that is not an object")"},
    };
    for (const Case &testCase : cases) {
        DataSourceRefreshError read;
        EXPECT_EQ(FailureText([&] { read.FromJson(Parse(testCase.json)); }), testCase.failure) << testCase.json;
    }
    // The constructor accepts the unknown refresh type 7 and the failure comes only from
    // ToJsonText, so such a record can exist in memory but can't be written.
    DataSourceRefreshError unknownType(1, {}, TString(), TString(), TString(u"n"), TString(u"/u"), 7, 4, Time());
    EXPECT_EQ(
        FailureText([&] { unknownType.ToJsonText(); }), "0/The data source refresh type: Unknown is not supported.");
}

TEST(ErrorRecordsConnections, KeepsBothEntriesAndFindsTheLaterOne)
{
    // Entries with the same connection name don't replace each other. Index 0 gives the first one
    // added, while the search by ID returns the later one. The caption plays no part in the
    // search: the ID asked for has an empty caption, the entry found has second.
    DataSourceRefreshError error;
    error.AddConnectionError(ConnectionError(u"c", u"first", u"General", u"one"));
    error.AddConnectionError(ConnectionError(u"c", u"second", u"General", u"two"));
    EXPECT_EQ(error.GetConnectionErrorCount(), 2);
    EXPECT_EQ(error.FindConnectionError(DataConnectionID(TString(u"c"), TString()))->GetErrorMessage(), u"two");
    EXPECT_EQ(error.FindConnectionError(DataConnectionID(TString(u"d"), TString())), nullptr);
    // With two entries, -1 and 2 are both out of range and give a null pointer instead of a throw,
    // so a caller has to check the result.
    EXPECT_EQ(error.GetConnectionError(-1), nullptr);
    EXPECT_EQ(error.GetConnectionError(2), nullptr);
    EXPECT_EQ(error.GetConnectionError(0)->GetErrorMessage(), u"one");

    // The tag selects a copy that drops the error type name along with the entries but keeps the
    // number, so 48 stays with no name beside it.
    DataSourceRefreshError copy(TwoConnectionRecord(), DataSourceRefreshError::WithoutConnectionErrors());
    EXPECT_EQ(copy.GetConnectionErrorCount(), 0);
    EXPECT_TRUE(copy.GetErrorTypeName().empty());
    EXPECT_EQ(copy.GetErrorType(), 48u);
    EXPECT_EQ(copy.GetDataSourceUri(), u"/ds/sales");

    const DataConnectionRefreshError a(DataConnectionID(TString(u"a"), TString()), TString(u"x"), TString(u"m"));
    const DataConnectionRefreshError b(DataConnectionID(TString(u"b"), TString()), TString(u"x"), TString(u"m"));
    // The sign runs against the alphabet: a sorts before b, yet comparing a with b gives 1.
    EXPECT_EQ(a.Compare(b), 1);
    EXPECT_EQ(b.Compare(a), -1);
    // The type name x isn't refused; it gets the number 4.
    EXPECT_EQ(a.GetErrorType(), 4u);
}

// Two entries make the type 48, and a single entry passes on its own type. With no entry left, the
// data source's own clientErrorTypeName decides, and errorServerCode 5 is the last resort. In the
// third row the entry with an empty type name and the bare number 3 are both skipped without a
// failure, so LinkFailure gives 1 in spite of the code 5.
TEST(ErrorRecordsService, BuildsTheRefreshErrorOfAListedDataSource)
{
    CorTest::LogCapture log;
    const std::string head =
        R"("datasourceName": "n", "datasourceUri": "/u", "inErrorState": true, "errorServerCode": 5)";
    struct Case
    {
        const char *name;
        const char *members;
        uint32_t type;
        int connections;
    };
    const Case cases[] = {
        {"two entries",
            R"("connections": [{"name": "a", "clientErrorTypeName": "ConnectFailure", "clientErrorMessage": "x"},
            {"name": "b", "clientErrorTypeName": "General", "clientErrorMessage": "y"}])",
            48, 2},
        {"one entry", R"("connections": [{"name": "a", "clientErrorTypeName": "InvalidFilePath"}])", 47, 1},
        {"entry without a type name is not added", R"("clientErrorTypeName": "LinkFailure",
            "connections": [{"name": "a", "clientErrorTypeName": ""}, 3])",
            1, 0},
        {"nothing", R"("connections": [])", 5, 0},
    };
    for (const Case &testCase : cases) {
        const auto error =
            DataSourceRefreshError::FromDataSourceJson(Parse("{" + head + ", " + testCase.members + "}"));
        EXPECT_EQ(error->GetErrorType(), testCase.type) << testCase.name;
        EXPECT_EQ(error->GetConnectionErrorCount(), testCase.connections) << testCase.name;
        // The JSON built here has neither an error ID nor a refresh type, so the record falls back
        // to 0 and a full refresh.
        EXPECT_EQ(error->GetErrorId(), 0u) << testCase.name;
        EXPECT_EQ(error->GetRefreshType(), DataSource::kRefreshTypeFull) << testCase.name;
    }
    // The service's entries write the service's keys.
    const auto reported = DataSourceRefreshError::FromDataSourceJson(Parse("{" + head + ", " + cases[1].members + "}"));
    // The row used here has no clientErrorMessage; the entry writes it as an empty string and
    // doesn't leave the key out.
    EXPECT_EQ(JsonHelper::ToUtf8String(reported->GetConnectionError(0)->ToJson()),
        "{\n    \"name\": \"a\",\n    \"clientErrorTypeName\": \"InvalidFilePath\",\n    \"clientErrorMessage\": \"\"\n}");
    // FromJson has to take entries with these keys as well as those with connectionName and
    // errorMessage, and the entry must write the same keys again, or the two texts would differ.
    DataSourceRefreshError read;
    read.FromJson(Parse(reported->ToJsonText().toUtf8()));
    EXPECT_EQ(read.ToJsonText(), reported->ToJsonText());
}

// The first text is taken before SetError and must have no error key, not even a null. Later the
// nested object, printed by itself, must equal the text of a record standing alone, so the report
// may not alter it.
TEST(ErrorRecordsReport, WritesTheTimesAndTheErrorOnlyWhenSet)
{
    RefreshInformation report;
    report.SetStartTime(time_from_string("2024-06-01 08:00:00"));
    report.SetEndTime(time_from_string("2024-06-01 08:05:00"));
    EXPECT_EQ(report.ToJsonString().toUtf8(),
        "{\n    \"startTime\": \"2024-06-01T08:00:00\",\n    \"endTime\": \"2024-06-01T08:05:00\"\n}");
    report.SetError(std::make_shared<DataSourceRefreshError>(TwoConnectionRecord()));
    const JsonHelper::Object object = report.ToJson();
    JsonHelper::Object error;
    ASSERT_TRUE(JsonHelper::TryGetObject(object, TString(u"error"), error));
    EXPECT_EQ(JsonHelper::ToString(error), TwoConnectionRecord().ToJsonText());
}

TEST(ErrorRecordsBuilders, BuildTheRefreshErrorsOfFailedConnections)
{
    CorTest::LogCapture log;
    const ExceptionFactory &factory = *DataSyncExceptionFactorySingleton::GetInstance();
    DataSourceException connectFailure(TString(u"connection refused"), 3);
    connectFailure.StackMessage(TString(u"port 5432"));
    // The predicate decides whether a failure counts as a bad file path. The same exception is
    // built with both answers: never leaves type 3 and ConnectFailure, always turns them into 47
    // and InvalidFilePath.
    const auto never = [](const DataSourceException &) { return false; };
    const auto always = [](const DataSourceException &) { return true; };

    // The record is stamped with the time of its creation, so the test can only check a lower
    // bound taken before the call.
    const Time before = GetUtcNow();
    const auto single = RefreshErrorBuilders::CreateDataSourceRefreshError(factory, connectFailure, TString(u"Sales"),
        TString(u"/ds/s"), TString(u"pg"), TString(u"Sales DB"), DataSource::kRefreshTypeFull, never);
    EXPECT_EQ(single->GetErrorId(), 110u);
    // The stacked text is joined to the first message with a space and forms one argument.
    EXPECT_EQ(single->GetErrorArguments(),
        (std::vector<TString>{TString(u"/ds/s"), TString(u"connection refused port 5432")}));
    EXPECT_EQ(single->GetErrorFormat(), kFormat110);
    EXPECT_EQ(single->GetErrorFormatUs(), kFormat110);
    EXPECT_EQ(single->GetErrorType(), 3u);
    EXPECT_EQ(single->GetErrorTypeName(), u"ConnectFailure");
    EXPECT_GE(single->GetErrorTime(), before);
    ASSERT_EQ(single->GetConnectionErrorCount(), 1);
    EXPECT_EQ(single->GetConnectionError(0)->GetConnection().GetName(), u"pg");
    EXPECT_EQ(single->GetConnectionError(0)->GetConnection().GetCaption(), u"Sales DB");
    EXPECT_EQ(single->GetConnectionError(0)->GetErrorTypeName(), u"ConnectFailure");
    EXPECT_EQ(single->GetConnectionError(0)->GetErrorMessage(), u"connection refused port 5432");

    const auto filePath = RefreshErrorBuilders::CreateDataSourceRefreshError(factory, connectFailure, TString(u"Sales"),
        TString(u"/ds/s"), TString(u"pg"), TString(u"Sales DB"), DataSource::kRefreshTypeFull, always);
    EXPECT_EQ(filePath->GetErrorType(), 47u);
    EXPECT_EQ(filePath->GetConnectionError(0)->GetErrorTypeName(), u"InvalidFilePath");

    // Here the connection names and captions come from the exceptions, not from parameters, so
    // they must be set before the call. The predicate is applied to each exception: type 4 becomes
    // InvalidFilePath, type 3 keeps ConnectFailure. The record as a whole gets 48, and multiple
    // errors stands in for the message.
    DataSourceException second(TString(u"no such file"), 4);
    second.SetConnectionName(TString(u"sheet"));
    second.SetDataSourceCaption(TString(u"Book"));
    connectFailure.SetConnectionName(TString(u"pg"));
    const auto several = RefreshErrorBuilders::CreateDataSourceRefreshErrorFromErrors(factory, {connectFailure, second},
        TString(u"Sales"), TString(u"/ds/s"), DataSource::kRefreshTypeIncremental,
        [](const DataSourceException &exception) { return exception.GetType() == 4; });
    EXPECT_EQ(several->GetErrorType(), 48u);
    EXPECT_EQ(several->GetErrorArguments(), (std::vector<TString>{TString(u"/ds/s"), TString(u"multiple errors")}));
    ASSERT_EQ(several->GetConnectionErrorCount(), 2);
    EXPECT_EQ(several->GetConnectionError(0)->GetConnection().GetName(), u"pg");
    EXPECT_EQ(several->GetConnectionError(0)->GetErrorTypeName(), u"ConnectFailure");
    EXPECT_EQ(several->GetConnectionError(1)->GetConnection().GetName(), u"sheet");
    EXPECT_EQ(several->GetConnectionError(1)->GetConnection().GetCaption(), u"Book");
    EXPECT_EQ(several->GetConnectionError(1)->GetErrorTypeName(), u"InvalidFilePath");

    // The builders log nothing; an empty predicate is a programming error.
    EXPECT_TRUE(log.Lines("error").empty());
    EXPECT_THROW(RefreshErrorBuilders::CreateDataSourceRefreshError(factory, connectFailure, TString(), TString(),
                     TString(), TString(), 0, RefreshErrorBuilders::InvalidFilePathPredicate()),
        std::bad_function_call);

    // This call gets a type number and a message but no connection, so the attached record has no
    // entries. The exception's message is the format with both arguments filled in.
    const DataSourceRefreshException exception = RefreshErrorBuilders::CreateDataSourceRefreshExceptionWithError(
        factory, TString(u"Sales"), TString(u"/ds/s"), DataSource::kRefreshTypeFull, 47, TString(u"file missing"));
    EXPECT_EQ(exception.GetCategory(), 15u);
    EXPECT_EQ(exception.GetMessage(), u"Failed to refresh data source: /ds/s due to the following error: file missing");
    ASSERT_NE(exception.GetRefreshError(), nullptr);
    EXPECT_EQ(exception.GetRefreshError()->GetErrorType(), 47u);
    EXPECT_EQ(exception.GetRefreshError()->GetErrorArguments(),
        (std::vector<TString>{TString(u"/ds/s"), TString(u"file missing")}));
    EXPECT_EQ(exception.GetRefreshError()->GetConnectionErrorCount(), 0);
    // The capture held no errors at the check above, so the one line comes from creating the
    // exception.
    EXPECT_EQ(log.Lines("error").size(), 1u);
}

} // namespace
