// Queries read through the session's own server cursor on PostgreSQL: every row once, in order,
// across batch ends, as tuples and in blocks; the cursor's transaction ends however the read ends;
// forms a cursor cannot hold run plainly.
#include "platform/cordata/OdbcServerCursor.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/OdbcRealServers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace OdbcRealServers;

constexpr std::size_t kBatch = 3;

std::vector<std::int64_t> Ids(const RefCntPtr<OdbcTupleSource> &rows)
{
    std::vector<std::int64_t> ids;
    while (rows->HasMoreTuples())
        ids.push_back(rows->NextTuple()->GetDataValue(0).GetInt());
    return ids;
}

class IdSink final : public TupleValueSink
{
public:
    std::vector<std::int64_t> ids;

    void Null(unsigned) override { ADD_FAILURE() << "a NULL id"; }
    void Integer(unsigned column, std::int64_t value) override
    {
        if (column == 0)
            ids.push_back(value);
    }
    void Real(unsigned, double) override { }
    void Utf8Text(unsigned, const char *, std::size_t) override { }
    void Utf16Text(unsigned, const char16_t *, std::size_t) override { }
    void Date(unsigned, const DateTime::Fields &) override { }
    void Timestamp(unsigned, const DateTime::Fields &) override { }
};

// Blocks of two rows, taken in turn: batch ends fall inside blocks and between them.
std::vector<std::int64_t> BlockIds(OdbcTupleSource &rows)
{
    IdSink sink;
    EXPECT_TRUE(rows.CanReadBlocks());
    TupleBlock *blocks[] = {&rows.MakeBlock(2, SIZE_MAX), &rows.MakeBlock(2, SIZE_MAX)};
    for (std::size_t fetch = 0; rows.FetchBlock(*blocks[fetch % 2]); ++fetch) {
        for (std::size_t row = 0; row < blocks[fetch % 2]->GetRowCount(); ++row)
            rows.ReadRow(*blocks[fetch % 2], row, sink);
    }
    return sink.ids;
}

std::vector<std::int64_t> Series(std::int64_t count)
{
    std::vector<std::int64_t> ids;
    for (std::int64_t id = 1; id <= count; ++id)
        ids.push_back(id);
    return ids;
}

// True when the link's session runs no transaction: its statement began it.
bool OutsideTransaction(OdbcConnection &connection)
{
    const auto rows =
        connection.Execute(u"SELECT xact_start = query_start FROM pg_stat_activity WHERE pid = pg_backend_pid()");
    return rows->HasMoreTuples() && rows->NextTuple()->GetDataValue(0).GetBool();
}

TString SeriesQuery(int count)
{
    return TString(u"SELECT g AS id, CAST('row ' || g AS varchar(20)) AS label FROM generate_series(1, ") +
        TString::number(count) + u") g ORDER BY g";
}

TEST(OdbcServerCursorReal, ReadsEveryRowOnceAcrossBatchEndsAsTuplesAndBlocks)
{
    const auto connection = Open(PostgresString() + u";UseDeclareFetch=0");
    for (const int count : {0, 1, 2, 3, 4, 6, 7, 10}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(Ids(OdbcServerCursor::Execute(*connection, SeriesQuery(count), {}, kBatch)), Series(count));
        const auto blocks = OdbcServerCursor::Execute(*connection, SeriesQuery(count), {}, kBatch);
        EXPECT_EQ(BlockIds(*blocks), Series(count));
        EXPECT_TRUE(OutsideTransaction(*connection));
    }
    // A trailing ';' and a comment on the last line stay the query's.
    EXPECT_EQ(Ids(OdbcServerCursor::Execute(*connection, SeriesQuery(5) + u" ; -- five", {}, kBatch)), Series(5));
}

TEST(OdbcServerCursorReal, EndsItsTransactionWhenTheReadStopsFailsOrOutlivesAnother)
{
    const auto connection = Open(PostgresString() + u";UseDeclareFetch=0");
    {
        const auto rows = OdbcServerCursor::Execute(*connection, SeriesQuery(10), {}, kBatch);
        ASSERT_TRUE(rows->HasMoreTuples());
        rows->NextTuple();
        rows->Shutdown();
        EXPECT_TRUE(OutsideTransaction(*connection));
    }
    {
        // Two cursors at once share the one transaction: the first to end leaves the other whole.
        const auto first = OdbcServerCursor::Execute(*connection, SeriesQuery(7), {}, kBatch);
        const auto second = OdbcServerCursor::Execute(*connection, SeriesQuery(8), {}, kBatch);
        EXPECT_EQ(Ids(first), Series(7));
        EXPECT_EQ(Ids(second), Series(8));
        EXPECT_TRUE(OutsideTransaction(*connection));
    }
    {
        // Row 5 fails in the second batch.
        const auto rows = OdbcServerCursor::Execute(
            *connection, u"SELECT 10 / (5 - g) AS id FROM generate_series(1, 8) g", {}, kBatch);
        EXPECT_THROW(Ids(rows), DataSourceException);
    }
    EXPECT_TRUE(OutsideTransaction(*connection));
    EXPECT_THROW(OdbcServerCursor::Execute(*connection, u"SELECT * FROM odbc_cursor_no_such_table", {}, kBatch),
        DataSourceException);
    EXPECT_EQ(Ids(OdbcServerCursor::Execute(*connection, SeriesQuery(4), {}, kBatch)), Series(4));
}

TEST(OdbcServerCursorReal, FormsNoCursorHoldsRunPlainly)
{
    const auto connection = Open(PostgresString() + u";UseDeclareFetch=0");
    connection->ExecuteCommand(u"DROP TABLE IF EXISTS odbc_cursor_written");
    connection->ExecuteCommand(u"CREATE TABLE odbc_cursor_written (id int)");
    // A data-modifying WITH and SELECT INTO: the server refuses them a cursor.
    EXPECT_EQ(Ids(OdbcServerCursor::Execute(*connection,
                  u"WITH added AS (INSERT INTO odbc_cursor_written SELECT g FROM generate_series(1, 4) g RETURNING id) "
                  u"SELECT id FROM added ORDER BY id",
                  {}, kBatch)),
        Series(4));
    EXPECT_FALSE(OdbcServerCursor::Execute(
        *connection, u"SELECT id INTO TEMPORARY odbc_cursor_copy FROM odbc_cursor_written", {}, kBatch));
    EXPECT_EQ(Ids(connection->Execute(u"SELECT count(*) FROM odbc_cursor_copy")), std::vector<std::int64_t>{4});
    // Two statements, and a statement that reads no query.
    EXPECT_EQ(Ids(OdbcServerCursor::Execute(*connection, u"SET search_path TO public; SELECT 7", {}, kBatch)),
        std::vector<std::int64_t>{7});
    EXPECT_FALSE(OdbcServerCursor::Execute(*connection, u"SET search_path TO public", {}, kBatch));
    // In the caller's transaction the query runs in it, and the transaction stays the caller's.
    connection->SetAutoCommit(false);
    connection->ExecuteCommand(u"INSERT INTO odbc_cursor_written VALUES (5)");
    EXPECT_EQ(
        Ids(OdbcServerCursor::Execute(*connection, u"SELECT id FROM odbc_cursor_written ORDER BY id", {}, kBatch)),
        Series(5));
    connection->Rollback();
    connection->SetAutoCommit(true);
    EXPECT_EQ(Ids(connection->Execute(u"SELECT count(*) FROM odbc_cursor_written")), std::vector<std::int64_t>{4});
    connection->ExecuteCommand(u"DROP TABLE odbc_cursor_written");
}

} // namespace
