// A whole refresh beside the bare fetch of the same rows: one PostgreSQL table of --rows rows
// (bigint, float8, varchar(24), timestamp) refreshed through the data source handler
// (RefreshDataSourceForced: sign-in, definition download, stored password, validators, the
// platform's extract action with its SQLite writer, upload) to the hosted-service stand-in running
// in a process of its own, and the same query block-fetched bare through unixODBC with the same
// block size. Both use the PostgreSQL connector's driver keys (UseDeclareFetch=1;Fetch=2048,
// BoolsAsChar=0). Each runs in a child of its own, so its peak RSS (from wait4) is its own; the
// stand-in, which keeps the uploaded extract, is in a third process.
//
// Run (after building):
//   build/bench/extract_refresh_bench [--rows 1000000] [--block-rows 2048]
//       starts the PostgreSQL and ODBC fixtures (tests/support/db) in a temporary folder;
//   build/bench/extract_refresh_bench --fixture-dir <folder>
//       uses fixtures already started there.
// Prints both rates, their ratio, the upload's share of the refresh, where the refresh's time went
// and both peak RSS figures.
#include "bench/BenchSupport.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordoc/ExtractAction.h"
#include "platform/cormixins/RegisterDataSources.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/SecureString.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/remote/RemoteAgentProxy.h"
#include "sync/storage/SecureStorage.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/XmlText.h"
#include "tests/sync/signin/SignInTestSupport.h"
#include "tools/hosted-standin/HostedStandin.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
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
    std::string phase; // a child's: "bare", "refresh" or "standin"
    std::string work; // the child's folder
};

Options ParseOptions(int argc, char **argv)
{
    Options options;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string argument = argv[index];
        const std::string value = argv[index + 1];
        if (argument == "--fixture-dir")
            options.fixtureDir = value;
        else if (argument == "--rows")
            options.rows = std::stoll(value);
        else if (argument == "--block-rows")
            options.blockRows = static_cast<std::size_t>(std::stoull(value));
        else if (argument == "--phase")
            options.phase = value;
        else if (argument == "--work")
            options.work = value;
        else
            throw std::runtime_error("unknown option " + argument);
    }
    if (options.rows <= 0 || options.blockRows == 0)
        throw std::runtime_error("--rows and --block-rows must be positive");
    return options;
}

std::string TableName(long long rows)
{
    return "cor_bench_refresh_" + std::to_string(rows);
}

std::string SelectText(long long rows)
{
    return "SELECT id, amount, label, created FROM " + TableName(rows);
}

std::string Definition(long long rows)
{
    const auto postgres = CorTest::PostgresFixture::Load();
    return "<?xml version='1.0' encoding='utf-8' ?>\n<datasource name='bench' version='18.1'><connection "
           "class='genericodbc' odbc-driver='" +
        CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().postgresDriver) + "' server='" + postgres.host +
        "' port='" + std::to_string(postgres.port) + "' database='" + postgres.database + "' username='" +
        CorTest::XmlAttributeText(postgres.user) + "' odbc-connect-string-extras='" + kDriverKeys +
        "'><relation name='rows' table='[" + TableName(rows) + "]' type='table' /></connection></datasource>";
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
    dataSource.definition = Definition(options.rows);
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
// returns.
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
            return upload();
        };
        const std::int64_t rows =
            m_action.RefreshRemoteExtract(timed, guard, editor, authenticator, definitionFile, uri, refreshType);
        finished = std::chrono::steady_clock::now();
        return rows;
    }
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point uploadStarted;
    std::chrono::steady_clock::time_point finished;

private:
    ExtractAction m_action;
};

double Seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The refresh's process: signs in to the stand-in, registers, stores the password and refreshes.
int RunRefresh(const Options &options, unsigned short standinPort)
{
    RegisterDesktopDataSources().Execute();
    CorTest::HandlerEnvironment environment;
    const std::string serviceUrl = "https://localhost:" + std::to_string(standinPort) + "/";
    std::ifstream caFile(options.work + "/standin-ca.pem");
    environment.transport.WriteStore("Root", std::string(std::istreambuf_iterator<char>(caFile), {}));
    CorTest::ConfigurationText configuration;
    configuration.serviceUrl = serviceUrl;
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
    const auto postgres = CorTest::PostgresFixture::Load();
    storage->SaveDataSourceCredentials(TString::fromUtf8(kUri),
        UserCredentials::MakeUnique(SecureString::MakeFromCopy(TString::fromUtf8(postgres.user)),
            SecureString::MakeFromCopy(TString::fromUtf8(postgres.password))));
    DataSourceHandler dataSources(nullptr, handler, proxy, nullptr);
    dataSources.DownloadDataSources();
    TimedExtractAction action(options.blockRows);
    ExtractAction::SetInstance(&action);
    const auto started = std::chrono::steady_clock::now();
    const uint64_t rows = dataSources.RefreshDataSourceForced(TString::fromUtf8(kUri), 0, Duration(0, 10, 0));
    const auto ended = std::chrono::steady_clock::now();
    ExtractAction::SetInstance(nullptr);
    std::printf("%llu %.6f %.6f %.6f %.6f\n", static_cast<unsigned long long>(rows), Seconds(ended - started),
        Seconds(action.finished - action.uploadStarted), Seconds(action.started - started),
        Seconds(action.uploadStarted - action.started));
    return 0;
}

