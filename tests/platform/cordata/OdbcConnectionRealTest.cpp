// Opening links to real servers through their ODBC drivers: the error table on real failures
// with no secret in the exception or the log, the version details, a cancel from another thread
// and a lost link.
#include "platform/cordata/OdbcConnection.h"

#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/QueryCancelledException.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/OdbcRealServers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>

namespace {

using namespace OdbcRealServers;

// A loopback socket bound to a free port; listening, it takes connections and never answers.
class LoopbackSocket
{
public:
    // The port in the zeroed address is 0, which asks the system for any free port; getsockname
    // then reads back which one was given. Without listening the port is merely reserved and a
    // connect to it is refused.
    explicit LoopbackSocket(bool listening)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The conditions run left to right and stop at the first failure, so bind comes before
        // getsockname and listen. The port is read only when all of them succeeded.
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
            (listening && ::listen(m_socket, 8) != 0))
            throw std::runtime_error("no loopback socket");
        m_port = ntohs(address.sin_port);
    }
    // Closing gives the port back, so a port number taken from Port() is held only as long as the
    // object lives.
    ~LoopbackSocket() { ::close(m_socket); }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A new value for each call means that a hit in a message or log can only come from the attempt
// under test. The shape is fixed: three characters, two numbers joined by '-', then two
// characters, as in Pw{12-34}x. The search in the connect test relies on these lengths.
std::string NewSecret()
{
    std::random_device random;
    // Braces make the driver string escape it, so both forms must be scrubbed.
    return "Pw{" + std::to_string(random()) + "-" + std::to_string(random()) + "}x";
}

// The process log, into a file of the test's own for the test's duration.
class CapturedLog
{
public:
    // The log is one object for the whole process, so whatever was open is closed before the file
    // is opened. Debug severity is set so that detailed messages, too, are searched for the
    // secret.
    CapturedLog()
    {
        LogImpl::Get().Close();
        LogImpl::Get().Open(TPath(m_folder / "test.log"));
        LogImpl::Get().SetMinimalAcceptedSeverity(u"debug");
    }
    // The destructor body runs before the members are destroyed, so the log lets go of its file
    // before the folder goes.
    ~CapturedLog() { LogImpl::Get().Close(); }
    // Reads the file while the log is still open, so it sees what has been written out by then.
    std::string Text() const { return CorTest::ReadFile(m_folder / "test.log"); }

private:
    CorTest::TempDir m_folder;
};

// One row of the table of failed connects: how to build the string, and what the exception must
// then look like.
struct ConnectFailure
{
    const char *name;
    // A function and not a finished string, because the secret is made inside the test and the
    // fixtures and ports should be looked up at that moment.
    std::function<TString(const std::string &secret)> connectString;
    // The expected GetType() of the exception. In this table 0 goes with a rejected login, 3 with
    // a server that can't be reached and 7 with a driver that can't be found or loaded.
    int type;
    // A text of the driver's (or of the check) that the exception must carry.
    const char16_t *diagnostic;
    // The driver manager was reached: the driver's records are stacked after the context.
    bool fromDriver;
};

// The table is built anew on each call, and a row is known by its index. The test body, the range
// and the test names all call this function, so the order of the rows must not vary between calls.
std::vector<ConnectFailure> ConnectFailures()
{
    return {
        {"PostgresWrongPassword",
            [](const std::string &secret) { return PostgresString(CorTest::PostgresFixture::Load().user, secret); }, 0,
            u"password authentication failed", true},
        {"MariaDbWrongPassword",
            [](const std::string &secret) { return MariaDbString(CorTest::MariaDbFixture::Load().user, secret); }, 0,
            u"Access denied", true},
        {"PostgresClosedPort",
            [](const std::string &secret) {
                // The socket lives just until the string is built. After the return its port is
                // free again with nobody listening, so the connect gets a refusal and not a
                // time-out.
                const LoopbackSocket closed(false);
                return PostgresString(CorTest::PostgresFixture::Load().user, secret, closed.Port());
            },
            3, u"Connection refused", true},
        {"MariaDbClosedPort",
            [](const std::string &secret) {
                const LoopbackSocket closed(false);
                return MariaDbString(CorTest::MariaDbFixture::Load().user, secret, closed.Port());
            },
            3, u"Can't connect", true},
        {"MissingDriverLibrary",
            [](const std::string &secret) {
                // This name is known to the driver manager but its library can't be loaded, so the
                // failure comes from the driver manager itself and its record is expected behind
                // the context message.
                const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
                return Join({{u"DRIVER", u"{" + Utf8(odbc.missingLibraryDriver) + u"}"}, {u"SERVER", u"127.0.0.1"},
                    {u"PWD", Utf8(secret)}});
            },
            7, u"Can't open lib", true},
        // Never handed to the driver manager, which would load an unknown name as a file.
        {"UnknownDriverName",
            [](const std::string &secret) {
                return Join({{u"DRIVER", u"{CorTest No Such Driver}"}, {u"PWD", Utf8(secret)}});
            },
            7, u"is not installed", false},
    };
}

