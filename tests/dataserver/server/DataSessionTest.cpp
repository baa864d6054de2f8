/*
 * Takes data sessions through construction, version agreement, connecting, cancelling,
 * disconnecting and closing, against a real protocol pool and query cache with a test protocol
 * underneath. The fixture installs the default context before a test and releases it afterwards,
 * because a session can't be constructed without one. A test usually builds an attribute map with
 * Request, passes it to Connect and then reads the result from the session, the pool's counts, the
 * test protocol's counters and the log. The temporary-table states and feature flags are shared
 * beyond one session, so tests use session ids of their own and put back what they change.
 */
#include "dataserver/server/DataSession.h"

#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/layered/DataServerVersion.h"
#include "dataserver/server/ServerIdentity.h"
#include "dataserver/server/ServerWaitHandler.h"
#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/IPreferences.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PathAccessChecker.h"
#include "platform/corcore/Progress.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DOMException.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"
#include "tests/platform/corcore/TaskTestSupport.h"
#include "tests/support/OpenLogFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLayeredProtocol.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

using CorTest::CountOf;

namespace {

namespace fs = std::filesystem;

// The long wait is a ceiling for steps that should end much earlier, the short one is the time a
// session waits after cancelling. They must stay far apart: a task that ignores the cancel has to
// outlast the 100 ms.
constexpr std::int64_t kSessionLongWait = 10'000;
constexpr std::int64_t kShortWait = 100;

// Expected texts are built from the server's own version and not from a fixed number, so most of
// them stay right when the version moves on.
std::string ServerVersionText()
{
    return GetDataServerVersion().GetAsString().toUtf8();
}

// A request as the data server passes it on for "create.xml".
AttributeMap Request(std::initializer_list<std::pair<const char16_t *, std::string>> extra = {})
{
    // The default client version equals the server's, so a plain Request() gives the negotiation
    // nothing to lower or to log.
    AttributeMap request{{DataSession::attrDataServerVersion, TString::fromUtf8(ServerVersionText())},
        {Identity::kSessionUser, TString(u"alice")}};
    // Assignment lets an extra entry replace a default: passing "bob" as the session user
    // overrides "alice".
    for (const auto &[name, value] : extra)
        request[TString(name)] = TString::fromUtf8(value);
    return request;
}

// One temporary table of the session in each form, to see whether the shared states still know
// the session.
void DefineTempTable(const TString &sessionId)
{
    // One column and one row serve both forms, so the two definitions describe the same table.
    MetadataRecord column(MetadataRecordClass::Column, TString(u"id"), OLEDBType::DBTYPE_I8, DT_INTEGER);
    column.SetRemoteAlias(u"X_id");
    const QualifiedName proxy = QualifiedName::ParseUnquoted(TString(u"sqlproxy"));
    // The last argument is a top-0 query over a named table and yields no rows itself; the single
    // row comes from the tuple list.
    RefCntPtr<TuplesQueryFunction> definition = new TuplesQueryFunction(
        {column}, {new Tuple({DataValue(1)})}, new TopNQueryFunction(new TableQueryFunction(proxy), 0));
    DataServerQFTempTableState::GetInstance()->AddTempTable(
        definition, sessionId, QualifiedName::ParseUnquoted(TString(u"t")));
    // The logical form is stored under the same session id and the same name "t". TempTablesKnow
    // relies on both states having been filled together.
    DataServerLQTempTableState::GetInstance()->AddTempTable(
        std::make_shared<const LogicalQuery::TuplesLogicalOp>(
            std::make_shared<const QueryColumns>(QueryColumns{column}),
            std::make_shared<const QueryRows>(QueryRows{new Tuple({DataValue(1)})}),
            std::make_shared<LogicalQuery::TopNLogicalOp>(std::make_shared<LogicalQuery::RelationLogicalOp>(proxy), 0),
            TString(u"t")),
        sessionId, QualifiedName::ParseUnquoted(TString(u"t")));
}

// Whether either temporary-table state still knows the session.
bool TempTablesKnow(const TString &sessionId)
{
    // Both states are asked before anything is compared. A clean-up that forgets a session in just
    // one of them is reported here, even where the combined answer would be what the caller
    // expects.
    const bool queryFunctions = DataServerQFTempTableState::GetInstance()->HasSession(sessionId);
    const bool logicalQueries = DataServerLQTempTableState::GetInstance()->HasSession(sessionId);
    EXPECT_EQ(queryFunctions, logicalQueries) << "the two states disagree";
    return queryFunctions || logicalQueries;
}

// The live-query proxy's set-up: a real pool and cache in the default context, the test protocol
// for the layered class.
class DataSessionLifecycle : public ::testing::Test
{
protected:
    // The log is opened before the default context is installed, so that whatever the set-up
    // writes is caught too. The severity is lowered because tests count INFO and ACTION lines.
    void SetUp() override
    {
        LogImpl::Get().Open(TPath(m_folder / "log.txt"));
        LogImpl::Get().SetMinimalAcceptedSeverity(TString(u"debug"));
        TestLayeredProtocol::Register();
        DataSession::InitializeDefaultContext(m_pool, m_cache);
    }
    // The context goes while the log is still open. The flag is switched off here for the tests
    // that enable it, whichever way they end.
    void TearDown() override
    {
        DataSession::ReleaseDefaultContext();
        FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
        LogImpl::Get().Close();
        LogImpl::Get().SetMinimalAcceptedSeverity(TString());
    }

