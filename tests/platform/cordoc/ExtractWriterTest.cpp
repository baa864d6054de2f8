/*
 * Runs ExtractWriter against temporary SQLite files and then reads those files back through SQLite
 * itself, so what is checked is the stored content and not the writer's own account of it. Rows
 * come either from memory, through MemoryTupleSource, or from a scripted ODBC driver whose fetch
 * callback fills the bound buffers. A test opens a table with BeginTable, streams the source with
 * WriteAll, and lets the writer go out of scope before it queries the file. Cancellation travels
 * through the cancel event that a CancelEventScope installs for the test's thread.
 */
#include "platform/cordoc/ExtractWriter.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"

#include "tests/platform/cordata/ScriptedOdbcApi.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The OLE DB type stays DBTYPE_WSTR whatever the column holds, so the tests vary only the local
// DataType, and the SQL types they expect follow from that alone.
MetadataRecord ExtractColumn(const char16_t *name, DataType type)
{
    return MetadataRecord(MetadataRecordClass::Column, TString(name), OLEDBType::DBTYPE_WSTR, type);
}

// Row n holds the integer n and the text "r" followed by n, counting from 0. Tests derive their
// expected sums and labels from this: Numbered(3) gives (0, r0), (1, r1), (2, r2).
MemoryTupleSource::Rows Numbered(std::size_t count)
{
    MemoryTupleSource::Rows rows;
    for (std::size_t index = 0; index < count; ++index) {
        std::vector<DataValue> values;
        values.emplace_back(static_cast<std::int64_t>(index));
        values.emplace_back(
            GetBinaryCollation(), TString(u"r") + TString::number(static_cast<unsigned long long>(index)));
        rows.push_back(new Tuple(std::move(values)));
    }
    return rows;
}

// Returns the values of all result rows in one flat list, row after row, so one row of three
// columns and three rows of one column look alike. A statement that fails leaves the list short,
// and the caller's comparison then reports it.
std::vector<std::string> Query(const std::filesystem::path &file, const std::string &sql)
{
    sqlite3 *database = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> values;
    sqlite3_exec(
        database, sql.c_str(),
        [](void *target, int count, char **row, char **) {
            // SQLite passes a null pointer for an SQL NULL, from which a std::string must not be
            // built. The word NULL stands in for it, so a test that has to tell it from such a
            // text also asks for typeof.
            for (int index = 0; index < count; ++index)
                static_cast<std::vector<std::string> *>(target)->push_back(row[index] ? row[index] : "NULL");
            // Any other result would make sqlite3_exec stop after this row.
            return 0;
        },
        &values, nullptr);
    sqlite3_close(database);
    return values;
}

// Answers a scripted fetch with as many rows as the row array holds, each written by fill.
SQLRETURN FillRowArray(const ScriptedOdbcApi &api, SQLULEN *rowsFetched, SQLUSMALLINT *status,
    const std::function<void(SQLULEN row)> &fill)
{
    // The array size is whatever the reader last set on the statement; at() throws if it fetched
    // without setting one.
    const SQLULEN rows = api.statementAttributes.at(SQL_ATTR_ROW_ARRAY_SIZE);
    for (SQLULEN row = 0; row < rows; ++row) {
        fill(row);
        status[row] = SQL_ROW_SUCCESS;
    }
    *rowsFetched = rows;
    return SQL_SUCCESS;
}

// A source that signals the thread's cancel token once it has handed out some rows.
class CancellingSource : public MemoryTupleSource
{
public:
    // The source counts calls to NextTuple, and the call numbered cancelAfter signals the event.
    CancellingSource(std::vector<MetadataRecord> columns, Rows rows, std::size_t cancelAfter)
        : MemoryTupleSource(std::move(columns), std::move(rows)), m_cancelAfter(cancelAfter)
    { }
    RefCntPtr<Tuple> NextTuple() override
    {
        // The signal goes out before the row is returned, so that row is still handed over and the
        // reader has to notice the cancellation by itself. Comparing for equality signals once,
        // not on each later row.
        if (++m_handedOut == m_cancelAfter)
            CancelMgr::GetCancelEvent()->Signal();
        return MemoryTupleSource::NextTuple();
    }

private:
    std::size_t m_cancelAfter;
    std::size_t m_handedOut = 0;
};

