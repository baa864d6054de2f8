/*
 * Exercises the data server from the outside: a request is an operation name with a map of
 * attributes, and the XML document that comes back is parsed and checked. The shared fixture sets
 * up the default context, the server instance and baselines of process-wide counters, and its
 * teardown fails a test that leaves a session open or in flight. Some tests go below the
 * dispatcher and lock a session directly, which ties its context and wait handler to the calling
 * thread until it is unlocked. The cases cover argument checks, locking, upload files, error
 * documents, stored results and time limits.
 */
#include "dataserver/server/DataServer.h"

#include "dataserver/layered/DataServerVersion.h"
#include "dataserver/server/DataSession.h"
#include "dataserver/server/ServerWaitHandler.h"
#include "platform/corcore/AppConfig.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/CorvaneCounters.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PackStrings.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/SessionLoggingContextOverride.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/ResourceGovernorException.h"
#include "platform/corquery/MetadataRecordFormatter.h"
#include "tests/platform/corcore/TaskTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLayeredProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// What an answer says: the root's name and attributes, and for an exception document its first
// detail.
struct ServerAnswer
{
    TString root;
    AttributeMap attributes;
    TString text;
    TString detail;

    bool IsResult() const { return root == u"result"; }
};

// Parse trouble is recorded as a non-fatal failure. A document without a root gives an answer
// whose fields are empty, so the caller's own checks fail on plain values instead of on a null
// pointer.
ServerAnswer ReadAnswer(const TString &document)
{
    DOM dom;
    EXPECT_TRUE(dom.SetFromXMLString(document)) << document.toUtf8();
    ServerAnswer answer;
    const DOMElement *root = dom.GetDocumentElement();
    if (!root)
        return answer;
    answer.root = root->GetName();
    answer.attributes = root->GetAttributes();
    answer.text = root->GetText();
    // An answer without a detail element leaves the detail empty, which is why tests can print it
    // even when they expected a result.
    if (const DOMElement *detail = root->GetElement(TString(XMLTokens::tagDetail)))
        answer.detail = detail->GetText();
    return answer;
}

// The least a create needs: leaving out either the data source or the client's version gets an
// exception document. Tests add to this map or overwrite its entries to steer one create.
AttributeMap CreateRequest()
{
    return {{TString(XMLTokens::attrDatasource), TString(u"/data/sales.cds")},
        {TString(DataSession::attrDataServerVersion), GetDataServerVersion().GetAsString()}};
}

// The data server as the live-query proxy runs it: the default context with a real pool and
// cache, the test protocol for the layered class.
class DataServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLayeredProtocol::Register();
        // The context gets its pool and cache before the server instance is fetched, and teardown
        // releases it last.
        DataSession::InitializeDefaultContext(m_pool, m_cache);
        m_server = DataServer::GetInstance();
        ASSERT_TRUE(m_server);
        // The counter belongs to the process, not to this test, so later checks compare against
        // this baseline: one open session reads as the baseline plus 1.
        m_activeBefore = CorvaneCounters::ActiveSessions;
    }
    // Upload folders and application options outlive a test, so both are cleared here. The
    // counters are checked before the default context is released, so a session that a test forgot
    // to delete is reported against that test.
    void TearDown() override
    {
        DataServer::ClearUploadFolders();
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        EXPECT_EQ(CorvaneCounters::SessionsInFlight, 0);
        EXPECT_EQ(CorvaneCounters::ActiveSessions, m_activeBefore);
        DataSession::ReleaseDefaultContext();
    }

    static ServerAnswer Send(const TString &operation, const AttributeMap &request)
    {
        return ReadAnswer(DataServer::Dispatch(operation, request));
    }

    // Returns the new session's id. The caller has to delete that session before the test ends, or
    // the teardown's count of active sessions is off by one. The request is taken by value so a
    // test can pass a changed copy.
    TString Create(AttributeMap request = CreateRequest())
    {
        const ServerAnswer answer = Send(TString(u"create.xml"), request);
        EXPECT_TRUE(answer.IsResult()) << answer.detail.toUtf8();
        return LookupString(answer.attributes, TString(DataServer::attrSessionId));
    }

    void Delete(const TString &sessionId)
    {
        EXPECT_TRUE(Send(TString(u"delete.xml"), {{TString(DataServer::attrSessionId), sessionId}}).IsResult());
    }

    // Idle: its progress is the idle document.
    static bool IsIdle(const TString &sessionId)
    {
        // An unknown session gets an exception document here and so counts as not idle. A true
        // result therefore also shows that the session still exists.
        const ServerAnswer progress = Send(TString(u"progress.xml"), {{TString(DataServer::attrSessionId), sessionId}});
        return progress.IsResult() && LookupString(progress.attributes, TString(u"current")) == u"-1" &&
            LookupString(progress.attributes, TString(u"estimate")) == u"-1" &&
            LookupString(progress.attributes, TString(u"lower-bound")) == u"-1" &&
            LookupString(progress.attributes, TString(u"upper-bound")) == u"-1" && progress.text.empty();
    }

    // Works on a copy of the current options and puts the whole map back, so options set earlier
    // in the same test stay in force. Teardown replaces the map with an empty one.
    static void SetOption(const char16_t *name, const char16_t *value)
    {
        AppOptions::Map options = AppConfig::GetInstance().GetAppOptions();
        options.SetOptionValue(TString(name), TString(value));
        AppConfig::GetInstance().SetAppOptions(options);
    }

    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    std::shared_ptr<QueryCacheService> m_cache = QueryCacheService::MakeNew(16, 100, true);
    RefCntPtr<DataServer> m_server;
    std::int64_t m_activeBefore = 0;
};