    // What was logged since the last call.
    std::string Log()
    {
        // The exchange stores the new length and returns the old one, which is where the returned
        // text starts. If 120 characters were read before and the file now has 200, the last 80
        // come back.
        const std::string text = CorTest::ReadOpenLogFile(m_folder / "log.txt");
        return text.substr(std::exchange(m_logRead, text.size()));
    }

    // The id is the test's name plus a counter that starts at 1. Sessions of different tests thus
    // can't meet in the temporary-table states, which are keyed by that id.
    RefCntPtr<DataSession> NewSession(std::int64_t cancelWait = DataSession::kCancelWaitMilliseconds)
    {
        RefCntPtr<DataSession> session = new DataSession(cancelWait);
        session->GetSessionContext()->SetSessionId(
            TString::fromUtf8(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(++m_sessionCount)));
        return session;
    }

    // As the data server connects a session: with the session's context on the request thread.
    static void Connect(
        DataSession &session, const AttributeMap &request, const TString &dataSource = TString(u"/data/sales.cds"))
    {
        // The restorer is a local object, so its scope ends with this call even when Connect
        // throws, which many tests provoke.
        SessionContextRestorer restorer(session.GetSessionContext());
        session.Connect(request, dataSource);
    }
    static void Disconnect(DataSession &session)
    {
        SessionContextRestorer restorer(session.GetSessionContext());
        session.Disconnect();
    }

    // The failure the function raises; fails the test when it raises none.
    template<typename Exception>
    static std::optional<Exception> Failure(const std::function<void()> &run)
    {
        // An exception of another type is not caught here and goes on to the test framework, so a
        // wrong type can't pass as the expected failure. The match is returned as a copy, which
        // stays valid after the handler ends.
        try {
            run();
        } catch (const Exception &failure) {
            return failure;
        }
        ADD_FAILURE() << "nothing was raised";
        // Callers must test the result before using it. Those that go on to read the failure stop
        // at ASSERT_TRUE first.
        return std::nullopt;
    }

