/*
 * Builds benchmark tables on PostgreSQL or MariaDB, reads them back through plain ODBC calls as a
 * reference rate, and measures child processes. UseFixtures comes first: it settles the fixtures'
 * folder and exports it through environment variables, which ODBC connections and child processes
 * then depend on. A table shape supplies SQL templates to CreateTable and the column list to
 * SelectText, and both take the table's name from TableName, so they agree for the same shape and
 * row count. RunSelf starts the running program again and collects its output and resource use.
 * Failures surface as std::runtime_error, except while fixtures are being torn down, where they
 * are printed.
 */
#include "bench/BenchSupport.h"
#include "platform/cordata/OdbcConnection.h"
#include "tests/support/PostgresDefinition.h"
#include "tests/support/TempDir.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace BenchSupport {

namespace {

// Makes one shell word of the text. Nothing is special inside single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Empty text still gives a word, ''.
std::string ShellQuote(const std::string &text)
{
    std::string quoted = "'";
    for (const char character : text)
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}

} // namespace

// What the varied wide table's texts are cut from (250 characters: any cut of up to 44 from the
// first 190 fits).
#define WIDE_VARIED_TEXT                                                                                               \
    "'Invoice 4471 for Ms. Alvarez, 12 Harbour Road: delivered late, customer asked for a refund and a new date. "     \
    "Call back before Friday about order 88-2031 (urgent), then close the ticket; north region, key account, paid "    \
    "by card. Net 30 days, see contract'"

