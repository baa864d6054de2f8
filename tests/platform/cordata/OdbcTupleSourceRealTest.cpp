// Result sets of real servers through their ODBC drivers: each type's remote and local type and
// exact values, and the block fetch across block boundaries.
#include "platform/cordata/OdbcTupleSource.h"

#include "platform/corcore/DateTime.h"
#include "platform/cordata/OdbcServerCursor.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/LinkRelay.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup when an expectation on a DataValue fails,
// which is why it stands outside the unnamed namespace. The type is printed as a number, so that
// two values with the same text but different types can be told apart.
void PrintTo(const DataValue &value, std::ostream *out)
{
    *out << "type " << int(value.GetDataType()) << (value.IsNull() ? " NULL" : " ") << value.GetString().toUtf8();
}

namespace {

using namespace OdbcRealServers;
using namespace OLEDBType;

DataValue Int(std::int64_t value)
{
    return DataValue(value);
}
DataValue Real(double value)
{
    return DataValue(value);
}
// The precision and scale of the column travel with the value, unlike in Real, which holds a
// double alone.
DataValue Decimal(double value, int precision, int scale)
{
    DataValue decimal;
    decimal.SetDecimal(value, static_cast<std::int8_t>(precision), static_cast<std::int8_t>(scale));
    return decimal;
}
DataValue Text(const char *utf8)
{
    return DataValue(GetUnknownCollation(), TString::fromUtf8(utf8));
}
DataValue Bool(bool value)
{
    return DataValue(value);
}
DataValue Date(int year, int month, int day)
{
    return DataValue(DateTime(year, month, day), DT_DATE);
}
// The constructor takes the part of a second as a double, so 123456 microseconds are passed as
// 0.123456.
DataValue Stamp(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    return DataValue(DateTime(year, month, day, hour, minute, second, microsecond / 1e6), DT_DATETIME);
}
// A time without a date has no data type of its own here: it is typed DT_DATETIME like a
// timestamp, but made from the time of day alone.
DataValue TimeOfDay(int hour, int minute, int second, int microsecond)
{
    return DataValue(DateTime::FromTimeOfDay(hour, minute, second, microsecond), DT_DATETIME);
}

// One column: its declared type, a literal for the first row (the second row is all NULL), and
// what must come out.
struct TypeCase
{
    const char *declaration;
    // Pasted into the INSERT as it stands, so a text has to bring its own quotes and an expression
    // such as char(233) works too.
    std::string literal;
    std::int32_t remoteType;
    DataType localType;
    DataValue expected;
};

struct ServerCases
{
    const char *name;
    // The folder is there for a server that keeps its data in a file. The entries for PostgreSQL
    // and MariaDB ignore it.
    std::function<RefCntPtr<OdbcConnection>(const CorTest::TempDir &)> open;
    // Appended to CREATE … TABLE t (…).
    const char *createPrefix;
    // Put straight behind the closing parenthesis, so a text that isn't empty starts with a blank.
    const char *tableOptions;
    std::vector<TypeCase> cases;
};

std::vector<TypeCase> PostgresCases()
{
    // The local type of a numeric follows from its precision and scale. Eighteen digits without a
    // fraction fit a 64-bit integer and 15 digits fit a double, while numeric(20,4) and
    // numeric(30,0) fit neither and stay text. The varchar(8) value has 7 characters but 10 UTF-16
    // code units, so a buffer sized at one unit for each character would be too small for it.
    return {
        {"smallint", "-32768", DBTYPE_I2, DT_INTEGER, Int(-32768)},
        {"integer", "2147483647", DBTYPE_I4, DT_INTEGER, Int(2147483647)},
        {"bigint", "9223372036854775807", DBTYPE_I8, DT_INTEGER, Int(std::numeric_limits<std::int64_t>::max())},
        {"bigint", "-9223372036854775808", DBTYPE_I8, DT_INTEGER, Int(std::numeric_limits<std::int64_t>::min())},
        {"numeric(20,4)", "1234567890123456.7891", DBTYPE_NUMERIC, DT_STRING, Text("1234567890123456.7891")},
        {"numeric(30,0)", "-123456789012345678901234567890", DBTYPE_NUMERIC, DT_STRING,
            Text("-123456789012345678901234567890")},
        {"numeric(15,2)", "1234567890123.45", DBTYPE_NUMERIC, DT_REAL, Decimal(1234567890123.45, 15, 2)},
        {"numeric(18,0)", "-999999999999999999", DBTYPE_NUMERIC, DT_INTEGER, Int(-999999999999999999)},
        {"double precision", "0.1", DBTYPE_R8, DT_REAL, Real(0.1)},
        {"double precision", "1.7976931348623157e308", DBTYPE_R8, DT_REAL, Real(1.7976931348623157e308)},
        {"double precision", "'NaN'", DBTYPE_R8, DT_REAL, Real(std::nan(""))},
        {"double precision", "'Infinity'", DBTYPE_R8, DT_REAL, Real(HUGE_VAL)},
        {"double precision", "'-Infinity'", DBTYPE_R8, DT_REAL, Real(-HUGE_VAL)},
        {"real", "1.5", DBTYPE_R4, DT_REAL, Real(1.5)},
        {"varchar(8)", "'\xC3\xA9t\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80'", DBTYPE_WSTR,
            DT_STRING, Text("\xC3\xA9t\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80")},
        {"varchar(4)", "''", DBTYPE_WSTR, DT_STRING, Text("")},
        {"char(4)", "'ab'", DBTYPE_WSTR, DT_STRING, Text("ab  ")},
        {"date", "'2024-02-29'", DBTYPE_DBDATE, DT_DATE, Date(2024, 2, 29)},
        {"timestamp(6)", "'2024-02-29 13:45:07.123456'", DBTYPE_DBTIMESTAMP, DT_DATETIME,
            Stamp(2024, 2, 29, 13, 45, 7, 123456)},
        {"time(6)", "'13:45:07.25'", DBTYPE_DBTIME, DT_DATETIME, TimeOfDay(13, 45, 7, 250000)},
        {"boolean", "true", DBTYPE_BOOL, DT_BOOLEAN, Bool(true)},
        {"boolean", "false", DBTYPE_BOOL, DT_BOOLEAN, Bool(false)},
        // Long types from here on: the rest of the row is read with SQLGetData.
        {"text", "'gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80 \xE4\xB8\xAD'", DBTYPE_WSTR, DT_STRING,
            Text("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80 \xE4\xB8\xAD")},
        {"text", "''", DBTYPE_WSTR, DT_STRING, Text("")},
        {"bytea", "'\\x0102ff'", DBTYPE_BYTES, DT_STRING, Text("0102ff")},
        {"bigint", "42", DBTYPE_I8, DT_INTEGER, Int(42)},
    };
}

// A quoted literal with its characters beyond ASCII made by the server (chr), since the driver
// manager hands an ANSI driver statement text cut to single bytes.
std::string ServerMadeLiteral(const std::string &literal)
{
    // Numbers, keywords and pure ASCII texts pass through unchanged; only a quoted literal with a
    // byte of 0x80 or above is rebuilt.
    if (literal.size() < 2 || literal.front() != '\'' ||
        std::all_of(literal.begin(), literal.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return literal;
    const TString characters = TString::fromUtf8(literal.substr(1, literal.size() - 2));
    // Starting from an empty literal lets each character add the same " || ..." piece, the first
    // one included. The two characters g and ü become ('' || 'g' || chr(252)).
    std::string made = "(''";
    for (std::size_t index = 0; index < characters.size(); ++index) {
        char32_t character = characters[index];
        // chr takes a whole code point, so a surrogate pair is joined first: D83D and DE00 give
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++index consumes the second half, which
        // would otherwise be visited again as a character of its own.
        if (character >= 0xD800 && character < 0xDC00 && index + 1 < characters.size())
            character = 0x10000 + ((character - 0xD800) << 10) + (characters[++index] - 0xDC00);
        if (character < 0x80)
            made += std::string(" || '") + static_cast<char>(character) + "'";
        else
            made += " || chr(" + std::to_string(static_cast<unsigned long>(character)) + ")";
    }
    return made + ")";
}

// The ANSI driver describes text as narrow (SQL_VARCHAR, SQL_LONGVARCHAR) and gives it as bytes
// of the server's encoding, UTF-8 here: the same values must come out.
std::vector<TypeCase> PostgresAnsiCases()
{
    std::vector<TypeCase> cases = PostgresCases();
    for (TypeCase &typeCase : cases) {
        // Only the remote type differs for narrow text. The local type and the expected value stay
        // those of the Unicode driver.
        if (typeCase.remoteType == DBTYPE_WSTR)
            typeCase.remoteType = DBTYPE_STR;
        typeCase.literal = ServerMadeLiteral(typeCase.literal);
    }
    return cases;
}

std::vector<ServerCases> AllServers()
{
    // The values sit at the edges of what each type holds. The largest unsigned bigint does not
    // fit a signed 64-bit integer and is expected as text. In SQLite 1e999 is beyond a double and
    // becomes infinity, and a column declared integer can hold a 64-bit value although its remote
    // type is DBTYPE_I4. The texts with 4-byte characters check that no surrogate pair is cut.
    return {
        {"PostgreSQL", [](const CorTest::TempDir &) { return Open(PostgresString()); }, "CREATE TEMPORARY TABLE", "",
            PostgresCases()},
        {"PostgreSQLAnsi", [](const CorTest::TempDir &) { return Open(PostgresAnsiString()); },
            "CREATE TEMPORARY TABLE", "", PostgresAnsiCases()},
        {"MariaDB", [](const CorTest::TempDir &) { return Open(MariaDbString()); }, "CREATE TEMPORARY TABLE",
            " DEFAULT CHARSET=utf8mb4",
            {
                {"tinyint", "-128", DBTYPE_I1, DT_INTEGER, Int(-128)},
                {"smallint unsigned", "65535", DBTYPE_UI2, DT_INTEGER, Int(65535)},
                {"int", "-2147483648", DBTYPE_I4, DT_INTEGER, Int(-2147483647 - 1)},
                {"bigint", "9223372036854775807", DBTYPE_I8, DT_INTEGER, Int(std::numeric_limits<std::int64_t>::max())},
                {"bigint", "-9223372036854775808", DBTYPE_I8, DT_INTEGER,
                    Int(std::numeric_limits<std::int64_t>::min())},
                {"bigint unsigned", "18446744073709551615", DBTYPE_UI8, DT_STRING, Text("18446744073709551615")},
                {"decimal(20,4)", "1234567890123456.7891", DBTYPE_NUMERIC, DT_STRING, Text("1234567890123456.7891")},
                {"decimal(10,2)", "-12345678.91", DBTYPE_NUMERIC, DT_REAL, Decimal(-12345678.91, 10, 2)},
                {"decimal(18,0)", "999999999999999999", DBTYPE_NUMERIC, DT_INTEGER, Int(999999999999999999)},
                {"double", "0.1", DBTYPE_R8, DT_REAL, Real(0.1)},
                {"double", "-1.7976931348623157e308", DBTYPE_R8, DT_REAL, Real(-1.7976931348623157e308)},
                {"float", "1.5", DBTYPE_R4, DT_REAL, Real(1.5)},
                {"varchar(8)", "'\xC3\xA9t\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80'",
                    DBTYPE_WSTR, DT_STRING,
                    Text("\xC3\xA9t\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80")},
                {"varchar(4)", "''", DBTYPE_WSTR, DT_STRING, Text("")},
                {"date", "'2024-02-29'", DBTYPE_DBDATE, DT_DATE, Date(2024, 2, 29)},
                {"datetime(6)", "'2024-02-29 13:45:07.123456'", DBTYPE_DBTIMESTAMP, DT_DATETIME,
                    Stamp(2024, 2, 29, 13, 45, 7, 123456)},
                {"time(6)", "'13:45:07.250000'", DBTYPE_DBTIME, DT_DATETIME, TimeOfDay(13, 45, 7, 250000)},
                // MariaDB's BOOLEAN is TINYINT(1); BIT(1) is SQL_BIT.
                {"boolean", "true", DBTYPE_I1, DT_INTEGER, Int(1)},
                {"bit(1)", "b'1'", DBTYPE_BOOL, DT_BOOLEAN, Bool(true)},
                {"bit(1)", "b'0'", DBTYPE_BOOL, DT_BOOLEAN, Bool(false)},
                {"text", "'gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80 \xE4\xB8\xAD'", DBTYPE_WSTR, DT_STRING,
                    Text("gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80 \xE4\xB8\xAD")},
                {"int", "7", DBTYPE_I4, DT_INTEGER, Int(7)},
            }},
        // SQLite keeps no exact decimals (NUMERIC values are stored as doubles) and its driver
        // cannot take 4-byte characters inside SQL text, so char() makes them on the server.
        {"SQLite", [](const CorTest::TempDir &folder) { return Open(SqliteString(folder / "types.sqlite")); },
            "CREATE TABLE", "",
            {
                {"bigint", "9223372036854775807", DBTYPE_I8, DT_INTEGER, Int(std::numeric_limits<std::int64_t>::max())},
                {"integer", "-9223372036854775808", DBTYPE_I4, DT_INTEGER,
                    Int(std::numeric_limits<std::int64_t>::min())},
                {"double", "0.1", DBTYPE_R8, DT_REAL, Real(0.1)},
                {"double", "1e999", DBTYPE_R8, DT_REAL, Real(HUGE_VAL)},
                {"double", "-1e999", DBTYPE_R8, DT_REAL, Real(-HUGE_VAL)},
                {"numeric", "1.5", DBTYPE_R8, DT_REAL, Real(1.5)},
                {"varchar(10)", "'h' || char(233) || char(128512)", DBTYPE_STR, DT_STRING,
                    Text("h\xC3\xA9\xF0\x9F\x98\x80")},
                {"varchar(4)", "''", DBTYPE_STR, DT_STRING, Text("")},
                {"date", "'2024-02-29'", DBTYPE_DBDATE, DT_DATE, Date(2024, 2, 29)},
                {"timestamp", "'2024-02-29 13:45:07.250'", DBTYPE_DBTIMESTAMP, DT_DATETIME,
                    Stamp(2024, 2, 29, 13, 45, 7, 250000)},
                {"boolean", "1", DBTYPE_BOOL, DT_BOOLEAN, Bool(true)},
                {"text", "'x' || char(128512) || 'y'", DBTYPE_STR, DT_STRING, Text("x\xF0\x9F\x98\x80y")},
                {"integer", "3", DBTYPE_I4, DT_INTEGER, Int(3)},
            }},
    };
}

// The parameter is an index into AllServers().
class OdbcProtocolTypes : public ::testing::TestWithParam<std::size_t>
{ };

TEST_P(OdbcProtocolTypes, RowsAndTypesAreExact)
{
    // A copy, because AllServers() returns a temporary and a reference to one of its elements
    // would dangle after this line.
    const ServerCases server = AllServers()[GetParam()];
    // Declared before the connection, so that the connection is released first and the folder with
    // the SQLite file goes after it.
    CorTest::TempDir folder;
    const RefCntPtr<OdbcConnection> connection = server.open(folder);

    // The column k only orders the two rows. It is left out of the SELECT, so that result column n
    // is case n.
    std::string create = std::string(server.createPrefix) + " odbc_types (k integer";
    std::string insert = "INSERT INTO odbc_types VALUES (1";
    std::string nulls = "INSERT INTO odbc_types VALUES (2";
    std::string select = "SELECT ";
    // All cases become columns of one table: case 0 of PostgreSQL adds ", c0 smallint" to the
    // CREATE, ", -32768" to the first row and ", NULL" to the second. A long column in the list
    // therefore also changes how its neighbours are read.
    for (std::size_t caseIndex = 0; caseIndex < server.cases.size(); ++caseIndex) {
        const std::string column = "c" + std::to_string(caseIndex);
        create += ", " + column + " " + server.cases[caseIndex].declaration;
        insert += std::string(", ") + server.cases[caseIndex].literal;
        nulls += ", NULL";
        select += (caseIndex ? ", " : "") + column;
    }
    // The statements and the query must share one connection, since a temporary table exists only
    // in the session that made it.
    connection->ExecuteCommand(Utf8(create + ")" + server.tableOptions));
    connection->ExecuteCommand(Utf8(insert + ")"));
    connection->ExecuteCommand(Utf8(nulls + ")"));

    const RefCntPtr<OdbcTupleSource> rows = connection->Execute(Utf8(select + " FROM odbc_types ORDER BY k"));
    // A different count would make the loop below ask for columns that do not exist, so the test
    // stops here.
    ASSERT_EQ(rows->GetColumnCount(), server.cases.size());
    const std::vector<RefCntPtr<Tuple>> tuples = ReadAll(rows);
    ASSERT_EQ(tuples.size(), 2u);
    for (std::size_t caseIndex = 0; caseIndex < server.cases.size(); ++caseIndex) {
        const TypeCase &typeCase = server.cases[caseIndex];
        SCOPED_TRACE(std::string(server.name) + " c" + std::to_string(caseIndex) + " " + typeCase.declaration + " " +
            typeCase.literal);
        // The metadata is asked for after the last row was read and must still be there.
        const MetadataRecord column = rows->GetColumnMetadata(static_cast<unsigned>(caseIndex));
        EXPECT_EQ(column.GetRemoteType(), typeCase.remoteType);
        EXPECT_EQ(column.GetLocalType(), typeCase.localType);
        EXPECT_EQ(column.GetOrdinal(), static_cast<std::int32_t>(caseIndex + 1));
        // Compares whole values, not their texts. The NaN case relies on DataValue taking two NaNs
        // as equal, which plain doubles do not.
        EXPECT_EQ(tuples[0]->GetDataValue(caseIndex), typeCase.expected);
        // The null has to carry the column's local type; a null of another type is not what is
        // expected.
        EXPECT_EQ(tuples[1]->GetDataValue(caseIndex), DataValue::MakeNull(typeCase.localType));
    }
}

// The indexes must cover the entries of AllServers(), so a server added there needs its index here
// to be tested. The names become part of the test names, where GoogleTest allows no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Servers, OdbcProtocolTypes, ::testing::Values(0, 1, 2, 3),
    [](const ::testing::TestParamInfo<std::size_t> &info) { return std::string(AllServers()[info.param].name); });

} // namespace

namespace {

// Small, so that a dozen rows already cross several block boundaries.
constexpr std::size_t kBlockRows = 4;

struct FetchServer
{
    const char *name;
    std::function<RefCntPtr<OdbcConnection>(const CorTest::TempDir &)> open;
    // Rows 1 to %n (an integer, a double and a bounded text per row).
    std::string (*query)(std::size_t rowCount);
};

std::string RecursiveRows(std::size_t rowCount)
{
    return "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < " + std::to_string(rowCount) +
        ") SELECT g, g * 1.5e0, CAST('r' || g AS VARCHAR(12)) FROM s WHERE " + std::to_string(rowCount) +
        " > 0 ORDER BY g";
}

// The queries are plain function pointers, so their lambdas may capture nothing and RecursiveRows
// can be named directly. FetchCase refers to the entries by index.
const FetchServer kFetchServers[] = {
    {"PostgreSQL", [](const CorTest::TempDir &) { return Open(PostgresString()); },
        [](std::size_t rowCount) {
            // generate_series(1, 0) has no rows, so the empty case needs no condition here.
            return "SELECT g, g * 1.5::float8, CAST('r' || g AS varchar(12)) FROM generate_series(1, " +
                std::to_string(rowCount) + ") g ORDER BY g";
        }},
    {"MariaDB", [](const CorTest::TempDir &) { return Open(MariaDbString()); },
        [](std::size_t rowCount) {
            // MariaDB's || is OR.
            TString query = Utf8(RecursiveRows(rowCount));
            // The search text must match the spelling in RecursiveRows letter for letter;
            // otherwise nothing is replaced and the column is no longer the text that the test
            // expects.
            query.Replace(u"'r' || g", u"CONCAT('r', g)");
            return query.toUtf8();
        }},
    {"SQLite", [](const CorTest::TempDir &folder) { return Open(SqliteString(folder / "fetch.sqlite")); },
        RecursiveRows},
};

struct FetchCase
{
    std::size_t server;
    std::size_t rowCount;
};

class OdbcProtocolBlockFetch : public ::testing::TestWithParam<FetchCase>
{ };

TEST_P(OdbcProtocolBlockFetch, ReadsEveryRowOnceAcrossBlockBoundaries)
{
    const FetchServer &server = kFetchServers[GetParam().server];
    const std::size_t rowCount = GetParam().rowCount;
    CorTest::TempDir folder;
    OdbcQueryOptions options;
    options.blockRows = kBlockRows;
    // The test holds no reference to the connection beyond this statement, so the rows are read
    // through whatever the source itself keeps.
    const RefCntPtr<OdbcTupleSource> rows = server.open(folder)->Execute(Utf8(server.query(rowCount)), options);
    // The integer, the double and the bounded text can all be bound, so the requested block size
    // has to be kept. With a smaller one the row counts below would not meet the boundaries they
    // are chosen for.
    ASSERT_EQ(rows->GetBlockRows(), kBlockRows);
    const std::vector<RefCntPtr<Tuple>> tuples = ReadAll(rows);
    ASSERT_EQ(tuples.size(), rowCount);
    for (std::size_t rowIndex = 0; rowIndex < rowCount; ++rowIndex) {
        const std::int64_t number = static_cast<std::int64_t>(rowIndex + 1);
        EXPECT_EQ(tuples[rowIndex]->GetDataValue(0).GetInt(), number);
        // Halves of small integers are exact in binary, so an exact comparison is right here.
        EXPECT_EQ(tuples[rowIndex]->GetDataValue(1).GetReal(), number * 1.5);
        EXPECT_EQ(tuples[rowIndex]->GetDataValue(2).GetString(), u"r" + TString::number(number));
    }
    // Asking again after the end must give the same answer and must not count any row twice.
    EXPECT_FALSE(rows->HasMoreTuples());
    EXPECT_EQ(rows->GetRowsFetched(), rowCount);
}

std::vector<FetchCase> AllFetchCases()
{
    std::vector<FetchCase> cases;
    for (std::size_t server = 0; server < std::size(kFetchServers); ++server) {
        // With four rows to a block the counts are 0, 1, 4, 5 and 12: nothing, a partial block,
        // one full block, one row beyond it, and three full blocks. After a full last block only a
        // further fetch can show that the result has ended.
        for (const std::size_t rowCount : {std::size_t{0}, std::size_t{1}, kBlockRows, kBlockRows + 1, 3 * kBlockRows})
            cases.push_back({server, rowCount});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcProtocolBlockFetch, ::testing::ValuesIn(AllFetchCases()),
    [](const ::testing::TestParamInfo<FetchCase> &info) {
        // Gives names such as SQLite_5Rows.
        return std::string(kFetchServers[info.param.server].name) + "_" + std::to_string(info.param.rowCount) + "Rows";
    });

TEST(OdbcProtocolFetch, ReadsLongValuesWholeWithGetData)
{
    // 150 000 code units: several SQLGetData calls, with surrogate pairs across their borders.
    const RefCntPtr<OdbcTupleSource> rows =
        Open(PostgresString())
            ->Execute(u"SELECT g, repeat('\u00e9\U0001F600', 50000 + g) FROM generate_series(1, 3) g ORDER BY g");
    // The unbounded text cannot be bound, so the source goes down to one row a fetch and reads the
    // value piece by piece.
    EXPECT_EQ(rows->GetBlockRows(), 1u);
    const std::vector<RefCntPtr<Tuple>> tuples = ReadAll(rows);
    ASSERT_EQ(tuples.size(), 3u);
    for (std::size_t rowIndex = 0; rowIndex < tuples.size(); ++rowIndex) {
        TString expected;
        // The server repeats the pair 50000 + g times with g counting from 1, which is 50001 +
        // rowIndex here. At three code units a pair the first row has 150 003.
        for (std::size_t repeat = 0; repeat < 50001 + rowIndex; ++repeat)
            expected += u"\u00e9\U0001F600";
        EXPECT_EQ(tuples[rowIndex]->GetDataValue(1).GetString(), expected) << "row " << rowIndex;
    }
}

TEST(OdbcProtocolFetch, RefusesToCutValuesOfAnUnderReportedColumn)
{
    // psqlodbc reports an unbounded varchar as 255 characters long, whatever it holds. Its
    // buffer has room for 255 characters of two code units each, so 600 ASCII ones overflow it.
    const RefCntPtr<OdbcTupleSource> rows =
        Open(PostgresString())->Execute(u"SELECT CAST(repeat('x', 600) AS varchar) AS wide");
    // The test rests on this width: a driver that reported the true length would get a buffer
    // large enough and nothing would be refused. As it is, the buffer holds 510 code units and the
    // value has 600.
    ASSERT_EQ(rows->GetColumnMetadata(0).GetWidth(), 255u);
    try {
        ReadAll(rows);
        FAIL() << "a cut value was returned";
    } catch (const DataSourceException &exception) {
        // The same type that the scripted driver's overlong value gives. The message must name the
        // column, so that a user can tell which one to cast.
        EXPECT_EQ(exception.GetType(), 8);
        EXPECT_TRUE(exception.GetMessage().contains(u"\"wide\"")) << exception.GetMessage().toUtf8();
    }
}

// The SET gives a result without columns, which Execute has to step over to reach the rows of the
// SELECT. When no result has columns, Execute returns a null pointer instead of an empty source,
// so callers must check it before reading.
TEST(OdbcProtocolFetch, SkipsResultsWithoutColumnsBeforeTheRows)
{
    const RefCntPtr<OdbcConnection> connection = Open(PostgresString());
    const RefCntPtr<OdbcTupleSource> rows = connection->Execute(u"SET search_path TO public; SELECT 7 AS seven");
    ASSERT_TRUE(rows);
    const std::vector<RefCntPtr<Tuple>> tuples = ReadAll(rows);
    ASSERT_EQ(tuples.size(), 1u);
    EXPECT_EQ(tuples[0]->GetDataValue(0).GetInt(), 7);
    EXPECT_FALSE(connection->Execute(u"SET search_path TO public"));
}

} // namespace

namespace {

// A link reset in the middle of a result read through psqlodbc's own cursor (UseDeclareFetch=1):
// Debian 12's psqlodbc 13.02 dereferences a null result in CC_from_PGresult, called from
// CC_send_query_append for QR_next_tuple's next "fetch ... in" (SQLFetch, PGAPI_ExtendedFetch,
// SC_fetch), and the process ends. Read without that cursor, whole or through the session's own
// (OdbcServerCursor, which the PostgreSQL classes use), the same reset is the driver's clean 08S01
// failure. Each read runs in a child, so that this program survives; the day the first case no
// longer crashes, the driver has been mended.
class OdbcLinkResetReal : public ::testing::Test
{
protected:
    // An ordinary table, since a temporary one would not be visible to the connections that the
    // children open. Each of the 300 000 rows carries an id and a label of at least five
    // characters, far more than the 300 000 bytes after which the relay resets, so the reset falls
    // inside the read.
    static void SetUpTestSuite()
    {
        const auto pg = Open(PostgresString());
        // Clears what an interrupted run left behind. It is also needed within one run: a child of
        // a threadsafe death test starts the program anew and comes through here while the
        // parent's table still exists.
        pg->ExecuteCommand(u"DROP TABLE IF EXISTS odbc_reset_rows");
        pg->ExecuteCommand(u"CREATE TABLE odbc_reset_rows AS SELECT g AS id, 'row ' || g AS label "
                           u"FROM generate_series(1, 300000) g");
    }
    static void TearDownTestSuite() { Open(PostgresString())->ExecuteCommand(u"DROP TABLE odbc_reset_rows"); }