    // Declared before the pool and the cache, so it is destroyed after them.
    CorTest::TempDir m_folder;
    // The fixture keeps its own reference, which lets tests read the pool's counts after the
    // default context has been released.
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    std::shared_ptr<QueryCacheService> m_cache = QueryCacheService::MakeNew(16, 100, true);
    int m_sessionCount = 0;
    // Length of the log text already handed out, the position from which Log() starts the next
    // time.
    std::size_t m_logRead = 0;
};

// Compares two sessions side by side: the pool, the cache and the preferences must be the same
// objects for both, while the progress listeners must differ, so that one session's progress does
// not reach another's listener.
TEST_F(DataSessionLifecycle, SessionsShareTheDefaultContextsServicesAndHaveTheirOwnProgress)
{
    const RefCntPtr<DataSession> first = NewSession();
    const RefCntPtr<DataSession> second = NewSession();
    const RefCntPtr<SessionContext> context = first->GetSessionContext();
    EXPECT_EQ(context->GetProtocolPool().get(), m_pool.get());
    EXPECT_EQ(context->GetQueryCacheService(), m_cache);
    ASSERT_NE(context->GetPreferences(), nullptr);
    EXPECT_EQ(context->GetPreferences(), second->GetSessionContext()->GetPreferences());
    EXPECT_NE(dynamic_cast<Progress::CombiningProgressListener *>(context->GetProgressListener().get()), nullptr);
    EXPECT_NE(context->GetProgressListener(), second->GetSessionContext()->GetProgressListener());
    ASSERT_NE(context->GetPathValidator(), nullptr);
    EXPECT_TRUE(context->GetPathValidator()->AllowsAllPaths());
    // These are the values before any request has been seen: the first wire format and the
    // server's own version. A session whose request is refused is expected to fall back on the
    // same wire format.
    EXPECT_EQ(first->GetWireFormat(), VersionNumber(1, 0, 0));
    EXPECT_EQ(first->GetDataServerVersion(), GetDataServerVersion());
}

// Calls the negotiation directly, without connecting, so no protocol is involved. The agreed
// version is the lower of the two: a client at 1.1 gets 1.1, while a client at 9.0 gets the
// server's version.
TEST_F(DataSessionLifecycle, SessionSpeaksTheLowerVersionAndLogsADifference)
{
    const std::string server = ServerVersionText();
    const struct
    {
        const char *name;
        std::string client;
        std::string agreed;
        std::string infoLine;
    } cases[] = {
        {"equal", server, server, ""},
        {"lower", "1.1", "1.1",
            "INFO: DataServer client version 1.1 is not the same as server version " + server + ". Using 1.1."},
        {"higher", "9.0", server,
            "INFO: DataServer client version 9.0 is not the same as server version " + server + ". Using " + server +
                "."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Reads and drops what was logged so far, so the count below covers this case alone.
        Log();
        const RefCntPtr<DataSession> session = NewSession();
        session->NegotiateVersion(Request({{DataSession::attrDataServerVersion, testCase.client}}));
        EXPECT_EQ(session->GetDataServerVersion().GetAsString().toUtf8(), testCase.agreed);
        const std::string log = Log();
        // With equal versions the search is for any INFO line at all and must find none. Otherwise
        // the complete sentence has to appear exactly once.
        const std::string expected = testCase.infoLine.empty() ? std::string("INFO:") : testCase.infoLine;
        EXPECT_EQ(CountOf(log, expected), testCase.infoLine.empty() ? 0u : 1u) << log;
    }
}

// The request's number is rounded down to a known format: 2.5 gives 2.0.0, and 4.0 lies above the
// highest and gives 3.0.0. A dash works as a separator too, and without the attribute the format
// is 1.0.0.
TEST_F(DataSessionLifecycle, WireFormatIsTheHighestTheRequestReaches)
{
    const struct
    {
        const char *wireFormat;
        VersionNumber expected;
    } cases[] = {{"2.5", {2, 0, 0}}, {"4.0", {3, 0, 0}}, {"1", {1, 0, 0}}, {"3-0", {3, 0, 0}}, {nullptr, {1, 0, 0}}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.wireFormat ? testCase.wireFormat : "none");
        const RefCntPtr<DataSession> session = NewSession();
        AttributeMap request = Request();
        if (testCase.wireFormat)
            request[DataSession::attrWireFormat] = TString::fromUtf8(testCase.wireFormat);
        Connect(*session, request);
        EXPECT_EQ(session->GetWireFormat(), testCase.expected);
        // A protocol id other than 0 shows that the session also got a protocol and did not merely
        // settle the format.
        EXPECT_NE(session->GetProtocolId(), 0u);
    }
}

TEST_F(DataSessionLifecycle, WireFormatBelowTheFirstOrNotAVersionIsRefusedWithTheProtocolBackInThePool)
{
    // The first text is a version but lies below 1.0.0. The others are no versions: letters,
    // nothing, hexadecimal, an exponent, a blank at either end, a doubled separator and a trailing
    // one.
    for (const char *wireFormat : {"0.9", "abc", "", "0x1.2", "1e3", "2.0 ", " 2.0", "1..2", "2.0."}) {
        SCOPED_TRACE(wireFormat);
        // Empties the pool between passes, so that the counts of 1 below belong to this pass's
        // protocol.
        m_pool->CloseAllProtocols();
        const RefCntPtr<DataSession> session = NewSession();
        const auto failure = Failure<DataSourceException>([&] {
            Connect(*session, Request({{DataSession::attrWireFormat, wireFormat}}));
        });
        ASSERT_TRUE(failure);
        // A version below the first is refused as such; a text that is no version is named.
        EXPECT_EQ(failure->GetMessage(),
            std::string(wireFormat) == "0.9"
                ? TString(u"bad wire format request")
                : TString::fromUtf8("bad wire format request: \"" + std::string(wireFormat) + "\" is not a version"));
        EXPECT_EQ(failure->GetType(), 4);
        // One pooled and one idle together mean that the protocol had already been made when the
        // format was refused, and that the failure did not leave it checked out.
        EXPECT_EQ(m_pool->GetPooledCount(), 1u);
        EXPECT_EQ(m_pool->GetIdleCount(), 1u);
        // A refused format leaves the session at its starting value; nothing of the request is
        // kept.
        EXPECT_EQ(session->GetWireFormat(), VersionNumber(1, 0, 0));
    }
}

// A named file decides the channel even beside an encoded connection. The encoded connection
// counts when no file is named, and with neither of them the file channel is still chosen.
TEST_F(DataSessionLifecycle, DataSourceChoosesTheChannel)
{
    const struct
    {
        const char *name;
        const char16_t *dataSource;
        bool encodedConnection;
        const char16_t *channel;
        // No value means the attribute must be absent, whereas an empty string means it must be
        // there and be empty. The last two cases differ in just this.
        std::optional<TString> database;
    } cases[] = {
        {"file", u"/data/sales.cds", false, SQLLayeredConstants::channelFile, TString(u"/data/sales.cds")},
        {"file named beside an encoded connection", u"/data/sales.cds", true, SQLLayeredConstants::channelFile,
            TString(u"/data/sales.cds")},
        {"encoded connection", u"", true, SQLLayeredConstants::channelSyncClient, std::nullopt},
        // The file channel refuses the empty path when it opens.
        {"nothing", u"", false, SQLLayeredConstants::channelFile, TString()},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const RefCntPtr<DataSession> session = NewSession();
        AttributeMap request = Request();
        if (testCase.encodedConnection)
            request[SQLLayeredConstants::attrEncodedConnection] = TString(u"<connection class='postgres'/>");
        Connect(*session, request, TString(testCase.dataSource));
        const AttributeMap &attributes = session->GetConnectionAttributes();
        EXPECT_EQ(
            LookupString(attributes, DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr));
        EXPECT_EQ(LookupString(attributes, SQLLayeredConstants::attrChannel), TString(testCase.channel));
        const auto database = attributes.find(DataConnectionAttrs::attrDatabase);
        if (testCase.database) {
            ASSERT_NE(database, attributes.end());
            EXPECT_EQ(database->second, *testCase.database);
        } else {
            // For the encoded connection a database entry would be wrong even if it were empty, so
            // its absence is checked.
            EXPECT_EQ(database, attributes.end());
        }
        // The protocol's own information is what the session keeps.
        EXPECT_EQ(session->GetConnectionInfo(), attributes);
    }
}

// The client writes "1-1" with a dash, which is the same version as "1.1" but a different text.
// That makes it visible whether the attributes hold the agreed version or the client's own words.
TEST_F(DataSessionLifecycle, VersionInTheConnectionIsTheAgreedOneOnlyWhileTheProtocol13FlagIsOn)
{
    for (const bool flagOn : {true, false}) {
        SCOPED_TRACE(flagOn ? "flag on" : "flag off");
        // The second pass has to disable the flag explicitly, since the first one left it on.
        if (flagOn)
            FeatureFlags::GetMutable().Enable(FeatureIds::kDataServerProtocol13);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kDataServerProtocol13);
        const RefCntPtr<DataSession> session = NewSession();
        Connect(*session, Request({{DataSession::attrDataServerVersion, "1-1"}}));
        EXPECT_EQ(LookupString(session->GetConnectionAttributes(), DataSession::attrDataServerVersion),
            TString(flagOn ? u"1.1" : u"1-1"));
        // The flag changes the text passed on in the connection and not the agreement: the session
        // itself is at 1.1 both times.
        EXPECT_EQ(session->GetDataServerVersion(), VersionNumber(1, 1));
    }
}

