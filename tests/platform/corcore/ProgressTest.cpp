/*
 * Tests two ways in which progress reaches its audience. A ProgressReporter reports to the
 * listener of the session bound to the current thread, which merges the running reports into one
 * status and one pair of step counts. A ProgressMgr instead asks the factory installed for the
 * thread for a progress object. Both bindings belong to a thread, so they have to be set up and
 * cleared on the thread that uses them.
 */
#include "platform/corcore/Progress.h"

#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/ThreadContext.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class ContextsProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops whatever context an earlier test left on this thread, so the fixture starts from a
        // known state.
        ThreadContext::CleanupThread();
        m_session = new SessionContext();
        m_session->SetProgressListener(m_listener);
        // The listener is already set on the session when the thread gets it, so no report can run
        // without one.
        ThreadContext::GetMutable().SetSessionContext(m_session);
    }
    void TearDown() override { ThreadContext::CleanupThread(); }

    std::shared_ptr<Progress::CombiningProgressListener> m_listener =
        std::make_shared<Progress::CombiningProgressListener>();
    RefCntPtr<SessionContext> m_session;
};

TEST_F(ContextsProgressTest, SessionCombinesItsRunningReports)
{
    std::shared_ptr<Progress::ICombinedProgressObject> combined = Progress::ICombinedProgressObject::Get();
    ASSERT_EQ(combined, m_listener);
    EXPECT_EQ(combined->GetStringStatus(), u"");
    // A total of -1 stands for unknown, which is also the state with no report running.
    EXPECT_EQ(combined->GetStepCounts(), std::make_pair(std::int64_t(0), std::int64_t(-1)));
    {
        Progress::ProgressReporter outer(TString(u"Loading"));
        outer.SetRange(10);
        outer.SetPosition(4);
        EXPECT_EQ(combined->GetStringStatus(), u"Loading");
        EXPECT_EQ(combined->GetStepCounts(), std::make_pair(std::int64_t(4), std::int64_t(10)));
        {
            Progress::ProgressReporter inner(TString(u"Fetching"));
            inner.SetMessage(TString(u"block 2"));
            // The innermost report supplies the status, and its message takes the place of its
            // title.
            EXPECT_EQ(combined->GetStringStatus(), u"block 2");
            EXPECT_EQ(combined->GetStepCounts().second, -1) << "an unknown total makes the whole unknown";
            inner.SetRange(5);
            inner.SetPosition(5);
            // Once both totals are known they are summed: 4 + 5 steps done out of 10 + 5.
            EXPECT_EQ(combined->GetStepCounts(), std::make_pair(std::int64_t(9), std::int64_t(15)));
        }
        // Leaving the block destroys the inner reporter, which takes its share out and brings the
        // outer title back.
        EXPECT_EQ(combined->GetStringStatus(), u"Loading");
    }
    EXPECT_EQ(combined->GetStepCounts(), std::make_pair(std::int64_t(0), std::int64_t(-1)));
}

TEST_F(ContextsProgressTest, WithoutASessionNothingIsCombined)
{
    // The session set in SetUp is bound to the test's thread, so a new thread has none; reporting
    // there must do nothing and must not reach the listener.
    std::thread other([] {
        EXPECT_EQ(Progress::ICombinedProgressObject::Get(), nullptr);
        Progress::ProgressReporter reporter(TString(u"nowhere"));
        reporter.SetPosition(1);
    });
    other.join();
    EXPECT_EQ(m_listener->GetStringStatus(), u"");
}

class CountingProgress : public IProgress
{
public:
    void SetRange(std::int64_t) override { }
    void SetPosition(std::int64_t) override { }
    void SetMessage(const TString &) override { }
    void Done() override { ++done; }
    int done = 0;
};

class CountingFactory : public IProgressFactory
{
public:
    RefCntPtr<IProgress> GetProgressObject(const TString &title, int) override
    {
        lastTitle = title;
        // Hands out the same object each time, so the test can count its Done calls after the
        // scope is gone.
        return progress;
    }
    RefCntPtr<CountingProgress> progress{new CountingProgress()};
    TString lastTitle;
};

TEST_F(ContextsProgressTest, ProgressScopesUseTheThreadsFactory)
{
    ProgressMgr::CleanupThread();
    ASSERT_TRUE(ProgressMgr::GetProgressFactory()) << "a thread without a factory reports into a null one";
    RefCntPtr<CountingFactory> factory(new CountingFactory());
    {
        // Given a factory, the constructor installs it until the end of the block; given a title,
        // as below, it opens a progress scope through the installed factory.
        ProgressMgr installed(factory);
        EXPECT_EQ(ProgressMgr::GetProgressFactory(), factory);
        {
            ProgressMgr scope(TString(u"Reading"));
            EXPECT_EQ(scope.GetProgress(), factory->progress);
        }
        EXPECT_EQ(factory->lastTitle, u"Reading");
        // The end of the inner scope must call Done exactly once.
        EXPECT_EQ(factory->progress->done, 1);
    }
    EXPECT_NE(ProgressMgr::GetProgressFactory(), factory);
    ProgressMgr::InitThread(factory);
    EXPECT_EQ(ProgressMgr::GetProgressFactory(), factory);
    // InitThread has no scope that would undo it, so the factory is removed by hand before other
    // tests run on this thread.
    ProgressMgr::CleanupThread();
}

} // namespace
