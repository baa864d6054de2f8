/*
 * Checks how the current session, process and thread contexts are found, swapped for a scope and
 * carried to another thread. The static getters of SessionContext and ProcessContext read through
 * the calling thread's ThreadContext, so replacing or dropping that one changes what they all see.
 * The fixture clears the test thread around each test, and a spawned thread that sets contexts
 * clears itself before it ends. The remaining tests treat a session or process as a holder of
 * items: pools, preferences, observers, a busy tracker and configuration.
 */
#include "platform/corcore/SessionContext.h"

#include "platform/corcore/ExtendedContextInfo.h"
#include "platform/corcore/IPreferences.h"
#include "platform/corcore/ISessionBusyTracker.h"
#include "platform/corcore/Observable.h"
#include "platform/corcore/ProcessContext.h"
#include "platform/corcore/ThreadContext.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Stand-ins for the items whose classes other libraries define.
class TestPool : public RefCntObject
{ };
class TestResolver : public RefCntObject
{ };

// Each test starts and ends with a thread that has no contexts.
class ContextsTest : public ::testing::Test
{
protected:
    // The tests run one after another on the same thread, so contexts left by an earlier one would
    // still be found here.
    void SetUp() override { ThreadContext::CleanupThread(); }
    // Runs also when a failed ASSERT ends the test body early, so that failure does not spill into
    // the next test.
    void TearDown() override { ThreadContext::CleanupThread(); }

    // The three texts are the ones GetCurrentContextInfo reports, in the same order: session id,
    // user, site.
    static RefCntPtr<SessionContext> MakeSession(const char16_t *id, const char16_t *user, const char16_t *site)
    {
        RefCntPtr<SessionContext> session(new SessionContext());
        session->SetSessionId(TString(id));
        session->SetUserName(TString(user));
        session->SetSiteName(TString(site));
        return session;
    }
};

TEST_F(ContextsTest, EachThreadHasItsOwnContexts)
{
    RefCntPtr<SessionContext> session = MakeSession(u"s1", u"ann", u"site");
    EXPECT_FALSE(SessionContext::HasSessionContext());
    ThreadContext::Set(new ThreadContext());
    ThreadContext::GetMutable().SetSessionContext(session);
    ASSERT_TRUE(SessionContext::HasSessionContext());
    // Compares addresses, so a copy with equal fields would not pass.
    EXPECT_EQ(&SessionContext::Get(), session.get());

    // Starts as true so that the check after the join fails unless the thread really wrote its own
    // answer.
    bool otherHadSession = true;
    std::thread other([&] {
        otherHadSession = SessionContext::HasSessionContext();
        ThreadContext::GetMutable().SetSessionContext(MakeSession(u"s2", u"bob", u"site"));
        ThreadContext::CleanupThread();
    });
    other.join();
    EXPECT_FALSE(otherHadSession);
    EXPECT_EQ(SessionContext::Get().GetSessionId(), u"s1");

    ThreadContext::CleanupThread();
    EXPECT_FALSE(ThreadContext::HasThreadContext());
    EXPECT_FALSE(SessionContext::HasSessionContext());
    // SetSessionContext took a second count on the session; the clean-up must give it back,
    // leaving that of the local pointer.
    EXPECT_EQ(session->GetRefCount(), 1) << "the thread let go of its session";
}

// Get and GetMutable throw when there is no context to return, while the Has calls answer false.
TEST_F(ContextsTest, MissingContextsRaiseTheLogicException)
{
    EXPECT_THROW(SessionContext::Get(), LogicException);
    EXPECT_THROW(SessionContext::GetMutable(), LogicException);
    EXPECT_THROW(ProcessContext::Get(), LogicException);
    EXPECT_FALSE(ProcessContext::HasProcessContext());
    // The logging information does not throw without a session: it is three empty texts.
    EXPECT_EQ(SessionContext::GetCurrentContextInfo(), (std::vector<TString>{TString(), TString(), TString()}));
}