// Each entry follows TableShape's field order. The MariaDB INSERTs name no columns, so their
// expressions must stay in the order of the CREATE above them, and both servers' columns must
// match the select list. Narrow row 3 is 3, 1.5, 'label 3', 2024-01-01 00:00:03. In wide-varied
// row 1, h is 2654435761 and h2 is 52848, so v1 starts at character 102 (1 + h % 190) and takes 43
// characters (10 + h2 % 35).
const TableShape kTableShapes[3] = {
    {"narrow", "cor_bench_narrow", "bigint, float8, varchar(24), timestamp", "id, amount, label, created",
        "CREATE TABLE {table} AS SELECT g::bigint AS id, g * 0.5::float8 AS amount, "
        "CAST('label ' || g AS varchar(24)) AS label, timestamp '2024-01-01' + g * interval '1 second' AS created "
        "FROM generate_series(1, {rows}) g",
        "CREATE TABLE {table} (id BIGINT, amount DOUBLE, label VARCHAR(24), created DATETIME)",
        "INSERT INTO {table} SELECT seq, seq * 0.5, CONCAT('label ', seq), "
        "CAST('2024-01-01' AS DATETIME) + INTERVAL seq SECOND FROM seq_1_to_{rows}"},
    {"wide", "cor_bench_wide", "4 integer, 4 numeric(15,2), 2 char(1), 3 date, char(25), char(10), varchar(44)",
        "k1, k2, k3, k4, n1, n2, n3, n4, f1, f2, d1, d2, d3, c1, c2, v1",
        "CREATE TABLE {table} AS SELECT g::integer AS k1, (g % 200000)::integer AS k2, (g % 10000)::integer AS k3, "
        "(g % 7 + 1)::integer AS k4, (g % 50 + 1)::numeric(15,2) AS n1, (g * 1.37)::numeric(15,2) AS n2, "
        "((g % 11) / 100.0)::numeric(15,2) AS n3, ((g % 9) / 100.0)::numeric(15,2) AS n4, "
        "CAST(substr('ANR', g % 3 + 1, 1) AS char(1)) AS f1, CAST(substr('OF', g % 2 + 1, 1) AS char(1)) AS f2, "
        "date '1992-01-01' + (g % 2500) AS d1, date '1992-01-31' + (g % 2500) AS d2, "
        "date '1992-02-15' + (g % 2500) AS d3, CAST('DELIVER IN PERSON' AS char(25)) AS c1, "
        "CAST('TRUCK' AS char(10)) AS c2, CAST('comment ' || substr(md5(g::text), 1, g % 30 + 6) AS varchar(44)) "
        "AS v1 FROM generate_series(1, {rows}) g",
        "CREATE TABLE {table} (k1 INTEGER, k2 INTEGER, k3 INTEGER, k4 INTEGER, n1 DECIMAL(15,2), "
        "n2 DECIMAL(15,2), n3 DECIMAL(15,2), n4 DECIMAL(15,2), f1 CHAR(1), f2 CHAR(1), d1 DATE, d2 DATE, d3 DATE, "
        "c1 CHAR(25), c2 CHAR(10), v1 VARCHAR(44))",
        "INSERT INTO {table} SELECT seq, seq % 200000, seq % 10000, seq % 7 + 1, seq % 50 + 1, seq * 1.37, "
        "(seq % 11) / 100.0, (seq % 9) / 100.0, SUBSTR('ANR', seq % 3 + 1, 1), SUBSTR('OF', seq % 2 + 1, 1), "
        "CAST('1992-01-01' AS DATE) + INTERVAL (seq % 2500) DAY, CAST('1992-01-31' AS DATE) + INTERVAL (seq % 2500) DAY, "
        "CAST('1992-02-15' AS DATE) + INTERVAL (seq % 2500) DAY, 'DELIVER IN PERSON', 'TRUCK', "
        "CONCAT('comment ', SUBSTR(MD5(seq), 1, seq % 30 + 6)) FROM seq_1_to_{rows}"},
    // The wide shape as users fill it: words of varied lengths (10 to 44 characters) cut from a
    // business text, and amounts of the sizes money columns hold (spread over the digit counts, a
    // few negative), from two hashes of the row number so that neighbouring rows differ.
    {"wide-varied", "cor_bench_wide_varied",
        "the wide shape with varied texts of 10-44 characters and money-sized decimals",
        "k1, k2, k3, k4, n1, n2, n3, n4, f1, f2, d1, d2, d3, c1, c2, v1",
        "CREATE TABLE {table} AS SELECT g::integer AS k1, (h % 200000)::integer AS k2, (h2 % 10000)::integer AS k3, "
        "(g % 7 + 1)::integer AS k4, round(exp((h % 1000003)::float8 * 11.5 / 1000003)::numeric, 2)::numeric(15,2) "
        "AS n1, round(exp(h2::float8 * 16.1 / 65521)::numeric, 2)::numeric(15,2) AS n2, "
        "((h % 11) / 100.0)::numeric(15,2) AS n3, (round(exp((h / 65536 % 65536)::float8 * 20.7 / 65536)::numeric, "
        "2) * CASE WHEN h % 8 = 0 THEN -1 ELSE 1 END)::numeric(15,2) AS n4, "
        "CAST(substr('ANR', g % 3 + 1, 1) AS char(1)) AS f1, CAST(substr('OF', g % 2 + 1, 1) AS char(1)) AS f2, "
        "date '1992-01-01' + (h % 2500)::integer AS d1, date '1992-01-31' + (h2 % 2500)::integer AS d2, "
        "date '1992-02-15' + (g % 2500) AS d3, CAST(substr(p, (1 + h2 % 190)::integer, (10 + h % 16)::integer) AS char(25)) AS c1, "
        "CAST(substr(p, (1 + h / 7 % 190)::integer, 10) AS char(10)) AS c2, "
        "CAST(substr(p, (1 + h % 190)::integer, (10 + h2 % 35)::integer) AS varchar(44)) AS v1 "
        "FROM (SELECT g, g * 2654435761 % 4294967296 AS h, (g::bigint * 40503 + 12345) % 65521 AS h2 "
        "FROM generate_series(1, {rows}) g) s, (SELECT " WIDE_VARIED_TEXT "::text AS p) t",
        "CREATE TABLE {table} (k1 INTEGER, k2 INTEGER, k3 INTEGER, k4 INTEGER, n1 DECIMAL(15,2), "
        "n2 DECIMAL(15,2), n3 DECIMAL(15,2), n4 DECIMAL(15,2), f1 CHAR(1), f2 CHAR(1), d1 DATE, d2 DATE, d3 DATE, "
        "c1 CHAR(25), c2 CHAR(10), v1 VARCHAR(44))",
        "INSERT INTO {table} SELECT seq, h % 200000, h2 % 10000, seq % 7 + 1, ROUND(EXP((h % 1000003) * 11.5 / "
        "1000003), 2), ROUND(EXP(h2 * 16.1 / 65521), 2), (h % 11) / 100.0, "
        "ROUND(EXP((h DIV 65536 % 65536) * 20.7 / 65536), 2) * IF(h % 8 = 0, -1, 1), SUBSTR('ANR', seq % 3 + 1, 1), "
        "SUBSTR('OF', seq % 2 + 1, 1), CAST('1992-01-01' AS DATE) + INTERVAL (h % 2500) DAY, "
        "CAST('1992-01-31' AS DATE) + INTERVAL (h2 % 2500) DAY, CAST('1992-02-15' AS DATE) + INTERVAL (seq % 2500) "
        "DAY, SUBSTR(p, 1 + h2 % 190, 10 + h % 16), SUBSTR(p, 1 + h DIV 7 % 190, 10), "
        "SUBSTR(p, 1 + h % 190, 10 + h2 % 35) FROM (SELECT seq, seq * 2654435761 % 4294967296 AS h, "
        "(seq * 40503 + 12345) % 65521 AS h2 FROM seq_1_to_{rows}) s, (SELECT " WIDE_VARIED_TEXT " AS p) t"},
};