using DataServerDocs = DataServerFixture;
using DataServerSessions = DataServerFixture;

// An attribute an operation insists on, a value that satisfies the presence check, and the detail
// text expected when it is left out.
struct RequiredAttribute
{
    const char16_t *name;
    const char16_t *value;
    const char *missingText;
};

struct OperationCase
{
    const char16_t *operation;
    std::vector<RequiredAttribute> required;
};

// Stands for the id of the session the test creates at run time. It is recognised by the address
// of its characters, not by its text, so a table entry has to use this very object's c_str() to be
// replaced.
const TString kSessionToken(u"<the session>");

// The table is built on the first call. The shared entries are declared ahead of it because the
// rows copy them. A new operation with required attributes needs a row here to be covered.
const std::vector<OperationCase> &OperationCases()
{
    static const RequiredAttribute sessionId{DataServer::attrSessionId, kSessionToken.c_str(), "Missing Session ID"};
    static const RequiredAttribute table{DataConnectionAttrs::attrTablename, u"t", "Missing Tablename"};
    static const RequiredAttribute inserter{u"data-inserter-id", u"i", "Missing data inserter ID"};
    static const RequiredAttribute resultsId{XMLTokens::attrId, u"q", "Missing Results ID"};
    static const std::vector<OperationCase> cases{
        {u"create.xml", {{XMLTokens::attrDatasource, u"/data/sales.cds", "Missing Data Source"}}},
        {u"delete.xml", {sessionId}},
        {u"metadata.xml", {sessionId}},
        {u"prepareExtendedQuery.xml", {sessionId, {u"query", u"<q/>", "Missing Extended Query Attributes"}}},
        {u"prepare.xml",
            {sessionId, {u"query", u"select 1", "Missing Query"},
                {MetadataRecordFormatter::tagMetadataRecords, u"<m/>", "Missing Metadata"}}},
        {u"results.dat", {sessionId, resultsId}},
        {u"progress.xml", {sessionId}},
        {u"cancel.xml", {sessionId}},
        {u"release.xml", {sessionId, resultsId}},
        {u"lastmodified.xml", {sessionId}},
        {u"createTable.xml",
            {sessionId, table, {u"query", u"select 1", "Missing Top0Query"},
                {MetadataRecordFormatter::tagMetadataRecords, u"<m/>", "Missing Metadata"}}},
        {u"makeDataInserter.xml", {sessionId, table}},
        {u"insertData.xml", {sessionId, table, inserter, {u"data-binary", u"AAEC", "Missing Data File"}}},
        {u"commitInsertData.xml", {sessionId, table, inserter}},
        {u"dropTable.xml", {sessionId, table}},
    };
    return cases;
}

// Sends one request per required attribute, with that one left out and the others present. For
// prepare.xml that makes three requests: without the session id, without the query and without the
// metadata. Each must name the absent attribute and leave the session idle.
TEST_F(DataServerDocs, EachOperationAnswersItsFirstMissingAttributeWithNothingLocked)
{
    const TString sessionId = Create();
    for (const OperationCase &operation : OperationCases()) {
        for (size_t missing = 0; missing < operation.required.size(); ++missing) {
            SCOPED_TRACE(TString(operation.operation).toUtf8() + " without " +
                TString(operation.required[missing].name).toUtf8());
            AttributeMap request;
            for (size_t given = 0; given < operation.required.size(); ++given) {
                if (given == missing)
                    continue;
                const RequiredAttribute &attribute = operation.required[given];
                // Compares pointers: the placeholder becomes the real session id, and other values
                // are sent as written in the table.
                request[TString(attribute.name)] =
                    attribute.value == kSessionToken.c_str() ? sessionId : TString(attribute.value);
            }
            const ServerAnswer answer = Send(TString(operation.operation), request);
            EXPECT_EQ(answer.root, TString(XMLTokens::tagException));
            EXPECT_EQ(answer.detail.toUtf8(), operation.required[missing].missingText);
            EXPECT_EQ(CorvaneCounters::SessionsInFlight, 0);
            EXPECT_TRUE(IsIdle(sessionId));
        }
    }
    // A name the dispatcher does not know is refused as such even when the request carries a valid
    // session id.
    EXPECT_EQ(Send(TString(u"drop.xml"), {{TString(DataServer::attrSessionId), sessionId}}).detail,
        TString(u"Unknown Operation"));
    Delete(sessionId);
}