// A restorer puts its context in place when constructed and the earlier one back when destroyed.
// The three kinds are tried in turn on a thread whose session stays outer between the blocks.
TEST_F(ContextsTest, RestorersPutThePreviousContextBackAlsoOnException)
{
    RefCntPtr<SessionContext> outer = MakeSession(u"outer", u"", u"");
    RefCntPtr<SessionContext> inner = MakeSession(u"inner", u"", u"");
    ThreadContext::GetMutable().SetSessionContext(outer);
    try {
        SessionContextRestorer restorer(inner);
        EXPECT_EQ(SessionContext::Get().GetSessionId(), u"inner");
        // Unwinding destroys the restorer before the handler is entered, so outer must be current
        // again by the time the catch is done.
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error &) { }
    EXPECT_EQ(SessionContext::Get().GetSessionId(), u"outer");
    {
        // Built without a new context: the block clears the session by itself, and leaving it must
        // still bring outer back.
        SessionContextRestorer keeper;
        ThreadContext::GetMutable().SetSessionContext(nullptr);
        EXPECT_FALSE(SessionContext::HasSessionContext());
    }
    EXPECT_EQ(SessionContext::Get().GetSessionId(), u"outer");

    RefCntPtr<ProcessContext> process(new ProcessContext());
    {
        ProcessContextRestorer restorer(process);
        EXPECT_EQ(&ProcessContext::Get(), process.get());
    }
    // The earlier state was no process context at all, and that is restored too.
    EXPECT_FALSE(ProcessContext::HasProcessContext());

    RefCntPtr<ThreadContext> scoped(new ThreadContext());
    {
        ThreadContextRestorer restorer(scoped);
        EXPECT_EQ(&ThreadContext::Get(), scoped.get());
        // The session hangs on the thread context, so a fresh thread context hides outer until the
        // old one returns.
        EXPECT_FALSE(SessionContext::HasSessionContext());
    }
    EXPECT_EQ(SessionContext::Get().GetSessionId(), u"outer");
}

TEST_F(ContextsTest, ItemsKeepWhatIsSetAndEmptyCountsAsNone)
{
    RefCntPtr<SessionContext> session(new SessionContext());
    EXPECT_FALSE(session->GetProtocolPool<TestPool>());
    EXPECT_FALSE(session->GetPreferences());
    EXPECT_EQ(session->GetResourceLimits().queryTimeLimit, 0u);
    EXPECT_EQ(session->GetLanguage().GetISOString(), u"en_US");

    RefCntPtr<TestPool> pool(new TestPool());
    session->SetProtocolPool<TestPool>(pool);
    EXPECT_EQ(session->GetProtocolPool<TestPool>(), pool);
    // One count belongs to the local pointer and one to the slot.
    EXPECT_EQ(pool->GetRefCount(), 2);
    EXPECT_FALSE(session->GetIdentityResolver<TestResolver>()) << "slots do not mix";
    // The slot holds a TestPool at this point, so asking for another class must give null and not
    // a pointer of the wrong type.
    EXPECT_FALSE(session->GetProtocolPool<TestResolver>()) << "a wrong class reads as empty";
    // Setting null empties the slot and releases its count, which the check for 1 below confirms.
    session->SetProtocolPool<TestPool>(nullptr);
    EXPECT_FALSE(session->GetProtocolPool<TestPool>());
    EXPECT_EQ(pool->GetRefCount(), 1);

    RefCntPtr<TestResolver> resolver(new TestResolver());
    session->SetIdentityResolver<TestResolver>(resolver);
    EXPECT_EQ(session->GetIdentityResolver<TestResolver>(), resolver);

    session->SetResourceLimits(ResourceLimits{2500});
    EXPECT_EQ(session->GetResourceLimits().queryTimeLimit, 2500u);
    LanguageCode german;
    german.SetLanguageCode(TString(u"de_DE"), false);
    session->SetLanguage(german);
    EXPECT_EQ(session->GetLanguage().GetISOString(), german.GetISOString());
    session->SetLowestQueryCacheTS(DateTime(2024, 2, 29, 13, 45, 7));
    EXPECT_EQ(session->GetLowestQueryCacheTS().GetYear(), 2024);
    session->SetLiveQueryServiceEnabled(true);
    EXPECT_TRUE(session->IsLiveQueryServiceEnabled());
    // Only the live query flag was set; the two flags must not share a value.
    EXPECT_FALSE(session->IsLazyConnectionsEnabled());
}