// The reference points into the static array, so callers may keep it, and the name pointer in it,
// for the program's life.
const TableShape &ShapeNamed(const std::string &name)
{
    for (const TableShape &shape : kTableShapes) {
        // The std::string on the left makes this compare text, not pointers.
        if (name == shape.name)
            return shape;
    }
    throw std::runtime_error("no table shape " + name + " (narrow, wide or wide-varied)");
}

// Returns the list's own string rather than the argument, so the reference outlives a temporary
// passed in.
const std::string &ConnectionClassNamed(const std::string &name)
{
    // Static because references to these strings are handed out. A new class also needs a branch
    // in TableDefinition, and one in ReadsMariaDb if it reads MariaDB.
    static const std::string kClasses[] = {"genericodbc", "postgres", "mariadb-genericodbc", "mysql"};
    for (const std::string &connectionClass : kClasses) {
        if (name == connectionClass)
            return connectionClass;
    }
    throw std::runtime_error("no connection class " + name + " (genericodbc, postgres, mariadb-genericodbc or mysql)");
}

// Does no checking: an unknown name answers false and so counts as PostgreSQL. Pass names through
// ConnectionClassNamed first.
bool ReadsMariaDb(const std::string &connectionClass)
{
    return connectionClass == "mariadb-genericodbc" || connectionClass == "mysql";
}

std::string TableDefinition(
    const std::string &connectionClass, const std::string &table, const std::string &driverKeys, bool withPassword)
{
    // Throws on an unknown name, so that once the three tests below have failed only
    // mariadb-genericodbc is left.
    const std::string &named = ConnectionClassNamed(connectionClass);
    if (named == "genericodbc")
        return CorTest::PostgresTableDefinition(table, driverKeys, withPassword);
    if (named == "postgres")
        return CorTest::PostgresClassTableDefinition(table, withPassword);
    const CorTest::MariaDbFixture mariadb = CorTest::MariaDbFixture::Load();
    // Each piece closes the quote the previous one opened, and the final "'" closes whichever
    // attribute came last: the password when it is wanted, else the username.
    const std::string login = "server='" + mariadb.host + "' port='" + std::to_string(mariadb.port) + "' database='" +
        mariadb.database + "' username='" + CorTest::XmlAttributeText(mariadb.user) +
        (withPassword ? "' password='" + CorTest::XmlAttributeText(mariadb.password) : std::string()) + "'";
    if (named == "mysql")
        return CorTest::TableDefinition(table, "<connection class='mysql' " + login + ">");
    // The extras are fixed here; driverKeys is not used for either MariaDB class.
    return CorTest::TableDefinition(table,
        "<connection class='genericodbc' odbc-driver='" +
            CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().mariadbDriver) + "' " + login +
            " odbc-connect-string-extras='CHARSET=utf8mb4'>");
}

void PlayMySQLDriverWhenNeeded(const std::string &connectionClass)
{
    if (connectionClass != "mysql")
        return;
    // The version is registered under the library's bare file name, without its folder. The text
    // has the ##.##.#### form in which ODBC drivers report their version.
    const std::string library = CorTest::OdbcFixture::Load().LibraryPath("mariadb");
    OdbcConnection::SetDriverVersionForTesting(
        TString::fromUtf8(std::filesystem::path(library).filename().string()), u"08.00.0033");
}

// The row count is part of the name, as in cor_bench_narrow_1000000, so tables of different sizes
// can exist side by side.
std::string TableName(const TableShape &shape, long long rows)
{
    return std::string(shape.tablePrefix) + "_" + std::to_string(rows);
}

std::string SelectText(const TableShape &shape, long long rows)
{
    return std::string("SELECT ") + shape.columns + " FROM " + TableName(shape, rows);
}

