/*
 * Times live queries sent to the data server inside this process beside psql running the SQL that
 * the server pushed to PostgreSQL. Run fills a table, writes a definition file over it and opens a
 * session. Each case then goes through prepare, results and release, and the statement it caused
 * is taken from PostgreSQL's log and replayed by psql, both in one open session and as a fresh
 * command. Memory is read from /proc/self, so the figures cover this whole process. An optional
 * last phase runs many sessions at once. The default context is process-wide: it is set up before
 * the first session and released after the last.
 */
#include "bench/PushedQueries.h"

#include "bench/BenchSupport.h"
#include "dataserver/server/DataServer.h"
#include "dataserver/server/DataSession.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BinaryTupleReader.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corquery/LogicalQuery.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/LayeredDocuments.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLayeredProtocol.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace PushedQueries {

namespace {

using namespace LogicalQuery;
using Clock = std::chrono::steady_clock;

// Kept in lower case because the setup SQL writes it unquoted, which PostgreSQL folds to lower
// case, while PushedStatement looks for it in double quotes. With a capital letter the two would
// no longer name the same table.
const char *kTable = "cor_bench_pushed";
// Goes into the definition's connection and is printed in the heading, so that the figures say
// which driver setting they were taken with.
const char *kDriverKeys = "BoolsAsChar=0";
// Runs made before the measured ones. The data server and both psql measures use the same number,
// so none of them is charged for a cold start that the others are spared.
constexpr int kWarmUp = 3;

struct Case
{
    const char *name;
    LogicalOpRef query;
};

QueryExpressionRef Field(const char16_t *name)
{
    return new IdentifierQueryExpression(FieldName::ParseUnquoted(TString(name)));
}

// The leaf that each case's tree reads. It does not name kTable: the table is given in the
// definition file that the session was created from.
LogicalOpRef Served()
{
    return std::make_shared<RelationLogicalOp>(QualifiedName::ParseUnquoted(TString(u"sqlproxy")));
}

// The row-by-key case must stay first, because RunSessions takes the front of this list and
// expects exactly one row from it.
std::vector<Case> Cases(long long rows)
{
    // A key from the middle of the table that exists for any row count of at least 1: 1000000 rows
    // give 500001, 2 rows give 2 and 1 row gives 1.
    const auto key = new LiteralQueryExpression(DataValue(static_cast<int64_t>(rows / 2 + 1)));
    return {{"one row by key",
                std::make_shared<SelectLogicalOp>(
                    Served(), new FunctionCallQueryExpression(TString(u"="), {Field(u"k"), key}))},
        {"COUNT of a column with NULLs",
            std::make_shared<AggregateLogicalOp>(Served(), QueryBindings{},
                QueryBindings{{FieldName::ParseUnquoted(TString(u"n")),
                    new FunctionCallQueryExpression(TString(u"COUNT"), {Field(u"region")})}})},
        {"top 10 by a column",
            std::make_shared<TopNLogicalOp>(Served(), 10, QueryOrderBys{{Field(u"amount"), false}})}};
}

// A field of /proc/self/status in KiB.
long StatusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon is part of the prefix, so a field whose name merely begins with the same letters
    // does not match. For a line such as "VmRSS:   5120 kB", atol skips the blanks and stops at
    // the unit, giving 5120.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    }
    throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
}

