// Proves the database fixtures and the test-owned driver list: every registered driver is reached
// through the driver manager's C interface and answers, and the servers have the roles and logs
// that later tests rely on.
#include "tests/support/DbFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Collects the handle's diagnostic records as lines of SQLSTATE and message; tests search the text
// for either. Records are numbered from 1, and SQL_NO_DATA past the last one ends the loop. They
// belong to the handle, so read them before it is used again or freed.
std::string Diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::string text;
    SQLCHAR state[6] = {};
    SQLCHAR message[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1;
         SQLGetDiagRec(handleType, handle, record, state, &native, message, sizeof message, &length) == SQL_SUCCESS;
         ++record)
        text += std::string(reinterpret_cast<char *>(state)) + " " + reinterpret_cast<char *>(message) + "\n";
    return text;
}

// One connection through the narrow C functions, kept apart from the code under test.
class Connection
{
public:
    // ODBC fixes this order: the environment must know the version the application speaks before a
    // connection can be allocated from it. The version is an integer passed in the pointer
    // argument itself, not an address.
    Connection()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment);
        SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection);
    }
    ~Connection()
    {
        // A connection has to be closed before its handle can be freed, and that handle freed
        // before the environment.
        if (m_connected)
            SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
    }

    // Empty on success, else the diagnostics.
    std::string Connect(const std::string &connectString)
    {
        SQLCHAR out[2048];
        SQLSMALLINT outLength = 0;
        // SQL_DRIVER_NOPROMPT makes an incomplete connect string fail instead of opening a dialog,
        // which would hang an unattended run. The const_cast serves the C signature, which takes a
        // non-const pointer even for input.
        const SQLRETURN result = SQLDriverConnect(m_connection, nullptr,
            reinterpret_cast<SQLCHAR *>(const_cast<char *>(connectString.c_str())), SQL_NTS, out, sizeof out,
            &outLength, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(result))
            return "connect failed: " + Diagnostics(SQL_HANDLE_DBC, m_connection);
        m_connected = true;
        return std::string();
    }

    // The first column of the first row as text; the diagnostics prefixed with "error: " when the
    // statement fails.
    std::string QueryScalar(const std::string &sql)
    {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement);
        std::string answer;
        SQLRETURN result =
            SQLExecDirect(statement, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS);
        // Each step runs only if the one before succeeded, and the last return code decides the
        // answer. Without a row SQLFetch returns SQL_NO_DATA, which is not a success, so that too
        // ends in an "error: " answer.
        if (SQL_SUCCEEDED(result))
            result = SQLFetch(statement);
        if (SQL_SUCCEEDED(result)) {
            SQLCHAR value[256] = {};
            SQLLEN indicator = 0;
            // The buffer holds 255 characters and a null; longer text arrives cut off and still
            // counts as success. SQL NULL is told by the indicator and comes back as the text
            // NULL.
            result = SQLGetData(statement, 1, SQL_C_CHAR, value, sizeof value, &indicator);
            answer = indicator == SQL_NULL_DATA ? "NULL" : reinterpret_cast<char *>(value);
        }
        if (!SQL_SUCCEEDED(result))
            answer = "error: " + Diagnostics(SQL_HANDLE_STMT, statement);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return answer;
    }

    // Empty when the statement runs, else the diagnostics.
    std::string Execute(const std::string &sql)
    {
        SQLHSTMT statement = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement);
        const SQLRETURN result =
            SQLExecDirect(statement, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS);
        const std::string failure = SQL_SUCCEEDED(result) ? std::string() : Diagnostics(SQL_HANDLE_STMT, statement);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return failure;
    }

    std::set<std::string> Drivers()
    {
        std::set<std::string> names;
        SQLCHAR name[512];
        SQLCHAR attributes[2048];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        // Listing drivers needs just the environment, no open connection. The first call asks for
        // the first entry and later ones for the next, until the list runs out.
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        while (SQL_SUCCEEDED(SQLDrivers(m_environment, direction, name, sizeof name, &nameLength, attributes,
            sizeof attributes, &attributesLength))) {
            names.insert(reinterpret_cast<char *>(name));
            direction = SQL_FETCH_NEXT;
        }
        return names;
    }

private:
    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
    bool m_connected = false;
};

// Two random numbers make the text practically unique, so a log search does not hit an entry of an
// earlier run or of a test running alongside. They add no quotes, so the marker can go straight
// into an SQL literal.
std::string Marker(const std::string &prefix)
{
    std::random_device random;
    return prefix + std::to_string(random()) + std::to_string(random());
}

std::string PostgresConnectString(const CorTest::PostgresFixture &postgres, const CorTest::OdbcFixture &odbc,
    const std::string &user, const std::string &password)
{
    // Braces let the password hold a semicolon without ending the value. It is inserted unchanged,
    // so a closing brace in it must arrive already doubled.
    return "DRIVER={" + odbc.postgresDriver + "};SERVER=" + postgres.host + ";PORT=" + std::to_string(postgres.port) +
        ";DATABASE=" + postgres.database + ";UID=" + user + ";PWD={" + password + "}";
}