TEST_F(DataSessionLifecycle, ProtocolIsMadeWithTheSessionsIdentityInstalled)
{
    const RefCntPtr<DataSession> session = NewSession();
    // Groups arrive as one string with a line break between them, here Sales and Ops.
    Connect(*session, Request({{Identity::kSessionUser, "bob"}, {Identity::kSessionGroups, "Sales\nOps"}}));
    EXPECT_EQ(TestLayeredProtocol::LastUserSeen(), TString(u"bob"));
    const RefCntPtr<SessionContext> context = session->GetSessionContext();
    ASSERT_NE(context->GetIdentityResolver(), nullptr);
    // The member is looked up as "ops" while the request says "Ops", so group names have to match
    // without regard to case.
    EXPECT_TRUE(context->GetIdentityResolver()->IsMember(
        Identity::Principal::MakeGroup(TString(u"ops"), TString(), TString())));
    ASSERT_NE(context->GetIdentityDirectory(), nullptr);
}

// Goes through two stages of failure. If the protocol can't be constructed, the pool has nothing
// to keep; if it is constructed but can't connect, it exists already and has to be given back.
TEST_F(DataSessionLifecycle, ConnectFailsWhenTheProtocolCannotBeMadeOrCannotConnect)
{
    const RefCntPtr<DataSession> unopened = NewSession();
    const auto notMade = Failure<DataSourceException>([&] {
        Connect(*unopened, Request({{TestLayeredProtocol::attrFail, "construct"}}));
    });
    ASSERT_TRUE(notMade);
    // Type 3 is the one that ReportException writes out as ConnectFailure, as a later test shows.
    EXPECT_EQ(notMade->GetType(), 3);
    EXPECT_EQ(m_pool->GetPooledCount(), 0u);

    const std::size_t dialectRequests = TestLayeredProtocol::DialectRequests();
    const RefCntPtr<DataSession> unconnected = NewSession();
    const auto notConnected = Failure<DataSourceException>([&] {
        Connect(*unconnected, Request({{TestLayeredProtocol::attrFail, "dialect"}}));
    });
    ASSERT_TRUE(notConnected);
    EXPECT_EQ(notConnected->GetMessage(), TString(u"The test channel cannot connect."));
    // Exactly one more request than before: the connection was tried, and it was not tried again
    // after the failure.
    EXPECT_EQ(TestLayeredProtocol::DialectRequests(), dialectRequests + 1);
    // The connection information is empty after a failed connect, so a caller can't mistake it for
    // a connected session's.
    EXPECT_TRUE(unconnected->GetConnectionInfo().empty());
    // The releaser still handed the protocol back.
    EXPECT_EQ(m_pool->GetIdleCount(), 1u);
}

// Connecting leaves the protocol idle in the pool, and the session knows it by its id.
// Disconnecting must destroy that protocol and not leave it for reuse, which the live count of 0
// proves beyond the pool's own count.
TEST_F(DataSessionLifecycle, DisconnectClosesThePooledProtocol)
{
    const RefCntPtr<DataSession> session = NewSession();
    Connect(*session, Request());
    const std::uint32_t firstId = session->GetProtocolId();
    EXPECT_EQ(m_pool->GetIdleCount(), 1u);
    EXPECT_EQ(TestLayeredProtocol::LiveCount(), 1u);

    Disconnect(*session);
    EXPECT_EQ(m_pool->GetPooledCount(), 0u);
    EXPECT_EQ(TestLayeredProtocol::LiveCount(), 0u);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "ACTION: DataSession::Connect"), 1u) << log;
    EXPECT_EQ(CountOf(log, "ACTION: DataSession::Disconnect"), 1u) << log;

    const RefCntPtr<DataSession> next = NewSession();
    Connect(*next, Request());
    // A new session with an equal request gets another id, so it did not pick up the old protocol
    // again.
    EXPECT_NE(next->GetProtocolId(), firstId);
}