TEST_F(ContextsTest, SessionsShareOnePreferencesObject)
{
    std::shared_ptr<IPreferences> shared = IPreferences::CreatePreferences(false);
    RefCntPtr<SessionContext> first(new SessionContext());
    RefCntPtr<SessionContext> second(new SessionContext());
    first->SetPreferences(shared);
    // Hands over the same shared pointer, so what is written through the second session is read
    // through the first.
    second->SetPreferences(first->GetPreferences());
    second->GetPreferences()->SetPreference(TString(u"font"), TString(u"Sans"));
    EXPECT_EQ(first->GetPreferences()->GetPreference(TString(u"font")), u"Sans");
    // The fallback 10 is returned but not stored, which is why the next line still finds no such
    // preference.
    EXPECT_EQ(first->GetPreferences()->GetPreference(TString(u"size"), TString(u"10")), u"10");
    EXPECT_FALSE(first->GetPreferences()->HasPreference(TString(u"size")));

    std::shared_ptr<IPreferences> readOnly = IPreferences::CreatePreferences(true);
    // The refused write must throw before it stores anything, as the check after it shows.
    EXPECT_THROW(readOnly->SetPreference(TString(u"font"), TString(u"Serif")), LogicException);
    EXPECT_FALSE(readOnly->HasPreference(TString(u"font")));
}

// Appends its id to a vector the test owns, which has to outlive the observer. A null message is
// not recorded, so each entry also proves that the message arrived.
class RecordingObserver : public IObserver
{
public:
    explicit RecordingObserver(std::vector<int> &calls, int id) : m_calls(calls), m_id(id) { }
    void OnNotify(const RefCntPtr<RefCntObject> &message) override
    {
        if (message)
            m_calls.push_back(m_id);
    }

private:
    std::vector<int> &m_calls;
    int m_id;
};

TEST_F(ContextsTest, ObservableNotifiesEachObserverOnceInOrder)
{
    RefCntPtr<SessionContext> session(new SessionContext());
    std::vector<int> calls;
    auto first = std::make_shared<RecordingObserver>(calls, 1);
    auto second = std::make_shared<RecordingObserver>(calls, 2);
    Observable &observable = session->GetObservable();
    observable.AddObserver(first);
    observable.AddObserver(second);
    // A repeated add must neither duplicate the observer nor move it to the end: the calls are 1,
    // 2 and not 1, 2, 1 or 2, 1.
    observable.AddObserver(first);
    RefCntPtr<RefCntObject> message(new RefCntObject());
    observable.Notify(message);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    // Removal goes by address. The test's own pointer keeps the object alive, so the second
    // message adds just one more 2.
    observable.RemoveObserver(first.get());
    EXPECT_FALSE(observable.HasObserver(first.get()));
    observable.Notify(message);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
}

// The count is a plain int: the cancelling thread writes it and the test reads it only after the
// join, which orders the two accesses.
class CountingTracker : public ISessionBusyTracker
{
public:
    bool IsBusy() override { return true; }
    void Cancel() override { ++cancels; }
    AsyncTask::FutureStatus WaitFor(std::int64_t) override { return AsyncTask::FutureStatus::Ready; }
    std::shared_ptr<AsyncTask::IWrappedFuture> GetZombieFuture() override { return nullptr; }
    int cancels = 0;
};