TEST(ExtractWriter, StreamsEveryBlockIntoAQuotedTypedTable)
{
    CorTest::TempDir folder;
    const auto file = folder / "extract.sqlite";
    {
        // The inner scope destroys the writer before the file is opened for reading below.
        ExtractWriter writer{TPath(file)};
        // More rows than blocks and queue hold at once, the last block partly filled.
        MemoryTupleSource source(
            {ExtractColumn(u"id", DT_INTEGER), ExtractColumn(u"la\"bel", DT_STRING)}, Numbered(1003));
        writer.BeginTable(TString(u"the \"rows\""), source);
        // 1003 rows in blocks of 10 make 100 full blocks and one of 3, far more than a queue of 2
        // can hold, so blocks have to be reused while the stream runs.
        EXPECT_EQ(writer.WriteAll(source, 10, 2), 1003);
        // A source without rows still has to leave its table behind, which the last query of this
        // test finds with a count of 0.
        MemoryTupleSource empty({ExtractColumn(u"id", DT_INTEGER)}, MemoryTupleSource::Rows());
        writer.BeginTable(TString(u"empty"), empty);
        EXPECT_EQ(writer.WriteAll(empty, 10, 2), 0);
    }
    // The ids 0 to 1002 add up to 1002 * 1003 / 2 = 502503. The greatest label is r999 and not
    // r1002, because text compares character by character. Quotes inside the quoted names are
    // doubled.
    EXPECT_EQ(Query(file, "SELECT count(*), sum(id), max(\"la\"\"bel\") FROM \"the \"\"rows\"\"\""),
        (std::vector<std::string>{"1003", "502503", "r999"}));
    // Here the table name is a string argument and not an identifier, so its double quotes stand
    // single.
    EXPECT_EQ(Query(file, "SELECT type FROM pragma_table_info('the \"rows\"')"),
        (std::vector<std::string>{"INTEGER", "TEXT"}));
    EXPECT_EQ(Query(file, "SELECT count(*) FROM empty"), (std::vector<std::string>{"0"}));
}

TEST(ExtractWriter, KeepsEveryRowInItsPlaceAcrossManyRowInserts)
{
    struct Case
    {
        std::size_t rows;
        std::size_t blockRows;
    };
    // Blocks shorter than one many-row INSERT, as long, one longer, and several with rows over (22
    // in each of 150, 39 in the last).
    const Case cases[] = {{63, 63}, {64, 64}, {65, 65}, {1003, 150}, {1003, 1003}};
    // With 64 rows to an INSERT, a block of 150 is two full statements and 22 rows over. 1003 rows
    // make six such blocks and a last one of 103, which is one statement and 39 rows. Taken as a
    // single block, 1003 rows are 15 statements and 43 rows over.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows in blocks of " + std::to_string(c.blockRows));
        CorTest::TempDir folder;
        const auto file = folder / "extract.sqlite";
        {
            ExtractWriter writer{TPath(file)};
            MemoryTupleSource source(
                {ExtractColumn(u"id", DT_INTEGER), ExtractColumn(u"label", DT_STRING)}, Numbered(c.rows));
            writer.BeginTable(TString(u"t"), source);
            EXPECT_EQ(writer.WriteAll(source, c.blockRows, 2), static_cast<std::int64_t>(c.rows));
        }
        // SQLite numbers the rows from 1 as they are inserted while the ids start at 0, so a row
        // in its place has id = rowid - 1. The sum counts the rows where both the id and the label
        // are right; two swapped rows would leave count(*) as it is but lower the sum.
        EXPECT_EQ(Query(file, "SELECT count(*), sum(id = rowid - 1 AND label = 'r' || id) FROM t"),
            (std::vector<std::string>{std::to_string(c.rows), std::to_string(c.rows)}));
    }
}

