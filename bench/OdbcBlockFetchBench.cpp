// Block fetch through ODBC beside the server's own bulk export: rows per second of reading a
// table of 10^6 rows from the PostgreSQL test fixture through psqlodbc (OdbcConnection::Execute
// and the tuple source's block fetch, every value made into a Tuple), and of COPY … TO STDOUT of
// the same table through psql, in the same run.
//
// Run (after building):
//   build/bench/odbc_block_fetch_bench
//       starts the PostgreSQL and ODBC fixtures (tests/support/db) in a temporary folder and stops
//       them at the end;
//   build/bench/odbc_block_fetch_bench --fixture-dir <folder>
//       uses fixtures already started there, for example with
//       bash tests/support/db/odbc-fixture.sh start <folder>
//       bash tests/support/db/postgres-fixture.sh start <folder>
// Options: --rows <n> (default 1000000), --block-rows <n> (default 1024), --runs <n> (default 3).
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef COR_SOURCE_DIR
#error COR_SOURCE_DIR must name the source tree
#endif

namespace {

constexpr const char *kTable = "cor_bench_rows";

struct Options
{
    std::string fixtureDir;
    long long rows = 1000000;
    std::size_t blockRows = 1024;
    int runs = 3;
};

Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (index + 1 >= argc)
            throw std::runtime_error("option " + argument + " needs a value");
        const std::string value = argv[++index];
        if (argument == "--fixture-dir")
            options.fixtureDir = value;
        else if (argument == "--rows")
            options.rows = std::stoll(value);
        else if (argument == "--block-rows")
            options.blockRows = static_cast<std::size_t>(std::stoul(value));
        else if (argument == "--runs")
            options.runs = std::stoi(value);
        else
            throw std::runtime_error("unknown option " + argument);
    }
    if (options.rows < 1 || options.blockRows < 1 || options.runs < 1)
        throw std::runtime_error("--rows, --block-rows and --runs must be positive");
    return options;
}

std::string ShellQuote(const std::string &text)
{
    std::string quoted = "'";
    for (const char character : text)
        quoted += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return quoted + "'";
}

void RunFixtureScript(const std::string &fixture, const std::string &action, const std::string &folder)
{
    const std::string command = "bash " +
        ShellQuote(std::string(COR_SOURCE_DIR) + "/tests/support/db/" + fixture + "-fixture.sh") + " " + action + " " +
        ShellQuote(folder) + " >&2";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("the " + fixture + " fixture did not " + action);
}

// Fixtures this program started, stopped again at the end.
class OwnFixtures
{
public:
    explicit OwnFixtures(const std::string &folder) : m_folder(folder)
    {
        RunFixtureScript("odbc", "start", m_folder);
        RunFixtureScript("postgres", "start", m_folder);
    }
    ~OwnFixtures()
    {
        try {
            RunFixtureScript("postgres", "stop", m_folder);
            RunFixtureScript("odbc", "stop", m_folder);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

private:
    std::string m_folder;
};

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

void Report(const char *what, long long rows, double seconds)
{
    std::printf("%-44s %10lld rows in %7.3f s = %12.0f rows/s\n", what, rows, seconds, rows / seconds);
}

long long FetchThroughOdbc(OdbcConnection &connection, std::size_t blockRows, std::size_t &usedBlockRows)
{
    OdbcQueryOptions options;
    options.blockRows = blockRows;
    const RefCntPtr<OdbcTupleSource> rows =
        connection.Execute(TString(u"SELECT id, amount, label, created FROM ") + TString::fromUtf8(kTable), options);
    usedBlockRows = rows->GetBlockRows();
    long long count = 0;
    while (rows->HasMoreTuples()) {
        rows->NextTuple();
        ++count;
    }
    return count;
}

long long CopyThroughPsql(const CorTest::PostgresFixture &postgres)
{
    // The password goes through the environment, never the command line.
    setenv("PGPASSWORD", postgres.password.c_str(), 1);
    const std::string command = ShellQuote(postgres.psql) + " -X -q -h " + ShellQuote(postgres.host) + " -p " +
        std::to_string(postgres.port) + " -U " + ShellQuote(postgres.user) + " -d " + ShellQuote(postgres.database) +
        " -c " + ShellQuote(std::string("COPY ") + kTable + " TO STDOUT");
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("psql did not start");
    long long lines = 0;
    char buffer[1 << 16];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        for (std::size_t index = 0; index < read; ++index)
            lines += buffer[index] == '\n';
    }
    unsetenv("PGPASSWORD");
    if (pclose(pipe) != 0)
        throw std::runtime_error("psql COPY failed");
    return lines;
}

int Run(const Options &options)
{
    std::unique_ptr<OwnFixtures> own;
    std::string folder = options.fixtureDir;
    if (folder.empty()) {
        char pattern[] = "/tmp/cor-bench.XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("no temporary folder");
        folder = pattern;
        own = std::make_unique<OwnFixtures>(folder);
    }
    // The driver manager reads these when the process's environment is made, below.
    setenv("COR_TEST_DB_DIR", folder.c_str(), 1);
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (folder + "/odbc-user.ini").c_str(), 1);
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();

    const RefCntPtr<OdbcConnection> connection = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    const TString table = TString::fromUtf8(kTable);
    connection->ExecuteCommand(u"DROP TABLE IF EXISTS " + table);
    connection->ExecuteCommand(u"CREATE TABLE " + table +
        u" AS SELECT g::bigint AS id, g * 0.5::float8 AS amount, CAST('label ' || g AS varchar(24)) AS label, "
        u"timestamp '2024-01-01' + g * interval '1 second' AS created FROM generate_series(1, " +
        TString::number(options.rows) + u") g");
    connection->ExecuteCommand(u"ANALYZE " + table);

    std::printf("PostgreSQL %s, %lld rows of (bigint, float8, varchar(24), timestamp)\n",
        postgres.serverVersion.c_str(), options.rows);
    for (int run = 1; run <= options.runs; ++run) {
        std::size_t usedBlockRows = 0;
        auto started = std::chrono::steady_clock::now();
        const long long fetched = FetchThroughOdbc(*connection, options.blockRows, usedBlockRows);
        const double odbcSeconds = Seconds(std::chrono::steady_clock::now() - started);
        started = std::chrono::steady_clock::now();
        const long long copied = CopyThroughPsql(postgres);
        const double copySeconds = Seconds(std::chrono::steady_clock::now() - started);
        if (fetched != options.rows || copied != options.rows)
            throw std::runtime_error("row counts differ: ODBC " + std::to_string(fetched) + ", COPY " +
                std::to_string(copied) + ", table " + std::to_string(options.rows));
        std::printf("run %d\n", run);
        const std::string label = "  ODBC block fetch (" + std::to_string(usedBlockRows) + " rows a fetch)";
        Report(label.c_str(), fetched, odbcSeconds);
        Report("  psql COPY ... TO STDOUT", copied, copySeconds);
        std::printf("  ODBC takes %.2f times as long as COPY\n", odbcSeconds / copySeconds);
    }
    connection->ExecuteCommand(u"DROP TABLE " + table);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return Run(ParseOptions(argc, argv));
    } catch (const CorvaneException &error) {
        std::fprintf(stderr, "odbc_block_fetch_bench: %s\n", error.CollateMessagesForLog().toUtf8().c_str());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "odbc_block_fetch_bench: %s\n", error.what());
    }
    return 1;
}