int RunBare(const Options &options)
{
    const auto started = std::chrono::steady_clock::now();
    const std::string connect = OdbcRealServers::PostgresString().toUtf8() + ";" + kDriverKeys;
    const auto result = BenchSupport::BareOdbcFetch(connect, SelectText(options.rows), options.blockRows, true);
    std::printf("%lld %.6f 0 0 0\n", result.rows, Seconds(std::chrono::steady_clock::now() - started));
    return 0;
}

// Starts the stand-in's process; its port comes back on a pipe, and closing its input ends it.
struct StandinProcess
{
    pid_t pid = -1;
    int input = -1;
    unsigned short port = 0;

    StandinProcess(const Options &options)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            throw std::runtime_error("no pipe");
        pid = fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
                close(fd);
            const std::string rows = std::to_string(options.rows);
            const char *argv[] = {"extract_refresh_bench", "--phase", "standin", "--rows", rows.c_str(), "--work",
                options.work.c_str(), nullptr};
            execv("/proc/self/exe", const_cast<char **>(argv));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        input = toChild[1];
        char line[32] = {};
        const ssize_t length = ::read(fromChild[0], line, sizeof line - 1);
        close(fromChild[0]);
        if (length <= 0)
            throw std::runtime_error("the stand-in did not start");
        port = static_cast<unsigned short>(std::stoul(line));
    }
    ~StandinProcess()
    {
        close(input);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

struct Figures
{
    long long rows = 0;
    double seconds = 0;
    double uploadSeconds = 0;
    double beforeActionSeconds = 0; // from the refresh's start to the platform's action
    double extractSeconds = 0; // the action up to the upload: validation, connect, fetch and write
    long peakKiB = 0;
};

Figures RunPhase(const Options &options, const std::string &phase, unsigned short port)
{
    std::vector<std::string> arguments = {"--phase", phase, "--rows", std::to_string(options.rows), "--block-rows",
        std::to_string(options.blockRows), "--work", options.work};
    if (port)
        arguments.insert(arguments.end(), {"--fixture-dir", std::to_string(port)});
    const BenchSupport::ChildRun run = BenchSupport::RunSelf("extract_refresh_bench", arguments);
    Figures figures;
    if (std::sscanf(run.output.c_str(), "%lld %lf %lf %lf %lf", &figures.rows, &figures.seconds, &figures.uploadSeconds,
            &figures.beforeActionSeconds, &figures.extractSeconds) != 5)
        throw std::runtime_error("the " + phase + " run gave no figures: " + run.output);
    if (figures.rows != options.rows)
        throw std::runtime_error("the " + phase + " run read " + std::to_string(figures.rows) + " rows");
    figures.peakKiB = run.peakKiB;
    return figures;
}

int Run(Options options)
{
    std::unique_ptr<BenchSupport::OwnFixtures> own;
    const std::string folder = BenchSupport::UseFixtures(options.fixtureDir, false, own);
    options.work = folder;
    {
        auto connection = OdbcRealServers::Open(OdbcRealServers::PostgresString());
        connection->ExecuteCommand(OdbcRealServers::Utf8("DROP TABLE IF EXISTS " + TableName(options.rows)));
        connection->ExecuteCommand(OdbcRealServers::Utf8("CREATE TABLE " + TableName(options.rows) +
            " AS SELECT g::bigint AS id, g * 0.5::float8 AS amount, CAST('label ' || g AS varchar(24)) AS label, "
            "timestamp '2024-01-01' + g * interval '1 second' AS created FROM generate_series(1, " +
            std::to_string(options.rows) + ") g"));
    }
    const Figures bare = RunPhase(options, "bare", 0);
    Figures refresh;
    {
        StandinProcess standin(options);
        refresh = RunPhase(options, "refresh", standin.port);
    }
    const double bareRate = static_cast<double>(bare.rows) / bare.seconds;
    const double refreshRate = static_cast<double>(refresh.rows) / refresh.seconds;
    std::printf("PostgreSQL %s, %lld rows of bigint, float8, varchar(24), timestamp; block %zu rows; %s\n",
        CorTest::PostgresFixture::Load().serverVersion.c_str(), options.rows, options.blockRows, kDriverKeys);
    std::printf("  bare ODBC block fetch        %10.0f rows/s  %7.2f s  peak RSS %6.1f MB\n", bareRate, bare.seconds,
        static_cast<double>(bare.peakKiB) / 1024.0);
    std::printf("  refresh (whole path)         %10.0f rows/s  %7.2f s  peak RSS %6.1f MB\n", refreshRate,
        refresh.seconds, static_cast<double>(refresh.peakKiB) / 1024.0);
    std::printf("  ratio refresh / bare fetch   %10.2f\n", refreshRate / bareRate);
    std::printf("  upload's share of the refresh %9.1f %%\n", 100.0 * refresh.uploadSeconds / refresh.seconds);
    std::printf("  refresh: before the action %.2f s, validation, connect, fetch and write %.2f s, upload %.2f s, "
                "after %.2f s\n",
        refresh.beforeActionSeconds, refresh.extractSeconds, refresh.uploadSeconds,
        refresh.seconds - refresh.beforeActionSeconds - refresh.extractSeconds - refresh.uploadSeconds);
    auto connection = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    connection->ExecuteCommand(OdbcRealServers::Utf8("DROP TABLE IF EXISTS " + TableName(options.rows)));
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
            return RunRefresh(options, static_cast<unsigned short>(std::stoul(options.fixtureDir)));
        return Run(options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "extract_refresh_bench: %s\n", error.what());
        return 1;
    }
}