// The parameter is an index into ConnectFailures().
class OdbcProtocolConnect : public ::testing::TestWithParam<std::size_t>
{ };

TEST_P(OdbcProtocolConnect, FailureHasTheMappedTypeAndNoSecret)
{
    const ConnectFailure failure = ConnectFailures()[GetParam()];
    const std::string secret = NewSecret();
    // Opened before the string is built and the connect is tried, so that everything logged on the
    // way is in the file.
    CapturedLog log;
    const TString connectString = failure.connectString(secret);
    try {
        Open(connectString);
        FAIL() << "connected";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), failure.type) << exception.GetConcatenatedMessages().toUtf8();
        const std::string messages = exception.GetConcatenatedMessages().toUtf8();
        EXPECT_TRUE(exception.GetConcatenatedMessages().contains(failure.diagnostic)) << messages;
        if (failure.fromDriver) {
            // The context message comes first and at least one driver record follows, hence two or
            // more.
            EXPECT_GE(exception.GetMessages().size(), 2u) << messages;
        }
        // The messages, the query string and the attributes are joined into one text, so that a
        // single search covers each place where the exception could carry the connection string.
        std::string everything = messages + exception.GetQueryString().toUtf8();
        for (const auto &[name, value] : exception.GetAttributes())
            everything += name.toUtf8() + "=" + value.toUtf8();
        // Only the part between the braces is searched for. For Pw{12-34}x the size is 10, so
        // substr(3, 5) gives 12-34. That part is the same in the plain form and in the escaped
        // form Pw{12-34}}x, so one search finds either.
        EXPECT_EQ(everything.find(secret.substr(3, secret.size() - 5)), std::string::npos) << everything;
    }
    const std::string logged = log.Text();
    // Shows that the connect did write to this log; an empty file would pass the search for the
    // secret without proving anything.
    EXPECT_NE(logged.find("OdbcConnection::Open"), std::string::npos);
    EXPECT_EQ(logged.find(secret.substr(3, secret.size() - 5)), std::string::npos) << logged;
}

// The range follows the size of the table, so a new row becomes a test without a change here. The
// row's name becomes part of the test name and must therefore be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Failures, OdbcProtocolConnect, ::testing::Range<std::size_t>(0, ConnectFailures().size()),
    [](const ::testing::TestParamInfo<std::size_t> &info) { return std::string(ConnectFailures()[info.param].name); });