// Drops any table of that name before building it, so a repeated run neither fails on the CREATE
// nor adds to old rows.
void CreateTable(OdbcConnection &connection, const TableShape &shape, long long rows, bool mariadb)
{
    const std::string name = TableName(shape, rows);
    // Takes the template by value because it edits it. Only the first {table} and the first {rows}
    // are replaced, so a template must not repeat either; 7 and 6 are the lengths of the
    // placeholders.
    const auto fill = [&](std::string text) {
        // Every template must hold {table}: without it find gives npos and replace throws
        // std::out_of_range.
        text.replace(text.find("{table}"), 7, name);
        const std::size_t rowsAt = text.find("{rows}");
        // The MariaDB CREATE texts have no {rows}, as the rows come with the separate INSERT.
        if (rowsAt != std::string::npos)
            text.replace(rowsAt, 6, std::to_string(rows));
        return TString::fromUtf8(text);
    };
    connection.ExecuteCommand(TString::fromUtf8("DROP TABLE IF EXISTS " + name));
    if (mariadb) {
        connection.ExecuteCommand(fill(shape.mariadbCreate));
        // The rows come from MariaDB's sequence tables: with rows = 5 the text reads from
        // seq_1_to_5, which yields 1 to 5.
        connection.ExecuteCommand(fill(shape.mariadbFill));
        return;
    }
    connection.ExecuteCommand(fill(shape.postgresCreate));
    // CREATE TABLE AS gathers no planner statistics; without this the planner would guess until
    // autovacuum came by.
    connection.ExecuteCommand(TString::fromUtf8("ANALYZE " + name));
}

void RunFixtureScript(
    const std::string &fixture, const std::string &action, const std::string &folder, const std::string &extra)
{
    // The script's standard output goes to standard error, which keeps this program's own output
    // for its figures. The action is not quoted, so it must be one plain word such as start or
    // stop.
    const std::string command = "bash " +
        ShellQuote(CorTest::FromProgramFolder(COR_FIXTURE_SCRIPTS) + "/" + fixture + "-fixture.sh") + " " + action +
        " " + ShellQuote(folder) + (extra.empty() ? std::string() : " " + ShellQuote(extra)) + " >&2";
    // Nonzero covers a script that failed as well as a shell that could not be started (-1).
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("the " + fixture + " fixture did not " + action);
}

OwnFixtures::OwnFixtures(const std::string &folder, bool mariadb) : m_folder(folder), m_mariadb(mariadb)
{
    {
        // The MySQL class finds the MariaDB driver under a MySQL name.
        const std::string requests = m_folder + "/odbc-driver-requests.txt";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the script is given its path.
        std::ofstream(requests) << "MySQL ODBC 8.0 Unicode Driver=mariadb\n";
        RunFixtureScript("odbc", "start", m_folder, requests);
        RunFixtureScript("postgres", "start", m_folder);
        if (m_mariadb)
            RunFixtureScript("mariadb", "start", m_folder);
    }
}

// Stops the servers in the reverse of their starting order, then deletes the folder they ran in.
OwnFixtures::~OwnFixtures()
{
    {
        // RunFixtureScript throws on failure, and an exception leaving a destructor would end the
        // program, so the text is only printed.
        try {
            if (m_mariadb)
                RunFixtureScript("mariadb", "stop", m_folder);
            RunFixtureScript("postgres", "stop", m_folder);
            RunFixtureScript("odbc", "stop", m_folder);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        // With an error_code remove_all reports trouble there instead of throwing.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

// With a given folder, own stays untouched and nothing is started or stopped. Otherwise the caller
// must keep own alive as long as it uses the folder, because its destructor removes it.
std::string UseFixtures(const std::string &fixtureDir, bool mariadb, std::unique_ptr<OwnFixtures> &own)
{
    std::string folder = fixtureDir;
    if (folder.empty()) {
        // A writable array, since mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/cor-bench.XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("no temporary folder");
        folder = pattern;
        own = std::make_unique<OwnFixtures>(folder, mariadb);
    }
    // The last argument, 1, overwrites values inherited from the shell. setenv is not safe beside
    // threads reading the environment, so call this before starting any.
    setenv("COR_TEST_DB_DIR", folder.c_str(), 1);
    setenv("ODBCSYSINI", folder.c_str(), 1);
    // A bare file name, which unixODBC looks up in the ODBCSYSINI folder; ODBCINI below takes a
    // full path.
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (folder + "/odbc-user.ini").c_str(), 1);
    return folder;
}

namespace {

void CheckOdbc(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle, const char *what)
{
    // SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO, so warnings pass silently, and so does the
    // end of a result.
    if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA)
        return;
    // Five characters of SQLSTATE and a terminator. Both buffers start zeroed, so they are valid
    // empty strings if the driver has no diagnostic record.
    SQLCHAR state[6] = {};
    SQLCHAR message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRecA(handleType, handle, 1, state, &native, message, sizeof message, &length);
    throw std::runtime_error(
        std::string(what) + ": " + reinterpret_cast<char *>(state) + " " + reinterpret_cast<char *>(message));
}

// One column's buffers for a whole rowset: the value of row r starts at data[r * elementBytes],
// and indicators[r] holds its byte length or SQL_NULL_DATA. The driver keeps raw pointers into
// both vectors once bound, so they must not be resized after that.
struct BareColumn
{
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN elementBytes = 0;
    std::vector<unsigned char> data;
    std::vector<SQLLEN> indicators;
};

} // namespace

// Every column bound in its natural C type, text as SQL_C_CHAR or SQL_C_WCHAR, decimals as
// SQL_C_CHAR; each value touched (its first byte and its length).
BareOdbcLink::BareOdbcLink(const std::string &connect)
{
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC link = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment);
    // The ODBC version must be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment, &link);
    m_environment = environment;
    m_link = link;
    // A constructor that throws gets no destructor call, so the handles have to be freed here.
    try {
        CheckOdbc(SQLDriverConnectA(link, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(connect.c_str())),
                      SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_HANDLE_DBC, link, "connect");
    } catch (...) {
        SQLFreeHandle(SQL_HANDLE_DBC, link);
        SQLFreeHandle(SQL_HANDLE_ENV, environment);
        throw;
    }
}

