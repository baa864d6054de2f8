// The session set-up that every protocol runs before its first query of a link.
#include "platform/cordata/ProtocolBase.h"

#include "platform/corcore/Observable.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/corsys/CorvaneException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ProtocolBaseTests {

// Records the set-up steps; the first initial SQL can be made to fail.
class SessionStepsProtocol : public ProtocolBase
{
public:
    SessionStepsProtocol() : ProtocolBase(AttributeMap()) { }

    void InitSession() override { steps += "init;"; }
    void EstablishIsolationLevel() override { steps += "isolation;"; }
    // Records its step before it throws, so a failed attempt shows in the trace. The flag is
    // cleared first, which makes the next attempt succeed.
    void EstablishInitialSQL() override
    {
        steps += "initial-sql;";
        if (failInitialSQL) {
            failInitialSQL = false;
            throw CorvaneException(TString(u"initial SQL failed"));
        }
    }
    using ProtocolBase::EnsureSession;

    std::string steps;
    bool failInitialSQL = false;
};

// A second call after a success adds no steps. A failure in the last step must not leave the
// session marked as ready, and the retry starts again from the first step.
TEST(ProtocolBaseTest, SessionIsSetUpOnceInOrderAndAgainAfterAFailure)
{
    SessionStepsProtocol protocol;
    protocol.EnsureSession();
    protocol.EnsureSession();
    EXPECT_EQ(protocol.steps, "init;isolation;initial-sql;");

    SessionStepsProtocol failing;
    failing.failInitialSQL = true;
    EXPECT_THROW(failing.EnsureSession(), CorvaneException);
    failing.EnsureSession();
    failing.EnsureSession();
    // Six steps from three calls: three from the failed attempt, three from the retry, and none
    // from the last call.
    EXPECT_EQ(failing.steps, "init;isolation;initial-sql;init;isolation;initial-sql;");
}

// Collects the query reports of the session.
class ReportRecorder : public IObserver
{
public:
    // Other kinds of message are skipped. The stored pointer holds a reference, so a report
    // outlives its notification.
    void OnNotify(const RefCntPtr<RefCntObject> &message) override
    {
        if (auto *report = dynamic_cast<ProtocolBase::QueryReporter::Report *>(message.get()))
            reports.push_back(RefCntPtr<ProtocolBase::QueryReporter::Report>(report));
    }
    std::vector<RefCntPtr<ProtocolBase::QueryReporter::Report>> reports;
};

// Construction posts a report that is not ended; leaving the inner scope destroys the reporter and
// posts the ended one.
TEST(ProtocolBaseTest, AReporterPostsTheQueryWhenMadeAndAgainWhenItEnds)
{
    // The thread context must exist before a session context can be put into it, and the observer
    // must be added before the reporter is made, or the first report is missed.
    ThreadContext::Set(RefCntPtr<ThreadContext>(new ThreadContext()));
    ThreadContext::GetMutable().SetSessionContext(RefCntPtr<SessionContext>(new SessionContext()));
    auto recorder = std::make_shared<ReportRecorder>();
    SessionContext::GetMutable().GetObservable().AddObserver(recorder);
    ProtocolBase protocol{AttributeMap()};
    protocol.SetProtocolId(7);
    {
        ProtocolBase::QueryReporter reporter(
            protocol, RawQuery(u"INSERT INTO t VALUES (:param1)", true, false, false, true));
        // Asserted, not just expected, because the next line indexes the vector.
        ASSERT_EQ(recorder->reports.size(), 1u);
        EXPECT_FALSE(recorder->reports[0]->IsEnded());
    }
    ASSERT_EQ(recorder->reports.size(), 2u);
    for (const auto &report : recorder->reports) {
        EXPECT_EQ(report->GetProtocolId(), 7u);
        EXPECT_EQ(report->GetQuery().GetQueryString(), TString(u"INSERT INTO t VALUES (:param1)"));
    }
    EXPECT_TRUE(recorder->reports[1]->IsEnded());
    // Zero is allowed, as the scope can end within a millisecond.
    EXPECT_GE(recorder->reports[1]->GetMilliseconds(), 0);
    // Drops the context and its session, so the reporter below is made and destroyed with nobody
    // to report to.
    ThreadContext::CleanupThread();
    // Without a session context nothing is posted and nothing fails.
    EXPECT_NO_THROW(ProtocolBase::QueryReporter(protocol, RawQuery(u"SELECT 1", false, false, false, true)));
}

} // namespace ProtocolBaseTests