// Nothing calls accept, yet the system completes the TCP handshake for a listening socket. The
// driver thus gets past connecting and waits for a reply, which only the login time-out can end.
TEST(OdbcProtocolConnect, LoginTimeOutIsAConnectFailure)
{
    // The listener takes the connection and never answers the driver's first message.
    const LoopbackSocket silent(true);
    OdbcConnectOptions options;
    options.loginTimeoutSeconds = 1;
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const auto started = std::chrono::steady_clock::now();
    try {
        OdbcConnection::Open(
            OdbcEnvironment::Process(), PostgresString(postgres.user, postgres.password, silent.Port()), options);
        FAIL() << "connected";
    } catch (const DataSourceException &exception) {
        // The same type as for a closed port: callers see both as a server that can't be reached.
        EXPECT_EQ(exception.GetType(), 3) << exception.GetConcatenatedMessages().toUtf8();
    }
    // The bound is far above the one-second time-out to allow for slow machines; it only has to
    // tell a time-out from a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(OdbcProtocolVersion, ReadsTheDriverAndServerVersions)
{
    CorTest::TempDir folder;
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const CorTest::MariaDbFixture mariadb = CorTest::MariaDbFixture::Load();
    struct Case
    {
        TString connectString;
        const char16_t *dbmsName;
        VersionNumber serverVersion;
        const char16_t *quote;
    };
    // The PostgreSQL version text is cut at the first space, so that "15.18 (build)" would give
    // 15.18. SQLite has no version in the fixtures and gets an empty one. The last column is the
    // identifier quote, a backtick on MariaDB and a double quote on the others.
    const Case cases[] = {
        {PostgresString(), u"PostgreSQL", VersionNumber(TString::fromUtf8(postgres.serverVersion).section(u' ', 0, 0)),
            u"\""},
        {MariaDbString(), u"MariaDB", VersionNumber(TString::fromUtf8(mariadb.serverVersion), u'.', u'-'), u"`"},
        {SqliteString(folder / "version.sqlite"), u"SQLite", VersionNumber(), u"\""},
    };
    for (const Case &versionCase : cases) {
        // Names the server in the message of a failed check, since all cases share the same lines.
        SCOPED_TRACE(TString(versionCase.dbmsName).toUtf8());
        const OdbcVersionDetails details = Open(versionCase.connectString)->LoadVersionDetails();
        EXPECT_TRUE(details.dbmsName.contains(versionCase.dbmsName, TString::CaseInsensitive))
            << details.dbmsName.toUtf8();
        EXPECT_GT(details.driverVersion, VersionNumber(0, 0, 0)) << details.driverVersionString.toUtf8();
        EXPECT_FALSE(details.driverName.empty());
        // Drivers write the version their own way (psqlodbc gives 15.18 as "15.0.18"); the major
        // number is the server's.
        EXPECT_GT(details.dbmsVersion, VersionNumber(0, 0, 0)) << details.dbmsVersionString.toUtf8();
        // The comparison needs a known server version, which the SQLite row doesn't have; for that
        // row it is enough that some version above zero was read.
        if (versionCase.serverVersion > VersionNumber(0, 0, 0)) {
            EXPECT_EQ(details.dbmsVersion.GetNumber(0), versionCase.serverVersion.GetNumber(0))
                << details.dbmsVersionString.toUtf8();
        }
        EXPECT_EQ(details.identifierQuote, versionCase.quote);
    }
}

// Waits, with the server's own sleep between looks, until a query of the text runs.
void WaitUntilRunning(OdbcConnection &observer, const TString &marker)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // The observer's own statement is active while it runs and contains the marker in its LIKE
        // pattern. The second condition leaves it out; otherwise the count would be at least 1 and
        // the wait would end at once.
        const std::vector<RefCntPtr<Tuple>> rows =
            ReadAll(observer.Execute(u"SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE '%" +
                marker + u"%' AND query NOT LIKE '%pg_stat_activity%'"));
        if (rows.at(0)->GetDataValue(0).GetInt() > 0)
            return;
        observer.ExecuteCommand(u"SELECT pg_sleep(0.05)");
    }
    // FAIL returns from this function alone, so a caller goes on with its next line while the test
    // is already marked as failed.
    FAIL() << "the query never ran";
}

TEST(OdbcProtocolCancel, CancelFromAnotherThreadStopsALongQuery)
{
    // Two links are needed: the first is busy with the long query, so the second has to watch for
    // it.
    const RefCntPtr<OdbcConnection> connection = Open(PostgresString());
    const RefCntPtr<OdbcConnection> observer = Open(PostgresString());
    // With no query running there is nothing to cancel, and Cancel says so by returning false.
    EXPECT_FALSE(connection->Cancel());

    // The lambda holds its own reference to the connection, so the link stays alive for as long as
    // the thread uses it. The column alias is the marker that the observer looks for in the query
    // text.
    std::future<void> query = std::async(std::launch::async,
        [connection] { ReadAll(connection->Execute(u"SELECT pg_sleep(120) AS cor_cancel_probe")); });
    // Without this wait the cancel could come before the query has started and find nothing to
    // stop.
    WaitUntilRunning(*observer, u"cor_cancel_probe");
    const auto cancelled = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection->Cancel());
    // The query would sleep for 120 seconds, so a result within 20 shows that it was cut short.
    ASSERT_EQ(query.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // An exception thrown in the other thread is stored in the future and thrown again here by
    // get().
    EXPECT_THROW(query.get(), QueryCancelledException);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(20));

    // The link stays usable.
    EXPECT_EQ(ReadAll(connection->Execute(u"SELECT 1")).size(), 1u);
}