// The order is ODBC's: a connection must be disconnected before its handle is freed, and the
// environment goes after its connections. SQLDisconnect also drops statements still allocated on
// the connection.
BareOdbcLink::~BareOdbcLink()
{
    SQLDisconnect(m_link);
    SQLFreeHandle(SQL_HANDLE_DBC, m_link);
    SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
}

// Runs the query, describes the columns to size and bind one buffer each, then lets every SQLFetch
// refill the same buffers with up to blockRows rows. blockRows must be at least 1.
BareFetchResult BareOdbcLink::Fetch(const std::string &select, std::size_t blockRows, bool wide)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, m_link, &statement);
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(blockRows);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(blockRows), 0);
    // Each SQLFetch writes its row count into fetched and its row states into status, so both must
    // live as long as the statement fetches.
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
    CheckOdbc(SQLExecDirectA(statement, reinterpret_cast<SQLCHAR *>(const_cast<char *>(select.c_str())), SQL_NTS),
        SQL_HANDLE_STMT, statement, "execute");
    SQLSMALLINT columnCount = 0;
    SQLNumResultCols(statement, &columnCount);
    // Sized once, before any binding.
    std::vector<BareColumn> columns(static_cast<std::size_t>(columnCount));
    // ODBC numbers columns from 1, the vector from 0.
    for (SQLUSMALLINT number = 1; number <= columnCount; ++number) {
        SQLCHAR name[128];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        SQLDescribeColA(statement, number, name, sizeof name, &nameLength, &sqlType, &size, &digits, &nullable);
        BareColumn &column = columns[number - 1];
        switch (sqlType) {
        case SQL_INTEGER:
        case SQL_BIGINT:
        case SQL_SMALLINT:
            // The integer types all widen to 64 bits, so one buffer layout serves them.
            column.cType = SQL_C_SBIGINT;
            column.elementBytes = sizeof(SQLBIGINT);
            break;
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_REAL:
            column.cType = SQL_C_DOUBLE;
            column.elementBytes = sizeof(SQLDOUBLE);
            break;
        case SQL_TYPE_DATE:
            column.cType = SQL_C_TYPE_DATE;
            column.elementBytes = sizeof(SQL_DATE_STRUCT);
            break;
        case SQL_TYPE_TIMESTAMP:
            column.cType = SQL_C_TYPE_TIMESTAMP;
            column.elementBytes = sizeof(SQL_TIMESTAMP_STRUCT);
            break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            column.cType = SQL_C_CHAR;
            // For these types size is the precision, and the 8 extra bytes hold sign, point,
            // leading zero and terminator. numeric(15,2) gets 23 bytes; its longest value,
            // -9999999999999.99, needs 18 with the terminator.
            column.elementBytes = static_cast<SQLLEN>(size) + 8;
            break;
        default:
            // Text: up to 4 bytes a character in UTF-8, 2 code units in UTF-16.
            column.cType = wide ? SQL_C_WCHAR : SQL_C_CHAR;
            // varchar(44) gets 4 * 44 + 4 = 180 bytes; the last 4 leave room for the terminator in
            // either encoding.
            column.elementBytes = static_cast<SQLLEN>(4 * size + 4);
            break;
        }
        column.data.resize(blockRows * static_cast<std::size_t>(column.elementBytes));
        column.indicators.resize(blockRows);
        // In column-wise binding the element size is both the limit for one text value and the
        // distance between rows, so it must match the size used in the resize above.
        CheckOdbc(SQLBindCol(statement, number, column.cType, column.data.data(), column.elementBytes,
                      column.indicators.data()),
            SQL_HANDLE_STMT, statement, "bind");
    }
    BareFetchResult result;
    for (;;) {
        const SQLRETURN fetchResult = SQLFetch(statement);
        if (fetchResult == SQL_NO_DATA)
            break;
        CheckOdbc(fetchResult, SQL_HANDLE_STMT, statement, "fetch");
        // Goes by fetched, not blockRows, because the last rowset is usually short: 5000 rows in
        // blocks of 2048 arrive as 2048, 2048 and 904. Entries beyond it hold nothing of this
        // rowset.
        for (SQLULEN row = 0; row < fetched; ++row) {
            for (const BareColumn &column : columns) {
                const SQLLEN indicator = column.indicators[row];
                // A null leaves its data bytes undefined, and its indicator is a marker, not a
                // length.
                if (indicator == SQL_NULL_DATA)
                    continue;
                // Adds the value's first byte and its length, so the data is really read: "ABC" as
                // SQL_C_CHAR adds 65 + 3 = 68. The sum does not depend on row order.
                result.checksum +=
                    column.data[row * static_cast<std::size_t>(column.elementBytes)] + static_cast<SQLULEN>(indicator);
            }
        }
        result.rows += static_cast<long long>(fetched);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return result;
}