// The client asks for wire format 2.5 and is answered 2.0.0, while its server version 1.1 comes
// back unchanged. Clients address the session by the bare id; the routing id is appended to the id
// inside the session's context.
TEST_F(DataServerSessions, CreateAnswersTheNegotiatedVersionsAndNamesTheContextWithTheRoutingId)
{
    AppConfig::GetInstance().SetServerRoutingId(TString(u"route-9"));
    AttributeMap request = CreateRequest();
    request[TString(DataSession::attrWireFormat)] = TString(u"2.5");
    request[TString(DataSession::attrDataServerVersion)] = TString(u"1.1");
    const ServerAnswer answer = Send(TString(u"create.xml"), request);
    ASSERT_TRUE(answer.IsResult()) << answer.detail.toUtf8();
    const TString sessionId = LookupString(answer.attributes, TString(DataServer::attrSessionId));
    EXPECT_EQ(sessionId.size(), 36u);
    EXPECT_EQ(LookupString(answer.attributes, TString(DataSession::attrWireFormat)), TString(u"2.0.0"));
    EXPECT_EQ(LookupString(answer.attributes, TString(DataSession::attrDataServerVersion)), TString(u"1.1"));
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_activeBefore + 1);
    EXPECT_EQ(CorvaneCounters::SessionsInFlight, 0);

    {
        // Locking puts the session's context and a wait handler on this thread and counts the
        // session as in flight. The checks after the block show that unlocking takes both off the
        // thread again.
        const RefCntPtr<DataSession> session = m_server->LockSession(sessionId);
        EXPECT_EQ(session->GetSessionContext()->GetSessionId(), sessionId + u"-route-9");
        EXPECT_TRUE(session->GetSessionContext()->IsLiveQueryServiceEnabled());
        EXPECT_EQ(SessionContext::GetCurrent(), session->GetSessionContext());
        EXPECT_NE(AsyncTask::TLS::Get().GetWaitHandler(), nullptr);
        EXPECT_EQ(CorvaneCounters::SessionsInFlight, 1);
        m_server->UnlockSession(sessionId);
    }
    EXPECT_FALSE(ThreadContext::Get().HasSessionContext());
    EXPECT_EQ(AsyncTask::TLS::Get().GetWaitHandler(), nullptr);

    // Without "wire-format" the answer has none.
    const ServerAnswer plain = Send(TString(u"create.xml"), CreateRequest());
    EXPECT_FALSE(plain.attributes.count(TString(DataSession::attrWireFormat)));
    Delete(LookupString(plain.attributes, TString(DataServer::attrSessionId)));

    Delete(sessionId);
    // Deleting is not repeatable: the id is forgotten after the first delete, and a second one is
    // refused like any unknown id.
    EXPECT_EQ(Send(TString(u"delete.xml"), {{TString(DataServer::attrSessionId), sessionId}}).detail,
        TString(u"Unknown SessionID"));
    // The fixture's teardown does not touch the routing id, so the test replaces its own value
    // here to keep it out of later tests.
    AppConfig::GetInstance().SetServerRoutingId(TString::number(static_cast<long long>(getpid())));
}

// Creates that fail for different reasons must look the same afterwards: an exception document,
// the active count back at the baseline, nothing in flight and no context left on the thread.
TEST_F(DataServerSessions, AFailedCreateLeavesNoSession)
{
    const struct
    {
        const char *name;
        AttributeMap request;
    } cases[] = {
        {"no client version", {{TString(XMLTokens::attrDatasource), TString(u"/data/sales.cds")}}},
        {"cannot open",
            [] {
                AttributeMap request = CreateRequest();
                request[TString(TestLayeredProtocol::attrFail)] = TString(TestLayeredProtocol::failConstruct);
                return request;
            }()},
        // A lost link (type 1) also drops the session; the create's own answer stays.
        {"lost link",
            [] {
                AttributeMap request = CreateRequest();
                request[TString(TestLayeredProtocol::attrFail)] = TString(TestLayeredProtocol::failDialect);
                return request;
            }()},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ServerAnswer answer = Send(TString(u"create.xml"), testCase.request);
        EXPECT_EQ(answer.root, TString(XMLTokens::tagException));
        // Checked inside the loop so that a leaked session is blamed on the case that caused it
        // and not on a later one.
        EXPECT_EQ(CorvaneCounters::ActiveSessions, m_activeBefore);
        EXPECT_EQ(CorvaneCounters::SessionsInFlight, 0);
        EXPECT_FALSE(ThreadContext::Get().HasSessionContext());
    }
}

