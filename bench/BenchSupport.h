#pragma once

// What the benchmarks share: the database fixtures they start, the bare unixODBC block fetch that
// is the reference of their rates, and running a measured step in a child of its own.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class OdbcConnection;

namespace BenchSupport {

// The benchmarks' tables: narrow (bigint, float8, varchar(24), timestamp) and wide (the TPC-H
// lineitem shape: 4 integers, 4 numeric(15,2), 2 char(1), 3 date, char(25), char(10), varchar(44)),
// and wide-varied (the wide shape filled as users' tables are: varied texts, money-sized decimals).
struct TableShape
{
    const char *name; // "narrow", "wide", "wide-varied"
    const char *tablePrefix;
    const char *description;
    const char *columns; // the select list the readers read
    const char *postgresCreate; // {table}: the table's name, {rows}: its rows
    // MariaDB's CREATE … AS SELECT would widen the types: the table is made, then filled.
    const char *mariadbCreate;
    const char *mariadbFill;
};
extern const TableShape kTableShapes[3];

// The shape of that name; another name throws.
const TableShape &ShapeNamed(const std::string &name);
std::string TableName(const TableShape &shape, long long rows);
std::string SelectText(const TableShape &shape, long long rows);
// Makes the table anew, on MariaDB or on PostgreSQL (and analyses it there).
void CreateTable(OdbcConnection &connection, const TableShape &shape, long long rows, bool mariadb);

// The connection classes a benchmark reads through: "genericodbc" (the fixture's PostgreSQL driver
// named, the driver keys as the connection's extras), "postgres" (the PostgreSQL class, which
// writes its own driver keys), and on the MariaDB fixture "mariadb-genericodbc" (the generic class
// over the MariaDB driver) and "mysql" (the MySQL class over the same driver under a MySQL name,
// playing a MySQL driver of 8.0); another name throws.
const std::string &ConnectionClassNamed(const std::string &name);
// The class reads the MariaDB fixture.
bool ReadsMariaDb(const std::string &connectionClass);
// A definition reading one table of the class's fixture through the class, with the fixture's
// user and, when asked, its password (else the stored one must reach it); the driver keys go to
// the PostgreSQL driver only.
std::string TableDefinition(
    const std::string &connectionClass, const std::string &table, const std::string &driverKeys, bool withPassword);
// For the MySQL class: the MariaDB driver answers as a MySQL driver of 8.0 in this process (the
// driver's own 3.1 is refused).
void PlayMySQLDriverWhenNeeded(const std::string &connectionClass);

// Runs tests/support/db/<fixture>-fixture.sh with the action, folder and, when given, one more
// argument; a failure throws.
void RunFixtureScript(const std::string &fixture, const std::string &action, const std::string &folder,
    const std::string &extra = std::string());

// Fixtures this program started, stopped again at the end.
class OwnFixtures
{
public:
    OwnFixtures(const std::string &folder, bool mariadb);
    ~OwnFixtures();
    OwnFixtures(const OwnFixtures &) = delete;
    OwnFixtures &operator=(const OwnFixtures &) = delete;

private:
    std::string m_folder;
    bool m_mariadb;
};

// The fixtures' folder: fixtureDir when given, else a new temporary folder where the fixtures are
// started (kept running in own until it goes). Points the driver manager and the fixtures' readers
// at it (COR_TEST_DB_DIR, ODBCSYSINI, ODBCINSTINI, ODBCINI), which child processes inherit.
std::string UseFixtures(const std::string &fixtureDir, bool mariadb, std::unique_ptr<OwnFixtures> &own);

struct BareFetchResult
{
    long long rows = 0;
    unsigned long long checksum = 0;
};

// One unixODBC connection, open for its lifetime; a failure to connect throws.
class BareOdbcLink
{
public:
    explicit BareOdbcLink(const std::string &connect);
    ~BareOdbcLink();
    BareOdbcLink(const BareOdbcLink &) = delete;
    BareOdbcLink &operator=(const BareOdbcLink &) = delete;

    // Every column bound in its natural C type, text as SQL_C_CHAR or SQL_C_WCHAR (wide), decimals
    // as SQL_C_CHAR, a rowset of blockRows; each value touched.
    BareFetchResult Fetch(const std::string &select, std::size_t blockRows, bool wide);

private:
    void *m_environment = nullptr;
    void *m_link = nullptr;
};

// The same over a connection of its own.
BareFetchResult BareOdbcFetch(const std::string &connect, const std::string &select, std::size_t blockRows, bool wide);

// The user and system CPU of this process so far, every thread's.
double ProcessCpuSeconds();
// The machine's load average over 1 and 5 minutes, as text.
std::string LoadAverage();

// What a child run of this program printed on its standard output, with its own resources.
struct ChildRun
{
    std::string output;
    double cpuSeconds = 0;
    long peakKiB = 0;
};

// Starts this program again (/proc/self/exe) with the arguments and waits for it; a child that
// fails throws. With wrap, the child is the command wrap names (found on PATH) with its further
// words, this program's path and the arguments: a profiler that runs the program.
ChildRun RunSelf(
    const char *programName, const std::vector<std::string> &arguments, const std::vector<std::string> &wrap = {});

} // namespace BenchSupport