// No busy tracker has been set on the context, so there is nothing to wait for and the answer is
// true.
TEST_F(DataSessionLifecycle, CancelAndWaitWithoutATrackerAnswersAtOnce)
{
    const RefCntPtr<DataSession> session = NewSession();
    EXPECT_TRUE(session->CancelAndWait());
}

// One task ends when the cancel event is signalled, the other ignores it. The answer tells them
// apart: true when the work ended in time, false when the session gave up after its 100 ms.
TEST_F(DataSessionLifecycle, CancelAndWaitCancelsTheRunningTaskAndWaitsForIt)
{
    const struct
    {
        const char *name;
        bool stopsOnCancel;
        bool ended;
    } cases[] = {{"task stopping on cancel", true, true}, {"task ignoring cancel", false, false}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const RefCntPtr<DataSession> session = NewSession(kShortWait);
        const RefCntPtr<SessionContext> context = session->GetSessionContext();
        // The handler gets the long wait for both of its times, so that they don't run out before
        // the session's short one.
        const auto handler = std::make_shared<ServerWaitHandler>(kSessionLongWait, kSessionLongWait);
        context->SetSessionBusyTracker(handler);
        // The first gate reports that the task is running. The second is what the stubborn task
        // waits on, so the test decides when that task ends.
        TaskTest::Gate started;
        TaskTest::Gate gate;
        // Plays the part of a request thread: it takes on the session's context, attaches to the
        // wait handler, starts the task and stays in Wait() until it is over. The test's own
        // thread can meanwhile call CancelAndWait as another request would.
        std::thread requestThread([&] {
            SessionContextRestorer restorer(context);
            ServerWaitHandler::AttachToThread();
            AsyncTask::Future<void> task = AsyncTask::RunAsync(AsyncTask::kLaunchPoolOrThread, [&] {
                started.Open();
                // Both branches are bounded by the long wait, so a cancel that does not arrive
                // makes the test fail after some seconds but does not hang it.
                if (testCase.stopsOnCancel)
                    CancelMgr::GetCancelEvent()->WaitForSignal(kSessionLongWait);
                else
                    gate.WaitAtMost(std::chrono::milliseconds(kSessionLongWait));
            });
            task.Wait();
            ServerWaitHandler::DetachFromThread();
        });
        // A task cancelled before it starts never runs; this one runs when the cancel comes.
        started.Wait();
        // The handler has to report busy before the cancel is sent. Earlier than that,
        // CancelAndWait could find nothing to wait for and answer true for the wrong reason.
        EXPECT_TRUE(TaskTest::WaitUntil([&] { return handler->IsBusy(); }));
        EXPECT_EQ(session->CancelAndWait(), testCase.ended);
        // Lets the stubborn task finish, otherwise the join below would last until the long wait
        // runs out. For the other task it changes nothing.
        gate.Open();
        // The thread refers to locals of this pass, such as the two gates, and must be finished
        // before they go out of scope.
        requestThread.join();
        EXPECT_FALSE(handler->IsBusy());
    }
}

TEST_F(DataSessionLifecycle, CloseForgetsTheTemporaryTablesAndDestroyingAClosedSessionLeavesThemAlone)
{
    RefCntPtr<DataSession> closed = NewSession();
    // The id has to be saved now, because the session has no context any more after Close().
    const TString closedId = closed->GetSessionContext()->GetSessionId();
    DefineTempTable(closedId);
    closed->Close();
    EXPECT_FALSE(TempTablesKnow(closedId));
    EXPECT_EQ(closed->GetSessionContext(), nullptr);
    // A table defined under the id after the close stays when the closed session goes.
    DefineTempTable(closedId);
    // The table defined again stands for one that a later owner of the same id might have. The
    // destructor of a closed session must not run the clean-up a second time and remove it.
    closed.reset();
    EXPECT_TRUE(TempTablesKnow(closedId));
    // The closed session no longer tidies up, so the test removes the table from both states
    // itself.
    DataServerQFTempTableState::GetInstance()->RemoveSession(closedId);
    DataServerLQTempTableState::GetInstance()->RemoveSession(closedId);

    // The other half of the rule: a session dropped without Close() still has its context, and its
    // destructor has to forget the tables.
    RefCntPtr<DataSession> neverClosed = NewSession();
    const TString neverClosedId = neverClosed->GetSessionContext()->GetSessionId();
    DefineTempTable(neverClosedId);
    neverClosed.reset();
    EXPECT_FALSE(TempTablesKnow(neverClosedId));
}