// The test's own thread plays the running request by holding the lock, while a second request for
// the same session arrives from another thread.
TEST_F(DataServerSessions, ABusySessionRefusesASecondRequestAndKeepsTheFirst)
{
    const TString sessionId = Create();
    const RefCntPtr<DataSession> running = m_server->LockSession(sessionId);
    ServerAnswer second;
    // The second request needs its own thread. On this one it would be refused because the thread
    // already serves a session, not because the session is locked.
    std::thread other([&] {
        second = Send(TString(u"metadata.xml"), {{TString(DataServer::attrSessionId), sessionId}});
    });
    // Joining before the answer is read is what makes the shared variable safe to use without a
    // lock.
    other.join();
    EXPECT_EQ(second.detail, TString(u"Locked SessionID"));
    // The first request still holds it: its thread context and the in-flight count are untouched.
    EXPECT_EQ(SessionContext::GetCurrent(), running->GetSessionContext());
    EXPECT_EQ(CorvaneCounters::SessionsInFlight, 1);
    // Progress and cancel are served while it works.
    const ServerAnswer progress = Send(TString(u"progress.xml"), {{TString(DataServer::attrSessionId), sessionId}});
    EXPECT_TRUE(progress.IsResult());
    EXPECT_TRUE(Send(TString(u"cancel.xml"), {{TString(DataServer::attrSessionId), sessionId}}).IsResult());
    m_server->UnlockSession(sessionId);
    // A second unlock is an error and not a no-op, so each lock has to be paired with exactly one
    // unlock.
    EXPECT_THROW(m_server->UnlockSession(sessionId), std::invalid_argument);
    EXPECT_FALSE(ThreadContext::Get().HasSessionContext());
    Delete(sessionId);
}

// Cancel is lenient: it succeeds on an idle session without changing it, and even on an id nobody
// knows. Progress and operations that need the lock refuse an unknown id, each with its own text.
TEST_F(DataServerSessions, IdleAndUnknownSessionsAnswerProgressCancelAndLocksPlainly)
{
    const TString sessionId = Create();
    EXPECT_TRUE(IsIdle(sessionId));
    const ServerAnswer cancelIdle = Send(TString(u"cancel.xml"), {{TString(DataServer::attrSessionId), sessionId}});
    EXPECT_TRUE(cancelIdle.IsResult());
    EXPECT_EQ(LookupString(cancelIdle.attributes, TString(DataServer::attrSessionId)), sessionId);
    EXPECT_TRUE(IsIdle(sessionId));

    const AttributeMap unknown{{TString(DataServer::attrSessionId), TString(u"nobody")}};
    EXPECT_TRUE(Send(TString(u"cancel.xml"), unknown).IsResult());
    EXPECT_EQ(Send(TString(u"progress.xml"), unknown).detail, TString(u"Unknown Data Server SessionID"));
    EXPECT_EQ(Send(TString(u"metadata.xml"), unknown).detail, TString(u"Unknown SessionID"));
    // Unlocking or destroying needs a session that is locked at that moment. An idle one gives
    // invalid_argument, while an id the server does not know gives out_of_range.
    EXPECT_THROW(m_server->UnlockSession(sessionId), std::invalid_argument);
    EXPECT_THROW(m_server->DestroySession(sessionId), std::invalid_argument);
    EXPECT_THROW(m_server->UnlockSession(TString(u"nobody")), std::out_of_range);
    EXPECT_FALSE(ThreadContext::Get().HasSessionContext());
    Delete(sessionId);
}

// A thread can serve one session at a time. The refusal must not leave the requested session
// marked as busy, or no later request could use it.
TEST_F(DataServerSessions, LockOnAThreadThatAlreadyServesASessionLeavesTheSessionIdle)
{
    const TString sessionId = Create();
    {
        // Puts an unrelated context on this thread for the length of the block. It has to be gone
        // again before the lock below, which would otherwise be refused in the same way.
        SessionContextRestorer foreign(RefCntPtr<SessionContext>(new SessionContext()));
        const ServerAnswer refused = Send(TString(u"metadata.xml"), {{TString(DataServer::attrSessionId), sessionId}});
        EXPECT_EQ(refused.root, TString(XMLTokens::tagException));
        // The detail carries the text of the condition that failed, so rewording that condition in
        // the server means changing this string too.
        EXPECT_NE(refused.detail.toUtf8().find("!ThreadContext::Get().HasSessionContext()"), std::string::npos)
            << refused.detail.toUtf8();
        EXPECT_EQ(CorvaneCounters::SessionsInFlight, 0);
    }
    EXPECT_TRUE(IsIdle(sessionId));
    // The next request on this thread is served.
    const RefCntPtr<DataSession> session = m_server->LockSession(sessionId);
    m_server->UnlockSession(sessionId);
    Delete(sessionId);
}

