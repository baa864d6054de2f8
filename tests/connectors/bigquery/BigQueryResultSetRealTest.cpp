#include "connectors/bigquery/BigQueryRequestor.h"
#include "connectors/bigquery/BigQueryResultSetSource.h"
#include "platform/cordata/JSONTupleSource.h"
#include "tests/support/GoogleStandinFixture.h"

#include <gtest/gtest.h>

namespace {

using CorStandin::BigQueryTable;
using CorStandin::RecordedRequest;

class BigQueryResultSetStandin : public CorTest::GoogleStandinFixture
{
protected:
    void SetUp() override
    {
        GoogleStandinFixture::SetUp();
        requestor = RefCntPtr<BigQueryRequestor>(new BigQueryRequestor(attributes, nullptr));
    }
    void AddRows(std::size_t count)
    {
        BigQueryTable table;
        // Every cell holds its own row index as text, so a lost, repeated or swapped row shows in
        // the value itself.
        for (std::size_t row = 0; row < count; ++row)
            table.rows.push_back({std::to_string(row)});
        google.AddTable("p", "d", "t", table);
    }
    RefCntPtr<JSONRequestInfo> DataRequest()
    {
        // The 1000 is only a starting value: the ranges the tests expect carry 10000, 6000 or
        // 2000, so the source puts its own maxResults on its requests.
        return requestor->Get({TString(u"projects"), TString(u"p"), TString(u"datasets"), TString(u"d"),
                                  TString(u"tables"), TString(u"t"), TString(u"data")},
            {{TString(u"maxResults"), TString(u"1000")}}, true);
    }
    RefCntPtr<JSONPayloadSource> Partitioned(uint64_t totalRows, uint64_t size, uint8_t atOnce)
    {
        BigQueryJobInfo info;
        info.totalRows = totalRows;
        return RefCntPtr<JSONPayloadSource>(new BigQueryPartitionedResultSetSource(
            DataRequest(), info, TString(), requestor->GetAccessToken(), size, atOnce, true));
    }
    static std::vector<std::string> Cells(const RefCntPtr<JSONPayloadSource> &source)
    {
        JSONTupleSource tuples(
            {JSONTupleBinding(0, TString(u"c"), TString(u"rows"), TString(u"f[0].v"), DT_STRING)}, source);
        std::vector<std::string> cells;
        while (tuples.HasMoreTuples())
            cells.push_back(tuples.NextTuple()->GetDataValue(0).GetString().toUtf8());
        return cells;
    }
    std::vector<std::pair<std::string, std::string>> Ranges() const
    {
        std::vector<std::pair<std::string, std::string>> ranges;
        for (const RecordedRequest &request : ApiRequests())
            ranges.emplace_back(*request.QueryValue("startIndex"), *request.QueryValue("maxResults"));
        // Requests sent at once may be recorded in any order, so they are sorted before comparing.
        // The sort is by text, which agrees with number order for the start values used here.
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }

    RefCntPtr<BigQueryRequestor> requestor;
};

TEST_F(BigQueryResultSetStandin, ReadsPartitionsAtOnceAndHandsRowsOutInOrder)
{
    AddRows(25000);
    // 25000 rows in partitions of 10000 make three ranges, the last of 5000, and ten may run at
    // once. The fourth request waited for is one that ApiRequests leaves out, since Ranges finds
    // only three.
    const RefCntPtr<JSONPayloadSource> source = Partitioned(25000, 10000, 10);
    // All three ranges are asked for before the first row is read.
    ASSERT_TRUE(google.Server().WaitForRequestCount(4, std::chrono::seconds(30)));
    const std::vector<std::string> cells = Cells(source);
    ASSERT_EQ(cells.size(), 25000u);
    for (std::size_t row = 0; row < cells.size(); ++row)
        ASSERT_EQ(cells[row], std::to_string(row));
    EXPECT_EQ(Ranges(),
        (std::vector<std::pair<std::string, std::string>>{{"0", "10000"}, {"10000", "10000"}, {"20000", "5000"}}));
}

TEST_F(BigQueryResultSetStandin, AShortPageContinuesFromTheFirstMissingRow)
{
    AddRows(10000);
    // The server now hands out at most 4000 rows a page. The one partition gets rows 0 to 3999,
    // asks for 6000 from 4000, gets 4000 again, and asks for the last 2000 from 8000.
    google.SetPageLimits(1000, 4000);
    EXPECT_EQ(Cells(Partitioned(10000, 10000, 10)).size(), 10000u);
    EXPECT_EQ(Ranges(),
        (std::vector<std::pair<std::string, std::string>>{{"0", "10000"}, {"4000", "6000"}, {"8000", "2000"}}));
}

TEST_F(BigQueryResultSetStandin, NoRowsMakeNoRequestAndAnEmptyPageEndsTheRange)
{
    AddRows(10);
    EXPECT_TRUE(Cells(Partitioned(0, 10000, 10)).empty());
    EXPECT_TRUE(ApiRequests().empty());
    // The reply claims ten rows but carries none. The source has to end the range there, since
    // asking again from the same row could go on for ever.
    google.Fail("GET", "/bigquery/v2/projects/*/datasets/*/tables/*/data",
        CorStandin::ScriptedReply::Json(200, R"({"totalRows":"10","rows":[]})"));
    EXPECT_TRUE(Cells(Partitioned(10, 10000, 10)).empty());
    EXPECT_NE(Log().find("The rows 0 to 9 of GET /bigquery/v2/projects/p/datasets/d/tables/t/data came back empty"),
        std::string::npos);
    // A partition size of 0 and a parallel count of 0 still read every row.
    EXPECT_EQ(Cells(Partitioned(10, 0, 0)).size(), 10u);
}

} // namespace
