// The query task over the stand-in client library, run by the real task service: failures with
// their types, a cancel that breaks the running call, and one that orphans the query.
#include "connectors/oracle/OCIQueryTask.h"

#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/QueryTaskMgr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/oracle/FakeOci.h"
#include "tests/platform/corcore/TaskTestSupport.h"
#include "tests/platform/cordata/ProtocolTestSupport.h"
#include "tests/support/TextCount.h"

#include <gtest/gtest.h>

#include <thread>

namespace oci_query_task_test {

using CorTest::CountOf;
using OCIWrapper::ORASession;

// Runs an OCIExecuteQueryTask through AsyncTaskSvc over the fake client library and checks its
// outcome, its log lines and the count of orphaned connections. The fixture logs on and registers
// one query that is held in its execute and one that is not. Running and outcome are separate:
// ExecuteTaskWithProgress tells whether the task came to an end, while a failure or a cancel
// surfaces in GetResults. For the cancel tests a second thread signals the token once the execute
// is held, so the cancel meets a running call.
constexpr const char16_t *kPooledClass = u"oci-query-task-pooled";
// The tests spell this statement again as a UTF-16 literal for MakeTask, so both texts must change
// together or the held query is no longer the one that runs.
constexpr const char kSlowQuery[] = "SELECT SLOW FROM DUAL";

class OciQueryTask : public CorTest::OciFixture
{
protected:
    void SetUp() override
    {
        CorTest::OciFixture::SetUp();
        m_session = ORASession::Logon(u"orcl", u"scott", u"tiger");
        FakeOCI_QueryOptions held{};
        held.hold = 1;
        m_fake.Query(kSlowQuery, {CorTest::NumberColumn("SLOW", 1)}, {"1"}, held);
        m_fake.Query("SELECT 1 FROM DUAL", {CorTest::NumberColumn("ONE", 1)}, {"1"});
    }

    // Prepares a new statement on the fixture's session for each task. The protocol stays null
    // except in the orphaning test, which needs a connection to be closed when the break fails.
    RefCntPtr<OCIExecuteQueryTask> MakeTask(const char16_t *sql, IProtocol *protocol = nullptr)
    {
        return new OCIExecuteQueryTask(m_session->Prepare(sql, false), protocol);
    }

    // Runs the task as a query does, while another thread signals the waiting thread's token
    // once the stand-in holds the execute.
    bool RunCancelledWhileHeld(const RefCntPtr<OCIExecuteQueryTask> &task)
    {
        // The new token must be in place before the next line reads the current one. That read
        // happens on this thread, not inside the lambda, because the event to signal is the one
        // the waiting thread watches.
        CancelEventScope token(new TCancelEvent());
        RefCntPtr<TCancelEvent> waiter = CancelMgr::GetCancelEvent();
        std::thread canceller([this, waiter] {
            // If the wait does not report a held call, no signal is sent and the task runs
            // uncancelled.
            if (m_fake.WaitHeld(10000) == 1)
                waiter->Signal();
        });
        const bool completed = AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0);
        // The thread uses this fixture, and destroying a std::thread that is still joinable ends
        // the process, so it is joined before returning.
        canceller.join();
        return completed;
    }

    RefCntPtr<ORASession> m_session;
};

TEST_F(OciQueryTask, AFailedQueryIsRethrownWithItsTypeAndTheCallStackLogged)
{
    RefCntPtr<OCIExecuteQueryTask> task = MakeTask(u"SELECT * FROM MISSING");
    // True although the query fails: the exception is kept in the task until GetResults is called.
    EXPECT_TRUE(AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0));
    try {
        task->GetResults();
        // FAIL returns from the test function, so the log checks below are then skipped.
        FAIL() << "the failure was not rethrown";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kGeneral);
        EXPECT_NE(failure.GetMessage().toUtf8().find("ORA-00942"), std::string::npos);
    }
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "OCIExecuteQueryTask: rethrow exception"), 1u);
    EXPECT_EQ(CountOf(log, "Call stack ("), 1u);
    // The timing line belongs to a query that succeeded, as the next test shows.
    EXPECT_EQ(CountOf(log, "   [Time] Running the query took "), 0u);
}