// The peak RSS starts again from the current one.
void ResetPeak()
{
    // The temporary stream is flushed and closed at the end of this statement, so the write has
    // been made before the caller starts its clock.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Hands a request to the server by a direct call, without a network. Anything but a document with
// the root "result" throws, with the first 800 bytes of the answer, so callers may use the
// document element without a null check.
DOM Send(const char16_t *operation, const AttributeMap &request)
{
    const TString answer = DataServer::Dispatch(TString(operation), request);
    DOM document;
    if (!document.SetFromXMLString(answer) || !document.GetDocumentElement() ||
        document.GetDocumentElement()->GetName() != u"result")
        throw std::runtime_error(TString(operation).toUtf8() + " failed: " + answer.toUtf8().substr(0, 800));
    return document;
}

// One live query as the web channel's requests run it: prepare, every block, release. The rows.
long long RunQuery(const TString &sessionId, const TString &document)
{
    const DOM prepared = Send(u"prepare.xml",
        {{TString(DataServer::attrSessionId), sessionId}, {TString(DataServer::attrQuery), document},
            {TString(MetadataRecordFormatter::tagMetadataRecords), TString(u"<metadata-records/>")}});
    const DOMElement &root = *prepared.GetDocumentElement();
    const TString queryId = root.GetAttribute(TString(XMLTokens::attrId));
    // The children of the prepare answer describe the result's columns. The reader is built from
    // them in document order and decodes every block of this query.
    std::vector<MetadataRecord> columns;
    for (const DOMElement *element : root.GetChildren())
        columns.push_back(MetadataRecordFormatter::Parse(*element));
    const BinaryTupleReader reader(columns);
    long long rows = 0;
    // Asks at least once, even for an empty result, and stops after the block whose answer says
    // all="true". That block is still counted, since the flag is tested only when the loop comes
    // round.
    for (bool all = false; !all;) {
        const DOM results = Send(u"results.dat",
            {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), queryId},
                {TString(XMLTokens::attrSize), TString(u"1048576")}});
        all = results.GetDocumentElement()->GetAttribute(TString(XMLTokens::attrAll)) == u"true";
        // The answer carries only attributes for this loop; the rows themselves are taken from the
        // block the server keeps under the session and query ids. It is read before the next
        // results.dat request.
        const RefCntPtr<QueryResult> block = DataServer::GetInstance()->GetQueryResult(sessionId, queryId);
        if (!block)
            throw std::runtime_error("results.dat stored no block");
        std::vector<RefCntPtr<Tuple>> blockRows;
        reader.ReadTuples(block->m_bytes.data(), block->m_bytes.size(), blockRows);
        rows += static_cast<long long>(blockRows.size());
    }
    Send(u"release.xml", {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), queryId}});
    return rows;
}

// The query's own SELECT of a driver's cursor sequence ("BEGIN;declare ... cursor with hold for
// SELECT ...;fetch 2048 in ..."), which replayed in one session would find its cursor open.
std::string OwnSelect(const std::string &statement)
{
    // The lower-case copy serves only for searching. It has the same length as the statement, so
    // positions found in it also fit the original, from which the text is cut with its case kept.
    std::string lower = statement;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t cursor = lower.find(" cursor ");
    if (lower.find("declare ") == std::string::npos || cursor == std::string::npos)
        return statement;
    const size_t select = lower.find(" for ", cursor);
    if (select == std::string::npos)
        return statement;
    // For "BEGIN;declare c cursor with hold for SELECT 1;fetch 2048 in c" the cut starts 5
    // characters after the start of " for " and ends before ";fetch ", leaving "SELECT 1". Without
    // a fetch after that start, the rest of the statement is taken.
    const size_t fetch = lower.rfind(";fetch ");
    const size_t begin = select + 5;
    return statement.substr(begin, fetch == std::string::npos || fetch < begin ? std::string::npos : fetch - begin);
}

// The statement of the log that reads the table, its further lines (after a tab) joined.
std::string PushedStatement(const std::string &log)
{
    const std::string marker = "statement: ";
    // The double quotes matter: a statement that has the name unquoted or in single quotes is
    // passed over. The first statement that does match is returned.
    const std::string table = std::string("\"") + kTable + "\"";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
        std::string statement;
        size_t line = at + marker.size();
        for (;;) {
            // The last line of the log may lack a newline, so its end is capped at the log's size.
            const size_t end = std::min(log.find('\n', line), log.size());
            statement += log.substr(line, end - line);
            if (end + 1 >= log.size() || log[end + 1] != '\t')
                break;
            statement += '\n';
            // Steps over the newline and the tab that marks a continued line: "SELECT 1", newline,
            // tab, "FROM t" becomes two lines without the tab.
            line = end + 2;
        }
        if (statement.find(table) != std::string::npos)
            return OwnSelect(statement);
    }
    throw std::runtime_error("the statement log holds no statement of the table");
}