TEST_F(DataSessionLifecycle, FailingCustomisationLoadLeavesAUsableDefaultContext)
{
    // SetUp has already installed a default context, so it is released before another one is
    // installed with the failing loader.
    DataSession::ReleaseDefaultContext();
    // The loader's exception must be swallowed and logged with its own text. The pool and the
    // cache have to be in place all the same, which the session made below checks by connecting.
    DataSession::InitializeDefaultContext(
        m_pool, m_cache, [] { throw CorvaneException(TString(u"The customisation folder cannot be read.")); });
    EXPECT_EQ(CountOf(Log(), "Local data load error: 'The customisation folder cannot be read.'."), 1u);

    const RefCntPtr<DataSession> session = NewSession();
    EXPECT_EQ(session->GetSessionContext()->GetProtocolPool().get(), m_pool.get());
    EXPECT_EQ(session->GetSessionContext()->GetQueryCacheService(), m_cache);
    Connect(*session, Request());
    EXPECT_EQ(m_pool->GetPooledCount(), 1u);

    // Only the platform's failures are the load's own; anything else is a fault and goes on.
    EXPECT_THROW(DataSession::InitializeDefaultContext(m_pool, m_cache, [] { throw std::logic_error("fault"); }),
        std::logic_error);
}

TEST_F(DataSessionLifecycle, SessionsAreRefusedAfterTheDefaultContextIsReleased)
{
    const RefCntPtr<DataSession> session = NewSession();
    Connect(*session, Request());
    EXPECT_EQ(m_pool->GetPooledCount(), 1u);

    DataSession::ReleaseDefaultContext();
    // The count falls from 1 to 0 although the fixture still holds the pool, so it is the release
    // itself that closes the protocols.
    EXPECT_EQ(m_pool->GetPooledCount(), 0u);
    // The constructor is what throws, so no half-made session is left behind for the caller to
    // deal with.
    const auto refused = Failure<CorvaneException>([] { DataSession refusedSession; });
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->GetMessage().toUtf8().find("no default session context"), std::string::npos);

    // A release is not final: once a context is installed again, sessions can be made as before.
    DataSession::InitializeDefaultContext(m_pool, m_cache);
    EXPECT_NE(NewSession()->GetSessionContext(), nullptr);
}

TEST_F(DataSessionLifecycle, ReportExceptionAnswersWithTheDocumentOfTheFailureBeingHandled)
{
    TString answer;
    try {
        // ReportException gets no exception as an argument and takes the one being handled, which
        // is why it is called from inside a catch block. Its two arguments become the operation
        // and the name in the document.
        throw DataSourceException(TString(u"The server refused the version."), 3);
    } catch (...) {
        answer = DataSession::ReportException(TString(u"create.xml"), TString(u"DataServer::Dispatch"));
    }
    ASSERT_TRUE(answer.startsWith(u"<?xml")) << answer.toUtf8();
    DOM document;
    ASSERT_TRUE(document.SetFromXMLString(answer)) << document.GetConcatenatedErrors().toUtf8();
    const DOMElement *exception = document.GetDocumentElement();
    ASSERT_NE(exception, nullptr);
    // The number 3 given to the exception appears in the document as the word ConnectFailure.
    EXPECT_EQ(exception->GetAttribute(XMLTokens::attrType), TString(u"ConnectFailure"));
    EXPECT_EQ(exception->GetAttribute(XMLTokens::attrName), TString(u"DataServer::Dispatch"));
    EXPECT_EQ(exception->GetAttribute(XMLTokens::attrOperation), TString(u"create.xml"));
    ASSERT_NE(exception->GetElement(XMLTokens::tagDetail), nullptr);
    EXPECT_EQ(exception->GetElement(XMLTokens::tagDetail)->GetText(), TString(u"The server refused the version."));

    // This call is made outside any handler and must still produce a well-formed document with the
    // given name, as is needed when a request is turned away without an exception.
    const TString shutdown =
        DataSession::ReportException(TString(u"prepare.xml"), TString(u"DataServer::Dispatch - server shutdown"));
    ASSERT_TRUE(document.SetFromXMLString(shutdown)) << document.GetConcatenatedErrors().toUtf8();
    EXPECT_EQ(document.GetDocumentElement()->GetAttribute(XMLTokens::attrName),
        TString(u"DataServer::Dispatch - server shutdown"));
    // One line for each of the two calls, the one without a current exception included.
    EXPECT_EQ(CountOf(Log(), "ACTION: DataSession::ReportException"), 2u);
}

TEST_F(DataSessionLifecycle, ThrowIfDOMErrorsStacksEveryErrorInOrder)
{
    DOM document;
    ASSERT_FALSE(document.SetFromXMLString(TString(u"<query><unclosed></query>")));
    // The parser is sure to give one error but not a second, so another is added by hand. It also
    // gives the order something to show.
    document.AddError(TString(u"second error"));
    ASSERT_GE(document.GetErrors().size(), 2u);
    const auto failure =
        Failure<DOMException>([&] { DataSession::ThrowIfDOMErrors(TString(u"PrepareQuery"), document); });
    ASSERT_TRUE(failure);
    // The expected stack is the operation's name followed by the document's errors as they were
    // recorded.
    std::vector<TString> expected{TString(u"PrepareQuery")};
    expected.insert(expected.end(), document.GetErrors().begin(), document.GetErrors().end());
    EXPECT_EQ(failure->GetMessages(), expected);

    // A document without errors must pass through without an exception, so the check can stand
    // after any parse.
    DOM wellFormed;
    ASSERT_TRUE(wellFormed.SetFromXMLString(TString(u"<query/>")));
    EXPECT_NO_THROW(DataSession::ThrowIfDOMErrors(TString(u"PrepareQuery"), wellFormed));
}

