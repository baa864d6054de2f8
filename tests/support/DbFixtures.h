#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

// Connection facts of the real database servers and the ODBC driver list that the CTest fixtures
// start (tests/support/db, cor_use_db_fixtures). Load() throws std::runtime_error when a fixture's
// facts are missing, so that a test whose server did not start fails instead of skipping.
namespace CorTest {

// The folder the fixture scripts write to (COR_TEST_DB_DIR, set by cor_use_db_fixtures).
std::filesystem::path DbFixtureDir();

// The key=value facts one fixture script wrote.
class FixtureFacts
{
public:
    // Reads <fixture folder>/<name>.facts.
    static FixtureFacts Read(const std::string &name);

    // A fact's value; a missing key throws std::runtime_error naming it.
    const std::string &Get(const std::string &key) const;
    int GetPort(const std::string &key) const;
    const std::map<std::string, std::string> &All() const { return m_values; }

private:
    std::filesystem::path m_file;
    std::map<std::string, std::string> m_values;
};

struct PostgresFixture
{
    std::string host;
    int port = 0;
    std::string database;
    std::string adminUser;
    std::string socketDir;
    std::string user;
    std::string password;
    // May log in but not create temporary tables.
    std::string noTempUser;
    std::string noTempPassword;
    // Password "{abc}".
    std::string braceUser;
    std::string bracePassword;
    // Password "x};DRIVER={y": ends a braced value and injects a key unless escaped.
    std::string specialUser;
    std::string specialPassword;
    std::filesystem::path statementLog;
    std::string serverVersion;
    std::string psql;

    static PostgresFixture Load();

    // The statement log grows while the server runs: read its size first, act, then read from there.
    std::uintmax_t StatementLogSize() const;
    std::string ReadStatementLog(std::uintmax_t fromOffset = 0) const;
    // Every test running at once writes to the one log: only the entries of the server
    // process `pid` (pg_backend_pid() of the session), with their continuation lines.
    static std::string SessionEntries(const std::string &log, long long pid);
};

// The second PostgreSQL server, which takes TLS connections only (postgres-tls-fixture.sh).
struct PostgresTlsFixture
{
    std::string host;
    int port = 0;
    std::string database;
    std::string user;
    std::string password;
    // The CA that signed the server's certificate (for 127.0.0.1 and localhost), and another CA
    // of the same name that did not.
    std::filesystem::path caFile;
    std::filesystem::path wrongCaFile;
    std::filesystem::path statementLog;
    std::string serverVersion;

    static PostgresTlsFixture Load();
};

struct MariaDbFixture
{
    std::string host;
    int port = 0;
    std::string database;
    std::string adminUser;
    std::string socket;
    std::string user;
    std::string password;
    // SELECT on the test database only.
    std::string readerUser;
    std::string readerPassword;
    // May log in over TLS only; SELECT on the test database.
    std::string tlsUser;
    std::string tlsPassword;
    // The CA of the server's certificate, and a CA of the same name that did not sign it.
    std::string caFile;
    std::string wrongCaFile;
    // The general log, as a table ("mysql.general_log").
    std::string generalLogTable;
    std::string serverVersion;

    static MariaDbFixture Load();
};

// The test-owned driver list (ODBCSYSINI) with the names it registers.
struct OdbcFixture
{
    std::filesystem::path sysIniDir;
    std::filesystem::path odbcinstIni;
    std::string postgresDriver;
    // psqlodbc's ANSI build, which gives no UTF-16 text.
    std::string postgresAnsiDriver;
    std::string mariadbDriver;
    std::string sqliteDriver;
    std::string freetdsDriver;
    // Registered with a library file that does not exist.
    std::string missingLibraryDriver;
    // A system data source over SQLite.
    std::string sqliteDsn;
    std::filesystem::path sqliteDsnFile;

    static OdbcFixture Load();

    // The installed library of a kind (postgres, postgres-ansi, mariadb, sqlite, freetds).
    std::string LibraryPath(const std::string &kind) const;

private:
    std::map<std::string, std::string> m_libraries;
};

} // namespace CorTest
