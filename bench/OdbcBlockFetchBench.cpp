// Reading a result through ODBC beside the bare driver and the server's own bulk export, on three
// table shapes and two servers:
//   narrow: bigint, float8, varchar(24), timestamp;
//   wide:   4 integers, 4 numeric(15,2), 2 char(1), 3 date, char(25), char(10), varchar(44);
//   wide-varied: the wide shape with varied texts of 10-44 characters and money-sized decimals.
// Readers, each run in a child process of its own so that its peak RSS (ru_maxrss from wait4) is
// its own:
//   COPY … TO STDOUT through libpq, text and binary (PostgreSQL only);
//   a bare unixODBC block fetch written here (every column bound, rowset of --block-rows, each
//   value touched), text as SQL_C_CHAR (the reference of the ratios) and as SQL_C_WCHAR (the
//   project's binding of text);
//   the project's path: OdbcConnection::Execute and OdbcTupleSource, every value visited.
// PostgreSQL is read with UseDeclareFetch=1;Fetch=2048, the streaming mode of psqlodbc; a second
// size of 5 times the rows shows that memory does not grow with the table. --whole-result adds
// psqlodbc's default mode, which holds the whole result. MariaDB Connector/ODBC 3.1.15 cannot
// stream a result, so its figures are labelled as the driver's whole-result mode.
//
// Run (after building):
//   build/bench/odbc_block_fetch_bench [--runs 3]
//       starts the PostgreSQL, MariaDB and ODBC fixtures (tests/support/db) in a temporary folder
//       and stops them at the end;
//   build/bench/odbc_block_fetch_bench --fixture-dir <folder>
//       uses fixtures already started there (odbc-fixture.sh, postgres-fixture.sh and
//       mariadb-fixture.sh start <folder>).
// Rates are given by wall clock and by the reader's own CPU time (user and system, from wait4); the
// readers take turns run by run, and the project's path is also given as the median of its runs'
// CPU ratios to the bare fetch with text as SQL_C_WCHAR, with the load average.
// Options: --rows <n> (default 1000000), --block-rows <n> (default 1000), --runs <n> (default 3),
// --servers postgres,mariadb (default both), --shapes narrow,wide,wide-varied (default all three),
// --whole-result.
#include "bench/BenchSupport.h"
#include "platform/corcore/DataValueInspector.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/OdbcTupleSource.h"
#include "platform/corsys/CorvaneException.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

enum class Server { Postgres, MariaDb };
enum class Mode { Streaming, WholeResult };
enum class Reader { CopyText, CopyBinary, BareChar, BareWchar, Project };

struct Options
{
    std::string fixtureDir;
    long long rows = 1000000;
    std::size_t blockRows = 1000;
    int runs = 3;
    bool postgres = true;
    bool mariadb = true;
    bool wholeResult = false;
    std::vector<int> tables; // indexes into kTableShapes, in the order measured
    // A child's task: --reader <reader> --server <server> --mode <mode> --table <index>.
    int reader = -1;
    int server = 0;
    int mode = 0;
    int table = 0;
};

// The shapes a comma-separated list names; an unknown name throws.
std::vector<int> ShapeIndexes(const std::string &names)
{
    std::vector<int> indexes;
    std::size_t start = 0;
    while (start <= names.size()) {
        const std::size_t end = std::min(names.find(',', start), names.size());
        const BenchSupport::TableShape &shape = BenchSupport::ShapeNamed(names.substr(start, end - start));
        indexes.push_back(static_cast<int>(&shape - BenchSupport::kTableShapes));
        start = end + 1;
    }
    return indexes;
}

Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--whole-result") {
            options.wholeResult = true;
            continue;
        }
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
        else if (argument == "--servers") {
            options.postgres = value.find("postgres") != std::string::npos;
            options.mariadb = value.find("mariadb") != std::string::npos;
        } else if (argument == "--shapes")
            options.tables = ShapeIndexes(value);
        else if (argument == "--reader")
            options.reader = std::stoi(value);
        else if (argument == "--server")
            options.server = std::stoi(value);
        else if (argument == "--mode")
            options.mode = std::stoi(value);
        else if (argument == "--table")
            options.table = std::stoi(value);
        else
            throw std::runtime_error("unknown option " + argument);
    }
    if (options.tables.empty())
        options.tables = ShapeIndexes("narrow,wide,wide-varied");
    if (options.rows < 1 || options.blockRows < 1 || options.runs < 1)
        throw std::runtime_error("--rows, --block-rows and --runs must be positive");
    return options;
}

