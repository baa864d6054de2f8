// Rows inserted through the parameterised inserter into real servers read back unchanged.
#include "platform/cordata/OdbcInserter.h"

#include "platform/corcore/DateTime.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <ostream>

// GoogleTest finds PrintTo through the namespace of the argument's type, so this is declared at
// global scope, ahead of the anonymous namespace.
void PrintTo(const DataValue &value, std::ostream *out);

namespace {

using namespace OdbcRealServers;

// Callers spell non-ASCII characters as UTF-8 byte escapes, which keeps the text independent of
// the compiler's source character set.
DataValue InsertedText(const char *utf8)
{
    return DataValue(GetUnknownCollation(), TString::fromUtf8(utf8));
}

// A server under test together with the limits of its driver. RowsFor reads the flags and picks
// values the server can give back exactly, so the comparison itself needs no exceptions per
// server.
struct InsertServer
{
    const char *name;
    // The folder is there for a database kept in a file; the entries that connect to a server
    // ignore it.
    std::function<RefCntPtr<OdbcConnection>(const CorTest::TempDir &)> open;
    const char *createTable;
    // False where the price column is plain text, as in the SQLite table; RowsFor then uses a
    // short number.
    bool hasExactDecimals;
    // SQLite's driver mangles 4-byte characters passed to it, and writes double parameters with
    // 15 significant digits.
    bool takesFourByteText;
    bool keepsEveryDoubleDigit;
};

// Tests refer to an entry by its index. Each table has the same seven column names in the same
// order, which kSelect and RowsFor rely on; only the column types differ from server to server.
const InsertServer kInsertServers[] = {
    {"PostgreSQL", [](const CorTest::TempDir &) { return Open(PostgresString()); },
        "CREATE TEMPORARY TABLE odbc_insert (id bigint, amount double precision, price numeric(20,4), "
        "label varchar(40), flag boolean, day date, stamp timestamp(6))",
        true, true, true},
    // Text goes to psqlodbc's ANSI build as UTF-8 (SQL_C_CHAR): it takes no UTF-16.
    {"PostgreSQLAnsi", [](const CorTest::TempDir &) { return Open(PostgresAnsiString()); },
        "CREATE TEMPORARY TABLE odbc_insert (id bigint, amount double precision, price numeric(20,4), "
        "label varchar(40), flag boolean, day date, stamp timestamp(6))",
        true, true, true},
    {"MariaDB", [](const CorTest::TempDir &) { return Open(MariaDbString()); },
        "CREATE TEMPORARY TABLE odbc_insert (id bigint, amount double, price decimal(20,4), label varchar(40), "
        "flag bit(1), day date, stamp datetime(6)) DEFAULT CHARSET=utf8mb4",
        true, true, true},
    {"SQLite", [](const CorTest::TempDir &folder) { return Open(SqliteString(folder / "insert.sqlite")); },
        "CREATE TABLE odbc_insert (id bigint, amount double, price varchar(40), label varchar(40), flag boolean, "
        "day date, stamp timestamp)",
        false, false, false},
};

// Builds seven ordinary rows and then overwrites some cells with edge cases: the two ends of the
// 64-bit range, an empty text and a row of NULLs. Cells are in the column order of the tables
// above.
std::vector<std::vector<DataValue>> RowsFor(const InsertServer &server)
{
    // Passes the microseconds as a fraction of a second: 123000 becomes 0.123.
    const auto stamp = [](int second, int microsecond) {
        return DataValue(DateTime(2024, 2, 29, 13, 45, second, microsecond / 1e6), DT_DATETIME);
    };
    // The long price has 16 digits before the point and 4 after it, which fills numeric(20,4) and
    // is more than a double can hold. A detour through floating point would change it.
    const DataValue price = server.hasExactDecimals ? InsertedText("1234567890123456.7891") : InsertedText("12.5");
    // The longer label ends in a character of four UTF-8 bytes, which takes a surrogate pair in
    // UTF-16.
    const DataValue label = server.takesFourByteText ? InsertedText("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80")
                                                     : InsertedText("gr\xC3\xBC\xC3\x9F");
    const DataValue flagNull = DataValue::MakeNull(DT_BOOLEAN);
    std::vector<std::vector<DataValue>> rows;
    for (int rowIndex = 0; rowIndex < 7; ++rowIndex) {
        // Thirds need up to 17 significant digits to survive a trip through text. Multiples of
        // 0.25 are exact in binary and short in decimal, such as 0.75 for row 3, so they also pass
        // where only 15 digits are written.
        const double amount = server.keepsEveryDoubleDigit ? rowIndex + 1.0 / 3 : rowIndex * 0.25;
        rows.push_back({DataValue(static_cast<std::int64_t>(rowIndex)), DataValue(amount), price, label,
            DataValue(rowIndex % 2 == 0), DataValue(DateTime(2024, 2, 1 + rowIndex), DT_DATE),
            stamp(rowIndex, 123000)});
    }
    // From here on the ids are out of order: 0, the maximum, the minimum, 3, 4, 5, 6. A reader has
    // to sort before comparing.
    rows[1][0] = DataValue(std::numeric_limits<std::int64_t>::max());
    rows[2][0] = DataValue(std::numeric_limits<std::int64_t>::min());
    // An empty text is a value and must not come back as NULL.
    rows[3][3] = InsertedText("");
    // Row 4 keeps its id so that it can still be sorted. Each NULL takes the type of the same
    // column in row 5, which has a value throughout.
    for (std::size_t columnIndex = 1; columnIndex < rows[4].size(); ++columnIndex)
        rows[4][columnIndex] = DataValue::MakeNull(rows[5][columnIndex].GetDataType());
    return rows;
}

const char16_t kSelect[] = u"SELECT id, amount, price, label, flag, day, stamp FROM odbc_insert";

// The server's table "odbc_insert" of seven columns, made new for each test.
class OdbcProtocolInserter : public ::testing::TestWithParam<std::size_t>
{
protected:
    // The order matters: the query can be described only once the table exists, and a temporary
    // table is visible only to the connection that made it.
    void SetUp() override
    {
        connection = server.open(folder);
        connection->ExecuteCommand(Utf8(server.createTable));
        columns = connection->DescribeQuery(kSelect);
        ASSERT_EQ(columns.size(), 7u);
    }