TEST(ExtractWriter, PutsEachValueOfAWideRowInItsColumn)
{
    // 300 columns by 130 rows are 39,000 values, more than SQLite's default limit of 32,766
    // parameters for one statement, so the block cannot go in as a single INSERT that binds each
    // value.
    constexpr unsigned kColumns = 300;
    constexpr std::size_t kRows = 130;
    std::vector<MetadataRecord> columns;
    for (unsigned column = 0; column < kColumns; ++column)
        columns.push_back(ExtractColumn((u"c" + TString::number(column)).c_str(), DT_INTEGER));
    MemoryTupleSource::Rows rows;
    for (std::size_t row = 0; row < kRows; ++row) {
        std::vector<DataValue> values;
        // With fewer than 1000 columns, each value names its own cell: 2150 can only be row 2,
        // column 150. A value bound at the wrong offset therefore shows up.
        for (unsigned column = 0; column < kColumns; ++column)
            values.emplace_back(static_cast<std::int64_t>(row * 1000 + column));
        rows.push_back(new Tuple(std::move(values)));
    }
    CorTest::TempDir folder;
    const auto file = folder / "extract.sqlite";
    {
        ExtractWriter writer{TPath(file)};
        MemoryTupleSource source(std::move(columns), std::move(rows));
        writer.BeginTable(TString(u"wide"), source);
        // The block is as long as the whole source, so all rows arrive at the writer together.
        EXPECT_EQ(writer.WriteAll(source, kRows, 1), static_cast<std::int64_t>(kRows));
    }
    // Looks at the first, a middle and the last column, each measured against the row's own
    // number.
    EXPECT_EQ(Query(file,
                  "SELECT count(*) FROM wide WHERE c0 = (rowid - 1) * 1000 AND c299 = c0 + 299 AND "
                  "c150 = c0 + 150"),
        (std::vector<std::string>{std::to_string(kRows)}));
}

// SQLite takes this setting only while it is not initialized, and it holds for the whole process.
// The tests here keep to that order, since Query opens a database only after a writer has been
// made.
TEST(ExtractWriter, WritesWithoutSqliteMemoryStatistics)
{
    CorTest::TempDir folder;
    ExtractWriter writer{TPath(folder / "extract.sqlite")};
    MemoryTupleSource source({ExtractColumn(u"id", DT_INTEGER), ExtractColumn(u"label", DT_STRING)}, Numbered(500));
    writer.BeginTable(TString(u"t"), source);
    writer.WriteAll(source, 100, 2);
    // Counted only while the statistics are on; the first writer of this process turned them off.
    EXPECT_EQ(sqlite3_memory_highwater(0), 0);
}