// Makes a lock fail partway, at the step that attaches the wait handler, and checks that the steps
// before it are undone: no context on the thread, nothing in flight, and the session idle.
TEST_F(DataServerSessions, AWaitHandlerThatCannotBeAttachedLeavesTheSessionIdleAndTheThreadClean)
{
    const TString sessionId = Create();
    RefCntPtr<SessionContext> context;
    {
        const RefCntPtr<DataSession> session = m_server->LockSession(sessionId);
        // The context can be reached through a locked session, so one ordinary lock is taken to
        // fetch it. The reference is kept after the unlock so the test can alter the context while
        // the session is idle.
        context = session->GetSessionContext();
        m_server->UnlockSession(sessionId);
    }
    // Attaching now fails: the context has no wait handler to attach.
    const std::shared_ptr<ISessionBusyTracker> tracker = context->GetSessionBusyTracker();
    context->SetSessionBusyTracker(nullptr);
    EXPECT_THROW(m_server->LockSession(sessionId), CorvaneException);
    EXPECT_FALSE(ThreadContext::Get().HasSessionContext());
    EXPECT_EQ(AsyncTask::TLS::Get().GetWaitHandler(), nullptr);
    EXPECT_EQ(CorvaneCounters::SessionsInFlight, 0);
    EXPECT_TRUE(IsIdle(sessionId));

    // With the tracker back, the same session can be locked again, which shows that the failed
    // attempt left nothing behind.
    context->SetSessionBusyTracker(tracker);
    const RefCntPtr<DataSession> session = m_server->LockSession(sessionId);
    // The busy tracker and the wait handler are one object seen through two interfaces, hence the
    // cast. This is why removing the tracker above made attaching fail.
    EXPECT_EQ(AsyncTask::TLS::Get().GetWaitHandler(), std::dynamic_pointer_cast<AsyncTask::IWaitHandler>(tracker));
    m_server->UnlockSession(sessionId);
    Delete(sessionId);
}

// Results are kept under the pair of session id and query id, and storing does not ask whether the
// session exists: "s1" was never created. A second store under the same pair replaces the first,
// reading leaves the entry in place, and after an erase the lookup gives null.
TEST_F(DataServerSessions, StoredResultsAreReplacedKeptAndErasedByQueryId)
{
    RefCntPtr<QueryResult> first(new QueryResult());
    first->m_bytes = {1, 2};
    RefCntPtr<QueryResult> second(new QueryResult());
    second->m_bytes = {3};
    m_server->StoreQueryResult(TString(u"s1"), TString(u"q1"), first);
    m_server->StoreQueryResult(TString(u"s1"), TString(u"q1"), second);
    ASSERT_TRUE(m_server->GetQueryResult(TString(u"s1"), TString(u"q1")));
    EXPECT_EQ(m_server->GetQueryResult(TString(u"s1"), TString(u"q1"))->m_bytes, std::vector<std::uint8_t>{3});
    EXPECT_EQ(m_server->GetQueryResult(TString(u"s1"), TString(u"q1")), second);
    m_server->EraseQueryResult(TString(u"s1"), TString(u"q1"));
    EXPECT_FALSE(m_server->GetQueryResult(TString(u"s1"), TString(u"q1")));
}

// An argument may name a file on the server's disk through its "-file" form. Where the path really
// leads decides whether it is read, not how it is spelled.
TEST_F(DataServerDocs, FileArgumentsAreReadOnlyInsideARegisteredUploadFolder)
{
    CorTest::TempDir uploads;
    CorTest::TempDir elsewhere;
    const fs::path inside = uploads.StdPath() / "query.xml";
    const fs::path outside = elsewhere.StdPath() / "secret.txt";
    std::ofstream(inside) << "<query/>";
    std::ofstream(outside) << "secret";
    // The link lies inside the upload folder but its target does not, so a check of the path's
    // text alone would let it through.
    fs::create_symlink(outside, uploads.StdPath() / "link.txt");

    // Passes just the "-file" form, so the result depends entirely on whether the file may be
    // read.
    const auto xmlFrom = [](const fs::path &path) {
        return DataServer::GetRequestXMLArgument(
            {{TString(u"query-file"), TString::fromUtf8(path.string())}}, TString(u"query"), "Missing Query");
    };
    const auto bytesFrom = [](const AttributeMap &request) {
        std::vector<std::uint8_t> bytes;
        DataServer::GetRequestArgument(request, TString(u"data"), bytes, "Missing Data File");
        return bytes;
    };
    // None registered: every "-file" is absent.
    EXPECT_THROW(xmlFrom(inside), std::invalid_argument);

    DataServer::RegisterUploadFolder(uploads.Path());
    EXPECT_EQ(xmlFrom(inside), TString(u"<query/>"));
    // Three ways to the same outside file: its plain path, the link inside the folder, and a path
    // that starts with the upload folder and climbs out with "..".
    for (const fs::path &refused : {outside, uploads.StdPath() / "link.txt",
             uploads.StdPath() / ".." / elsewhere.StdPath().filename() / "secret.txt"}) {
        SCOPED_TRACE(refused.string());
        // A refused path is treated as if the argument were absent, so the caller sees its own
        // "missing" text and not a message about the file.
        try {
            xmlFrom(refused);
            ADD_FAILURE() << "read";
        } catch (const std::invalid_argument &missing) {
            EXPECT_STREQ(missing.what(), "Missing Query");
        }
    }
    EXPECT_EQ(bytesFrom({{TString(u"data-file"), TString::fromUtf8(inside.string())}}),
        std::vector<std::uint8_t>({'<', 'q', 'u', 'e', 'r', 'y', '/', '>'}));
    // "-binary" comes first, and an inline XML argument before its file.
    EXPECT_EQ(bytesFrom({{TString(u"data-binary"), TString(u"AAEC")},
                  {TString(u"data-file"), TString::fromUtf8(inside.string())}}),
        std::vector<std::uint8_t>({0, 1, 2}));
    EXPECT_EQ(DataServer::GetRequestXMLArgument({{TString(u"query"), TString(u"<inline/>")},
                                                    {TString(u"query-file"), TString::fromUtf8(inside.string())}},
                  TString(u"query"), "Missing Query"),
        TString(u"<inline/>"));
    // Binary arguments have no plain form: under the bare name "data" the value is not looked at
    // and the argument counts as missing.
    EXPECT_THROW(bytesFrom({{TString(u"data"), TString(u"AAEC")}}), std::invalid_argument);
    // Three characters are not a whole Base64 group of four. A value that is present but broken
    // gives a different exception type from one that is absent.
    EXPECT_THROW(bytesFrom({{TString(u"data-binary"), TString(u"AAE")}}), CorvaneException);
}

