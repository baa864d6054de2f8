// A whole refresh beside the bare fetch of the same rows: one PostgreSQL table of --rows rows, of
// the narrow shape (bigint, float8, varchar(24), timestamp), the wide one (the TPC-H lineitem
// shape of odbc_block_fetch_bench) or wide-varied (that shape with varied texts and money-sized
// decimals, as users' tables hold), refreshed through the data source handler
// (RefreshDataSourceForced: sign-in, definition download, stored password, validators, the
// platform's extract action with its SQLite writer, upload) to the hosted-service stand-in running
// in a process of its own, and the same query block-fetched bare through unixODBC with the same
// rowset. Both use the PostgreSQL connector's driver keys (UseDeclareFetch=1;Fetch=2048,
// BoolsAsChar=0): the refresh through the generic ODBC class with them as its extras, or through
// the PostgreSQL class ("postgres"), which writes them itself. Each runs in a child of its own, so
// its peak RSS and CPU (from wait4) are its own; the stand-in, which keeps the uploaded extract, is
// in a third process, started anew for each refresh. The two alternate, --pairs times, each pair
// in the other order than the last.
//
// Run (after building):
//   build/bench/extract_refresh_bench [--rows 1000000] [--shape narrow|wide|wide-varied] [--pairs 5]
//       [--block-rows 2048] [--class genericodbc|postgres|mariadb-genericodbc|mysql]
//       starts the PostgreSQL and ODBC fixtures (tests/support/db) in a temporary folder, and the
//       MariaDB one for the two classes that read it (the generic class over the MariaDB driver,
//       and the MySQL class over the same driver under a MySQL name playing 8.0: their results are
//       read whole, as the driver cannot stream);
//   build/bench/extract_refresh_bench --fixture-dir <folder>
//       uses fixtures already started there;
//   --wrap '<command>' starts each measured child through the command (its words split at
//   blanks), e.g. 'valgrind --tool=callgrind --separate-threads=yes
//   --toggle-collect=*ExtractWriter::WriteAll* --toggle-collect=*StartWriterThread*
//   --toggle-collect=*BareOdbcLink::Fetch*' (a pattern that matches a function and one it calls
//   turns collection off again inside the callee).
// Prints each pair's figures (the refresh's time split into before the platform's action,
// validation with connect, fetch and write, the upload and what follows; both processes' CPU and
// peak RSS; the fetching and writer threads' CPU and their waits; the client's CPU for the upload
// (the extract file read, TLS and HTTP) apart from the stand-in's whole process), then the min and
// median of the ratio and the medians of the rest (with each side's CPU in its measured step
// alone), with the build type and the load average.
#include "bench/BenchSupport.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordoc/ExtractAction.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/SecureString.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/remote/RemoteAgentProxy.h"
#include "sync/storage/SecureStorage.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"
#include "tests/sync/signin/SignInTestSupport.h"
#include "tools/hosted-standin/HostedStandin.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VizoRuze;
namespace Demo = CorStandin::Demo;

const char *kDriverKeys = "UseDeclareFetch=1;Fetch=2048;BoolsAsChar=0";
const char *kUri = "bench-refresh";

struct Options
{
    std::string fixtureDir;
    long long rows = 1000000;
    std::size_t blockRows = 2048;
    std::string shape = "narrow";
    std::string connectionClass = "genericodbc";
    int pairs = 5;
    std::vector<std::string> wrap;
    std::string phase; // a child's: "bare", "refresh" or "standin"
    std::string work; // the child's folder
    unsigned short port = 0; // the stand-in's, for the refresh
};

