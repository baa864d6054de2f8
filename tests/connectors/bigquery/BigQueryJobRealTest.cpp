/*
 * Runs BigQueryRequestor against a scripted service and checks both the rows and the requests that
 * fetched them. A query is first posted to the queries endpoint. If that answer holds every row,
 * it is used as it is; an unfinished query is polled and its rows are then read in ranges. A
 * result that is too large, or a forced spool, goes through a job into a temporary table that
 * lives as long as the returned tuple source. Queries and failures must be scripted before the
 * run. Recorded requests add up until they are cleared, and sleeps are recorded instead of waited
 * for.
 */
#include "connectors/bigquery/BigQueryRequestor.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TSystem.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "tests/support/GoogleStandinFixture.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace {

using CorStandin::BigQueryQuery;
using CorStandin::BigQueryRow;
using CorStandin::RecordedRequest;
using CorStandin::ScriptedReply;

// Only "i" is REQUIRED. The other fields name no mode, so the columns made from them must not
// claim to know whether they hold nulls.
const char *const kTypedFields = R"([
    {"name": "i", "type": "INTEGER", "mode": "REQUIRED"},
    {"name": "f", "type": "FLOAT"},
    {"name": "s", "type": "STRING"},
    {"name": "t", "type": "TIMESTAMP"},
    {"name": "d", "type": "DATE"},
    {"name": "n", "type": "NUMERIC"}])";