// The override needs both the option and the attribute. With either one absent the call returns
// null and the context information stays as it was.
TEST_F(DataServerDocs, LoggingContextAppliesOnlyWithItsOption)
{
    const AttributeMap request{{TString(XMLTokens::attrLoggingContext),
        corvane::db::PackStrings({TString(u"caller-session"), TString(u"carol"), TString(u"site")})}};
    EXPECT_EQ(DataServer::ApplyLoggingContext(request), nullptr);
    SetOption(corvane::appoptions::kLoggingContextEnable, u"true");
    EXPECT_EQ(DataServer::ApplyLoggingContext(AttributeMap()), nullptr);
    {
        // The override lasts as long as the returned object. Dropping the pointer at the end of
        // this block takes the caller's name off again, as the check after it shows.
        const std::unique_ptr<SessionLoggingContextOverride> applied = DataServer::ApplyLoggingContext(request);
        ASSERT_NE(applied, nullptr);
        EXPECT_EQ(SessionContext::GetCurrentContextInfo().at(1), TString(u"carol"));
    }
    EXPECT_NE(SessionContext::GetCurrentContextInfo().at(1), TString(u"carol"));

    // A context that does not unpack fails the request, and the session stays idle.
    const TString sessionId = Create();
    // The option set above is still on, which is what makes the server read this value at all.
    const ServerAnswer broken = Send(TString(u"metadata.xml"),
        {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrLoggingContext), TString(u"9:x")}});
    EXPECT_EQ(broken.root, TString(XMLTokens::tagException));
    EXPECT_TRUE(IsIdle(sessionId));
    Delete(sessionId);
}

// The size must be a plain number in range: "12kb" has trailing letters, "-1" is negative, and
// twenty nines do not fit in 64 bits. No results are stored under the id "q", so a size that
// slipped through would show up as a different error.
TEST_F(DataServerDocs, BadResultsAndTimestampArgumentsAreRefusedBeforeTheLock)
{
    const TString sessionId = Create();
    const struct
    {
        const char16_t *operation;
        const char16_t *attribute;
        const char16_t *value;
        const char *detail;
    } cases[] = {
        {u"results.dat", XMLTokens::attrSize, u"12kb", "Invalid Results Size"},
        {u"results.dat", XMLTokens::attrSize, u"-1", "Invalid Results Size"},
        {u"results.dat", XMLTokens::attrSize, u"99999999999999999999", "Invalid Results Size"},
        {u"lastmodified.xml", XMLTokens::attrTimestamp, u"yesterday",
            "publishTime.ParseDateTime( d->second, LayeredProtocol::DateTimeSerializationFormat() )"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.detail);
        const ServerAnswer answer = Send(TString(testCase.operation),
            {{TString(DataServer::attrSessionId), sessionId}, {TString(XMLTokens::attrId), TString(u"q")},
                {TString(testCase.attribute), TString(testCase.value)}});
        EXPECT_EQ(answer.root, TString(XMLTokens::tagException));
        // Looks for a part of the detail, because the timestamp case reports the text of the parse
        // call that failed.
        EXPECT_NE(answer.detail.toUtf8().find(testCase.detail), std::string::npos) << answer.detail.toUtf8();
        EXPECT_TRUE(IsIdle(sessionId));
    }
    Delete(sessionId);
}

// A timestamp in the request is used as given. One that is absent or cannot be read falls back to
// the current time and does not fail the request, unlike the timestamp of lastmodified.xml.
TEST_F(DataServerDocs, LowestQueryTimestampIsTheRequestsOrNow)
{
    // Taken before the calls below, so a fallback to the current time can be checked as "not
    // earlier than this" without knowing the exact moment.
    const DateTime before = DateTime::GetUniversalTime();
    const DateTime given = DataServer::GetLowestQueryTimestamp(
        {{TString(DataServer::attrLowestQueryTs), TString(u"2024-02-29 13:45:07.250000")}});
    DateTime expected;
    ASSERT_TRUE(DateTime::ParseDateTime(
        TString(u"2024-02-29 13:45:07.250000"), LookupDateTimeParsingFormatString(DTPF_DATETIME_FRACTION), expected));
    EXPECT_EQ(given, expected);
    EXPECT_GE(
        DataServer::GetLowestQueryTimestamp({{TString(DataServer::attrLowestQueryTs), TString(u"soon")}}), before);
    EXPECT_GE(DataServer::GetLowestQueryTimestamp(AttributeMap()), before);
}