std::string MariaDbConnectString(const CorTest::MariaDbFixture &mariadb, const CorTest::OdbcFixture &odbc,
    const std::string &user, const std::string &password)
{
    return "DRIVER={" + odbc.mariadbDriver + "};SERVER=" + mariadb.host + ";PORT=" + std::to_string(mariadb.port) +
        ";DATABASE=" + mariadb.database + ";UID=" + user + ";PWD={" + password + "}";
}

TEST(DbFixtures, DriverListIsTheTestOwnedOne)
{
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    // The driver with the missing library is expected in this list too, since listing reads the
    // registrations without loading the libraries.
    const std::set<std::string> drivers = Connection().Drivers();
    for (const std::string &name :
        {odbc.postgresDriver, odbc.mariadbDriver, odbc.sqliteDriver, odbc.freetdsDriver, odbc.missingLibraryDriver})
        EXPECT_EQ(drivers.count(name), 1u) << name;
    // Names that only the machine's own list uses must not show.
    EXPECT_EQ(drivers.count("MariaDB Unicode"), 0u);
    EXPECT_EQ(drivers.count("SQLite3"), 0u);
}

// The connect string comes from a function so that Load() runs inside the test: called while the
// static array is initialized, a missing fixture would throw before main() and end the whole
// program. The name becomes part of the test's name, so it must be unique and made of letters and
// digits.
struct SelectOneCase
{
    const char *name;
    std::string (*connectString)(const CorTest::TempDir &folder);
};

const SelectOneCase kSelectOneCases[] = {
    {"PostgreSQL",
        [](const CorTest::TempDir &) {
            const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
            return PostgresConnectString(postgres, CorTest::OdbcFixture::Load(), postgres.user, postgres.password);
        }},
    {"MariaDB",
        [](const CorTest::TempDir &) {
            const CorTest::MariaDbFixture mariadb = CorTest::MariaDbFixture::Load();
            return MariaDbConnectString(mariadb, CorTest::OdbcFixture::Load(), mariadb.user, mariadb.password);
        }},
    {"SQLiteFile",
        [](const CorTest::TempDir &folder) {
            return "DRIVER={" + CorTest::OdbcFixture::Load().sqliteDriver +
                "};DATABASE=" + (folder / "one.db").string();
        }},
    {"SQLiteDataSource", [](const CorTest::TempDir &) { return "DSN=" + CorTest::OdbcFixture::Load().sqliteDsn; }},
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would
// show the struct as raw bytes.
void PrintTo(const SelectOneCase &selectOneCase, std::ostream *out)
{
    *out << selectOneCase.name;
}

class DbFixturesSelectOne : public testing::TestWithParam<SelectOneCase>
{ };

TEST_P(DbFixturesSelectOne, AnswersOne)
{
    // Declared before the connection so that it is destroyed after it: the SQLite database in the
    // folder is closed before TempDir's destructor runs.
    CorTest::TempDir folder;
    Connection connection;
    ASSERT_EQ(connection.Connect(GetParam().connectString(folder)), "");
    EXPECT_EQ(connection.QueryScalar("SELECT 1"), "1");
}

INSTANTIATE_TEST_SUITE_P(EachDriver, DbFixturesSelectOne, testing::ValuesIn(kSelectOneCases),
    [](const testing::TestParamInfo<SelectOneCase> &info) { return std::string(info.param.name); });

TEST(DbFixtures, FreeTdsDriverLoadsAndReachesForTheServer)
{
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    Connection connection;
    // Port 1 on loopback has no server: the driver itself must report the failed connect, which
    // shows that its library loaded.
    const std::string failure =
        connection.Connect("DRIVER={" + odbc.freetdsDriver + "};SERVER=127.0.0.1;PORT=1;UID=x;PWD=y;TDS_Version=7.4");
    // 08001 is the SQLSTATE for a client that cannot establish a connection. The next check rules
    // out the driver manager's message for a library it could not load.
    EXPECT_NE(failure.find("08001"), std::string::npos) << failure;
    EXPECT_EQ(failure.find("Can't open lib"), std::string::npos) << failure;
}

TEST(DbFixtures, MissingLibraryDriverFailsToLoad)
{
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    Connection connection;
    const std::string failure = connection.Connect("DRIVER={" + odbc.missingLibraryDriver + "}");
    // The counterpart of the FreeTDS check: the message does appear for a missing library, so its
    // absence there means something.
    EXPECT_NE(failure.find("Can't open lib"), std::string::npos) << failure;
}

TEST(DbFixtures, PostgresLogsEveryStatement)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    // Taken before connecting, so the read below skips what was logged earlier. Tests running
    // alongside may still add entries, which is why the search is for a unique marker.
    const std::uintmax_t logStart = postgres.StatementLogSize();
    Connection connection;
    ASSERT_EQ(connection.Connect(
                  PostgresConnectString(postgres, CorTest::OdbcFixture::Load(), postgres.user, postgres.password)),
        "");
    const std::string marker = Marker("pg-marker-");
    ASSERT_EQ(connection.QueryScalar("SELECT '" + marker + "'"), marker);
    EXPECT_NE(postgres.ReadStatementLog(logStart).find(marker), std::string::npos);
}