BareFetchResult BareOdbcFetch(const std::string &connect, const std::string &select, std::size_t blockRows, bool wide)
{
    // The temporary link lives until the end of this statement, so a caller timing this function
    // also times connecting and disconnecting.
    return BareOdbcLink(connect).Fetch(select, blockRows, wide);
}

namespace {

double SecondsOf(const timeval &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

// Uses the first two fields of the file; if it cannot be read, both numbers come out empty.
std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one;
    std::string five;
    file >> one >> five;
    return one + " (1 min) " + five + " (5 min)";
}

// A running total since the process started: callers take it before and after a step and subtract.
// Child processes are not in it.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return SecondsOf(usage.ru_utime) + SecondsOf(usage.ru_stime);
}

ChildRun RunSelf(
    const char *programName, const std::vector<std::string> &arguments, const std::vector<std::string> &wrap)
{
    // Resolved before the fork because a wrapping command would find itself, not this program,
    // behind /proc/self/exe.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    int output[2];
    if (pipe(output) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // Once standard output is the pipe, both original descriptors are closed, so the write end
        // lives on only as standard output.
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        std::vector<char *> argv;
        for (const std::string &word : wrap)
            argv.push_back(const_cast<char *>(word.c_str()));
        // With wrap {"valgrind", "--tool=callgrind"} the child runs valgrind --tool=callgrind,
        // this program's real path, then the arguments. Without wrap, this is just the name the
        // child sees as argv[0].
        argv.push_back(const_cast<char *>(wrap.empty() ? programName : self.c_str()));
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        if (wrap.empty())
            execv("/proc/self/exe", argv.data());
        else
            execvp(argv[0], argv.data());
        // Reached only if exec failed. _exit skips the exit handlers and buffered output copied
        // from the parent, and the nonzero status makes the parent throw.
        _exit(127);
    }
    // The parent must give up its copy of the write end, or the read loop below would never see
    // the end of the output.
    close(output[1]);
    ChildRun run;
    char buffer[256];
    ssize_t read = 0;
    // Reads to the end before waiting: a child that filled the pipe would block and never exit if
    // the parent waited first.
    while ((read = ::read(output[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<std::size_t>(read));
    close(output[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the resources of this child, including descendants it waited for itself. A
    // death by signal counts as failure just like a nonzero exit code.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a child run failed");
    // Linux gives ru_maxrss in KiB. With wrap, these figures are those of the wrapping command.
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds = SecondsOf(usage.ru_utime) + SecondsOf(usage.ru_stime);
    return run;
}

} // namespace BenchSupport
