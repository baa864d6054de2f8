// Live-query round trips beside the bare query they run: "results.dat" requests pushed by the
// hosted-service stand-in over its TLS push channel to a real push client, queued, run by the
// data-server proxy in the test data server (tests/support/TestDataServer) on a PostgreSQL
// session opened by "create.xml", and answered with the rows as one binary tuple block; each round
// trip is timed from the stand-in's send to its receipt of the whole answer. Beside each, the same
// SELECT block-fetched bare through unixODBC over a connection kept open, as the session's is.
// Both use the driver keys BoolsAsChar=0: the session through the generic ODBC class with them as
// its extras, or through the PostgreSQL class ("postgres"), which writes them itself with its
// server cursor's (UseDeclareFetch=1;Fetch=2048), and then the bare query reads with those too.
// The two alternate in one run, so both see the same machine.
//
// A second table (bench/PushedQueries.cpp): one row by key, a COUNT and a top 10 over a table of
// --pushed-rows rows, each a logical query of the real data server (DataServer::Dispatch) whose
// file channel pushes it to PostgreSQL, beside psql's own time for the statement the server's log
// shows, with the most the process's RSS grew during one query, through the same class;
// --pushed-rows 0 leaves it out. Then --sessions sessions at once (0 leaves them out), each on a
// thread of its own running --session-queries rows by key: the queries a second, the process's
// CPU a query, and its RSS before the sessions were made and once they were deleted.
//
// Run (after building):
//   build/bench/live_query_bench [--rows 1000] [--iterations 300] [--pushed-rows 1000000]
//       [--pushed-iterations 20] [--sessions 8] [--session-queries 200]
//       [--class genericodbc|postgres|mariadb-genericodbc|mysql]
//       starts the PostgreSQL and ODBC fixtures (tests/support/db) in a temporary folder, and the
//       MariaDB one for the two classes that read it (the round trips only: the pushed queries'
//       reference is psql; the driver reads every result whole);
//   build/bench/live_query_bench --fixture-dir <folder>
//       uses fixtures already started there.
// Prints the median and the 99th percentile of both and the difference of the medians.
#include "bench/BenchSupport.h"
#include "bench/PushedQueries.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "sync/livequery/IDataServer.h"
#include "sync/livequery/LQADataServerProxy.h"
#include "sync/livequery/RemoteAgentPushClient.h"
#include "sync/monitors/LQAMonitor.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/remote/RemoteAgentProxy.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/TestDataServer.h"
#include "tests/sync/signin/SignInTestSupport.h"
#include "tools/hosted-standin/HostedStandin.h"

#include <boost/json.hpp>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VizoRuze;
using Clock = std::chrono::steady_clock;

const char *kDriverKeys = "BoolsAsChar=0";
const char *kUri = "bench-live";
const char *kTable = "cor_bench_live";
constexpr auto kAnswerWait = std::chrono::seconds(60);
constexpr std::size_t kBlockRows = 2048;

struct Options
{
    std::string fixtureDir;
    long long rows = 1000;
    int iterations = 300;
    int warmUp = 20; // round trips not counted: the pool, caches and the TLS session settle
    PushedQueries::Options pushed;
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
        else if (argument == "--iterations")
            options.iterations = std::stoi(value);
        else if (argument == "--pushed-rows")
            options.pushed.rows = std::stoll(value);
        else if (argument == "--class")
            options.pushed.connectionClass = BenchSupport::ConnectionClassNamed(value);
        else if (argument == "--pushed-iterations")
            options.pushed.iterations = std::stoi(value);
        else if (argument == "--sessions")
            options.pushed.sessions = std::stoi(value);
        else if (argument == "--session-queries")
            options.pushed.sessionQueries = std::stoi(value);
        else
            throw std::runtime_error("unknown option " + argument);
    }
    if (options.rows <= 0 || options.iterations <= 0 || options.pushed.rows < 0 || options.pushed.iterations <= 0 ||
        options.pushed.sessions < 0 || options.pushed.sessionQueries <= 0)
        throw std::runtime_error("--rows, the iterations and the session queries must be positive");
    return options;
}

// What the bare query's connection adds to BoolsAsChar=0: the keys the class's session reads with.
std::string BareKeys(const std::string &connectionClass)
{
    return connectionClass == "postgres" ? ";LFConversion=0;UseDeclareFetch=1;Fetch=2048" : "";
}

// The class's server: PostgreSQL, or MariaDB for the classes that read it.
TString ServerString(const std::string &connectionClass)
{
    return BenchSupport::ReadsMariaDb(connectionClass) ? OdbcRealServers::MariaDbString()
                                                       : OdbcRealServers::PostgresString();
}

std::string SelectText()
{
    return std::string("SELECT * FROM ") + kTable;
}