std::vector<std::string> Words(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int index = 1; index < argc; index += 2) {
        const std::string argument = argv[index];
        if (index + 1 == argc)
            throw std::runtime_error("option " + argument + " wants a value");
        const std::string value = argv[index + 1];
        if (argument == "--fixture-dir")
            options.fixtureDir = value;
        else if (argument == "--rows")
            options.rows = std::stoll(value);
        else if (argument == "--block-rows")
            options.blockRows = static_cast<std::size_t>(std::stoull(value));
        else if (argument == "--shape")
            options.shape = BenchSupport::ShapeNamed(value).name;
        else if (argument == "--class")
            options.connectionClass = BenchSupport::ConnectionClassNamed(value);
        else if (argument == "--pairs")
            options.pairs = std::stoi(value);
        else if (argument == "--wrap")
            options.wrap = Words(value);
        else if (argument == "--phase")
            options.phase = value;
        else if (argument == "--work")
            options.work = value;
        else if (argument == "--port")
            options.port = static_cast<unsigned short>(std::stoul(value));
        else
            throw std::runtime_error("unknown option " + argument);
    }
    if (options.rows <= 0 || options.blockRows == 0 || options.pairs <= 0)
        throw std::runtime_error("--rows, --block-rows and --pairs must be positive");
    return options;
}

const BenchSupport::TableShape &Shape(const Options &options)
{
    return BenchSupport::ShapeNamed(options.shape);
}

std::string Definition(const Options &options)
{
    return BenchSupport::TableDefinition(
        options.connectionClass, BenchSupport::TableName(Shape(options), options.rows), kDriverKeys, false);
}