std::string TableName(int table, long long rows)
{
    return BenchSupport::TableName(BenchSupport::kTableShapes[table], rows);
}

std::string SelectText(int table, long long rows)
{
    return BenchSupport::SelectText(BenchSupport::kTableShapes[table], rows);
}

TString ConnectString(Server server, Mode mode)
{
    if (server == Server::MariaDb)
        return OdbcRealServers::MariaDbString();
    // The streaming settings of the PostgreSQL connector.
    if (mode == Mode::Streaming)
        return OdbcRealServers::PostgresString() + u";UseDeclareFetch=1;Fetch=2048";
    return OdbcRealServers::PostgresString();
}

// --- Readers; each returns the rows it read and folds what it touched into a checksum. ---

struct ReadResult
{
    long long rows = 0;
    unsigned long long checksum = 0;
};

std::string PostgresConninfo()
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const char *keys[] = {"host", "port", "dbname", "user", "password"};
    const std::string values[] = {
        postgres.host, std::to_string(postgres.port), postgres.database, postgres.user, postgres.password};
    std::string conninfo;
    for (std::size_t index = 0; index < 5; ++index) {
        std::string quoted;
        for (const char character : values[index]) {
            if (character == '\'' || character == '\\')
                quoted += '\\';
            quoted += character;
        }
        conninfo += std::string(keys[index]) + "='" + quoted + "' ";
    }
    return conninfo;
}

// COPY (SELECT …) TO STDOUT: every byte of text is looked at; binary rows are walked field by field.
ReadResult CopyThroughLibpq(int table, long long tableRows, bool binary)
{
    PGconn *link = PQconnectdb(PostgresConninfo().c_str());
    if (PQstatus(link) != CONNECTION_OK)
        throw std::runtime_error(std::string("libpq: ") + PQerrorMessage(link));
    const std::string command =
        "COPY (" + SelectText(table, tableRows) + ") TO STDOUT" + (binary ? " (FORMAT binary)" : "");
    PGresult *started = PQexec(link, command.c_str());
    if (PQresultStatus(started) != PGRES_COPY_OUT)
        throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(link));
    PQclear(started);
    ReadResult result;
    bool header = binary;
    char *buffer = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(link, &buffer, 0)) > 0) {
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(buffer);
        if (!binary) {
            for (int index = 0; index < length; ++index) {
                result.checksum += bytes[index];
                result.rows += bytes[index] == '\n';
            }
            PQfreemem(buffer);
            continue;
        }
        int offset = 0;
        if (header) {
            // Signature (11), flags (4), extension length (4) and the extension.
            const std::uint32_t extension =
                (bytes[15] << 24u) | (bytes[16] << 16u) | (bytes[17] << 8u) | static_cast<std::uint32_t>(bytes[18]);
            offset = 19 + static_cast<int>(extension);
            header = false;
        }
        while (offset + 2 <= length) {
            const auto fields = static_cast<std::int16_t>((bytes[offset] << 8) | bytes[offset + 1]);
            offset += 2;
            if (fields < 0)
                break;
            for (int field = 0; field < fields; ++field) {
                const auto size = static_cast<std::int32_t>((static_cast<std::uint32_t>(bytes[offset]) << 24u) |
                    (bytes[offset + 1] << 16u) | (bytes[offset + 2] << 8u) | bytes[offset + 3]);
                offset += 4;
                if (size > 0) {
                    result.checksum += bytes[offset] + bytes[offset + size - 1];
                    offset += size;
                }
            }
            ++result.rows;
        }
        PQfreemem(buffer);
    }
    if (length == -2)
        throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(link));
    PGresult *finished = PQgetResult(link);
    if (PQresultStatus(finished) != PGRES_COMMAND_OK)
        throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(link));
    PQclear(finished);
    PQfinish(link);
    return result;
}