// The bad version is quoted back in the error text, so its quotes and line breaks end up in the
// answer document.
TEST_F(DataServerDocs, QuotesAndLineBreaksOfAnErrorSurviveTheLiveQueryFrame)
{
    const TString hostile(u"x'1\"\r\n2");
    AttributeMap request = CreateRequest();
    request[TString(DataSession::attrDataServerVersion)] = hostile;
    const TString document = DataServer::Dispatch(TString(u"create.xml"), request);
    // As the live-query frame carries it.
    TString framed;
    // The frame turns double quotes into single ones and drops line breaks. Characters of the
    // message survive this if the document writes them in escaped form: a bare quote would come
    // back as an apostrophe, and a bare line break would vanish.
    for (const char16_t unit : document) {
        if (unit != u'\n' && unit != u'\r')
            framed.push_back(unit == u'"' ? u'\'' : unit);
    }
    const ServerAnswer answer = ReadAnswer(framed);
    EXPECT_EQ(answer.root, TString(XMLTokens::tagException));
    EXPECT_NE(answer.detail.find(TString(u"\"") + hostile + u"\""), TString::npos) << answer.detail.toUtf8();
}

} // namespace

namespace {

// A refusal used to echo the whole refused query, so that a query refused for its size got an
// answer larger than a document may be, which the peer refused in turn ("Malformed response").
TEST_F(DataServerDocs, ARefusalQuotesABoundedStartOfTheQueryWithItsLength)
{
    // The quoted start is bounded in UTF-8 bytes, at 4,096, while the expected length here counts
    // UTF-16 units. In the last case 1,365 units take 4,095 bytes and the four-byte emoji no
    // longer fits, so the quote ends before it. The full length is 4,095 + 4 + 10,000 = 14,099
    // bytes.
    const struct
    {
        const char *name;
        TString query;
        std::size_t quotedUnits; // of the query's start
        const char *bytes; // the length the answer names; null: the query is quoted whole
        const char *refusal; // the parser's message after the handler's
    } cases[] = {
        {"larger than a document", TString(DOM::kMaxDocumentSize + 1, u'x'), 4096, "33554433",
            "exceeds the limit of 33554432"},
        {"small", TString(u"<args><unclosed>"), 16, nullptr, "XML parse error"},
        // 1,365 three-byte characters take 4,095 bytes; the emoji after them would pass 4 KiB.
        {"cut between characters", TString(1365, u'\u6771') + u"\U0001F600" + TString(10000, u'y'), 1365, "14099",
            "Start tag expected"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The session id was never created, yet the answer is about the query: the arguments are
        // parsed before the session is looked up.
        const TString document = DataServer::Dispatch(TString(u"prepareExtendedQuery.xml"),
            {{TString(DataServer::attrSessionId), TString(u"any")}, {TString(DataServer::attrQuery), testCase.query}});
        // Leaves ample room for the 4 KiB quote and the messages, yet lies far below the size of
        // the largest query, so echoing that query whole would fail here.
        EXPECT_LT(document.size(), 64u * 1024u);
        DOM dom;
        ASSERT_TRUE(dom.SetFromXMLString(document)) << document.left(2000).toUtf8();
        const DOMElement *query = dom.GetElement(TString(XMLTokens::tagQuery));
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->GetText(), testCase.query.left(testCase.quotedUnits));
        // The length is named when the query was cut. A query quoted whole has no such attribute,
        // which reads as an empty string.
        EXPECT_EQ(query->GetAttribute(TString(u"bytes")).toUtf8(), testCase.bytes ? testCase.bytes : "");
        std::vector<TString> details;
        for (const DOMElement *detail :
            dom.GetDocumentElement()->GetElement(TString(XMLTokens::tagDetails))->GetChildren())
            details.push_back(detail->GetText());
        // The handler's own message comes first and the parser's reason second. The assertion
        // stops the test before it indexes into a shorter list.
        ASSERT_GE(details.size(), 2u);
        EXPECT_EQ(details[0], TString(u"Invalid extended query arguments"));
        EXPECT_NE(details[1].toUtf8().find(testCase.refusal), std::string::npos) << details[1].toUtf8();
    }
}

// Arguments that are present but malformed must come back as exception documents with a usable
// message, and the session must be idle after the three refusals.
TEST_F(DataServerDocs, BrokenArgumentsOfTheHandlersAreTypedRefusals)
{
    const TString sessionId = Create();
    const AttributeMap session{{TString(DataServer::attrSessionId), sessionId}};
    // Builds a request from the session id plus the given pairs, copying the base map so that one
    // request's attributes do not leak into the next.
    const auto with = [&](std::initializer_list<std::pair<const char16_t *, const char16_t *>> extra) {
        AttributeMap request = session;
        for (const auto &[name, value] : extra)
            request[TString(name)] = TString(value);
        return request;
    };
    const ServerAnswer extended = Send(TString(u"prepareExtendedQuery.xml"), with({{u"query", u"<args><unclosed>"}}));
    EXPECT_EQ(extended.detail, TString(u"Invalid extended query arguments"));
    // The type attribute lets the client treat a malformed query as a compile error without
    // reading the message.
    EXPECT_EQ(LookupString(extended.attributes, TString(XMLTokens::attrType)),
        DataSourceExceptionTypes::GetTypeName(DataSourceExceptionTypes::kQueryCompile));
    // The padding sign stands in the middle of "AA=A", which Base64 does not allow. The table and
    // inserter ids are given so that the check for missing attributes passes first.
    const ServerAnswer base64 = Send(TString(u"insertData.xml"),
        with({{DataConnectionAttrs::attrTablename, u"t"}, {u"data-inserter-id", u"i"}, {u"data-binary", u"AA=A"}}));
    EXPECT_EQ(base64.root, TString(XMLTokens::tagException));
    EXPECT_NE(base64.detail.toUtf8().find("not Base64"), std::string::npos) << base64.detail.toUtf8();
    // The request is well formed, but no query with this id has been run, so there are no tuples
    // to hand out.
    const ServerAnswer noResults = Send(TString(u"results.dat"), with({{XMLTokens::attrId, u"none"}}));
    EXPECT_EQ(noResults.detail, TString(u"GetResults: No tuple source"));
    EXPECT_TRUE(IsIdle(sessionId));
    Delete(sessionId);
}

} // namespace