TEST(DbFixtures, SessionEntriesKeepOneProcessWithItsContinuationLines)
{
    // 12 is the start of 123, and one continuation line of process 12 contains " [123] ". A search
    // for part of the number, or one that also judged continuation lines, would therefore return
    // too much.
    const std::string log = "2026-12-17 10:00:00.000 UTC [12] u@d LOG:  statement: SELECT 1\n"
                            "2026-12-17 10:00:00.001 UTC [123] u@d LOG:  statement: SELECT a\n"
                            "\tFROM t\n"
                            "2026-12-17 10:00:00.002 UTC [12] u@d LOG:  statement: SELECT b\n"
                            "\tFROM [123] u\n"
                            "2026-12-17 10:00:00.003 UTC [123] u@d LOG:  statement: SELECT 2\n";
    EXPECT_EQ(CorTest::PostgresFixture::SessionEntries(log, 123),
        "2026-12-17 10:00:00.001 UTC [123] u@d LOG:  statement: SELECT a\n"
        "\tFROM t\n"
        "2026-12-17 10:00:00.003 UTC [123] u@d LOG:  statement: SELECT 2\n");
    EXPECT_EQ(CorTest::PostgresFixture::SessionEntries(log, 9), "");
}

TEST(DbFixtures, PostgresNoTempRoleCannotCreateTemporaryTables)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    Connection restricted;
    ASSERT_EQ(
        restricted.Connect(PostgresConnectString(postgres, odbc, postgres.noTempUser, postgres.noTempPassword)), "");
    const std::string refused = restricted.Execute("CREATE TEMPORARY TABLE cor_probe (x int)");
    // 42501 is PostgreSQL's SQLSTATE for insufficient privilege.
    EXPECT_NE(refused.find("42501"), std::string::npos) << refused;

    // The same statement succeeds for the ordinary user, so the refusal comes from the role's
    // rights and not from the SQL. A temporary table is dropped with its session, so the fixed
    // name leaves nothing behind.
    Connection owner;
    ASSERT_EQ(owner.Connect(PostgresConnectString(postgres, odbc, postgres.user, postgres.password)), "");
    EXPECT_EQ(owner.Execute("CREATE TEMPORARY TABLE cor_probe (x int)"), "");
}

TEST(DbFixtures, PostgresRejectsWrongPassword)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    Connection connection;
    const std::string failure =
        connection.Connect(PostgresConnectString(postgres, CorTest::OdbcFixture::Load(), postgres.user, "wrong"));
    // Shows that the server checks passwords; if it let this user in unasked, successful logins
    // elsewhere would say nothing about the password.
    EXPECT_NE(failure.find("password authentication failed"), std::string::npos) << failure;
}

TEST(DbFixtures, MariaDbWritesTheGeneralLogToATable)
{
    const CorTest::MariaDbFixture mariadb = CorTest::MariaDbFixture::Load();
    Connection connection;
    ASSERT_EQ(
        connection.Connect(MariaDbConnectString(mariadb, CorTest::OdbcFixture::Load(), mariadb.user, mariadb.password)),
        "");
    const std::string marker = Marker("ma-marker-");
    ASSERT_EQ(connection.QueryScalar("SELECT '" + marker + "'"), marker);
    // The driver may log a statement as prepared and as executed.
    EXPECT_EQ(connection.QueryScalar("SELECT COUNT(*) > 0 FROM " + mariadb.generalLogTable +
                  " WHERE argument = 'SELECT ''" + marker + "'''"),
        "1");
}

TEST(DbFixtures, MariaDbReaderMaySelectOnly)
{
    const CorTest::MariaDbFixture mariadb = CorTest::MariaDbFixture::Load();
    Connection connection;
    ASSERT_EQ(connection.Connect(MariaDbConnectString(
                  mariadb, CorTest::OdbcFixture::Load(), mariadb.readerUser, mariadb.readerPassword)),
        "");
    // The login is shown to work first, so the denial below can be put down to missing rights.
    EXPECT_EQ(connection.QueryScalar("SELECT 1"), "1");
    const std::string refused = connection.Execute("CREATE TABLE cor_probe (x INT)");
    EXPECT_NE(refused.find("CREATE command denied"), std::string::npos) << refused;
}

} // namespace