TEST_F(ContextsTest, BusyTrackerIsReachableFromAnotherThread)
{
    RefCntPtr<SessionContext> session(new SessionContext());
    auto tracker = std::make_shared<CountingTracker>();
    session->SetSessionBusyTracker(tracker);
    // This thread has no contexts of its own and reaches the session through the captured pointer.
    // The shared pointer it gets back keeps the tracker alive during Cancel.
    std::thread canceller([&] {
        if (std::shared_ptr<ISessionBusyTracker> found = session->GetSessionBusyTracker())
            found->Cancel();
    });
    canceller.join();
    EXPECT_EQ(tracker->cancels, 1);
}

TEST_F(ContextsTest, ExtendedContextInfoCarriesTheLoggingContextToAnotherThread)
{
    RefCntPtr<SessionContext> session = MakeSession(u"session-7", u"ann", u"finance");
    RefCntPtr<ProcessContext> process(new ProcessContext());
    ThreadContext::GetMutable().SetSessionContext(session);
    ThreadContext::GetMutable().SetProcessContext(process);
    const std::vector<TString> expected{TString(u"session-7"), TString(u"ann"), TString(u"finance")};
    EXPECT_EQ(SessionContext::GetCurrentContextInfo(), expected);

    // Both are captured while this thread's contexts are set. With the flags false only the
    // logging texts travel; with both true the session and process contexts go along.
    ExtendedContextInfo loggingOnly(ThreadContext::Get(), false, false);
    ExtendedContextInfo everything(ThreadContext::Get(), true, true);
    std::thread worker([&] {
        // The worker gets a session of its own, so the checks can tell its contexts from the
        // applied ones.
        RefCntPtr<SessionContext> own = MakeSession(u"worker", u"", u"");
        ThreadContext::GetMutable().SetSessionContext(own);
        {
            ApplyExtendedContextInfo applier(loggingOnly);
            EXPECT_EQ(SessionContext::GetCurrentContextInfo(), expected);
            EXPECT_EQ(&SessionContext::Get(), own.get()) << "only the logging context was taken";
            {
                // Appliers nest and undo in reverse order: leaving this block must bring back the
                // worker's session and its lack of a process context, while the outer applier
                // still holds.
                ApplyExtendedContextInfo nested(everything);
                EXPECT_EQ(&SessionContext::Get(), session.get());
                EXPECT_EQ(&ProcessContext::Get(), process.get());
            }
            EXPECT_EQ(&SessionContext::Get(), own.get());
            EXPECT_FALSE(ProcessContext::HasProcessContext());
        }
        // With the applier gone the texts come from the worker's own session again.
        EXPECT_EQ(SessionContext::GetCurrentContextInfo()[0], u"worker");

        // Held by pointer so that the destructor can be run at a chosen point, after Dismiss and
        // before the check.
        auto dismissed = std::make_unique<ApplyExtendedContextInfo>(loggingOnly);
        dismissed->Dismiss();
        dismissed.reset();
        EXPECT_EQ(SessionContext::GetCurrentContextInfo(), expected) << "a dismissed applier undoes nothing";
        ThreadContext::CleanupThread();
        // The worker's session goes as well, so the id is empty and not worker.
        EXPECT_EQ(SessionContext::GetCurrentContextInfo()[0], u"") << "clean-up drops what was applied";
    });
    worker.join();
}

TEST_F(ContextsTest, ProcessContextHoldsItsConfiguration)
{
    RefCntPtr<ProcessContext> process(new ProcessContext());
    ThreadContext::GetMutable().SetProcessContext(process);
    RefCntPtr<TestPool> config(new TestPool());
    // Written through GetMutable and read back through Get, so both must reach the same process
    // context.
    ProcessContext::GetMutable().SetExtSvcConfig<TestPool>(config);
    EXPECT_EQ(ProcessContext::Get().GetExtSvcConfig<TestPool>(), config);
}

} // namespace
