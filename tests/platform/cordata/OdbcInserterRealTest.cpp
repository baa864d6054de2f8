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
#include <limits>
#include <ostream>

void PrintTo(const DataValue &value, std::ostream *out);

namespace {

using namespace OdbcRealServers;

DataValue Text(const char *utf8)
{
    return DataValue(GetUnknownCollation(), TString::fromUtf8(utf8));
}

struct InsertServer
{
    const char *name;
    std::function<RefCntPtr<OdbcConnection>(const CorTest::TempDir &)> open;
    const char *createTable;
    bool hasExactDecimals;
    // SQLite's driver mangles 4-byte characters passed to it, and writes double parameters with
    // 15 significant digits.
    bool takesFourByteText;
    bool keepsEveryDoubleDigit;
};

const InsertServer kInsertServers[] = {
    {"PostgreSQL", [](const CorTest::TempDir &) { return Open(PostgresString()); },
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

std::vector<std::vector<DataValue>> RowsFor(const InsertServer &server)
{
    const auto stamp = [](int second, int microsecond) {
        return DataValue(DateTime(2024, 2, 29, 13, 45, second, microsecond / 1e6), DT_DATETIME);
    };
    const DataValue price = server.hasExactDecimals ? Text("1234567890123456.7891") : Text("12.5");
    const DataValue label =
        server.takesFourByteText ? Text("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80") : Text("gr\xC3\xBC\xC3\x9F");
    const DataValue flagNull = DataValue::MakeNull(DT_BOOLEAN);
    std::vector<std::vector<DataValue>> rows;
    for (int rowIndex = 0; rowIndex < 7; ++rowIndex) {
        const double amount = server.keepsEveryDoubleDigit ? rowIndex + 1.0 / 3 : rowIndex * 0.25;
        rows.push_back({DataValue(static_cast<std::int64_t>(rowIndex)), DataValue(amount), price, label,
            DataValue(rowIndex % 2 == 0), DataValue(DateTime(2024, 2, 1 + rowIndex), DT_DATE),
            stamp(rowIndex, 123000)});
    }
    rows[1][0] = DataValue(std::numeric_limits<std::int64_t>::max());
    rows[2][0] = DataValue(std::numeric_limits<std::int64_t>::min());
    rows[3][3] = Text("");
    for (std::size_t columnIndex = 1; columnIndex < rows[4].size(); ++columnIndex)
        rows[4][columnIndex] = DataValue::MakeNull(rows[5][columnIndex].GetDataType());
    return rows;
}

class OdbcProtocolInserter : public ::testing::TestWithParam<std::size_t>
{ };

TEST_P(OdbcProtocolInserter, InsertedRowsReadBackUnchanged)
{
    const InsertServer &server = kInsertServers[GetParam()];
    CorTest::TempDir folder;
    const RefCntPtr<OdbcConnection> connection = server.open(folder);
    connection->ExecuteCommand(Utf8(server.createTable));
    const TString select = u"SELECT id, amount, price, label, flag, day, stamp FROM odbc_insert";
    const std::vector<MetadataRecord> columns = connection->DescribeQuery(select);
    ASSERT_EQ(columns.size(), 7u);

    const std::vector<std::vector<DataValue>> rows = RowsFor(server);
    RefCntPtr<OdbcInserter> inserter(new OdbcInserter(connection,
        OdbcInserter::FormatInsert(
            QualifiedName({u"odbc_insert"}), columns, connection->GetVersionDetails().identifierQuote),
        columns, 3));
    for (const std::vector<DataValue> &row : rows)
        inserter->AddTuple(RefCntPtr<Tuple>(new Tuple(row)));
    inserter->Finish();
    EXPECT_EQ(inserter->GetRowsInserted(), rows.size());

    std::vector<std::vector<DataValue>> expectedRows = rows;
    std::sort(expectedRows.begin(), expectedRows.end(),
        [](const std::vector<DataValue> &left, const std::vector<DataValue> &right) { return left[0] < right[0]; });
    const std::vector<RefCntPtr<Tuple>> stored = ReadAll(connection->Execute(select + u" ORDER BY id"));
    ASSERT_EQ(stored.size(), rows.size());
    for (std::size_t rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        for (std::size_t columnIndex = 0; columnIndex < rows[rowIndex].size(); ++columnIndex) {
            SCOPED_TRACE(std::string(server.name) + " row " + std::to_string(rowIndex) + " column " +
                std::to_string(columnIndex));
            const DataValue &expected = expectedRows[rowIndex][columnIndex];
            const DataValue &actual = stored[rowIndex]->GetDataValue(columnIndex);
            if (expected.IsNull()) {
                EXPECT_TRUE(actual.IsNull());
                continue;
            }
            EXPECT_EQ(actual.Compare(expected), 0)
                << actual.GetString().toUtf8() << " vs " << expected.GetString().toUtf8();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcProtocolInserter, ::testing::Values(0, 1, 2),
    [](const ::testing::TestParamInfo<std::size_t> &info) { return std::string(kInsertServers[info.param].name); });

// An inserter, in batches of four rows, into a new temporary PostgreSQL table of one column "id".
RefCntPtr<OdbcInserter> InserterOf(
    const RefCntPtr<OdbcConnection> &connection, const TString &table, const TString &column)
{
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
    inserter->AddTuple(RefCntPtr<Tuple>(new Tuple({Text("not a number")})));
    EXPECT_THROW(inserter->Finish(), DataSourceException);
    EXPECT_EQ(ReadAll(connection->Execute(u"SELECT id FROM odbc_insert_typed")).size(), 0u);
}

} // namespace