// The password travels in the environment, not in the command line. With -X psql reads no startup
// file, so personal settings cannot change its output or its timing.
std::string PsqlCommand(const std::string &arguments)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    ::setenv("PGPASSWORD", postgres.password.c_str(), 1);
    return postgres.psql + " -X -q -h " + postgres.host + " -p " + std::to_string(postgres.port) + " -U " +
        postgres.user + " -d " + postgres.database + " " + arguments;
}

// psql's own times (\timing) of the statement, run that many times in one session: the server's
// answer over a connection kept open.
std::vector<double> PsqlTimes(const std::string &statement, int iterations)
{
    CorTest::TempDir folder;
    const std::string script = (folder / "timed.sql").string();
    {
        // The inner scope closes the file, so the whole script is written out before psql opens
        // it.
        std::ofstream file(script);
        // Query results are sent to /dev/null, which leaves the timing lines to be picked out of
        // the pipe below.
        file << "\\o /dev/null\n\\timing on\n";
        for (int run = 0; run < kWarmUp + iterations; ++run)
            file << statement << ";\n";
    }
    FILE *pipe = ::popen(PsqlCommand("-f " + script).c_str(), "r");
    if (!pipe)
        throw std::runtime_error("psql did not start");
    std::vector<double> times;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        const std::string line = buffer;
        // The 6 is the length of "Time: ". In "Time: 12.345 ms" strtod stops at the blank and
        // gives 12.345; other lines, such as "Timing is on.", are ignored.
        if (line.compare(0, 6, "Time: ") == 0)
            times.push_back(std::strtod(line.c_str() + 6, nullptr));
    }
    // The exit status comes first in the test, so the pipe is closed whatever the count is. One
    // time per statement is required, because the warm-up is dropped by position: with 20
    // iterations there must be 23 times, and the first 3 go.
    if (::pclose(pipe) != 0 || times.size() != static_cast<size_t>(kWarmUp + iterations))
        throw std::runtime_error("psql did not time every statement");
    return std::vector<double>(times.begin() + kWarmUp, times.end());
}