    // Reads the table through a relay that resets both sides after 300,000 bytes; exits 0 when the
    // whole result came, 3 when the read failed with the link error (written to stderr).
    [[noreturn]] static void ReadThroughReset(const TString &driverKeys, std::size_t cursorRows = 0)
    {
        const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
        // Passes the traffic between a port of its own and the server's. It is declared outside
        // the try block, so it outlives the connection that runs through it.
        CorTest::LinkRelay relay(
            static_cast<unsigned short>(postgres.port), CorTest::LinkRelay::Failure::Reset, 300000);
        try {
            // The connection string leads to the relay's port instead of the server's; the driver
            // keys come last, behind their own semicolon.
            const auto connection =
                Open(PostgresString(postgres.user, postgres.password, relay.Port()) + u";" + driverKeys);
            const TString query(u"SELECT id, label FROM odbc_reset_rows");
            // With cursorRows 0 the query is executed as it is, and the driver's keys decide how
            // it is read. Otherwise the session's own cursor fetches that many rows at a time. The
            // try block covers this call as well, since a driver that reads the whole result at
            // once meets the reset here and not in the loop.
            const auto rows =
                cursorRows ? OdbcServerCursor::Execute(*connection, query, {}, cursorRows) : connection->Execute(query);
            while (rows->HasMoreTuples())
                rows->NextTuple();
        } catch (const DataSourceException &failure) {
            // EXPECT_EXIT matches its pattern against what the child writes to stderr, so the
            // message has to go there.
            std::fprintf(stderr, "%s\n", failure.GetConcatenatedMessages().toUtf8().c_str());
            // Ends the child at once, without running destructors over the broken link. The code 3
            // tells a reported link error from a complete read.
            std::_Exit(3);
        }
        // No test expects 0, so a result that came through whole fails them and shows that the
        // reset did not take place.
        std::_Exit(0);
    }
};

TEST_F(OdbcLinkResetReal, ThroughPsqlodbcsCursorAResetEndsTheProcessWithoutItTheReadFails)
{
    // In this style the child starts the program anew and runs only this test up to its
    // EXPECT_EXIT, instead of going on from a fork in a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first read has to end by the signal and the second by exit code 3 with the server's
    // message. The two differ in the driver keys alone, so the cursor setting is what decides the
    // outcome.
    EXPECT_EXIT(ReadThroughReset(u"UseDeclareFetch=1;Fetch=2048"), ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(ReadThroughReset(u"UseDeclareFetch=0"), ::testing::ExitedWithCode(3), "server closed the connection");
}

TEST_F(OdbcLinkResetReal, ThroughTheSessionsOwnCursorAResetFailsTheRead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The driver's cursor stays off and the session's own fetches 2048 rows at a time, so the
    // table takes well over a hundred fetches and the reset comes while the cursor is open.
    EXPECT_EXIT(
        ReadThroughReset(u"UseDeclareFetch=0", 2048), ::testing::ExitedWithCode(3), "server closed the connection");
}

} // namespace
