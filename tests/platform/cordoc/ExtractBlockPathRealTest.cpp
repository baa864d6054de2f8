// The extract writer's two ways of reading an ODBC result, side by side on real servers: one table
// written from the tuples and from the driver's bound buffers must give the same extract, row for
// row and type for type, and a result that fails part-way the same error.
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordoc/ExtractWriter.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using ExtractRows = std::vector<std::vector<std::string>>;

// Holds everything as strings, so two extracts can be compared with == and a mismatch prints
// readably.
struct ExtractDump
{
    ExtractRows columns; // name and declared type
    ExtractRows rows;
};

// The table's columns, and every row in insertion order, each value with its storage class,
// reals by their bits.
ExtractDump DumpExtract(const std::filesystem::path &file, const std::string &table)
{
    sqlite3 *database = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.string().c_str(), &database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Serves both the column listing and the data query, so names and declared types come back in
    // the same form as the rows.
    const auto run = [&](const std::string &sql) {
        ExtractRows rows;
        sqlite3_stmt *statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        // If preparing failed, the statement is null and the loop is skipped. The failure is
        // already recorded, and the result is simply empty.
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                // SQLite stores a type with each value, not just with the column, so the switch
                // asks anew for every cell. The prefix keeps int:1 apart from text:1, which would
                // otherwise look the same.
                switch (sqlite3_column_type(statement, column)) {
                case SQLITE_NULL:
                    row.push_back("null");
                    break;
                case SQLITE_INTEGER:
                    row.push_back("int:" + std::to_string(sqlite3_column_int64(statement, column)));
                    break;
                case SQLITE_FLOAT: {
                    // Comparing the bits is exact where std::to_string would round to six
                    // decimals. It also tells -0.0 from 0.0.
                    const double value = sqlite3_column_double(statement, column);
                    std::uint64_t bits = 0;
                    std::memcpy(&bits, &value, sizeof bits);
                    row.push_back("real:" + std::to_string(bits));
                    break;
                }
                default:
                    // The length comes from SQLite and not from a terminator, so a value with an
                    // embedded zero byte is kept whole.
                    row.push_back("text:" +
                        std::string(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
                    break;
                }
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    };
    // The table name is pasted into the SQL, so callers pass a plain identifier. Ordering by rowid
    // makes the row index mean the same position in both extracts.
    ExtractDump dump{run("SELECT name, type FROM pragma_table_info('" + table + "')"),
        run("SELECT * FROM \"" + table + "\" ORDER BY rowid")};
    sqlite3_close(database);
    return dump;
}

// Writes the query's rows into a new extract on the given path; answers the error's type and
// text, empty when it was written.
std::string WriteQuery(const std::filesystem::path &file, const TString &connectString, const std::string &query,
    ExtractWriter::RowPath path, bool &blocks)
{
    // Each call opens its own connection and runs the query anew, so the two paths are comparable
    // only if the query gives the same rows in the same order every time.
    const RefCntPtr<OdbcTupleSource> rows = OdbcRealServers::Open(connectString)->Execute(TString::fromUtf8(query));
    // True only when the result can be read in blocks and the caller asked for the fastest path.
    // It is set before anything is written, so it also holds when the write fails.
    blocks = ExtractWriter::ReadsBlocks(*rows) && path == ExtractWriter::RowPath::Fastest;
    ExtractWriter writer{TPath(file)};
    writer.BeginTable(TString(u"rows"), *rows);
    // Only errors raised while rows are written become a returned string. One from running the
    // query or from BeginTable leaves this function as an exception.
    try {
        // Blocks of a size that leaves rows over after the many-row INSERTs.
        writer.WriteAll(*rows, 300, 4, path);
    } catch (const DataSourceException &exception) {
        // The type comes first, followed by one space, as in "8 " and then the message. The
        // part-way test relies on this form when it looks for a prefix.
        return std::to_string(exception.GetType()) + " " + exception.GetMessage().toUtf8();
    }
    return std::string();
}

// One server's table, the query that reads it and what must come out. The comparison loop runs
// over these, so covering another server means adding an entry, not another test.
struct BlockPathServer
{
    const char *name;
    // A function and not a string, so the connection string is worked out when the test reaches
    // this server and not while the list is built.
    std::function<TString()> connectString;
    // Run in order on one connection. The first statement drops the table, so a repeated run
    // starts afresh.
    std::vector<const char *> setup;
    // Has to sort its rows, because each path runs it separately and the results are compared by
    // position.
    const char *query;
    // The exact number of rows. Any INSERT added to the setup has to be counted here too.
    std::size_t rowCount;
    // Values that must be in the extract, as DumpExtract writes them.
    std::vector<std::string> expectedValues;
};

// Each table gets 3000 ordinary generated rows and then a few extreme ones. PostgreSQL adds six,
// making 3006, and MariaDB five, making 3005. The extremes cover the ends of the integer and
// decimal ranges, empty strings, NULL in nearly all columns, and the first and last dates.
std::vector<BlockPathServer> BlockPathServers()
{
    // As long as the widest value of the numeric(1000,0) column, which has to come back as text
    // with no digit lost.
    const std::string nines(1000, '9');
    // The eight emoji fill a varchar(8) by characters but need 16 UTF-16 units and 32 UTF-8 bytes,
    // so a buffer sized by the character count would cut them. The 510 x's are the longest value
    // that passes in the unbounded varchar; the part-way test shows what 511 does. The last row
    // has no k, so the sort key itself is NULL in one row.
    return {
        {"PostgreSQL", [] { return OdbcRealServers::PostgresString() + u";UseDeclareFetch=1;Fetch=2048"; },
            {"DROP TABLE IF EXISTS cor_block_path",
                "CREATE TABLE cor_block_path (k integer, i2 smallint, i8 bigint, f8 double precision, f4 real, "
                "n15 numeric(15,2), n18 numeric(18,0), nmax numeric(1000,0), n38 numeric(38,10), vc varchar(8), "
                "vfree varchar, ch char(4), d date, ts timestamp(6))",
                "INSERT INTO cor_block_path SELECT g, g % 30000, g::bigint * 1000003, g * 0.25, g / 3.0, g * 1.37, "
                "g::bigint * 999999, g, g / 7.0, 'r' || g, 'gr\xC3\xBC\xC3\x9F ' || g, 'c', date '2024-02-29' + g, "
                "timestamp '2024-02-29 13:45:07.123456' + g * interval '1.5 second' FROM generate_series(1, 3000) g",
                "INSERT INTO cor_block_path VALUES (3001, -32768, -9223372036854775808, 'NaN', 'Infinity', "
                "9999999999999.99, 999999999999999999, repeat('9', 1000)::numeric, "
                "9999999999999999999999999999.9999999999, '', repeat('x', 510), '\xC3\xA9', '0044-03-15 BC', "
                "'infinity')",
                "INSERT INTO cor_block_path VALUES (3002, 32767, 9223372036854775807, '-Infinity', '-Infinity', "
                "-9999999999999.99, -999999999999999999, -repeat('9', 1000)::numeric, -0.0000000001, "
                "'\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                "\xF0\x9F\x98\x80\xF0\x9F\x98\x80', 'a\xE4\xB8\xAD\xF0\x9F\x98\x80', '', '4713-01-01 BC', "
                "'0001-01-01 00:00:00')",
                "INSERT INTO cor_block_path (k) VALUES (3003)",
                "INSERT INTO cor_block_path (k, f8, d, ts) VALUES (3004, 'Infinity', 'infinity', NULL)",
                "INSERT INTO cor_block_path (k, d, ts) VALUES (3005, '0001-01-01', '9999-12-31 23:59:59.999999')",
                "INSERT INTO cor_block_path (i2) VALUES (7)"},
            "SELECT * FROM cor_block_path ORDER BY k", 3006,
            {"int:-9223372036854775808", "int:9223372036854775807", "text:" + nines, "text:-" + nines,
                "text:" + std::string(510, 'x'),
                "text:\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                "text:9999-12-31 23:59:59.999999", "text:0001-01-01", "real:9218868437227405312" /* +infinity */}},
        {"MariaDB", [] { return OdbcRealServers::MariaDbString(); },
            {"DROP TABLE IF EXISTS cor_block_path",
                "CREATE TABLE cor_block_path (k INT, i1 TINYINT, i8 BIGINT, f8 DOUBLE, f4 FLOAT, "
                "n15 DECIMAL(15,2), n18 DECIMAL(18,0), nmax DECIMAL(65,30), vc VARCHAR(8), ch CHAR(4), d DATE, "
                "ts DATETIME(6)) DEFAULT CHARSET=utf8mb4",
                "INSERT INTO cor_block_path SELECT seq, seq % 100, seq * 1000003, seq * 0.25, seq / 3.0, seq * 1.37, "
                "seq * 999999, seq / 7.0, CONCAT('r', seq), 'c', DATE '2024-02-29' + INTERVAL seq DAY, "
                "TIMESTAMP '2024-02-29 13:45:07.123456' + INTERVAL seq * 1500000 MICROSECOND FROM seq_1_to_3000",
                "INSERT INTO cor_block_path VALUES (3001, -128, -9223372036854775808, 1.7976931348623157e308, "
                "-3.40282e38, 9999999999999.99, 999999999999999999, "
                "99999999999999999999999999999999999.999999999999999999999999999999, '', '\xC3\xA9', "
                "'1000-01-01', '1000-01-01 00:00:00.000001')",
                "INSERT INTO cor_block_path VALUES (3002, 127, 9223372036854775807, -2.2250738585072014e-308, 0, "
                "-9999999999999.99, -999999999999999999, "
                "-99999999999999999999999999999999999.999999999999999999999999999999, "
                "'\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                "\xF0\x9F\x98\x80\xF0\x9F\x98\x80', '', '9999-12-31', '9999-12-31 23:59:59.999999')",
                "INSERT INTO cor_block_path (k) VALUES (3003)",
                "INSERT INTO cor_block_path (k, d, ts) VALUES (3004, '0000-00-00', '0000-00-00 00:00:00')",
                "INSERT INTO cor_block_path (i1) VALUES (7)"},
            "SELECT * FROM cor_block_path ORDER BY k", 3005,
            {"int:-9223372036854775808", "int:9223372036854775807",
                "text:99999999999999999999999999999999999.999999999999999999999999999999",
                "text:\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
                "text:1000-01-01 00:00:00.000001", "text:9999-12-31"}},
    };
}

TEST(ExtractBlockPath, WritesTheSameExtractAsTheTuplesOnEveryServer)
{
    for (const BlockPathServer &server : BlockPathServers()) {
        SCOPED_TRACE(server.name);
        const TString connectString = server.connectString();
        {
            // The setup has a connection of its own that goes out of scope before either path
            // reads the table.
            const RefCntPtr<OdbcConnection> connection = OdbcRealServers::Open(connectString);
            for (const char *statement : server.setup)
                connection->ExecuteCommand(TString::fromUtf8(statement));
        }
        // A new folder for each server, so the fixed file names never meet an extract of the
        // previous one.
        CorTest::TempDir folder;
        bool blocks = false;
        EXPECT_EQ(
            WriteQuery(folder / "tuples.sqlite", connectString, server.query, ExtractWriter::RowPath::Tuples, blocks),
            "");
        // The tuple path was asked for, so no blocks may be reported even though the result could
        // be read that way.
        EXPECT_FALSE(blocks);
        EXPECT_EQ(
            WriteQuery(folder / "blocks.sqlite", connectString, server.query, ExtractWriter::RowPath::Fastest, blocks),
            "");
        // Without this check a fallback to tuples would go unnoticed: the test would compare the
        // tuple path with itself and pass.
        EXPECT_TRUE(blocks) << "the table was not read in blocks";
        const ExtractDump fromTuples = DumpExtract(folder / "tuples.sqlite", "rows");
        const ExtractDump fromBlocks = DumpExtract(folder / "blocks.sqlite", "rows");
        EXPECT_EQ(fromBlocks.columns, fromTuples.columns);
        // Both sizes are asserted before the loop, which indexes the two extracts up to rowCount.
        ASSERT_EQ(fromTuples.rows.size(), server.rowCount);
        ASSERT_EQ(fromBlocks.rows.size(), server.rowCount);
        for (std::size_t rowIndex = 0; rowIndex < server.rowCount; ++rowIndex)
            EXPECT_EQ(fromBlocks.rows[rowIndex], fromTuples.rows[rowIndex]) << "row " << rowIndex;
        // Equal extracts could still be wrong in the same way, so known values are looked for as
        // well. Searching the tuple extract is enough, since the loop above has compared every row
        // of the other one with it.
        for (const std::string &expected : server.expectedValues) {
            const bool found = std::any_of(fromTuples.rows.begin(), fromTuples.rows.end(),
                [&](const auto &row) { return std::find(row.begin(), row.end(), expected) != row.end(); });
            // The longest expected values run to about a thousand characters, so the message shows
            // only the first 80.
            EXPECT_TRUE(found) << expected.substr(0, 80);
        }
    }
}

// A query that starts well and fails on a later row, with the error that both paths must give for
// it.
struct PartWayFailure
{
    const char *name;
    std::string query;
    // The error's type and a part of its text.
    const char *type;
    // Names the column at fault, so an error of the right type about another column does not pass.
    const char *text;
};

TEST(ExtractBlockPath, ABlockThatFailsPartWayRaisesTheTuplesErrorOfTheSameRow)
{
    const TString connectString = OdbcRealServers::PostgresString() + u";UseDeclareFetch=1;Fetch=2048";
    // Builds 3000 rows in which only row 2500 holds the given timestamp. That lies beyond the
    // first fetch of 2048, so good rows have already been read when the bad one arrives.
    const auto stampAt2500 = [](const char *value) {
        return std::string("SELECT g AS k, CASE WHEN g = 2500 THEN timestamp '") + value +
            "' ELSE timestamp '2024-01-01' END AS ts FROM generate_series(1, 3000) g";
    };
    // The first query has two bad columns: first_bad breaks at row 1500 and second_bad at row
    // 2600, so the error has to name first_bad. Its other second_bad values are 510 characters
    // long, right at the limit, and must not fail. In the timestamp queries k is column 1, which
    // makes ts the column 2 of the message.
    const PartWayFailure cases[] = {
        // psqlodbc reports an unbounded varchar as 255 characters: 510 UTF-16 units fit its buffer,
        // 511 are one past it. Rows 1500 and 2600 hold such values, in blocks after the first.
        {"a value longer than reported",
            "SELECT g AS k, CAST(CASE WHEN g = 1500 THEN repeat('x', 511) ELSE 'ok' END AS varchar) AS first_bad, "
            "CAST(CASE WHEN g = 2600 THEN repeat('y', 511) ELSE repeat('z', 510) END AS varchar) AS second_bad "
            "FROM generate_series(1, 4000) g",
            "8 ", "\"first_bad\""},
        // psqlodbc gives these a year below 1, which the extract cannot hold: never a NULL in place.
        {"a timestamp before the common era", stampAt2500("0001-12-31 23:59:59.999999 BC"), "4 ",
            "for column 2 (\"ts\")"},
        {"-infinity", stampAt2500("-infinity"), "4 ", "for column 2 (\"ts\")"},
    };
    for (const PartWayFailure &failure : cases) {
        SCOPED_TRACE(failure.name);
        CorTest::TempDir folder;
        bool blocks = false;
        // Both calls write to the same flag. The check after them therefore speaks of the second
        // call, the one that asked for the fastest path.
        const std::string fromTuples =
            WriteQuery(folder / "tuples.sqlite", connectString, failure.query, ExtractWriter::RowPath::Tuples, blocks);
        const std::string fromBlocks =
            WriteQuery(folder / "blocks.sqlite", connectString, failure.query, ExtractWriter::RowPath::Fastest, blocks);
        EXPECT_TRUE(blocks);
        // Compares the type and the whole message, so the block path has to fail with the very
        // words of the tuple path.
        EXPECT_EQ(fromBlocks, fromTuples);
        // rfind with position 0 tests for a prefix. The space within the expected type matters: "8
        // " does not match an error of type 80.
        EXPECT_EQ(fromTuples.rfind(failure.type, 0), 0u) << fromTuples;
        EXPECT_NE(fromTuples.find(failure.text), std::string::npos) << fromTuples;
    }
}

} // namespace