// Each case names a data source in the request and then looks at a file on disk after
// disconnecting. Three things have to come together for a deletion: the request carries the
// attribute, the path lies inside the program's own folder, and it still does so once links and
// ".." are resolved.
TEST_F(DataSessionLifecycle, TempFileIsDeletedOnlyInsideTheTemporaryFolder)
{
    const fs::path temporary = m_folder / "tmp";
    const fs::path outside = m_folder / "outside";
    fs::create_directories(temporary / "sub");
    fs::create_directories(outside);
    fs::create_directories(m_folder / "empty-tmp");
    const fs::path outsideTarget = outside / "target.cds";
    // The link is made before its target exists; the target is written later, by the case that
    // uses it.
    fs::create_symlink(outsideTarget, temporary / "link.cds");
    // Only the folder where the program writes its definition files is the session's to delete in.
    const fs::path programFolder = [&] {
        // TMPDIR is changed just while the folder's path is worked out. The variable goes back
        // when the lambda returns, and each case then sets its own.
        const CorTest::ScopedEnv temporaryFolder("TMPDIR", temporary.c_str());
        return MakeProgramTempFolder(kDefinitionFilesKind).StdPath();
    }();
    fs::create_directories(programFolder / "sub");
    // A folder of the program's name that someone else set up as a link is not the program's.
    const fs::path hostile = m_folder / "hostile-tmp";
    // Rebuilds the last two parts of the program folder's path under another temporary folder, the
    // final part being a link to the outside folder. By its name alone the path looks like the
    // program's.
    fs::create_directories(hostile / programFolder.parent_path().filename());
    fs::create_directory_symlink(outside, hostile / programFolder.parent_path().filename() / programFolder.filename());

    // The path in the request and the file looked at afterwards are kept apart, because with ".."
    // or a link they are spelled differently although they lead to the same place.
    const struct
    {
        const char *name;
        fs::path temporaryFolder;
        fs::path dataSource;
        const char *tempFile; // null: the request has no "temp-file"
        fs::path file; // made before, and then gone or still there
        bool deleted;
    } cases[] = {
        {"inside", temporary, programFolder / "session.cds", "", programFolder / "session.cds", true},
        {"inside, any value", temporary, programFolder / "sub" / "false.cds", "false",
            programFolder / "sub" / "false.cds", true},
        {"directly in the temporary folder", temporary, temporary / "other.txt", "", temporary / "other.txt", false},
        {"the program's folder a link", hostile,
            hostile / programFolder.parent_path().filename() / programFolder.filename() / "linked.cds", "",
            outside / "linked.cds", false},
        {"outside", temporary, outside / "session.cds", "", outside / "session.cds", false},
        {"back out through ..", temporary, temporary / ".." / "outside" / "dotdot.cds", "", outside / "dotdot.cds",
            false},
        {"link inside pointing outside", temporary, temporary / "link.cds", "", outsideTarget, false},
        {"the temporary folder itself", m_folder / "empty-tmp", m_folder / "empty-tmp", "", m_folder / "empty-tmp",
            false},
        {"no temp-file", temporary, temporary / "kept.cds", nullptr, temporary / "kept.cds", false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const CorTest::ScopedEnv temporaryFolder("TMPDIR", testCase.temporaryFolder.c_str());
        // The case of the temporary folder itself names a directory, which exists already and
        // can't be written as a file.
        if (!fs::is_directory(testCase.file))
            CorTest::WriteFile(testCase.file, "data source");
        Log();
        const RefCntPtr<DataSession> session = NewSession();
        AttributeMap request = Request();
        // The attribute's presence counts and not its value: even the text "false" asks for the
        // deletion.
        if (testCase.tempFile)
            request[DataSession::attrTempFile] = TString::fromUtf8(testCase.tempFile);
        Connect(*session, request, TString::fromUtf8(testCase.dataSource.string()));
        Disconnect(*session);
        const std::string log = Log();
        EXPECT_EQ(fs::exists(testCase.file), !testCase.deleted);
        // The message is expected when a deletion was asked for and refused. Without the attribute
        // nothing was asked for, so that case checks just that the file is still there.
        if (testCase.tempFile && !testCase.deleted) {
            EXPECT_EQ(CountOf(log, "is not inside the temporary folder; it is left in place."), 1u) << log;
        }
    }
    // The case that went through this link was refused, so the link must have survived along with
    // its target.
    EXPECT_TRUE(fs::is_symlink(temporary / "link.cds"));

    // A link in the program's folder: the link named goes when its target is inside too, and the
    // target stays (deleting the resolved path deleted the target and kept the link).
    const CorTest::ScopedEnv temporaryFolder("TMPDIR", temporary.c_str());
    CorTest::WriteFile(programFolder / "target.cds", "data source");
    fs::create_symlink(programFolder / "target.cds", programFolder / "inward.cds");
    fs::create_symlink(outside / "outward-target.cds", programFolder / "outward.cds");
    CorTest::WriteFile(outside / "outward-target.cds", "data source");
    // A link to itself can't be resolved to any target, so it can't be shown to lie inside the
    // folder and has to stay.
    fs::create_symlink(programFolder / "loop.cds", programFolder / "loop.cds");
    const struct
    {
        const char *link;
        fs::path target;
        bool deleted;
    } links[] = {
        {"inward.cds", programFolder / "target.cds", true},
        {"outward.cds", outside / "outward-target.cds", false},
        {"loop.cds", programFolder / "loop.cds", false},
    };
    for (const auto &link : links) {
        SCOPED_TRACE(link.link);
        Log();
        const RefCntPtr<DataSession> session = NewSession();
        AttributeMap request = Request();
        request[DataSession::attrTempFile] = TString(u"");
        Connect(*session, request, TString::fromUtf8((programFolder / link.link).string()));
        Disconnect(*session);
        const std::string log = Log();
        // Looks at the link itself without following it, so the answer does not depend on the
        // state of the target.
        EXPECT_EQ(fs::is_symlink(programFolder / link.link), !link.deleted);
        // The status is taken without following links. For loop.cds the target is the link itself,
        // and a check that followed it would fail to resolve.
        EXPECT_TRUE(fs::exists(fs::symlink_status(link.target)));
        // Removing the link logs no refusal; leaving it in place logs exactly one. The outward
        // link and the loop are thus refused in the same way.
        EXPECT_EQ(CountOf(log, "is not inside the temporary folder; it is left in place."), link.deleted ? 0u : 1u)
            << log;
    }
}

// The version is checked before the pool is asked for a protocol, unlike the wire format, where
// the refused request leaves one idle in the pool.
TEST_F(DataSessionLifecycle, BadVersionsInTheRequestAreRefusedBeforeAProtocolIsMade)
{
    const struct
    {
        const char *name;
        // No value stands for a request without the attribute, which has to be erased below
        // because Request() fills it in by default.
        std::optional<std::string> clientVersion;
        TString message;
    } cases[] = {
        {"missing", std::nullopt, LookupTStr(946502864)},
        {"not a version", std::string("latest"),
            TString(u"The data server version \"latest\" of the request is not a version.")},
    };
    // The expected message comes from the same lookup as the actual one, so an unresolved text
    // would match itself and pass. This check rules out a text with "[[" in it.
    EXPECT_EQ(LookupTStr(946502864).toUtf8().find("[["), std::string::npos);
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AttributeMap request = Request();
        if (testCase.clientVersion)
            request[DataSession::attrDataServerVersion] = TString::fromUtf8(*testCase.clientVersion);
        else
            request.erase(DataSession::attrDataServerVersion);
        const RefCntPtr<DataSession> session = NewSession();
        const auto failure = Failure<DataSourceException>([&] { Connect(*session, request); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->GetMessage(), testCase.message);
        EXPECT_EQ(failure->GetType(), 4);
        // The pool is empty and no protocol object is alive, so nothing was created and then
        // thrown away either.
        EXPECT_EQ(m_pool->GetPooledCount(), 0u);
        EXPECT_EQ(TestLayeredProtocol::LiveCount(), 0u);
    }
}

} // namespace