TEST(ExtractWriter, WritesEachKindOfValueAsItsText)
{
    CorTest::TempDir folder;
    const auto file = folder / "extract.sqlite";
    std::vector<DataValue> values;
    // The epoch itself, typed as a date, has to come out without a time of day.
    values.emplace_back(DateTime::FromMicroseconds(0), DT_DATE);
    // 951782400 seconds are 11016 days after the epoch, which is 29 February 2000, a leap day in a
    // century year. The added 250000 microseconds have to appear as .250000.
    values.emplace_back(DateTime::FromMicroseconds(951782400LL * 1000000 + 250000), DT_DATETIME);
    // One day before the epoch. A negative count has to round towards the earlier day, and a
    // fraction of zero is not written at all.
    values.emplace_back(DateTime::FromMicroseconds(-86400LL * 1000000), DT_DATETIME);
    values.emplace_back(true);
    values.emplace_back(-0.125);
    // The first character lies outside the Basic Multilingual Plane and takes a surrogate pair in
    // UTF-16 and four bytes in UTF-8; the accented letter takes one unit and two bytes.
    values.emplace_back(GetBinaryCollation(), TString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9"));
    // The query reads typeof(n) as well, since Query alone would show a stored text NULL in the
    // same way.
    values.push_back(DataValue::MakeSpecial(DataValueTypes::SPECIAL_NULL, DT_STRING));
    MemoryTupleSource::Rows rows;
    rows.push_back(new Tuple(std::move(values)));
    {
        ExtractWriter writer{TPath(file)};
        MemoryTupleSource source(
            {ExtractColumn(u"d", DT_DATE), ExtractColumn(u"ts", DT_DATETIME), ExtractColumn(u"old", DT_DATETIME),
                ExtractColumn(u"b", DT_BOOLEAN), ExtractColumn(u"r", DT_REAL), ExtractColumn(u"s", DT_STRING),
                ExtractColumn(u"n", DT_STRING)},
            std::move(rows));
        writer.BeginTable(TString(u"kinds"), source);
        EXPECT_EQ(writer.WriteAll(source, 2, 1), 1);
    }
    EXPECT_EQ(Query(file, "SELECT d, ts, old, b, r, s, n, typeof(n) FROM kinds"),
        (std::vector<std::string>{"1970-01-01", "2000-02-29 00:00:00.250000", "1969-12-31 00:00:00", "1", "-0.125",
            "\xF0\x9F\x98\x80 \xC3\xA9", "NULL", "null"}));
}

// Bound as UTF-16, a value beginning with U+FEFF lost it and one beginning with U+FFFE was read
// in the other byte order: SQLite took either for a byte order mark.
TEST(ExtractWriter, KeepsTextThatBeginsLikeAByteOrderMark)
{
    struct Case
    {
        const char *name;
        std::u16string text;
        std::string stored; // UTF-8
    };
    // U+FEFF is EF BB BF in UTF-8 and U+FFFE is EF BF BE. A surrogate without its partner has no
    // UTF-8 form and is stored as the replacement character U+FFFD, EF BF BD. The literals break
    // off before a following a or b because a hex escape takes in every hex digit after it. U+007F
    // is the last ASCII unit and U+0080 the first beyond it, so that case sits on the boundary.
    const Case cases[] = {
        {"zero-width no-break space first", u"\uFEFFab",
            "\xEF\xBB\xBF"
            "ab"},
        {"swapped mark first", u"\uFFFEab",
            "\xEF\xBF\xBE"
            "ab"},
        {"mark alone", u"\uFEFF", "\xEF\xBB\xBF"},
        {"lone surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b",
            "a\xEF\xBF\xBD"
            "b"},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        // ASCII goes four units at a time: a unit past it in any place of a word, or after it.
        {"ASCII of whole words", u"0123456789abcdefghij", "0123456789abcdefghij"},
        {"accent in the second word", u"abcdef\u00e9gh",
            "abcdef\xC3\xA9"
            "gh"},
        {"first unit past ASCII", u"abcd\u007f\u0080xyz",
            "abcd\x7f\xC2\x80"
            "xyz"},
        {"accent in the tail", u"abcdefg\u00e9", "abcdefg\xC3\xA9"},
    };
    CorTest::TempDir folder;
    const auto file = folder / "extract.sqlite";
    MemoryTupleSource::Rows rows;
    // The rows go in by the order of the cases, which lets the check below pair them up by index.
    for (const Case &c : cases) {
        std::vector<DataValue> values;
        values.emplace_back(GetBinaryCollation(), TString(c.text));
        rows.push_back(new Tuple(std::move(values)));
    }
    {
        ExtractWriter writer{TPath(file)};
        MemoryTupleSource source({ExtractColumn(u"s", DT_STRING)}, std::move(rows));
        writer.BeginTable(TString(u"marks"), source);
        EXPECT_EQ(writer.WriteAll(source, 2, 1), static_cast<std::int64_t>(std::size(cases)));
    }
    const std::vector<std::string> stored = Query(file, "SELECT s FROM marks ORDER BY rowid");
    // Has to stop the test on a mismatch, because the loop below indexes stored by the number of
    // cases.
    ASSERT_EQ(stored.size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index)
        EXPECT_EQ(stored[index], cases[index].stored) << cases[index].name;
}

TEST(ExtractWriter, RefusesAColumnTypeItCannotHoldNamingTheColumn)
{
    CorTest::TempDir folder;
    ExtractWriter writer{TPath(folder / "extract.sqlite")};
    // The source has no rows, so the refusal has to come from the column's type when the table is
    // begun and not from a value that fails later.
    MemoryTupleSource source(
        {ExtractColumn(u"id", DT_INTEGER), ExtractColumn(u"shape", DT_UNKNOWN)}, MemoryTupleSource::Rows());
    try {
        writer.BeginTable(TString(u"places"), source);
        ADD_FAILURE() << "an unknown column type was taken";
    } catch (const DataSourceException &exception) {
        // The message has to name both the column and the table, so that a user can find the field
        // at fault among many.
        EXPECT_NE(exception.GetConcatenatedMessages().toUtf8().find("shape"), std::string::npos);
        EXPECT_NE(exception.GetConcatenatedMessages().toUtf8().find("places"), std::string::npos);
    }
}

TEST(ExtractWriter, RefusesASecondTableOfTheSameName)
{
    CorTest::TempDir folder;
    ExtractWriter writer{TPath(folder / "extract.sqlite")};
    MemoryTupleSource source({ExtractColumn(u"id", DT_INTEGER)}, Numbered(0));
    writer.BeginTable(TString(u"t"), source);
    // Ends the first table before the second begins, so the exception below is about the name and
    // not about a table still open. No row has been written in between.
    writer.EndTable();
    EXPECT_THROW(writer.BeginTable(TString(u"t"), source), DataSourceException);
}

TEST(ExtractWriter, StopsWritingWhenTheThreadIsCancelledMidStream)
{
    CorTest::TempDir folder;
    // Gives the thread a cancel event of its own for this test. It has to be in place before the
    // source runs, because CancellingSource looks the event up only at the moment it signals.
    CancelEventScope scope(RefCntPtr<TCancelEvent>(new TCancelEvent()));
    ExtractWriter writer{TPath(folder / "extract.sqlite")};
    // The signal comes with the 50th of 100,000 rows, within the fifth block of 10, so nearly all
    // of the source is still unread when the writer has to stop.
    CancellingSource source(
        {ExtractColumn(u"id", DT_INTEGER), ExtractColumn(u"label", DT_STRING)}, Numbered(100000), 50);
    writer.BeginTable(TString(u"t"), source);
    EXPECT_THROW(writer.WriteAll(source, 10, 2), CorvaneCancelException);
}

// A driver's rows cancelled during the third fetch: both ways of reading them stop there.
TEST(ExtractWriter, StopsReadingADriversBlocksOrTuplesWhenCancelledMidStream)
{
    for (const ExtractWriter::RowPath path : {ExtractWriter::RowPath::Tuples, ExtractWriter::RowPath::Fastest}) {
        SCOPED_TRACE(path == ExtractWriter::RowPath::Tuples ? "tuples" : "blocks");
        CorTest::TempDir folder;
        CancelEventScope scope(RefCntPtr<TCancelEvent>(new TCancelEvent()));
        ScriptedOdbcApi api;
        api.columns = {{u"id", SQL_BIGINT, 19, 0, SQL_NULLABLE, false}};
        int fetches = 0;
        // The event is fetched here, on the test's thread, and captured by value. Whichever thread
        // runs the fetch then signals this very event, where a lookup inside the callback would
        // depend on the calling thread.
        api.fetch = [&api, &fetches, cancel = CancelMgr::GetCancelEvent()](
                        std::map<SQLUSMALLINT, ScriptedOdbcApi::Binding> &bindings, SQLULEN *rowsFetched,
                        SQLUSMALLINT *status) {
            if (++fetches == 3)
                cancel->Signal();
            // Each fetch reports a full array and none reports the end of the data, so only the
            // cancellation can end this source.
            return FillRowArray(api, rowsFetched, status, [&](SQLULEN row) {
                const SQLBIGINT value = fetches;
                // The column is bound as one array of 8-byte integers, so row 3 starts at byte 24.
                // The indicator carries the value's length, which also marks it as not NULL.
                std::memcpy(static_cast<char *>(bindings.at(1).data) + row * sizeof value, &value, sizeof value);
                bindings.at(1).indicators[row] = sizeof value;
            });
        };
        OdbcEnvironment environment(api);
        const RefCntPtr<OdbcTupleSource> source = RunScriptedQuery(environment, 1024);
        ExtractWriter writer{TPath(folder / "extract.sqlite")};
        writer.BeginTable(TString(u"t"), *source);
        EXPECT_THROW(writer.WriteAll(*source, 16, 2, path), CorvaneCancelException);
        // A few fetches may have been in flight, never the endless rest.
        EXPECT_LT(fetches, 10);
        // The figures have to show that the intended path ran: blocks for Fastest, tuple by tuple
        // for Tuples. Without this, both turns of the loop could test the same path unnoticed.
        EXPECT_EQ(writer.GetLastFigures().blocks, path == ExtractWriter::RowPath::Fastest);
    }
}

TEST(ExtractWriter, KeepsAsManyBlocksAsItsBoundHolds)
{
    constexpr std::size_t bound = ExtractWriter::kBlockBytesBound;
    // Four queued besides the one fetched into and the one written, when they fit.
    EXPECT_EQ(ExtractWriter::BlocksKept(bound / 100, 4), 6u);
    // Six blocks of a sixth of the bound just fit, while of blocks of a fifth only five do.
    EXPECT_EQ(ExtractWriter::BlocksKept(bound / 6, 4), 6u);
    EXPECT_EQ(ExtractWriter::BlocksKept(bound / 5, 4), 5u);
    // Never fewer than three, however large.
    EXPECT_EQ(ExtractWriter::BlocksKept(bound / 2, 4), 3u);
    EXPECT_EQ(ExtractWriter::BlocksKept(bound * 4, 4), 3u);
    // A block size of zero must not be divided by. One queued block and the two being worked on
    // make three.
    EXPECT_EQ(ExtractWriter::BlocksKept(0, 1), 3u);
}

// The driver's buffers go round: however many fetches, the writer keeps no more blocks than it
// queues and works on, and fewer, of fewer rows, when they would pass its bound of bytes.
TEST(ExtractWriter, FetchesIntoABoundedSetOfBlocks)
{
    struct Shape
    {
        SQLULEN textLength;
        std::size_t blockRows;
        std::size_t mostBlocks;
    };
    // 16 rows of 40 characters fit ten blocks (eight queued); 1,024 rows of 4,000 (8,002 bytes
    // each) do not fit one.
    const std::size_t queued = 8;
    // The most blocks of full size that the bound has room for.
    const std::size_t fewest = ExtractWriter::kBlockBytesBound / ExtractWriter::kBlockBytes;
    for (const Shape shape : {Shape{40, 16, queued + 2}, Shape{4000, 1024, fewest}}) {
        SCOPED_TRACE(shape.textLength);
        CorTest::TempDir folder;
        ScriptedOdbcApi api;
        api.columns = {{u"label", SQL_WVARCHAR, shape.textLength, 0, SQL_NULLABLE, false}};
        int fetches = 0;
        // Collects the distinct addresses the driver was asked to write to; its size is the number
        // of blocks that were fetched into.
        std::set<const void *> buffers;
        api.fetch = [&api, &fetches, &buffers](std::map<SQLUSMALLINT, ScriptedOdbcApi::Binding> &bindings,
                        SQLULEN *rowsFetched, SQLUSMALLINT *status) {
            // Ends the data after 100 full fetches, which is what the row count below is worked
            // out from.
            if (++fetches > 100)
                return static_cast<SQLRETURN>(SQL_NO_DATA);
            buffers.insert(bindings.at(1).data);
            // Marks each cell as NULL through its indicator alone, so the text buffers are left
            // unwritten.
            return FillRowArray(
                api, rowsFetched, status, [&](SQLULEN row) { bindings.at(1).indicators[row] = SQL_NULL_DATA; });
        };
        OdbcEnvironment environment(api);
        const RefCntPtr<OdbcTupleSource> source = RunScriptedQuery(environment, 1024);
        ExtractWriter writer{TPath(folder / "extract.sqlite")};
        writer.BeginTable(TString(u"t"), *source);
        const std::int64_t rows = writer.WriteAll(*source, shape.blockRows, queued);
        // May be smaller than what was asked for, since the writer cuts the rows of a block to
        // keep it within kBlockBytes.
        const std::size_t blockRows = writer.GetLastFigures().blockRows;
        EXPECT_EQ(blockRows, api.statementAttributes.at(SQL_ATTR_ROW_ARRAY_SIZE));
        EXPECT_EQ(rows, static_cast<std::int64_t>(100 * blockRows));
        EXPECT_LE(blockRows, shape.blockRows);
        // Two bytes for each UTF-16 unit and two for the terminator: 40 characters take 82 bytes,
        // so 16 rows take 1,312.
        const std::size_t blockBytes = blockRows * (shape.textLength * 2 + 2);
        EXPECT_LE(blockBytes, ExtractWriter::kBlockBytes);
        // Holds the blocks together to the bound, where the check above holds one block to its own
        // limit.
        EXPECT_LE(blockBytes * buffers.size(), ExtractWriter::kBlockBytesBound);
        EXPECT_TRUE(writer.GetLastFigures().blocks);
        EXPECT_LE(buffers.size(), shape.mostBlocks);
    }
}

} // namespace