// psql run as a command for the statement, each run from its start to its exit: connecting and
// signing in included.
std::vector<double> PsqlCommandTimes(const std::string &statement, int iterations)
{
    CorTest::TempDir folder;
    const std::string script = (folder / "once.sql").string();
    std::ofstream(script) << statement << ";\n";
    const std::string command = PsqlCommand("-o /dev/null -f " + script);
    std::vector<double> times;
    // Warm-up runs are executed and checked like the others, but their times are not kept.
    for (int run = 0; run < kWarmUp + iterations; ++run) {
        const auto started = Clock::now();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("psql failed");
        if (run >= kWarmUp)
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    return times;
}

// Needs at least one value. It sorts its own copy, so the caller's order stays; an even count
// gives the upper of the two middle values, so 1, 2, 3, 4 gives 3.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A session of the definition file, as "create.xml" of the file channel makes it.
TString CreateSession(const std::string &path)
{
    // Each call makes a separate session, even for the same path, and the caller ends it with
    // delete.xml using the id returned here.
    const DOM created = Send(u"create.xml",
        {{TString(DataConnectionAttrs::attrClass), TString(u"sqllayered")},
            {TString(DataSession::attrDataServerVersion), TString(u"1.2.0")},
            {TString(DataSession::attrWireFormat), TString(u"3.0.0")},
            {TString(XMLTokens::attrDatasource), TString::fromUtf8(path)}});
    return created.GetDocumentElement()->GetAttribute(TString(DataServer::attrSessionId));
}

// The process's user and system CPU so far, in ms.
double ProcessCpuMs()
{
    // RUSAGE_SELF sums all threads of the process, so the figure includes the work of this bench,
    // such as decoding blocks, as well as the server's.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Sessions at once, each on a thread of its own, as many live-query requests reach one server.
void RunSessions(const Options &options, const std::string &path)
{
    const TString document = CorTest::LayeredDocument(::LogicalQuery::LogicalQuery(Cases(options.rows).front().query));
    const long startKiB = StatusKiB("VmRSS");
    std::vector<TString> sessions;
    for (int index = 0; index < options.sessions; ++index)
        sessions.push_back(CreateSession(path));
    // Each session's first queries open its connection and read its columns.
    for (const TString &session : sessions)
        RunQuery(session, document);
    // Memory, CPU and clock are read only after each session has answered once, so opening
    // connections is not charged to the measured queries.
    const long openKiB = StatusKiB("VmRSS");
    const double cpuBefore = ProcessCpuMs();
    const auto started = Clock::now();
    std::vector<std::thread> threads;
    // One slot for each thread, sized before any thread starts: each writes only its own, so no
    // lock is needed, and they are read after the joins. An exception must not leave a thread's
    // function, as that would end the process, so its text is stored here and thrown again later.
    std::vector<std::string> failures(sessions.size());
    for (std::size_t index = 0; index < sessions.size(); ++index) {
        // The index is copied because the loop changes it while threads run. The rest is taken by
        // reference, which holds because all threads are joined before those variables go.
        threads.emplace_back([&, index] {
            try {
                for (int run = 0; run < options.sessionQueries; ++run) {
                    if (RunQuery(sessions[index], document) != 1)
                        throw std::runtime_error("a row by key answered another number of rows");
                }
            } catch (const std::exception &error) {
                failures[index] = error.what();
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpuMs = ProcessCpuMs() - cpuBefore;
    for (const std::string &failure : failures) {
        if (!failure.empty())
            throw std::runtime_error(failure);
    }
    const long busyKiB = StatusKiB("VmRSS");
    for (const TString &session : sessions)
        Send(u"delete.xml", {{TString(DataServer::attrSessionId), session}});
    const long endedKiB = StatusKiB("VmRSS");
    // Memory is read again after a pause, to show whether it falls further once the sessions are
    // deleted. Both differences printed are against the reading taken before the first session.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long laterKiB = StatusKiB("VmRSS");
    // Warm-up queries are left out: 8 sessions of 100 queries count as 800, and if they take 2
    // seconds the rate is 400 queries/s.
    const double queries = static_cast<double>(sessions.size()) * options.sessionQueries;
    std::printf("  %d sessions at once, %d rows by key each: %.0f queries/s, process CPU %.3f ms a query; RSS "
                "%.1f MB before the sessions, %.1f MB with them open, %.1f MB after their queries, %.1f MB once "
                "deleted (%+.1f MB), %.1f MB a second later (%+.1f MB)\n",
        options.sessions, options.sessionQueries, queries / seconds, cpuMs / queries, startKiB / 1024.0,
        openKiB / 1024.0, busyKiB / 1024.0, endedKiB / 1024.0, (endedKiB - startKiB) / 1024.0, laterKiB / 1024.0,
        (laterKiB - startKiB) / 1024.0);
}

} // namespace

void Run(const Options &options)
{
    {
        auto connection = OdbcRealServers::Open(OdbcRealServers::PostgresString());
        const auto run = [&connection](
                             const std::string &sql) { connection->ExecuteCommand(OdbcRealServers::Utf8(sql)); };
        // A run that throws leaves its table behind, so the next one clears it before creating its
        // own.
        run(std::string("DROP TABLE IF EXISTS ") + kTable);
        run(std::string("CREATE TABLE ") + kTable + " (k bigint PRIMARY KEY, amount float8, region varchar(24))");
        // The values repeat: amount starts again at 0 every 9973 rows, and region is NULL in every
        // seventh. Row 7 has amount 3.5 and no region; row 8 has 4.0 and 'region 8'.
        run(std::string("INSERT INTO ") + kTable +
            " SELECT g, (g % 9973) * 0.5, CASE WHEN g % 7 = 0 THEN NULL ELSE 'region ' || (g % 50) END "
            "FROM generate_series(1, " +
            std::to_string(options.rows) + ") g");
        // Gives the planner statistics of the new rows before anything is timed.
        run(std::string("ANALYZE ") + kTable);
    }
    CorTest::RegisterDesktopDataSourcesOnce();
    TestLayeredProtocol::RegisterRealProtocol();
    const RefCntPtr<ProtocolPool> pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    DataSession::InitializeDefaultContext(pool, QueryCacheService::MakeNew(16, 100, true));

    CorTest::TempDir folder;
    std::string definition = BenchSupport::TableDefinition(options.connectionClass, kTable, kDriverKeys, true);
    // The columns go in before the last closing tag, so they stand inside the data source. Their
    // names must match the fields used in Cases.
    definition.insert(definition.rfind("</datasource>"),
        "<column name='[k]' datatype='integer' role='dimension'/><column name='[amount]' datatype='real' "
        "role='measure'/><column name='[region]' datatype='string' role='dimension'/>");
    const std::string path = (folder / "pushed.cds").string();
    std::ofstream(path, std::ios::binary) << definition;
    const TString sessionId = CreateSession(path);

    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    std::printf("\nPushed live queries: PostgreSQL %s, %lld rows (k bigint primary key, amount float8, region "
                "varchar(24) with NULLs); %d runs each; %s; through class %s\n",
        postgres.serverVersion.c_str(), options.rows, options.iterations, kDriverKeys, options.connectionClass.c_str());
    std::printf("  medians of DataServer::Dispatch on the file channel (prepare.xml, results.dat, release.xml) beside "
                "psql for the statement the server logged: its \\timing over an open connection and its run as a "
                "command (start to exit); x: the data server's time over psql's\n");
    for (const Case &testCase : Cases(options.rows)) {
        const TString document = CorTest::LayeredDocument(::LogicalQuery::LogicalQuery(testCase.query));
        // Marks the end of the log before the case's first run, so that the statement is looked
        // for in what this case adds and not among those of earlier cases.
        const std::uintmax_t logStart = postgres.StatementLogSize();
        const long long rows = RunQuery(sessionId, document);
        const std::string statement = PushedStatement(postgres.ReadStatementLog(logStart));
        // Starts at 1 because the run that found the statement already counts as the first
        // warm-up.
        for (int run = 1; run < kWarmUp; ++run)
            RunQuery(sessionId, document);
        std::vector<double> served;
        long growthKiB = 0;
        for (int run = 0; run < options.iterations; ++run) {
            // Growth is the peak of one run over the memory held just before it: 100000 KiB before
            // and a peak of 103072 KiB give 3072 KiB, or 3.00 MB. The peak is reset for each run,
            // or an earlier, larger one would hide it.
            const long before = StatusKiB("VmRSS");
            ResetPeak();
            const auto started = Clock::now();
            if (RunQuery(sessionId, document) != rows)
                throw std::runtime_error(std::string(testCase.name) + " answered another number of rows");
            served.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
            growthKiB = std::max(growthKiB, StatusKiB("VmHWM") - before);
        }
        const double servedMedian = Median(served);
        const double psqlMedian = Median(PsqlTimes(statement, options.iterations));
        const double commandMedian = Median(PsqlCommandTimes(statement, options.iterations));
        std::printf("  %-30s %2lld rows  data server %8.3f ms  psql open %8.3f ms (x %6.2f)  psql command %8.3f ms "
                    "(x %4.2f)  RSS growth at most %5.2f MB\n",
            testCase.name, rows, servedMedian, psqlMedian, servedMedian / psqlMedian, commandMedian,
            servedMedian / commandMedian, static_cast<double>(growthKiB) / 1024.0);
        // Only the printed copy is put on one line; psql was given the statement with its line
        // breaks.
        std::string oneLine = statement;
        std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
        std::printf("      %s\n", oneLine.c_str());
    }
    Send(u"delete.xml", {{TString(DataServer::attrSessionId), sessionId}});
    // Must come before the context is released and while the temporary folder still exists, since
    // it creates new sessions from the same definition file.
    if (options.sessions > 0)
        RunSessions(options, path);
    DataSession::ReleaseDefaultContext();
    auto connection = OdbcRealServers::Open(OdbcRealServers::PostgresString());
    connection->ExecuteCommand(OdbcRealServers::Utf8(std::string("DROP TABLE IF EXISTS ") + kTable));
}

} // namespace PushedQueries