ReadResult BareOdbcFetch(Server server, Mode mode, int table, long long tableRows, std::size_t blockRows, bool wide)
{
    const BenchSupport::BareFetchResult fetched = BenchSupport::BareOdbcFetch(
        ConnectString(server, mode).toUtf8(), SelectText(table, tableRows), blockRows, wide);
    return ReadResult{fetched.rows, fetched.checksum};
}

class TouchEveryValue : public DataValueInspector
{
public:
    unsigned long long checksum = 0;

    void InspectSpecial(DataValueTypes::Special kind, DataType) override { checksum += kind; }
    void InspectBool(bool value) override { checksum += value; }
    void InspectInt(int64_t value) override { checksum += static_cast<unsigned long long>(value); }
    void InspectReal(double value, int8_t, int8_t) override { checksum += static_cast<unsigned long long>(value); }
    void InspectDate(const DateTime &value) override
    {
        checksum += static_cast<unsigned long long>(value.GetMicrosecondsSinceEpoch());
    }
    void InspectDatetime(const DateTime &value) override
    {
        checksum += static_cast<unsigned long long>(value.GetMicrosecondsSinceEpoch());
    }
    void InspectString(const Collation &, const TString &text) override
    {
        checksum += text.size() + (text.empty() ? 0 : text[0]);
    }
};

ReadResult ProjectFetch(Server server, Mode mode, int table, long long tableRows, std::size_t blockRows)
{
    const RefCntPtr<OdbcConnection> connection = OdbcRealServers::Open(ConnectString(server, mode));
    OdbcQueryOptions options;
    options.blockRows = blockRows;
    const RefCntPtr<OdbcTupleSource> rows =
        connection->Execute(TString::fromUtf8(SelectText(table, tableRows)), options);
    TouchEveryValue visitor;
    ReadResult result;
    while (rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> tuple = rows->NextTuple();
        for (const DataValue &value : tuple->GetValues())
            value.Accept(visitor);
        ++result.rows;
    }
    result.checksum = visitor.checksum;
    return result;
}

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// In the child: reads once and prints "<rows> <seconds>" for the parent.
int RunReader(const Options &options)
{
    const auto server = static_cast<Server>(options.server);
    const auto mode = static_cast<Mode>(options.mode);
    const auto started = std::chrono::steady_clock::now();
    ReadResult result;
    switch (static_cast<Reader>(options.reader)) {
    case Reader::CopyText:
        result = CopyThroughLibpq(options.table, options.rows, false);
        break;
    case Reader::CopyBinary:
        result = CopyThroughLibpq(options.table, options.rows, true);
        break;
    case Reader::BareChar:
        result = BareOdbcFetch(server, mode, options.table, options.rows, options.blockRows, false);
        break;
    case Reader::BareWchar:
        result = BareOdbcFetch(server, mode, options.table, options.rows, options.blockRows, true);
        break;
    case Reader::Project:
        result = ProjectFetch(server, mode, options.table, options.rows, options.blockRows);
        break;
    }
    const double seconds = Seconds(std::chrono::steady_clock::now() - started);
    std::printf("%lld %.6f %llu\n", result.rows, seconds, result.checksum);
    return 0;
}

struct Measure
{
    long long rows = 0;
    double seconds = 0;
    // The reader's own user and system time: on a loaded machine the steadier measure of its work.
    double cpuSeconds = 0;
    long peakKiB = 0;
};