class BigQueryJobStandin : public CorTest::GoogleStandinFixture
{
protected:
    void SetUp() override
    {
        GoogleStandinFixture::SetUp();
        // The base is set up first, because the requestor is built from the attributes it holds.
        requestor = RefCntPtr<BigQueryRequestor>(new BigQueryRequestor(attributes, nullptr));
        // Replaces the real sleep, so the polls take no time and their intervals can be checked.
        // onSleep runs while sleepMutex is held, so a callback must not call Sleeps(): the mutex
        // is not recursive and would deadlock.
        TSystem::SetSleepForTesting([this](std::uint32_t milliseconds) {
            std::lock_guard<std::mutex> lock(sleepMutex);
            sleeps.push_back(milliseconds);
            if (onSleep)
                onSleep();
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it has to be removed before the fixture goes away.
        TSystem::SetSleepForTesting(nullptr);
        GoogleStandinFixture::TearDown();
    }

    // Makes one integer column with the values 0 to count - 1, so that a lost, repeated or
    // misplaced row shows up when compared with Sequence(count).
    static BigQueryQuery Numbers(std::size_t count)
    {
        BigQueryQuery query;
        query.schemaFields = R"([{"name": "k", "type": "INTEGER"}])";
        for (std::size_t row = 0; row < count; ++row)
            query.rows.push_back({std::to_string(row)});
        return query;
    }
    // The first column of every row, in order.
    static std::vector<std::string> FirstCells(const RefCntPtr<TupleSource> &tuples)
    {
        std::vector<std::string> cells;
        // Reads the source to its end, so it can be used once per source. A null source gives an
        // empty list, which fails the comparison instead of crashing.
        while (tuples && tuples->HasMoreTuples())
            cells.push_back(std::to_string(tuples->NextTuple()->GetDataValue(0).GetInt()));
        return cells;
    }
    static std::vector<std::string> Sequence(std::size_t count)
    {
        std::vector<std::string> cells;
        for (std::size_t row = 0; row < count; ++row)
            cells.push_back(std::to_string(row));
        return cells;
    }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const RecordedRequest &request : ApiRequests())
            calls.push_back(request.method + " " + request.path);
        return calls;
    }
    // Returns a copy of the first request whose path ends in pathEnd. The length is compared
    // first, because the subtraction after it would wrap around for a shorter path. "/jobs" finds
    // the insert but not a request for one job, whose path goes on with its id.
    std::optional<RecordedRequest> FindCall(const std::string &method, const std::string &pathEnd) const
    {
        for (const RecordedRequest &request : ApiRequests())
            if (request.method == method && request.path.size() >= pathEnd.size() &&
                request.path.compare(request.path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0)
                return request;
        return std::nullopt;
    }
    static boost::json::value Body(const RecordedRequest &request) { return boost::json::parse(request.body); }
    // The columns go both ways: the caller's expected columns go in, and the columns of the result
    // come back. The run uses config as the test has left it by then.
    RefCntPtr<TupleSource> Run(const std::string &query, std::vector<MetadataRecord> &columns)
    {
        return requestor->RunQuery(TString(u"p"), TString::fromUtf8(query), columns, config);
    }
    std::vector<std::uint32_t> Sleeps()
    {
        std::lock_guard<std::mutex> lock(sleepMutex);
        return sleeps;
    }

    RefCntPtr<BigQueryRequestor> requestor;
    BigQueryRequestConfig config;
    std::mutex sleepMutex;
    std::vector<std::uint32_t> sleeps;
    std::function<void()> onSleep;
};

TEST_F(BigQueryJobStandin, ASmallResultIsReadFromTheFirstAnswerWithTypedCells)
{
    // Quotes, a backslash, a line break and a NUL travel as one JSON string.
    const std::string text = std::string("SELECT \"a\", 'b' FROM [t] WHERE x = '\\\\'\n") + '\0' + "--end";
    BigQueryQuery query;
    query.schemaFields = kTypedFields;
    // A NUMERIC cell has no local type to be read as; only its NULL is read here.
    query.rows = {{"9223372036854775807", "NaN", "it's", "1.7e9", "2024-02-29", std::nullopt},
        {"-9223372036854775808", "-Infinity", std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
    google.AddQuery(text, query);
    // The caller expects "s", the third field of the schema, so the order of the columns must
    // differ from that of the schema.
    std::vector<MetadataRecord> columns{MetadataRecord(MetadataRecordClass::Column, TString(u"s"), 130, DT_STRING)};
    const RefCntPtr<TupleSource> tuples = Run(text, columns);
    ASSERT_TRUE(tuples);
    // One request and nothing else: no poll and no separate read of the rows.
    ASSERT_EQ(Calls(), std::vector<std::string>{"POST /bigquery/v2/projects/p/queries"});
    const boost::json::object body = Body(ApiRequests()[0]).as_object();
    EXPECT_EQ(body.at("query").as_string(), text);
    EXPECT_TRUE(body.at("useLegacySql").is_bool());
    EXPECT_EQ(body.at("maxResults").as_int64(), 100);
    // The first request sets no timeout and so lets the service wait for the result. The spooling
    // tests below look for a timeout of 0, which asks for the job without waiting.
    EXPECT_FALSE(body.contains("timeoutMs"));

    // The expected column keeps its place; the others follow in schema order.
    std::vector<std::string> names;
    for (const MetadataRecord &column : columns)
        names.push_back(column.GetRemoteAlias().toUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"s", "i", "f", "t", "d", "n"}));
    // Column 1 is "i", since "s" moved to the front. REQUIRED makes it known to hold no nulls,
    // while "f" at column 2 leaves the question open.
    EXPECT_TRUE(columns[1].HasContainsNull());
    EXPECT_FALSE(columns[1].GetContainsNull());
    EXPECT_FALSE(columns[2].HasContainsNull());
    // A special value yields an empty string, so an attribute that was not set fails its
    // comparison instead of being read as text.
    const auto attribute = [&](std::size_t column, const char16_t *name) {
        const DataValue value = columns[column].GetAttribute(TString(name));
        return value.IsSpecial() ? std::string() : value.GetString().toUtf8();
    };
    // Column 5 is the NUMERIC field, which has no matching local type and is marked as unknown.
    EXPECT_EQ(attribute(5, MetadataRecordAttributes::attrDebugRemoteType), "UNKNOWN");
    EXPECT_EQ(columns[5].GetLocalType(), 8);
    EXPECT_EQ(attribute(1, MetadataRecordAttributes::attrDebugRemoteType), "INTEGER");
    EXPECT_EQ(attribute(3, MetadataRecordAttributes::attrHintDecodeBinder),
        TString(MetadataRecordAttributes::valueDecodeDatetimeAsCharRealEpoch).toUtf8());
    EXPECT_EQ(attribute(4, MetadataRecordAttributes::attrHintDecodeBinder),
        TString(MetadataRecordAttributes::valueDecodeDateMulti).toUtf8());

    ASSERT_EQ(tuples->GetColumnCount(), 6u);
    ASSERT_TRUE(tuples->HasMoreTuples());
    RefCntPtr<Tuple> row = tuples->NextTuple();
    EXPECT_EQ(row->GetDataValue(0).GetString().toUtf8(), "it's");
    // The largest 64-bit integer shows that the cell is not read through a double, which would
    // round it up to 9223372036854775808.
    EXPECT_EQ(row->GetDataValue(1).GetInt(), INT64_MAX);
    // NaN is unequal even to itself, so it needs isnan rather than a comparison.
    EXPECT_TRUE(std::isnan(row->GetDataValue(2).GetReal()));
    EXPECT_EQ(row->GetDataValue(3).GetDataType(), DT_DATETIME);
    EXPECT_EQ(row->GetDataValue(4).GetDataType(), DT_DATE);
    row = tuples->NextTuple();
    EXPECT_TRUE(row->GetDataValue(0).IsNull());
    // A null cell still carries the type of its column.
    EXPECT_EQ(row->GetDataValue(0).GetDataType(), DT_STRING);
    EXPECT_EQ(row->GetDataValue(1).GetInt(), INT64_MIN);
    EXPECT_EQ(row->GetDataValue(2).GetReal(), -INFINITY);
    EXPECT_TRUE(row->GetDataValue(3).IsNull());
    EXPECT_FALSE(tuples->HasMoreTuples());
    // Reading to the end caused no further request, so the rows came from the first answer.
    EXPECT_EQ(ApiRequests().size(), 1u);

    // Every call carries a token the endpoint handed out; no secret reaches the log.
    const std::vector<std::string> issued = google.IssuedAccessTokens();
    ASSERT_EQ(issued.size(), 1u);
    for (const RecordedRequest &request : ApiRequests())
        EXPECT_EQ(request.Header("Authorization"), "Bearer " + issued[0]);
    const std::string log = Log();
    for (const std::string &secret : {std::string(kRefreshToken), std::string(kClientSecret), issued[0]})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(BigQueryJobStandin, AnUnfinishedQueryIsPolledAndItsRowsReadByPartitions)
{
    BigQueryQuery query = Numbers(250);
    // The service reports the query as unfinished twice, which gives two waits of 1000 ms and two
    // polls.
    query.pollsUntilComplete = 2;
    google.AddQuery("slow", query);
    config.fetchRowSize = 100;
    std::vector<MetadataRecord> columns;
    // The rows must come out in order across the ranges, however the requests for them were sent.
    EXPECT_EQ(FirstCells(Run("slow", columns)), Sequence(250));
    EXPECT_EQ(Sleeps(), (std::vector<std::uint32_t>{1000, 1000}));
    std::vector<std::string> polls;
    std::vector<std::string> ranges;
    for (const RecordedRequest &request : ApiRequests()) {
        if (request.method != "GET")
            continue;
        // Reads of rows carry a start index and polls do not. Each poll asks for 0 rows, so it
        // learns the state of the job without fetching data.
        if (request.QueryValue("startIndex"))
            ranges.push_back(*request.QueryValue("startIndex") + "+" + *request.QueryValue("maxResults"));
        else
            polls.push_back(request.QueryValue("maxResults").value_or("none"));
    }
    // Sorted because the ranges may be requested in any order. With 250 rows and a fetch size of
    // 100 they are 0+100, 100+100 and 200+50.
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(polls, (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(ranges, (std::vector<std::string>{"0+100", "100+100", "200+50"}));
}

// An answer that holds only part of the rows is not continued: the rows are read again from the
// start by ranges. With 80 rows and pages of 60, the first answer brings 60, and the range then
// takes two pages of 60 and 20, which makes three requests.
TEST_F(BigQueryJobStandin, AFirstAnswerIsKeptOnlyWhenItHoldsEveryRow)
{
    struct Case
    {
        const char *name;
        std::size_t rows;
        std::size_t pageRows;
        std::size_t requests;
    } cases[] = {
        {"all 100 rows at once", 100, 1000, 1},
        {"101 rows", 101, 1000, 3}, // the first answer, then two partitions of 100
        // The first answer, then the range of 80 rows in two pages of at most 60.
        {"a short first page with a token", 80, 60, 3},
        {"no rows", 0, 1000, 1},
    };
    config.fetchRowSize = 100;
    for (const Case &row : cases) {
        // The requests are cleared so that each case counts its own.
        google.Server().ClearRequests();
        google.SetPageLimits(1000, row.pageRows);
        google.AddQuery(row.name, Numbers(row.rows));
        std::vector<MetadataRecord> columns;
        EXPECT_EQ(FirstCells(Run(row.name, columns)), Sequence(row.rows)) << row.name;
        EXPECT_EQ(ApiRequests().size(), row.requests) << row.name;
    }
}

// Follows a spooled result through its whole life: the refusal, the job that writes the table, the
// expiration, the reading and the deletion.
TEST_F(BigQueryJobStandin, ATooLargeResultIsSpooledToATableThatExpiresAndIsDeleted)
{
    struct Case
    {
        const char *name;
        bool insertDone;
        // Waits for the spool job are 10000 ms, longer than the 1000 ms between query polls. One
        // is expected when the job is still running after the insert, and none when the insert
        // already reports it done.
        std::vector<std::uint32_t> sleeps;
    } cases[] = {{"polled", false, {10000}}, {"done at insert", true, {}}};
    for (const Case &row : cases) {
        google.Server().ClearRequests();
        {
            std::lock_guard<std::mutex> lock(sleepMutex);
            sleeps.clear();
        }
        BigQueryQuery query = Numbers(30);
        query.responseTooLarge = true;
        query.insertDone = row.insertDone;
        query.pollsUntilComplete = 1;
        google.AddQuery(row.name, query);
        std::vector<MetadataRecord> columns;
        RefCntPtr<TupleSource> tuples = Run(row.name, columns);
        EXPECT_EQ(Sleeps(), row.sleeps) << row.name;

        // A second queries request without waiting names the job and its anonymous table.
        const std::vector<RecordedRequest> requests = ApiRequests();
        // The order is fixed: the query that is refused as too large, the same query without
        // waiting, a read of its job to learn the anonymous table, and then the insert.
        ASSERT_GE(requests.size(), 4u) << row.name;
        EXPECT_FALSE(Body(requests[0]).as_object().contains("timeoutMs"));
        EXPECT_EQ(Body(requests[1]).as_object().at("timeoutMs").as_int64(), 0);
        EXPECT_EQ(requests[2].method, "GET");
        EXPECT_EQ(requests[2].pathSegments[4], "jobs");
        // The path is bigquery, v2, projects, p, jobs and the id, so the id is segment 5.
        const std::string anonymousJob = requests[2].pathSegments[5];
        const std::optional<RecordedRequest> insert = FindCall("POST", "/jobs");
        ASSERT_TRUE(insert) << row.name;
        const boost::json::object configuration = Body(*insert).at("configuration").at("query").as_object();
        EXPECT_TRUE(configuration.at("allowLargeResults").as_bool());
        // With WRITE_EMPTY the job fails rather than overwrites if the table already has rows.
        EXPECT_EQ(configuration.at("writeDisposition").as_string(), "WRITE_EMPTY");
        const boost::json::object destination = configuration.at("destinationTable").as_object();
        // The spool table goes into the dataset of the anonymous result table, so no dataset of
        // the user is touched.
        EXPECT_EQ(destination.at("datasetId").as_string(), "_anon0001");
        const std::string table(destination.at("tableId").as_string());
        // Table names here hold only letters, digits and underscores. A job id may contain dashes,
        // which is why the name takes just the part before the first one.
        EXPECT_EQ(table.find_first_not_of("_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos)
            << table;
        EXPECT_NE(table.find("_spool_" + anonymousJob.substr(0, anonymousJob.find('-'))), std::string::npos) << table;

        // The table expires a day after the job's creation, also when the insert says DONE.
        const std::optional<CorStandin::BigQueryTable> spool = google.FindTable("p", "_anon0001", table);
        ASSERT_TRUE(spool) << row.name;
        ASSERT_TRUE(spool->expirationTime) << row.name;
        // Times are in milliseconds: 24 * 60 * 60 * 1000 = 86400000. The service holds the
        // expiration as a decimal string.
        EXPECT_EQ(*spool->expirationTime, std::to_string(spool->creationTime + 86400000)) << row.name;

        EXPECT_EQ(FirstCells(tuples), Sequence(30)) << row.name;
        EXPECT_TRUE(FindCall("GET", "/tables/" + table + "/data")) << row.name;
        // Reading the last row does not delete the table; letting go of the source below does.
        EXPECT_FALSE(FindCall("DELETE", "/tables/" + table)) << row.name;
        tuples.reset();
        EXPECT_TRUE(FindCall("DELETE", "/tables/" + table)) << row.name;
        EXPECT_FALSE(google.FindTable("p", "_anon0001", table)) << row.name;
    }
}

TEST_F(BigQueryJobStandin, ForcedSpoolingSkipsTheQueriesResultAndAMissingTableIsOnlyWarned)
{
    google.AddQuery("forced", Numbers(5));
    config.forceSpool = true;
    std::vector<MetadataRecord> columns;
    RefCntPtr<TupleSource> tuples = Run("forced", columns);
    const std::vector<RecordedRequest> requests = ApiRequests();
    ASSERT_GE(requests.size(), 2u);
    // With a forced spool the very first request already has the timeout of 0, so no time is spent
    // waiting for a result that would not be used.
    EXPECT_EQ(Body(requests[0]).as_object().at("timeoutMs").as_int64(), 0);
    // Exactly one queries request: the attempt that could be refused as too large is left out.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                  [](const RecordedRequest &request) { return request.path.find("/queries") != std::string::npos; }),
        1);
    ASSERT_TRUE(FindCall("POST", "/jobs"));
    EXPECT_EQ(FirstCells(tuples), Sequence(5));
    // The table is gone before the source lets it go: the deletion is warned of, nothing fails.
    google.Fail("DELETE", "/bigquery/v2/projects/*/datasets/*/tables/*",
        ScriptedReply::Json(404, R"({"error":{"code":404,"message":"Not found: Table"}})"));
    // The deletion runs while the source is being released, where an exception could not be
    // handled by the reader, so the failure goes to the log.
    tuples.reset();
    EXPECT_NE(Log().find("BigQuerySpoolJob::DeleteTemporaryTable: Unable to delete the temporary table named"),
        std::string::npos);
}

TEST_F(BigQueryJobStandin, ASpoolJobWithNoCreationTimeGetsNoExpiration)
{
    google.AddQuery("forced", Numbers(1));
    CorStandin::BigQueryTable kept;
    kept.schemaFields = R"([{"name": "k", "type": "INTEGER"}])";
    // The row 7 differs from the 0 that the query itself would return, so it shows which table was
    // read.
    kept.rows = {{"7"}};
    google.AddTable("p", "d", "kept", kept);
    // Answers with a destination table and a state but with no creation time, on which the
    // expiration would be based.
    const auto status = [](const char *state) {
        return ScriptedReply::Json(200,
            std::string(R"({"configuration":{"query":{"destinationTable":{"datasetId":"d","tableId":"kept"}}},)") +
                R"("status":{"state":")" + state + R"("}})");
    };
    // Scripted replies to the same method and path are used in the order they are added, so these
    // two GET replies must keep their places around the insert.
    google.Fail("GET", "/bigquery/v2/projects/*/jobs/*", status("DONE")); // the queries job's table
    // RUNNING makes the requestor poll the job, and that poll takes the second GET reply.
    google.Fail("POST", "/bigquery/v2/projects/*/jobs",
        ScriptedReply::Json(200, R"({"jobReference":{"jobId":"job_s"},"status":{"state":"RUNNING"}})"));
    google.Fail("GET", "/bigquery/v2/projects/*/jobs/*", status("DONE")); // the spool job's poll
    config.forceSpool = true;
    std::vector<MetadataRecord> columns;
    RefCntPtr<TupleSource> tuples = Run("forced", columns);
    EXPECT_EQ(FirstCells(tuples), std::vector<std::string>{"7"});
    // The expiration would be set by patching the table. Without a creation time no patch is sent,
    // and the log says why.
    EXPECT_FALSE(FindCall("PATCH", "/tables/kept"));
    EXPECT_FALSE(google.FindTable("p", "d", "kept")->expirationTime);
    EXPECT_NE(Log().find("The service did not say when job 'job_s' was created"), std::string::npos);
    // A table with no expiration depends on this deletion alone, so releasing the source must
    // still remove it.
    tuples.reset();
    EXPECT_FALSE(google.FindTable("p", "d", "kept"));
}

TEST_F(BigQueryJobStandin, ACancelDuringAPollDeletesTheSpoolTable)
{
    BigQueryQuery query = Numbers(3);
    query.responseTooLarge = true;
    query.pollsUntilComplete = 1000000; // never completes
    google.AddQuery("endless", query);
    // Sets a cancel event for the length of the test; the next line fetches the current one, so
    // that signalling it reaches the running query.
    CancelEventScope token(RefCntPtr<TCancelEvent>(new TCancelEvent()));
    const RefCntPtr<TCancelEvent> waiter = CancelMgr::GetCancelEvent();
    std::size_t polls = 0;
    // The signal comes during the third sleep, that is, in the middle of a wait for the spool job
    // and not before the job exists.
    onSleep = [&] {
        if (++polls == 3)
            waiter->Signal();
    };
    std::vector<MetadataRecord> columns;
    EXPECT_THROW(Run("endless", columns), CorvaneCancelException);
    // No fourth sleep follows, so the cancel is noticed before the next wait begins.
    EXPECT_EQ(polls, 3u);
    const std::optional<RecordedRequest> insert = FindCall("POST", "/jobs");
    ASSERT_TRUE(insert);
    const std::string table(
        Body(*insert).at("configuration").at("query").at("destinationTable").at("tableId").as_string());
    // Run threw and returned no source that could delete the table later, so the cancel path has
    // to do it.
    EXPECT_TRUE(FindCall("DELETE", "/tables/" + table));
    EXPECT_FALSE(google.FindTable("p", "_anon0001", table));
    EXPECT_NE(Log().find("BigQueryRequestor::CancelQuery: Request to cancel job id"), std::string::npos);
}

// Both ways must give the same names and types. Standard SQL uses a dry run, which starts no job
// to wait for; legacy SQL runs the query but asks for no rows.
TEST_F(BigQueryJobStandin, MetadataComesFromADryRunOrAPolledLegacyQuery)
{
    BigQueryQuery query;
    query.schemaFields = R"([{"name": "a", "type": "STRING"}, {"name": "b", "type": "DATE", "mode": "REQUIRED"}])";
    query.pollsUntilComplete = 1;
    google.AddQuery("q", query);
    const auto names = [](const std::vector<MetadataRecord> &records) {
        std::vector<std::pair<std::string, int>> got;
        for (const MetadataRecord &record : records)
            got.emplace_back(record.GetRemoteName().toUtf8(), record.GetLocalType());
        return got;
    };
    const std::vector<std::pair<std::string, int>> expected{{"a", DT_STRING}, {"b", DT_DATE}};

    config.useLegacySql = false;
    EXPECT_EQ(names(requestor->ReadCustomSqlMetadata(TString(u"p"), TString(u"q"), config)), expected);
    ASSERT_EQ(Calls(), std::vector<std::string>{"POST /bigquery/v2/projects/p/jobs"});
    const boost::json::object configuration = Body(ApiRequests()[0]).at("configuration").as_object();
    EXPECT_TRUE(configuration.at("dryRun").as_bool());
    EXPECT_FALSE(configuration.at("query").at("useLegacySql").as_bool());
    // The query is scripted to need one poll, so an empty list shows that the dry run did not wait
    // for it.
    EXPECT_TRUE(Sleeps().empty());

    google.Server().ClearRequests();
    config.useLegacySql = true;
    EXPECT_EQ(names(requestor->ReadCustomSqlMetadata(TString(u"p"), TString(u"q"), config)), expected);
    const std::vector<RecordedRequest> requests = ApiRequests();
    ASSERT_EQ(requests.size(), 2u);
    // Zero rows are asked for in the query and again in the poll, since only the schema is wanted.
    EXPECT_EQ(Body(requests[0]).at("maxResults").as_int64(), 0);
    EXPECT_EQ(requests[1].QueryValue("maxResults"), "0");
    EXPECT_EQ(Sleeps(), std::vector<std::uint32_t>{1000});
}

// Malformed answers with status 200 must fail with type 4 and name the request and the member at
// fault. They must not pass as an empty result.
TEST_F(BigQueryJobStandin, FailuresKeepTheirTypeAndNameWhatIsWrong)
{
    google.AddQuery("q", Numbers(1));
    struct Case
    {
        const char *name;
        unsigned status;
        std::string body;
        int type;
        std::string says;
    } cases[] = {
        {"rate limit alone", 403,
            R"({"error":{"code":403,"message":"Slow down","errors":[{"reason":"rateLimitExceeded","message":"Slow down"}]}})",
            11, LookupTStr(792874619).toUtf8()},
        {"no decimal row count", 200, R"({"jobReference":{"jobId":"j1"},"jobComplete":true,"totalRows":"12x"})", 4,
            "POST /bigquery/v2/projects/p/queries: the member \"totalRows\" is not a decimal count."},
        {"no job id", 200, R"({"jobComplete":false})", 4,
            "POST /bigquery/v2/projects/p/queries: the answer has no member \"jobReference.jobId\"."},
        {"no row count", 200, R"({"jobReference":{"jobId":"j1"},"jobComplete":true})", 4, "\"totalRows\""},
        {"not JSON", 200, "<html>", 4, "POST /bigquery/v2/projects/p/queries: the answer is not a JSON object."},
    };
    for (const Case &row : cases) {
        // The scripted reply takes the place of the answer to this row's request, so each row adds
        // its own.
        google.Fail("POST", "/bigquery/v2/projects/*/queries", ScriptedReply::Json(row.status, row.body));
        std::vector<MetadataRecord> columns;
        try {
            Run("q", columns);
            ADD_FAILURE() << row.name;
        } catch (const DataSourceException &error) {
            EXPECT_EQ(error.GetType(), row.type) << row.name;
            // The expected text may be any part of the message; the row without a count checks
            // just the name of the member.
            EXPECT_NE(error.GetMessage().toUtf8().find(row.says), std::string::npos)
                << row.name << ": " << error.GetMessage().toUtf8();
        }
    }

    // A spool job that ends in an error raises the error's own type.
    BigQueryQuery failing = Numbers(2);
    // Takes the long way to an error: the result is too large, the spool job is polled once, and
    // the job then ends with the error. Its type comes from the wording, as no HTTP request has
    // failed.
    failing.responseTooLarge = true;
    failing.pollsUntilComplete = 1;
    failing.jobError = "Resources exceeded during query execution.";
    failing.jobErrorReason = "resourcesExceeded";
    google.AddQuery("heavy", failing);
    std::vector<MetadataRecord> columns;
    try {
        Run("heavy", columns);
        ADD_FAILURE() << "the job error was not raised";
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetType(), 11);
    }
}

TEST_F(BigQueryJobStandin, ARefusedTokenIsRefreshedOnceAndASecondRefusalFails)
{
    google.AddQuery("q", Numbers(2));
    std::vector<MetadataRecord> columns;
    EXPECT_EQ(FirstCells(Run("q", columns)), Sequence(2));
    // The next request is refused with the old token. The requestor gets a new one and repeats the
    // request, so the rows arrive and two tokens have been issued.
    google.ExpireAccessTokens();
    EXPECT_EQ(FirstCells(Run("q", columns)), Sequence(2));
    EXPECT_EQ(google.IssuedAccessTokens().size(), 2u);

    const std::string refusal =
        R"({"error":{"code":401,"message":"Invalid Credentials","errors":[{"reason":"authError","message":"Invalid Credentials"}]}})";
    // Two refusals are needed: the first is answered with a new token and a repeat, and only the
    // second reaches the caller.
    google.Fail("POST", "/bigquery/v2/projects/*/queries", ScriptedReply::Json(401, refusal));
    google.Fail("POST", "/bigquery/v2/projects/*/queries", ScriptedReply::Json(401, refusal));
    try {
        Run("q", columns);
        FAIL() << "a second refusal was not raised";
    } catch (const DataSourceException &error) {
        EXPECT_EQ(error.GetType(), 22);
    }
    // Two tokens from before and one from the single refresh; a fourth would mean that the second
    // refusal was retried as well.
    EXPECT_EQ(google.IssuedAccessTokens().size(), 3u);
}

} // namespace