namespace {

// A version part that does not fit, or two separators in a row, used to read as 0.0.0 or as the
// numbers before it: such a version is refused as one that is no version.
TEST_F(DataSessionLifecycle, AnOverflowingOrDoubledVersionPartIsRefusedNotReadAsAnotherVersion)
{
    // The second text is one above 4294967295, the largest value of 32 unsigned bits, and the
    // first is far beyond it. The others break the form: two separators in a row, letters, blanks,
    // a separator at the start or the end, or nothing at all.
    for (const char *version : {"99999999999999999999.0", "1.4294967296", "1..2", "1.-2", "1.2--3", "0x1.2", "1e3",
             "1.2 ", " 1.2", "1.2.", "1.2beta", "1.2-beta", "1.beta", ".1", ""}) {
        SCOPED_TRACE(version);
        AttributeMap request = Request();
        request[DataSession::attrDataServerVersion] = TString::fromUtf8(version);
        const RefCntPtr<DataSession> session = NewSession();
        const auto failure = Failure<DataSourceException>([&] { Connect(*session, request); });
        ASSERT_TRUE(failure);
        // The message quotes the client's text exactly, blanks included, so the caller can see
        // what was wrong with it.
        EXPECT_EQ(failure->GetMessage(),
            TString::fromUtf8(
                "The data server version \"" + std::string(version) + "\" of the request is not a version."));
        EXPECT_EQ(failure->GetType(), 4);
        EXPECT_EQ(m_pool->GetPooledCount(), 0u);
    }
    // The largest part that fits (above the server's, which is agreed), and both separators: a
    // version answered is made of the numbers, never of the client's text.
    for (const auto &[version, agreed] : {std::pair{"1.4294967295", "1.2.0"}, std::pair{"1-1", "1.1"}}) {
        SCOPED_TRACE(version);
        AttributeMap request = Request();
        request[DataSession::attrDataServerVersion] = TString::fromUtf8(version);
        const RefCntPtr<DataSession> session = NewSession();
        EXPECT_NO_THROW(Connect(*session, request));
        EXPECT_EQ(session->GetDataServerVersion().GetAsString().toUtf8(), agreed);
        // Closes this pass's protocol, so the next pass does not find it in the pool.
        Disconnect(*session);
    }
}

} // namespace