// The stand-in's process: serves until its standard input closes.
int RunStandin(const Options &options)
{
    CorStandin::HostedStandin standin;
    CorStandin::HostedStandinOptions standinOptions;
    standinOptions.maxBodyBytes = std::size_t(4) * 1024 * 1024 * 1024;
    const unsigned short port = standin.Start(standinOptions);
    CorStandin::PublishedDataSource dataSource;
    dataSource.siteUri = Demo::kSiteUri;
    dataSource.uri = kUri;
    dataSource.name = "Bench refresh";
    dataSource.definition = Definition(options);
    standin.Model().AddDataSource(dataSource);
    standin.WriteCaCertificateFile(options.work + "/standin-ca.pem");
    std::printf("%u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) { }
    standin.Stop();
    return 0;
}

// The platform's action, noting when it starts, when it asks for the upload connection and when it
// returns, and what its threads did.
class TimedExtractAction : public IExtractAction
{
public:
    explicit TimedExtractAction(std::size_t blockRows) : m_action(blockRows) { }
    std::int64_t RefreshRemoteExtract(const UploadConnectionFactory &upload, const ValidatorGuardFactory &guard,
        WorkbookEditor &editor, ValidatingConnector::Authenticator &authenticator, const TPath &definitionFile,
        const TString &uri, RefreshType refreshType) override
    {
        started = std::chrono::steady_clock::now();
        const UploadConnectionFactory timed = [this, &upload] {
            uploadStarted = std::chrono::steady_clock::now();
            uploadCpuBefore = BenchSupport::ProcessCpuSeconds();
            return upload();
        };
        const std::int64_t rows =
            m_action.RefreshRemoteExtract(timed, guard, editor, authenticator, definitionFile, uri, refreshType);
        finished = std::chrono::steady_clock::now();
        uploadCpu = BenchSupport::ProcessCpuSeconds() - uploadCpuBefore;
        return rows;
    }
    const ExtractWriter::WriteFigures &Figures() const { return m_action.GetLastFigures(); }

    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point uploadStarted;
    std::chrono::steady_clock::time_point finished;
    // The process's CPU from the upload's connection to the action's end: the extract file read,
    // TLS and HTTP (the fetching and writer threads have ended by then).
    double uploadCpu = 0;

private:
    double uploadCpuBefore = 0;
    ExtractAction m_action;
};

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// What a child prints on its one line, in this order.
struct Figures
{
    long long rows = 0;
    double seconds = 0;
    double uploadSeconds = 0;
    double beforeActionSeconds = 0; // from the refresh's start to the platform's action
    double extractSeconds = 0; // the action up to the upload: validation, connect, fetch and write
    double writeSeconds = 0; // of those, the fetch and write of the rows
    double fetchingCpu = 0;
    double fetchingWait = 0;
    double writerCpu = 0;
    double writerWait = 0;
    // The rows of the refresh's blocks; 0 when it read tuples.
    long long blockRows = 0;
    // The process's CPU in the measured step alone: the refresh (not the sign-in and registration
    // before it), the bare connect and fetch.
    double stepCpu = 0;
    double uploadCpu = 0; // the client's, as TimedExtractAction takes it
    // From wait4.
    double cpuSeconds = 0;
    long peakKiB = 0;
};

void PrintFigures(const Figures &figures)
{
    std::printf("%lld %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %lld %.6f %.6f\n", figures.rows, figures.seconds,
        figures.uploadSeconds, figures.beforeActionSeconds, figures.extractSeconds, figures.writeSeconds,
        figures.fetchingCpu, figures.fetchingWait, figures.writerCpu, figures.writerWait, figures.blockRows,
        figures.stepCpu, figures.uploadCpu);
}

// The refresh's process: signs in to the stand-in, registers, stores the password and refreshes.
int RunRefresh(const Options &options)
{
    ExtractWriter::PrepareProcess();
    // As the program starts: the connectors' classes join the platform's registration.
    RegisterProDataServer::Install();
    RegisterDesktopDataSources().Execute();
    CorTest::HandlerEnvironment environment;
    const std::string serviceUrl = "https://localhost:" + std::to_string(options.port) + "/";
    std::ifstream caFile(options.work + "/standin-ca.pem");
    environment.transport.WriteStore("Root", std::string(std::istreambuf_iterator<char>(caFile), {}));
    CorTest::ConfigurationText configuration;
    configuration.serviceUrl = serviceUrl;
    // Time enough for a child run under a profiler, where a TLS handshake takes seconds.
    configuration.connectTimeout = "00:02:00";
    configuration.operationTimeout = "00:10:00";
    environment.transport.WriteConfiguration(configuration);
    const auto storage = std::make_shared<SecureStorage>(TString::fromUtf8(serviceUrl));
    const auto handler = std::make_shared<ConnectionHandler>(storage, nullptr);
    CorTest::ScriptedDialog dialog;
    const SAMLConnection::Ptr saml = handler->SignIn(TString(u"bench-client"), TString(), &dialog,
        [](const WorkgroupSiteList &, TString &, TString &, uint32_t) { return true; });
    handler->CreateConnections(*saml->GetConnection());
    storage->SaveClientLoginInformation(saml->GetConnection()->GetClientLoginInformation());
    const auto proxy = std::make_shared<RemoteAgentProxy>(handler, nullptr);
    proxy->RegisterAgent(saml->GetConnection()->GetClientLoginInformation(), TString(u"UTC"));
    proxy->AddDataSource(TString::fromUtf8(kUri));
    const bool mariadb = BenchSupport::ReadsMariaDb(options.connectionClass);
    const std::string user = mariadb ? CorTest::MariaDbFixture::Load().user : CorTest::PostgresFixture::Load().user;
    const std::string password =
        mariadb ? CorTest::MariaDbFixture::Load().password : CorTest::PostgresFixture::Load().password;
    storage->SaveDataSourceCredentials(TString::fromUtf8(kUri),
        UserCredentials::MakeUnique(SecureString::MakeFromCopy(TString::fromUtf8(user)),
            SecureString::MakeFromCopy(TString::fromUtf8(password))));
    BenchSupport::PlayMySQLDriverWhenNeeded(options.connectionClass);
    DataSourceHandler dataSources(nullptr, handler, proxy, nullptr);
    dataSources.DownloadDataSources();
    TimedExtractAction action(options.blockRows);
    ExtractAction::SetInstance(&action);
    const double cpuBefore = BenchSupport::ProcessCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    const uint64_t rows = dataSources.RefreshDataSourceForced(TString::fromUtf8(kUri), 0, Duration(0, 10, 0));
    const auto ended = std::chrono::steady_clock::now();
    const double cpuAfter = BenchSupport::ProcessCpuSeconds();
    ExtractAction::SetInstance(nullptr);
    Figures figures;
    figures.rows = static_cast<long long>(rows);
    figures.seconds = Seconds(ended - started);
    figures.uploadSeconds = Seconds(action.finished - action.uploadStarted);
    figures.beforeActionSeconds = Seconds(action.started - started);
    figures.extractSeconds = Seconds(action.uploadStarted - action.started);
    const ExtractWriter::WriteFigures &threads = action.Figures();
    figures.writeSeconds = threads.seconds;
    figures.fetchingCpu = threads.fetching.cpuSeconds;
    figures.fetchingWait = threads.fetching.waitSeconds;
    figures.writerCpu = threads.writing.cpuSeconds;
    figures.writerWait = threads.writing.waitSeconds;
    figures.blockRows = threads.blocks ? static_cast<long long>(threads.blockRows) : 0;
    figures.stepCpu = cpuAfter - cpuBefore;
    figures.uploadCpu = action.uploadCpu;
    PrintFigures(figures);
    return 0;
}

int RunBare(const Options &options)
{
    const std::string connect = BenchSupport::ReadsMariaDb(options.connectionClass)
        ? OdbcRealServers::MariaDbString().toUtf8()
        : OdbcRealServers::PostgresString().toUtf8() + ";" + kDriverKeys;
    const double cpuBefore = BenchSupport::ProcessCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    const auto result = BenchSupport::BareOdbcFetch(
        connect, BenchSupport::SelectText(Shape(options), options.rows), options.blockRows, true);
    Figures figures;
    figures.rows = result.rows;
    figures.seconds = Seconds(std::chrono::steady_clock::now() - started);
    figures.stepCpu = BenchSupport::ProcessCpuSeconds() - cpuBefore;
    PrintFigures(figures);
    return 0;
}

// Starts the stand-in's process; its port comes back on a pipe, and closing its input ends it.
class StandinProcess
{
public:
    explicit StandinProcess(const Options &options)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            throw std::runtime_error("no pipe");
        m_pid = fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
                close(fd);
            const std::string rows = std::to_string(options.rows);
            const char *argv[] = {"extract_refresh_bench", "--phase", "standin", "--rows", rows.c_str(), "--shape",
                options.shape.c_str(), "--class", options.connectionClass.c_str(), "--work", options.work.c_str(),
                nullptr};
            execv("/proc/self/exe", const_cast<char **>(argv));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_input = toChild[1];
        char line[32] = {};
        const ssize_t length = ::read(fromChild[0], line, sizeof line - 1);
        close(fromChild[0]);
        if (length <= 0)
            throw std::runtime_error("the stand-in did not start");
        port = static_cast<unsigned short>(std::stoul(line));
    }
    ~StandinProcess() { Stop(); }
    StandinProcess(const StandinProcess &) = delete;
    StandinProcess &operator=(const StandinProcess &) = delete;

    // Ends the process; answers its CPU seconds (user and system).
    double Stop()
    {
        if (m_pid < 0)
            return 0;
        close(m_input);
        int status = 0;
        rusage usage{};
        wait4(m_pid, &status, 0, &usage);
        m_pid = -1;
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

    unsigned short port = 0;

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

Figures RunPhase(const Options &options, const std::string &phase, unsigned short port)
{
    std::vector<std::string> arguments = {"--phase", phase, "--rows", std::to_string(options.rows), "--block-rows",
        std::to_string(options.blockRows), "--shape", options.shape, "--class", options.connectionClass, "--work",
        options.work};
    if (port)
        arguments.insert(arguments.end(), {"--port", std::to_string(port)});
    const BenchSupport::ChildRun run = BenchSupport::RunSelf("extract_refresh_bench", arguments, options.wrap);
    Figures figures;
    if (std::sscanf(run.output.c_str(), "%lld %lf %lf %lf %lf %lf %lf %lf %lf %lf %lld %lf %lf", &figures.rows,
            &figures.seconds, &figures.uploadSeconds, &figures.beforeActionSeconds, &figures.extractSeconds,
            &figures.writeSeconds, &figures.fetchingCpu, &figures.fetchingWait, &figures.writerCpu, &figures.writerWait,
            &figures.blockRows, &figures.stepCpu, &figures.uploadCpu) != 13)
        throw std::runtime_error("the " + phase + " run gave no figures: " + run.output);
    if (figures.rows != options.rows)
        throw std::runtime_error("the " + phase + " run read " + std::to_string(figures.rows) + " rows");
    figures.peakKiB = run.peakKiB;
    figures.cpuSeconds = run.cpuSeconds;
    return figures;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Pair
{
    Figures bare;
    Figures refresh;
    double standinCpu = 0;
};

// The median of one figure over the pairs.
template<typename Figure>
double MedianOf(const std::vector<Pair> &pairs, Figure figure)
{
    std::vector<double> values;
    for (const Pair &pair : pairs)
        values.push_back(figure(pair));
    return Median(values);
}

double Megabytes(long kiB)
{
    return static_cast<double>(kiB) / 1024.0;
}

// How the refresh read its rows when not in blocks of the rowset.
std::string RowsNote(long long blockRows, std::size_t rowset)
{
    if (blockRows == 0)
        return "  (rows read as tuples)";
    return blockRows == static_cast<long long>(rowset) ? "" : "  (blocks of " + std::to_string(blockRows) + " rows)";
}

int Run(Options options)
{
    std::unique_ptr<BenchSupport::OwnFixtures> own;
    const bool mariadb = BenchSupport::ReadsMariaDb(options.connectionClass);
    const std::string folder = BenchSupport::UseFixtures(options.fixtureDir, mariadb, own);
    options.work = folder;
    const BenchSupport::TableShape &shape = Shape(options);
    const auto server = [mariadb] {
        return OdbcRealServers::Open(mariadb ? OdbcRealServers::MariaDbString() : OdbcRealServers::PostgresString());
    };
    BenchSupport::CreateTable(*server(), shape, options.rows, mariadb);
    // The MariaDB driver holds the whole result in memory: neither side streams there.
    std::printf("%s %s, %lld rows of %s; rowset %zu rows (the refresh's fewer where %zu KiB would not hold "
                "them); %s; the refresh through class %s; %s build; load average %s\n",
        mariadb ? "MariaDB" : "PostgreSQL",
        (mariadb ? CorTest::MariaDbFixture::Load().serverVersion : CorTest::PostgresFixture::Load().serverVersion)
            .c_str(),
        options.rows, shape.description, options.blockRows, ExtractWriter::kBlockBytes / 1024,
        mariadb ? "whole result (the driver cannot stream)" : kDriverKeys, options.connectionClass.c_str(),
        COR_BUILD_TYPE, BenchSupport::LoadAverage().c_str());
    std::printf(
        "pair  bare: s     CPU s  RSS MB | refresh: s  ratio  before  connect  fetch+write  upload  after  CPU s  "
        "RSS MB | fetching CPU/wait s  writer CPU/wait s | upload CPU s  stand-in CPU s\n");
    std::fflush(stdout);
    std::vector<Pair> pairs;
    for (int pairIndex = 0; pairIndex < options.pairs; ++pairIndex) {
        Pair pair;
        const auto refresh = [&] {
            StandinProcess standin(options);
            pair.refresh = RunPhase(options, "refresh", standin.port);
            pair.standinCpu = standin.Stop();
        };
        // In turn first, so that neither always runs on the machine the other left.
        if (pairIndex % 2 == 0) {
            pair.bare = RunPhase(options, "bare", 0);
            refresh();
        } else {
            refresh();
            pair.bare = RunPhase(options, "bare", 0);
        }
        const Figures &r = pair.refresh;
        std::printf("%4d %8.2f %9.2f %7.1f | %10.2f %6.2f %7.2f %8.2f %12.2f %7.2f %6.2f %6.2f %7.1f | %9.2f/%-9.2f "
                    "%7.2f/%-9.2f | %12.2f  %13.2f%s\n",
            pairIndex + 1, pair.bare.seconds, pair.bare.cpuSeconds, Megabytes(pair.bare.peakKiB), r.seconds,
            pair.bare.seconds / r.seconds, r.beforeActionSeconds, r.extractSeconds - r.writeSeconds, r.writeSeconds,
            r.uploadSeconds, r.seconds - r.beforeActionSeconds - r.extractSeconds - r.uploadSeconds, r.cpuSeconds,
            Megabytes(r.peakKiB), r.fetchingCpu, r.fetchingWait, r.writerCpu, r.writerWait, r.uploadCpu,
            pair.standinCpu, RowsNote(r.blockRows, options.blockRows).c_str());
        std::fflush(stdout);
        pairs.push_back(pair);
    }
    std::vector<double> ratios;
    long barePeak = 0;
    long refreshPeak = 0;
    for (const Pair &pair : pairs) {
        ratios.push_back(pair.bare.seconds / pair.refresh.seconds);
        barePeak = std::max(barePeak, pair.bare.peakKiB);
        refreshPeak = std::max(refreshPeak, pair.refresh.peakKiB);
    }
    const double bareSeconds = MedianOf(pairs, [](const Pair &pair) { return pair.bare.seconds; });
    std::printf("ratio refresh / bare fetch: min %.2f, median %.2f (%zu pairs); load average now %s\n",
        *std::min_element(ratios.begin(), ratios.end()), Median(ratios), pairs.size(),
        BenchSupport::LoadAverage().c_str());
    std::printf("medians: bare fetch %.2f s, refresh %.2f s; before the action %.2f s, validation and connect %.2f s, "
                "fetch and write %.2f s (%.2f of the bare fetch; with validation and connect %.2f), upload %.2f s, "
                "after %.2f s\n",
        bareSeconds, MedianOf(pairs, [](const Pair &pair) { return pair.refresh.seconds; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.beforeActionSeconds; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.extractSeconds - pair.refresh.writeSeconds; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.writeSeconds; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.writeSeconds / pair.bare.seconds; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.extractSeconds / pair.bare.seconds; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.uploadSeconds; }),
        MedianOf(pairs, [](const Pair &pair) {
            const Figures &r = pair.refresh;
            return r.seconds - r.beforeActionSeconds - r.extractSeconds - r.uploadSeconds;
        }));
    std::printf("medians: process CPU bare %.2f s, refresh %.2f s (%.2f of the bare fetch's); fetching thread "
                "%.2f s CPU, %.2f s waiting; writer thread %.2f s CPU, %.2f s waiting; the upload %.2f s CPU; the "
                "stand-in %.2f s CPU (its whole process)\n",
        MedianOf(pairs, [](const Pair &pair) { return pair.bare.cpuSeconds; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.cpuSeconds; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.cpuSeconds / pair.bare.cpuSeconds; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.fetchingCpu; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.fetchingWait; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.writerCpu; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.writerWait; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.uploadCpu; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.standinCpu; }));
    std::printf("medians: CPU of the measured step alone (the process's start, and the refresh's sign-in and "
                "registration, left out): bare %.2f s, refresh %.2f s (%.2f of the bare fetch's)\n",
        MedianOf(pairs, [](const Pair &pair) { return pair.bare.stepCpu; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.stepCpu; }),
        MedianOf(pairs, [](const Pair &pair) { return pair.refresh.stepCpu / pair.bare.stepCpu; }));
    std::printf("peak RSS: bare %.1f MB, refresh %.1f MB (largest of the pairs)\n", Megabytes(barePeak),
        Megabytes(refreshPeak));
    server()->ExecuteCommand(
        OdbcRealServers::Utf8("DROP TABLE IF EXISTS " + BenchSupport::TableName(shape, options.rows)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        Options options = ParseOptions(argc, argv);
        if (options.phase == "standin")
            return RunStandin(options);
        if (options.phase == "bare")
            return RunBare(options);
        if (options.phase == "refresh")
            return RunRefresh(options);
        return Run(options);
    } catch (...) {
        // The sync core's failures keep their text out of what().
        std::fprintf(stderr, "extract_refresh_bench: %s\n", DescribeCurrentException().toUtf8().c_str());
        return 1;
    }
}