TEST(OdbcProtocolCancel, ThreadCancelTokenStopsTheFetchLoop)
{
    const RefCntPtr<OdbcConnection> connection = Open(PostgresString());
    const RefCntPtr<TCancelEvent> token(new TCancelEvent());
    // The token is tied to the current thread for the life of the scope, which covers both the
    // query and the fetches below.
    const CancelEventScope scope(token);
    OdbcQueryOptions options;
    // Small blocks make the effect visible: with 4 rows fetched at once and 1 read before the
    // signal, at most 3 can still come from memory. The next block needs a fetch, and there the
    // token must stop the loop.
    options.blockRows = 4;
    const RefCntPtr<OdbcTupleSource> rows = connection->Execute(u"SELECT g FROM generate_series(1, 100) g", options);
    ASSERT_TRUE(rows->HasMoreTuples());
    rows->NextTuple();
    token->Signal();
    std::size_t readAfterSignal = 0;
    try {
        while (rows->HasMoreTuples()) {
            rows->NextTuple();
            ++readAfterSignal;
        }
        FAIL() << "every row was read";
    } catch (const QueryCancelledException &) { }
    // Only the rest of the block already fetched.
    EXPECT_LT(readAfterSignal, 4u);
}

// The data server runs a query in one task and reads its blocks in later ones: the token of the
// thread that fetches stops the rows too, not only that of the thread that ran the query.
TEST(OdbcProtocolCancel, TheFetchingThreadsTokenStopsRowsAnotherThreadQueried)
{
    const RefCntPtr<OdbcConnection> connection = Open(PostgresString());
    OdbcQueryOptions options;
    options.blockRows = 4;
    RefCntPtr<OdbcTupleSource> rows;
    // Calling get() at once makes the two tasks run one after the other, so rows is set before the
    // second task reads it and needs no lock. It also passes on an exception from the query.
    std::async(std::launch::async, [&] {
        // This token is never signalled and its scope ends with the task, so a cancel seen later
        // can't come from it.
        const CancelEventScope scope(RefCntPtr<TCancelEvent>(new TCancelEvent()));
        rows = connection->Execute(u"SELECT g FROM generate_series(1, 100) g", options);
    }).get();
    std::size_t read = 0;
    std::async(std::launch::async, [&] {
        const RefCntPtr<TCancelEvent> token(new TCancelEvent());
        const CancelEventScope scope(token);
        // Inside the lambda a failed ASSERT_TRUE leaves the lambda only; the checks after get()
        // still run.
        ASSERT_TRUE(rows->HasMoreTuples());
        rows->NextTuple();
        token->Signal();
        try {
            while (rows->HasMoreTuples()) {
                rows->NextTuple();
                ++read;
            }
            ADD_FAILURE() << "every row was read";
        } catch (const QueryCancelledException &) { }
    }).get();
    // Only the rest of the block already fetched.
    EXPECT_LT(read, 4u);
}

TEST(OdbcProtocolLink, LostLinkIsALinkFailure)
{
    const RefCntPtr<OdbcConnection> connection = Open(PostgresString());
    const RefCntPtr<OdbcConnection> killer = Open(PostgresString());
    // The session reports its own process number, by which the other link can end exactly this
    // session and no other.
    const std::int64_t pid = ReadAll(connection->Execute(u"SELECT pg_backend_pid()")).at(0)->GetDataValue(0).GetInt();
    ReadAll(killer->Execute(u"SELECT pg_terminate_backend(" + TString::number(static_cast<long long>(pid)) + u")"));
    try {
        // The client learns of the lost session when it next uses the link, so a plain query is
        // enough to bring out the failure. Type 1 sets it apart from type 3, a connect that
        // failed.
        ReadAll(connection->Execute(u"SELECT 1"));
        FAIL() << "the query ran on a terminated session";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), 1) << exception.GetConcatenatedMessages().toUtf8();
    }
}

} // namespace