    // Takes the identifier quote from the connection, since servers differ in it. The same column
    // descriptions go into the statement text and into the inserter.
    RefCntPtr<OdbcInserter> MakeInserter(std::size_t batchRows) const
    {
        return RefCntPtr<OdbcInserter>(new OdbcInserter(connection,
            OdbcInserter::FormatInsert(
                QualifiedName({u"odbc_insert"}), columns, connection->GetVersionDetails().identifierQuote),
            columns, batchRows));
    }

    const InsertServer &server = kInsertServers[GetParam()];
    // Declared before the connection and so destroyed after it: the fixture lets go of its
    // connection before the folder with SQLite's file goes.
    CorTest::TempDir folder;
    RefCntPtr<OdbcConnection> connection;
    std::vector<MetadataRecord> columns;
};

TEST_P(OdbcProtocolInserter, InsertedRowsReadBackUnchanged)
{
    const std::vector<std::vector<DataValue>> rows = RowsFor(server);
    // Seven rows in batches of three leave one over, so both full batches and an incomplete last
    // one are covered.
    const RefCntPtr<OdbcInserter> inserter = MakeInserter(3);
    for (const std::vector<DataValue> &row : rows)
        inserter->AddTuple(RefCntPtr<Tuple>(new Tuple(row)));
    inserter->Finish();
    EXPECT_EQ(inserter->GetRowsInserted(), rows.size());

    std::vector<std::vector<DataValue>> expectedRows = rows;
    // Brings the expected rows into the order of the query below: minimum, 0, 3, 4, 5, 6, maximum.
    // The ids are distinct and not NULL, so that order is unambiguous.
    std::sort(expectedRows.begin(), expectedRows.end(),
        [](const std::vector<DataValue> &left, const std::vector<DataValue> &right) { return left[0] < right[0]; });
    const std::vector<RefCntPtr<Tuple>> stored = ReadAll(connection->Execute(TString(kSelect) + u" ORDER BY id"));
    // Stops here on a wrong count, since the loops below index the stored rows by position.
    ASSERT_EQ(stored.size(), rows.size());
    for (std::size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        for (std::size_t columnIndex = 0; columnIndex < rows[rowIndex].size(); ++columnIndex) {
            SCOPED_TRACE(std::string(server.name) + " row " + std::to_string(rowIndex) + " column " +
                std::to_string(columnIndex));
            const DataValue &expected = expectedRows[rowIndex][columnIndex];
            const DataValue &actual = stored[rowIndex]->GetDataValue(columnIndex);
            // A NULL is checked by itself and then skipped, which leaves Compare to cells with an
            // expected value.
            if (expected.IsNull()) {
                EXPECT_TRUE(actual.IsNull());
                continue;
            }
            EXPECT_EQ(actual.Compare(expected), 0)
                << actual.GetString().toUtf8() << " vs " << expected.GetString().toUtf8();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcProtocolInserter, ::testing::Range<std::size_t>(0, std::size(kInsertServers)),
    [](const ::testing::TestParamInfo<std::size_t> &info) { return std::string(kInsertServers[info.param].name); });

// The error value a driver's unreadable date becomes, and any other special kind, are no values:
// each reads back as NULL, never as 0, false, "" or 1970-01-01.
TEST_P(OdbcProtocolInserter, SpecialValuesGoInAsNullNotAsZeros)
{
    const RefCntPtr<OdbcInserter> inserter = MakeInserter(2);
    const std::uint8_t kinds[] = {DataValueTypes::SPECIAL_ERROR, 42, DataValueTypes::SPECIAL_NULL};
    for (std::size_t rowIndex = 0; rowIndex < std::size(kinds); ++rowIndex) {
        // The id is an ordinary value equal to the index in kinds, so after sorting by id each
        // stored row lines up with the kind it was made from.
        std::vector<DataValue> row = {DataValue(static_cast<std::int64_t>(rowIndex))};
        for (std::size_t columnIndex = 1; columnIndex < columns.size(); ++columnIndex)
            row.push_back(DataValue::MakeSpecial(kinds[rowIndex], columns[columnIndex].GetLocalType()));
        inserter->AddTuple(RefCntPtr<Tuple>(new Tuple(row)));
    }
    inserter->Finish();

    const std::vector<RefCntPtr<Tuple>> stored = ReadAll(connection->Execute(TString(kSelect) + u" ORDER BY id"));
    ASSERT_EQ(stored.size(), std::size(kinds));
    for (std::size_t rowIndex = 0; rowIndex < stored.size(); ++rowIndex) {
        for (std::size_t columnIndex = 1; columnIndex < columns.size(); ++columnIndex) {
            const DataValue &actual = stored[rowIndex]->GetDataValue(columnIndex);
            EXPECT_TRUE(actual.IsNull()) << server.name << " kind " << int(kinds[rowIndex]) << " column " << columnIndex
                                         << ": " << actual.GetString().toUtf8();
        }
    }
}

// An inserter, in batches of four rows, into a new temporary PostgreSQL table of one column "id".
RefCntPtr<OdbcInserter> InserterOf(
    const RefCntPtr<OdbcConnection> &connection, const TString &table, const TString &column)
{
    // The column argument is a whole definition, with type and constraint. The column it defines
    // must be called id, as the next query selects it by that name.
    connection->ExecuteCommand(u"CREATE TEMPORARY TABLE " + table + u" (" + column + u")");
    const std::vector<MetadataRecord> columns = connection->DescribeQuery(u"SELECT id FROM " + table);
    return RefCntPtr<OdbcInserter>(
        new OdbcInserter(connection, OdbcInserter::FormatInsert(QualifiedName({table}), columns, u"\""), columns, 4));
}

TEST(OdbcProtocolInserter, RefusedRowIsAnErrorNamingIt)
{
    const RefCntPtr<OdbcConnection> connection = Open(PostgresString());
    const RefCntPtr<OdbcInserter> inserter =
        InserterOf(connection, u"odbc_insert_checked", u"id integer CHECK (id < 5)");
    // Ids 0 to 3 fill the first batch and satisfy the check; 5, 6 and 7 in the second batch break
    // it. AddTuple and Finish both stand inside the try, so the test does not depend on which of
    // them reports the refusal.
    try {
        for (int id = 0; id < 8; ++id)
            inserter->AddTuple(RefCntPtr<Tuple>(new Tuple({DataValue(id)})));
        inserter->Finish();
        FAIL() << "the refused row went in";
    } catch (const DataSourceException &exception) {
        EXPECT_TRUE(exception.GetConcatenatedMessages().contains(u"check constraint"))
            << exception.GetConcatenatedMessages().toUtf8();
    }
}

TEST(OdbcProtocolInserter, ValueOfTheWrongTypeIsRefused)
{
    const RefCntPtr<OdbcConnection> connection = Open(PostgresString());
    const RefCntPtr<OdbcInserter> inserter = InserterOf(connection, u"odbc_insert_typed", u"id bigint");
    // One row does not fill the batch of four. AddTuple is expected to accept the text, and the
    // refusal is expected from Finish.
    inserter->AddTuple(RefCntPtr<Tuple>(new Tuple({InsertedText("not a number")})));
    EXPECT_THROW(inserter->Finish(), DataSourceException);
    // Also shows that the connection can still run a query after the refused batch.
    EXPECT_EQ(ReadAll(connection->Execute(u"SELECT id FROM odbc_insert_typed")).size(), 0u);
}

} // namespace

namespace {

// A text of the length that shows at its ends whether it arrived whole.
TString LongText(std::size_t length)
{
    // Needs a length of at least 2: an empty text has no ends, and in a text of one character the
    // second mark would overwrite the first. The shortest text the test asks for has 2.
    TString text(length, u'x');
    text.front() = u'<';
    text.back() = u'>';
    return text;
}

struct LongValueCase
{
    const char *name;
    // Counted in UTF-16 units, as the byte calculation in the test multiplies it by the size of
    // char16_t.
    std::size_t longLength;
};

// Gives GoogleTest a readable parameter; without it the struct would be printed as raw bytes.
void PrintTo(const LongValueCase &testCase, std::ostream *out)
{
    *out << testCase.name;
}

class OdbcInserterBatchBound : public ::testing::TestWithParam<LongValueCase>
{ };

// One long value among 999 short ones in a batch of 1000 rows: the text buffers of a batch are as
// wide as its longest value, so the batch must end early instead of taking 1000 times that value.
// A value above the bound on its own travels alone.
TEST_P(OdbcInserterBatchBound, LongValueInAFullBatchGoesInWholeWithinTheBound)
{
    // 16 MiB, or 16777216 bytes.
    constexpr std::size_t kBound = 16u << 20;
    constexpr std::size_t kRows = 1000;
    // Lies well inside the batch, so short rows are already waiting when the long one arrives and
    // more follow it.
    constexpr std::size_t kLongRow = 10;
    const RefCntPtr<OdbcConnection> connection = Open(PostgresString());
    connection->ExecuteCommand(u"CREATE TEMPORARY TABLE odbc_insert_long (id bigint, body text)");
    const std::vector<MetadataRecord> columns = connection->DescribeQuery(u"SELECT id, body FROM odbc_insert_long");
    RefCntPtr<OdbcInserter> inserter(new OdbcInserter(
        connection, OdbcInserter::FormatInsert(QualifiedName({u"odbc_insert_long"}), columns, u"\""), columns));
    // No batch size was passed above, so this pins the default. With a smaller one the long value
    // would not share its batch with 999 others, and the case would lose its point.
    ASSERT_EQ(inserter->GetBatchRows(), kRows);
    // Short texts have 2 to 8 characters: row 7 gives 2 and row 13 gives 8. The same function
    // later yields the expected lengths.
    const auto lengthOf = [this](std::size_t row) { return row == kLongRow ? GetParam().longLength : row % 7 + 2; };
    for (std::size_t row = 0; row < kRows; ++row)
        inserter->AddTuple(RefCntPtr<Tuple>(new Tuple(
            {DataValue(static_cast<std::int64_t>(row)), DataValue(GetUnknownCollation(), LongText(lengthOf(row)))})));
    inserter->Finish();
    EXPECT_EQ(inserter->GetRowsInserted(), kRows);

    // The text with one more unit, plus the 8-byte id. A length of 100000 gives 200010 bytes, and
    // 1000 rows that wide would take about 200 MB. A length of 9000000 gives 18000010 bytes, more
    // than the bound.
    const std::size_t longRowBytes = (GetParam().longLength + 1) * sizeof(char16_t) + sizeof(std::int64_t);
    // The first case is therefore held to the 16 MiB bound, the second to the size of its single
    // long row.
    EXPECT_LE(inserter->GetLargestBatchBytes(), std::max(kBound, longRowBytes));
    // The server measures the length and returns just the two end characters, so the test need not
    // fetch millions of characters to see that the text is whole.
    const std::vector<RefCntPtr<Tuple>> stored = ReadAll(connection->Execute(
        u"SELECT id, length(body), left(body, 1) || right(body, 1) FROM odbc_insert_long ORDER BY id"));
    ASSERT_EQ(stored.size(), kRows);
    for (std::size_t row = 0; row < kRows; ++row) {
        EXPECT_EQ(stored[row]->GetDataValue(0).GetInt(), static_cast<std::int64_t>(row));
        EXPECT_EQ(stored[row]->GetDataValue(1).GetInt(), static_cast<std::int64_t>(lengthOf(row))) << row;
        EXPECT_EQ(stored[row]->GetDataValue(2).GetString(), u"<>") << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, OdbcInserterBatchBound,
    ::testing::Values(
        LongValueCase{"LongValueAmongShortOnes", 100000}, LongValueCase{"ValueAboveTheBoundAlone", 9000000}),
    [](const ::testing::TestParamInfo<LongValueCase> &info) { return std::string(info.param.name); });

} // namespace
