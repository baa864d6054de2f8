#include "platform/cordata/ConstructProtocol.h"
#include "platform/corcore/AsyncTask.h"
#include "platform/corcore/SessionContext.h"
#include "tests/platform/corcore/TaskTestSupport.h"
#include "tests/platform/cordata/ProtocolTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr const char16_t *kClass = u"construct-test";

// What the creator saw when it ran.
struct CreatorRun
{
    std::thread::id thread;
    TString sessionId;
};
CreatorRun s_lastRun;
TaskTest::Gate *s_creatorGate = nullptr;
std::atomic<bool> s_creatorEntered{false};

RefCntPtr<IProtocol> RecordingCreator(const AttributeMap &attributes)
{
    s_lastRun.thread = std::this_thread::get_id();
    s_lastRun.sessionId = SessionContext::HasSessionContext() ? SessionContext::Get().GetSessionId() : TString();
    s_creatorEntered = true;
    if (s_creatorGate)
        s_creatorGate->Wait();
    return CountingProtocol::Create(attributes);
}

// Counts the waits of the thread it is installed for, and waits as the platform would; with
// cancel set it gives up the wait instead, as a data-server session does at its time limit.
class CountingWaitHandler : public AsyncTask::IWaitHandler
{
public:
    explicit CountingWaitHandler(bool cancel = false) : m_cancel(cancel) { }

    void OnWait(AsyncTask::IWrappedFuture &future) override
    {
        ++m_waits;
        if (m_cancel) {
            // Gives up on a connect that has started and hangs (a task that never started is
            // simply dropped).
            EXPECT_TRUE(TaskTest::WaitUntil([] { return s_creatorEntered.load(); }));
            future.Cancel();
            return;
        }
        future.Wait();
    }
    AsyncTask::FutureStatus OnWaitWithDuration(AsyncTask::IWrappedFuture &future, std::int64_t milliseconds) override
    {
        return future.WaitFor(milliseconds);
    }
    int GetWaits() const { return m_waits; }

private:
    bool m_cancel;
    std::atomic<int> m_waits{0};
};

class ConstructProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CountingProtocol::ResetCounters();
        s_lastRun = CreatorRun();
        s_creatorGate = nullptr;
        s_creatorEntered = false;
        m_session = new SessionContext();
        m_session->SetSessionId(TString(u"session-7"));
        m_restorer = std::make_unique<SessionContextRestorer>(m_session);
    }
    void TearDown() override
    {
        AsyncTask::TLS::Get().SetWaitHandler(nullptr);
        m_restorer.reset();
        // A pool thread may drop its task, and with it the protocol, after the test has ended; the
        // next test's counters must not see that release.
        EXPECT_TRUE(TaskTest::WaitUntil([] {
            return CountingProtocol::GetCounters().constructed == CountingProtocol::GetCounters().destroyed;
        })) << "a constructed protocol was never destroyed";
    }
    void InstallWaitHandler(std::shared_ptr<CountingWaitHandler> handler)
    {
        m_handler = handler;
        AsyncTask::TLS::Get().SetWaitHandler(std::move(handler));
    }

    RefCntPtr<SessionContext> m_session;
    std::unique_ptr<SessionContextRestorer> m_restorer;
    std::shared_ptr<CountingWaitHandler> m_handler;
};

TEST_F(ConstructProtocolTest, WithoutConnectOnThreadTheCreatorRunsOnTheCallingThread)
{
    InstallWaitHandler(std::make_shared<CountingWaitHandler>());
    RefCntPtr<IProtocol> protocol = ConstructProtocol(&RecordingCreator, TestAttributes(kClass, u"db"), false);
    ASSERT_TRUE(protocol);
    EXPECT_EQ(s_lastRun.thread, std::this_thread::get_id());
    EXPECT_EQ(m_handler->GetWaits(), 0);
}

TEST_F(ConstructProtocolTest, WithConnectOnThreadTheCallerWaitsThroughItsWaitHandler)
{
    InstallWaitHandler(std::make_shared<CountingWaitHandler>());
    TaskTest::Gate gate;
    s_creatorGate = &gate;
    // The creator stays blocked until the caller is inside its wait, so the wait cannot be skipped.
    std::thread opener([&] {
        EXPECT_TRUE(TaskTest::WaitUntil([&] { return m_handler->GetWaits() == 1; }));
        gate.Open();
    });
    RefCntPtr<IProtocol> protocol = ConstructProtocol(&RecordingCreator, TestAttributes(kClass, u"db"), true);
    opener.join();
    ASSERT_TRUE(protocol);
    EXPECT_NE(s_lastRun.thread, std::this_thread::get_id());
    EXPECT_EQ(m_handler->GetWaits(), 1);
    // The task worked in the caller's session.
    EXPECT_EQ(s_lastRun.sessionId, TString(u"session-7"));
}

TEST_F(ConstructProtocolTest, WaitHandlerThatGivesUpEndsAHangingConnect)
{
    InstallWaitHandler(std::make_shared<CountingWaitHandler>(true));
    TaskTest::Gate gate;
    s_creatorGate = &gate;
    EXPECT_THROW(ConstructProtocol(&RecordingCreator, TestAttributes(kClass, u"db"), true), CorvaneCancelException);
    EXPECT_EQ(m_handler->GetWaits(), 1);
    gate.Open();
    // The abandoned connect finishes on its own and its protocol is dropped.
    EXPECT_TRUE(TaskTest::WaitUntil([] {
        return CountingProtocol::GetCounters().constructed == 1 && CountingProtocol::GetCounters().destroyed == 1;
    }));
}

TEST_F(ConstructProtocolTest, FailureOnTheTaskReachesTheCallerWithItsType)
{
    InstallWaitHandler(std::make_shared<CountingWaitHandler>());
    CountingProtocol::GetCounters().failWithType = 3;
    for (const bool onThread : {false, true}) {
        try {
            ConstructProtocol(&CountingProtocol::Create, TestAttributes(kClass, u"db"), onThread);
            ADD_FAILURE() << "no failure with connect-on-thread " << onThread;
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 3);
            EXPECT_EQ(failure.GetMessage(), TString(u"the test server refused the connection"));
        }
    }
}

TEST_F(ConstructProtocolTest, ConnectOnThreadRuleFollowsTheWaitHandlerAndTheAttribute)
{
    AttributeMap attributes = TestAttributes(kClass, u"db");
    EXPECT_FALSE(ProtocolBase::CheckConnectOnThread(attributes));
    InstallWaitHandler(std::make_shared<CountingWaitHandler>());
    EXPECT_TRUE(ProtocolBase::CheckConnectOnThread(attributes));
    attributes[ProtocolBase::attrConnectOnThread] = u"no";
    EXPECT_FALSE(ProtocolBase::CheckConnectOnThread(attributes));
    AsyncTask::TLS::Get().SetWaitHandler(nullptr);
    attributes[ProtocolBase::attrConnectOnThread] = u"yes";
    EXPECT_TRUE(ProtocolBase::CheckConnectOnThread(attributes));
}

} // namespace