namespace {

// A task that is still running after its wait was given up blocks its session: the session is
// refused to new requests but stays registered, and becomes usable again when the task ends.
TEST_F(DataServerSessions, AZombieSessionAnswersTheExceptionDocumentAndStays)
{
    // Hardly any time: a task that ignores its cancel becomes the session's zombie at once.
    SetOption(corvane::appoptions::kServerWaitHandlerCancelTimeoutSeconds, u"0");
    const TString sessionId = Create();
    // Holds the task in place so that it outlasts its cancel. The task refers to both gates by
    // reference, so they have to live until it has finished.
    TaskTest::Gate gate;
    TaskTest::Gate started;
    AsyncTask::Future<void> task;
    {
        const RefCntPtr<DataSession> session = m_server->LockSession(sessionId);
        session->GetSessionContext()->SetResourceLimits(ResourceLimits{1});
        task = AsyncTask::RunAsync(AsyncTask::kLaunchPoolOrThread, [&gate, &started] {
            started.Open();
            // The wait has an upper bound so that a test that fails before opening the gate does
            // not leave the task blocked for good.
            gate.WaitAtMost(std::chrono::seconds(30));
        });
        // A task the cancel reaches before it starts is dropped, not abandoned: wait until it runs.
        started.Wait();
        // The wait ends with the exception while the task itself still sits at the gate. That is
        // the state the rest of the test depends on.
        EXPECT_THROW(task.Wait(), ResourceGovernorException);
        m_server->UnlockSession(sessionId);
    }
    // The session was unlocked properly, so this refusal comes from the abandoned task and not
    // from a lock still being held.
    const ServerAnswer zombie = Send(TString(u"metadata.xml"), {{TString(DataServer::attrSessionId), sessionId}});
    EXPECT_EQ(zombie.root, TString(XMLTokens::tagException));
    EXPECT_EQ(zombie.detail, LookupTStr(320823852));
    EXPECT_TRUE(IsIdle(sessionId));
    // The refusal does not remove the session: it still counts as active, one above the baseline.
    EXPECT_EQ(CorvaneCounters::ActiveSessions, m_activeBefore + 1);

    // Once the abandoned task ends, the session serves again.
    gate.Open();
    // Waiting again on the same task returns normally now that it can finish. It must be over
    // before the session is deleted and before the gates go out of scope.
    task.Wait();
    Delete(sessionId);
}

// None of these values may cut a wait short. Zero switches the limit off; the others are
// unreadable as a limit: a negative number, 2^31 (one more than a signed 32-bit integer holds), a
// number with a unit, and an empty text.
TEST_F(DataServerSessions, AQueryLimitOfZeroIsNoLimitAndAnUnreadableOneTheDefault)
{
    // An administrator's 0 is "no limit"; it cancelled every wait at once.
    for (const char16_t *limit : {u"0", u"-1", u"2147483648", u"10s", u""}) {
        SetOption(corvane::appoptions::kServerWaitHandlerQueryLimitSeconds, limit);
        // Each value gets its own session, created after the option is set, so no session carries
        // over a limit from the previous round.
        const TString sessionId = Create();
        {
            const RefCntPtr<DataSession> session = m_server->LockSession(sessionId);
            // The task sleeps for 200 ms so that the wait really blocks. A limit taken literally
            // as zero seconds would end it with an exception.
            AsyncTask::Future<void> task = AsyncTask::RunAsync(
                AsyncTask::kLaunchPoolOrThread, [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
            EXPECT_NO_THROW(task.Wait()) << TString(limit).toUtf8();
            m_server->UnlockSession(sessionId);
        }
        Delete(sessionId);
    }
}

} // namespace