// Starts this program as a child that runs one reader, and takes its peak RSS from wait4.
Measure RunChild(const Options &options, Reader reader, Server server, Mode mode, int table, long long rows)
{
    const std::vector<std::string> arguments = {"--reader", std::to_string(static_cast<int>(reader)), "--server",
        std::to_string(static_cast<int>(server)), "--mode", std::to_string(static_cast<int>(mode)), "--table",
        std::to_string(table), "--rows", std::to_string(rows), "--block-rows", std::to_string(options.blockRows)};
    const BenchSupport::ChildRun run = BenchSupport::RunSelf("odbc_block_fetch_bench", arguments);
    Measure measure;
    if (std::sscanf(run.output.c_str(), "%lld %lf", &measure.rows, &measure.seconds) != 2)
        throw std::runtime_error("a reader gave no figures");
    measure.peakKiB = run.peakKiB;
    measure.cpuSeconds = run.cpuSeconds;
    if (measure.rows != rows)
        throw std::runtime_error(
            "a reader read " + std::to_string(measure.rows) + " of " + std::to_string(rows) + " rows");
    return measure;
}

const char *ReaderLabel(Reader reader)
{
    switch (reader) {
    case Reader::CopyText:
        return "COPY TO STDOUT, text (libpq)";
    case Reader::CopyBinary:
        return "COPY TO STDOUT, binary (libpq)";
    case Reader::BareChar:
        return "bare ODBC fetch, text as SQL_C_CHAR";
    case Reader::BareWchar:
        return "bare ODBC fetch, text as SQL_C_WCHAR";
    case Reader::Project:
        return "OdbcTupleSource, every value visited";
    }
    return "";
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One table at one size: every reader `runs` times (the median rates, the largest peak RSS). Rates
// by wall clock and by the reader's CPU time; the ratios of both to the bare fetch with text as
// SQL_C_CHAR, and of the wall-clock rate to COPY text.
void MeasureTable(const Options &options, Server server, Mode mode, int table, long long rows, int runs)
{
    std::vector<Reader> readers;
    if (server == Server::Postgres)
        readers = {Reader::CopyText, Reader::CopyBinary};
    readers.insert(readers.end(), {Reader::BareChar, Reader::BareWchar, Reader::Project});
    std::vector<double> rates(readers.size());
    std::vector<double> cpuRates(readers.size());
    std::vector<long> peaks(readers.size());
    std::vector<std::vector<double>> runRates(readers.size());
    std::vector<std::vector<double>> runCpuRates(readers.size());
    // The readers take turns, each run starting one further on, so that a change in the machine's
    // load falls on all of them alike; a run's ratios are of figures taken minutes apart at most.
    for (int run = 0; run < runs; ++run) {
        for (std::size_t turn = 0; turn < readers.size(); ++turn) {
            const std::size_t index = (turn + static_cast<std::size_t>(run)) % readers.size();
            const Measure measure = RunChild(options, readers[index], server, mode, table, rows);
            runRates[index].push_back(measure.rows / measure.seconds);
            runCpuRates[index].push_back(measure.rows / measure.cpuSeconds);
            peaks[index] = std::max(peaks[index], measure.peakKiB);
        }
    }
    for (std::size_t index = 0; index < readers.size(); ++index) {
        rates[index] = Median(runRates[index]);
        cpuRates[index] = Median(runCpuRates[index]);
    }
    const char *modeLabel =
        mode == Mode::Streaming ? "streaming (UseDeclareFetch=1;Fetch=2048)" : "the driver's whole-result mode";
    std::printf("\n%s, %s: %lld rows of (%s), median of %d run(s)\n",
        server == Server::Postgres ? "PostgreSQL" : "MariaDB", modeLabel, rows,
        BenchSupport::kTableShapes[table].description, runs);
    // "÷" takes two bytes of the widths.
    std::printf("  %-40s %10s %10s %10s %13s %13s %13s\n", "reader", "rows/s", "rows/CPU-s", "peak RSS", "÷ bare CHAR",
        "CPU ÷ bare", "÷ COPY text");
    const std::size_t bareIndex =
        static_cast<std::size_t>(std::find(readers.begin(), readers.end(), Reader::BareChar) - readers.begin());
    for (std::size_t index = 0; index < readers.size(); ++index) {
        std::printf("  %-40s %10.0f %10.0f %7.1f MB %12.2f %12.2f", ReaderLabel(readers[index]), rates[index],
            cpuRates[index], peaks[index] / 1024.0, rates[index] / rates[bareIndex],
            cpuRates[index] / cpuRates[bareIndex]);
        if (server == Server::Postgres)
            std::printf(" %12.2f", rates[index] / rates[0]);
        std::printf("\n");
    }
    // The project's path beside the bare fetch that binds text as it does, run by run.
    const auto indexOf = [&](Reader reader) {
        return static_cast<std::size_t>(std::find(readers.begin(), readers.end(), reader) - readers.begin());
    };
    std::vector<double> projectRatios;
    for (int run = 0; run < runs; ++run) {
        projectRatios.push_back(runCpuRates[indexOf(Reader::Project)][static_cast<std::size_t>(run)] /
            runCpuRates[indexOf(Reader::BareWchar)][static_cast<std::size_t>(run)]);
    }
    std::printf("  OdbcTupleSource ÷ bare SQL_C_WCHAR by CPU: median %.2f, min %.2f, max %.2f of %d run(s); load "
                "average %s\n",
        Median(projectRatios), *std::min_element(projectRatios.begin(), projectRatios.end()),
        *std::max_element(projectRatios.begin(), projectRatios.end()), runs, BenchSupport::LoadAverage().c_str());
    // A run takes minutes: each table is shown as soon as it is measured.
    std::fflush(stdout);
}

void CreateTable(OdbcConnection &connection, Server server, int table, long long rows)
{
    BenchSupport::CreateTable(connection, BenchSupport::kTableShapes[table], rows, server == Server::MariaDb);
}

void DropTable(OdbcConnection &connection, int table, long long rows)
{
    connection.ExecuteCommand(TString::fromUtf8("DROP TABLE " + TableName(table, rows)));
}

void MeasureServer(const Options &options, Server server)
{
    const RefCntPtr<OdbcConnection> connection = OdbcRealServers::Open(ConnectString(server, Mode::WholeResult));
    const Mode mode = server == Server::Postgres ? Mode::Streaming : Mode::WholeResult;
    const long long secondRows = options.rows * 5;
    for (const int table : options.tables) {
        CreateTable(*connection, server, table, options.rows);
        MeasureTable(options, server, mode, table, options.rows, options.runs);
        if (options.wholeResult && server == Server::Postgres)
            MeasureTable(options, server, Mode::WholeResult, table, options.rows, options.runs);
        DropTable(*connection, table, options.rows);
        // The larger table once: its memory shows whether a reader holds the result.
        CreateTable(*connection, server, table, secondRows);
        MeasureTable(options, server, mode, table, secondRows, 1);
        if (options.wholeResult && server == Server::Postgres)
            MeasureTable(options, server, Mode::WholeResult, table, secondRows, 1);
        DropTable(*connection, table, secondRows);
    }
}

int Run(const Options &options)
{
    std::unique_ptr<BenchSupport::OwnFixtures> own;
    const std::string folder = BenchSupport::UseFixtures(options.fixtureDir, options.mariadb, own);
    if (options.postgres) {
        std::printf("PostgreSQL %s\n", CorTest::PostgresFixture::Load().serverVersion.c_str());
        MeasureServer(options, Server::Postgres);
    }
    if (options.mariadb) {
        std::printf("\nMariaDB %s (Connector/ODBC cannot stream a result: its figures are the driver's "
                    "whole-result mode)\n",
            CorTest::MariaDbFixture::Load().serverVersion.c_str());
        MeasureServer(options, Server::MariaDb);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const Options options = ParseOptions(argc, argv);
        if (options.reader >= 0)
            return RunReader(options);
        return Run(options);
    } catch (const CorvaneException &error) {
        std::fprintf(stderr, "odbc_block_fetch_bench: %s\n", error.CollateMessagesForLog().toUtf8().c_str());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "odbc_block_fetch_bench: %s\n", error.what());
    }
    return 1;
}