TEST_F(OciQueryTask, ASucceededQueryGivesItsResultsAndItsTime)
{
    RefCntPtr<OCIExecuteQueryTask> task = MakeTask(u"SELECT 1 FROM DUAL");
    // Asking for results before the task has run is a usage error and not an empty result.
    EXPECT_THROW(task->GetResults(), LogicException);
    EXPECT_TRUE(AsyncTaskSvc::ExecuteTaskWithProgress(TString(u"Running"), task, 0));
    RefCntPtr<OCIWrapper::ORAResults> results = task->GetResults();
    ASSERT_TRUE(results);
    EXPECT_EQ(CountOf(Log(), "   [Time] Running the query took "), 1u);

    // A cancel that comes after the success still ends in a cancel.
    EXPECT_EQ(task->Cancel(), TaskCancelResult::Broken);
    EXPECT_THROW(task->GetResults(), CorvaneCancelException);
    // The text says "throw" where a broken call logs "rethrow": here the query had succeeded, so
    // there was no captured exception to pass on.
    EXPECT_EQ(CountOf(Log(), "OCIExecuteQueryTask: throw user cancel exception"), 1u);
}

TEST_F(OciQueryTask, ABrokenCallEndsInTheCapturedCancel)
{
    RefCntPtr<OCIExecuteQueryTask> task = MakeTask(u"SELECT SLOW FROM DUAL");
    // True because the break ended the held call, so the task finished and was not abandoned.
    EXPECT_TRUE(RunCancelledWhileHeld(task));
    EXPECT_EQ(m_fake.CallCount("OCIBreak"), 1);
    EXPECT_THROW(task->GetResults(), CorvaneCancelException);
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "ACTION: Cancelling OCI Query"), 1u);
    EXPECT_EQ(CountOf(log, "ACTION: Cancel failed"), 0u);
    EXPECT_EQ(CountOf(log, "OCIExecuteQueryTask: rethrow user cancel exception"), 1u);
}

TEST_F(OciQueryTask, AFailedBreakClosesTheProtocolAndOrphansTheQueryUntilTheTaskGoes)
{
    Protocol::RegisterProtocol(kPooledClass, &CountingProtocol::Create, nullptr, nullptr, nullptr);
    RefCntPtr<SessionContext> context(new SessionContext());
    SessionContextRestorer restorer(context);
    RefCntPtr<ProtocolPool> pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 4, 0);
    context->SetProtocolPool(pool);
    RefCntPtr<IProtocol> protocol;
    {
        // The borrowed reference ends with this block, which leaves the protocol in the pool,
        // while the outer pointer still refers to it for the task.
        AttributeMap attributes;
        attributes[DataConnectionAttrs::attrClass] = kPooledClass;
        ProtocolRef borrowed = pool->GetProtocol(attributes);
        protocol = borrowed.Get();
    }
    ASSERT_EQ(pool->GetPooledCount(), 1u);

    m_fake.SetBreakFails(1);
    // The count comes from a static function and need not start at zero, so the checks compare
    // with this starting value.
    const std::int64_t orphansBefore = QueryTaskMgr::GetOrphanedConnections();
    RefCntPtr<OCIExecuteQueryTask> task = MakeTask(u"SELECT SLOW FROM DUAL", protocol.get());
    // False because the failed break leaves the execute held and the wait is given up without it.
    EXPECT_FALSE(RunCancelledWhileHeld(task));
    EXPECT_EQ(pool->GetPooledCount(), 0u);
    EXPECT_EQ(QueryTaskMgr::GetOrphanedConnections(), orphansBefore + 1);
    EXPECT_THROW(task->GetResults(), CorvaneCancelException);
    std::string log = Log();
    const std::size_t cancelling = log.find("ACTION: Cancelling OCI Query");
    const std::size_t failed = log.find("ACTION: Cancel failed");
    const std::size_t orphaning = log.find("ACTION: Orphaning canceled query");
    // A line that is not found gives npos, the largest size_t. With this check, the two
    // comparisons below prove that all three lines are present and in this order.
    ASSERT_NE(orphaning, std::string::npos);
    EXPECT_LT(cancelling, failed);
    EXPECT_LT(failed, orphaning);
    EXPECT_EQ(CountOf(log, "OCIExecuteQueryTask: throw user cancel exception"), 1u);

    // The query runs on until the stand-in lets it go; the count drops when the task is released.
    task.reset();
    m_fake.ReleaseHeld();
    // The orphaned query finishes on another thread after the release, so the count is polled
    // until it drops.
    EXPECT_TRUE(TaskTest::WaitUntil([&] { return QueryTaskMgr::GetOrphanedConnections() == orphansBefore; }));
    EXPECT_EQ(CountOf(Log(), "ACTION: Orphaned OCI Query completed"), 1u);
}

} // namespace oci_query_task_test