// The push client on a thread of its own with its event loop, as the engine's runs beside the
// thread that waits here.
class PushClientThread
{
public:
    explicit PushClientThread(CorTest::HandlerEnvironment &environment)
    {
        m_thread = std::thread([this, &environment] {
            QEventLoop loop;
            auto client = std::make_shared<RemoteAgentPushClient>(environment.storage, environment.handler);
            QObject::connect(client.get(), &RemoteAgentPushClient::OnServiceConnected, [this] {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_connected = true;
                m_changed.notify_all();
            });
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_client = client;
                m_loop = &loop;
            }
            client->Connect();
            loop.exec();
            // The client is destroyed on its own thread, once the others have let it go.
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_client.reset();
            }
            client.reset();
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_changed.wait_for(lock, kAnswerWait, [this] { return m_connected; }))
            return;
        lock.unlock();
        Quit();
        throw std::runtime_error("the push client did not connect");
    }
    ~PushClientThread()
    {
        if (m_thread.joinable())
            Quit();
    }

    std::shared_ptr<RemoteAgentPushClient> Client()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_client;
    }

private:
    void Quit()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_loop)
                QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
        }
        m_thread.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<RemoteAgentPushClient> m_client;
    QEventLoop *m_loop = nullptr;
    bool m_connected = false;
    std::thread m_thread;
};

std::string DispatchFrame(const std::string &id, const std::string &attributes)
{
    return R"({"type":"SEND","id":")" + id + R"(","frameSize":1048576,"body":{"type":"DataServerDispatch","attrs":)" +
        attributes + "}}";
}

// Sends one request and waits for the answer that makes the frame count reach count.
double RoundTrip(CorStandin::PushHub &push, const std::string &frame, std::size_t count)
{
    const auto started = Clock::now();
    push.SendToAll(frame, false);
    if (!push.WaitForFrames(count, kAnswerWait))
        throw std::runtime_error("no answer to a live query");
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

int Run(const Options &options, int argc, char **argv)
{
    const std::string &connectionClass = options.pushed.connectionClass;
    const bool mariadb = BenchSupport::ReadsMariaDb(connectionClass);
    std::unique_ptr<BenchSupport::OwnFixtures> own;
    BenchSupport::UseFixtures(options.fixtureDir, mariadb, own);
    {
        auto connection = OdbcRealServers::Open(ServerString(connectionClass));
        connection->ExecuteCommand(OdbcRealServers::Utf8(std::string("DROP TABLE IF EXISTS ") + kTable));
        if (mariadb) {
            connection->ExecuteCommand(OdbcRealServers::Utf8(std::string("CREATE TABLE ") + kTable +
                " (id BIGINT, amount DOUBLE, label VARCHAR(24), created DATETIME)"));
            connection->ExecuteCommand(OdbcRealServers::Utf8(std::string("INSERT INTO ") + kTable +
                " SELECT seq, seq * 0.5, CONCAT('label ', seq), CAST('2024-01-01' AS DATETIME) + INTERVAL seq "
                "SECOND FROM seq_1_to_" +
                std::to_string(options.rows)));
        } else {
            connection->ExecuteCommand(OdbcRealServers::Utf8(std::string("CREATE TABLE ") + kTable +
                " AS SELECT g::bigint AS id, g * 0.5::float8 AS amount, CAST('label ' || g AS varchar(24)) AS "
                "label, timestamp '2024-01-01' + g * interval '1 second' AS created FROM generate_series(1, " +
                std::to_string(options.rows) + ") g"));
        }
    }
    BenchSupport::PlayMySQLDriverWhenNeeded(connectionClass);

    // As the program starts: the connectors' classes join the platform's registration.
    RegisterProDataServer::Install();
    QCoreApplication application(argc, argv);
    std::vector<double> live;
    std::vector<double> dispatched;
    std::vector<double> bare;
    {
        CorTest::HandlerEnvironment environment;
        const auto saml = environment.SignInAndFillPool(u"bench-agent");
        const std::string site = saml->GetConnection()->GetClientLoginInformation()->GetSiteUri().toUtf8();
        environment.Standin().Model().RegisterAgent({site, "bench-agent", "UTC", "device", "user"});
        CorStandin::PublishedDataSource published;
        published.siteUri = site;
        published.uri = kUri;
        published.name = "Bench live";
        published.definition = BenchSupport::TableDefinition(options.pushed.connectionClass, kTable, kDriverKeys, true);
        environment.Standin().Model().AddDataSource(published);
        CorStandin::PushHub &push = environment.Standin().Push();

        CorTest::TestDataServer::Install();
        PushClientThread clientThread(environment);
        const std::shared_ptr<RemoteAgentPushClient> client = clientThread.Client();
        const auto remoteAgent = std::make_shared<RemoteAgentProxy>(environment.handler, nullptr);
        const auto dataSources =
            std::make_shared<DataSourceHandler>(nullptr, environment.handler, remoteAgent, nullptr);
        RemoteAgentPushClient *connections = client.get();
        client->SetDefinitionSource([dataSources, connections](const TString &uri) {
            return dataSources->DownloadDataSourceDefinition(
                [connections] { return connections->AcquireConnection(); }, uri, Time());
        });
        auto proxy = std::make_shared<LQADataServerProxy>(client, dataSources);
        auto monitor = std::make_unique<LQAMonitor>(client, proxy, nullptr);
        monitor->Start();

        std::size_t frames = push.Frames().size();
        RoundTrip(push,
            DispatchFrame("create", std::string(R"({"dispatch-action":"create.xml",":id":")") + kUri + "\"}"),
            ++frames);
        const CorStandin::PushFrame created = push.Frames().back();
        const std::size_t sessionAt = created.payload.find("session-id='");
        if (sessionAt == std::string::npos)
            throw std::runtime_error("the session was not created: " + created.payload);
        const std::string sessionId =
            created.payload.substr(sessionAt + 12, created.payload.find('\'', sessionAt + 12) - sessionAt - 12);

        BenchSupport::BareOdbcLink link(ServerString(connectionClass).toUtf8() + BareKeys(connectionClass));
        for (int iteration = -options.warmUp; iteration < options.iterations; ++iteration) {
            const std::string id = "r-" + std::to_string(iteration + options.warmUp);
            const double liveMs = RoundTrip(push,
                DispatchFrame(id,
                    R"({"dispatch-action":"results.dat",":id":")" + std::string(kUri) + R"(","id":")" + id +
                        R"(","session-id":")" + sessionId + "\"}"),
                ++frames);
            // The data server alone, on this thread: what the channel and the proxy add is the rest.
            IDataServer::AttributeMap attributes{{TString(u"dispatch-action"), TString(u"results.dat")},
                {TString(u"id"), TString::fromUtf8("d-" + id)}, {TString(u"session-id"), TString::fromUtf8(sessionId)}};
            const auto dispatchStarted = Clock::now();
            IDataServer::GetInstance()->Dispatch(TString(u"results.dat"), attributes);
            const double dispatchMs = std::chrono::duration<double, std::milli>(Clock::now() - dispatchStarted).count();
            const auto bareStarted = Clock::now();
            const BenchSupport::BareFetchResult result = link.Fetch(SelectText(), kBlockRows, true);
            const double bareMs = std::chrono::duration<double, std::milli>(Clock::now() - bareStarted).count();
            if (result.rows != options.rows)
                throw std::runtime_error("the bare query read " + std::to_string(result.rows) + " rows");
            if (iteration < 0)
                continue;
            live.push_back(liveMs);
            dispatched.push_back(dispatchMs);
            bare.push_back(bareMs);
        }

        // Every answer is a result frame holding every row.
        const std::vector<CorStandin::PushFrame> answers = push.Frames();
        for (std::size_t index = answers.size() - static_cast<std::size_t>(options.iterations); index < answers.size();
             ++index) {
            const std::string &payload = answers[index].payload;
            const std::size_t split = payload.find("\n\n");
            if (!answers[index].binary || split == std::string::npos)
                throw std::runtime_error("an answer was not a query result: " + payload.substr(0, 400));
            const boost::json::value header = boost::json::parse(payload.substr(0, split));
            const TString answer =
                TString::fromUtf8(std::string(header.at("body").at("attrs").at("responseXml").as_string()));
            const std::vector<char> block(payload.begin() + static_cast<std::ptrdiff_t>(split + 2), payload.end());
            if (static_cast<long long>(CorTest::TestDataServer::ReadResultRows(answer, block).size()) != options.rows)
                throw std::runtime_error("an answer did not hold every row");
        }
        monitor.reset();
        proxy.reset();
    }
    IDataServer::ShutdownInstance();
    OdbcRealServers::Open(ServerString(connectionClass))
        ->ExecuteCommand(OdbcRealServers::Utf8(std::string("DROP TABLE IF EXISTS ") + kTable));

    const double liveMedian = Percentile(live, 0.5);
    const double bareMedian = Percentile(bare, 0.5);
    // The MariaDB driver reads every result whole.
    std::printf("%s %s, %lld rows of bigint, float8, varchar(24), timestamp; %d round trips; %s; the session "
                "through class %s; the bare query with %s%s\n",
        mariadb ? "MariaDB" : "PostgreSQL",
        (mariadb ? CorTest::MariaDbFixture::Load().serverVersion : CorTest::PostgresFixture::Load().serverVersion)
            .c_str(),
        options.rows, options.iterations, mariadb ? "whole result (the driver cannot stream)" : kDriverKeys,
        connectionClass.c_str(), mariadb ? "CHARSET=utf8mb4" : kDriverKeys, BareKeys(connectionClass).c_str());
    std::printf(
        "  results.dat round trip (stand-in, push channel, proxy, data server)  median %7.3f ms  p99 %7.3f ms\n",
        liveMedian, Percentile(live, 0.99));
    std::printf(
        "  results.dat in the data server alone, in-process                      median %7.3f ms  p99 %7.3f ms\n",
        Percentile(dispatched, 0.5), Percentile(dispatched, 0.99));
    std::printf(
        "  bare ODBC query, open connection                                      median %7.3f ms  p99 %7.3f ms\n",
        bareMedian, Percentile(bare, 0.99));
    std::printf(
        "  live query above the bare query (medians)                             %7.3f ms\n", liveMedian - bareMedian);
    // The pushed queries' reference is psql's.
    if (options.pushed.rows > 0 && !mariadb)
        PushedQueries::Run(options.pushed);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return Run(ParseOptions(argc, argv), argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "live_query_bench: %s\n", error.what());
        return 1;
    }
}
