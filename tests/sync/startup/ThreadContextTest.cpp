/*
 * Checks how platform contexts are tied to a thread: InitializeThreadContexts and
 * CleanupThreadContexts as a pair, and ThreadContextScope, which does both over its lifetime. Each
 * test body runs on a fresh thread, so it starts without contexts and leaves none on the test
 * runner's thread. Two further tests cover how extended context info follows the current session.
 */
#include "sync/startup/ThreadContextScope.h"

#include "platform/corcore/IPreferences.h"
#include "platform/corcore/ProcessContext.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/ThreadContext.h"
#include "platform/cordata/AuthenticateDS.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordata/ValidatingConnector.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace VizoRuze;

// Each case runs on a thread of its own, as a worker does.
template<typename Body>
void OnWorkerThread(Body body)
{
    // Joining before the return keeps the locals that a body captures by reference alive while it
    // runs, and makes its results visible to the caller.
    std::thread(body).join();
}

TEST(ThreadContext, InitializeGivesTheThreadItsContexts)
{
    OnWorkerThread([] {
        EXPECT_FALSE(ThreadContext::HasThreadContext());
        InitializeThreadContexts();
        ASSERT_TRUE(ThreadContext::HasThreadContext());
        EXPECT_TRUE(ThreadContext::Get().HasProcessContext());
        ASSERT_TRUE(ThreadContext::Get().HasSessionContext());
        std::shared_ptr<IPreferences> preferences = SessionContext::Get().GetPreferences();
        ASSERT_NE(preferences, nullptr);
        EXPECT_FALSE(preferences->IsReadOnly());
        // Connections made on this thread come from its own pool and cache.
        EXPECT_TRUE(SessionContext::Get().GetProtocolPool());
        EXPECT_NE(SessionContext::Get().GetQueryCacheService(), nullptr);
        // The authenticator is set together with the contexts and is null again after the cleanup,
        // so the two calls belong in pairs.
        EXPECT_EQ(ValidatingConnector::GetAuthenticator(), AuthenticateDS::Singleton::Instance());

        CleanupThreadContexts();
        EXPECT_FALSE(ThreadContext::HasThreadContext());
        EXPECT_EQ(ValidatingConnector::GetAuthenticator(), nullptr);
        // Cleaning up twice is harmless.
        CleanupThreadContexts();
    });
}

TEST(ThreadContext, EveryThreadHasItsOwnContexts)
{
    // Held outside the threads so that both sessions are still alive when compared. Otherwise the
    // second could reuse the address of the first and look the same.
    RefCntPtr<SessionContext> first;
    RefCntPtr<SessionContext> second;
    OnWorkerThread([&] {
        ThreadContextScope scope;
        first = SessionContext::GetCurrent();
    });
    OnWorkerThread([&] {
        ThreadContextScope scope;
        second = SessionContext::GetCurrent();
    });
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
}

TEST(ThreadContext, ScopeCleansUpAtItsEnd)
{
    OnWorkerThread([] {
        {
            // The inner block ends the scope before the final check. Extended info is applied as
            // well, to show that it does not keep the contexts alive.
            ThreadContextScope scope;
            EXPECT_TRUE(ThreadContext::HasThreadContext());
            scope.SetExtendedContextInfo(false, false);
        }
        EXPECT_FALSE(ThreadContext::HasThreadContext());
    });
}

TEST(ThreadContext, ExtendedContextInfoReplacesTheEarlierOne)
{
    OnWorkerThread([] {
        ThreadContextScope scope;
        SessionContext::GetMutable().SetSessionId(TString(u"S1"));
        SessionContext::GetMutable().SetSiteName(TString(u"site"));
        scope.SetExtendedContextInfo(false, false);
        ASSERT_TRUE(ThreadContext::Get().GetAppliedContextInfo());
        EXPECT_EQ(ThreadContext::Get().GetAppliedContextInfo()->front(), TString(u"S1"));

        // The second call takes the session as it is now, not what the first call applied.
        SessionContext::GetMutable().SetSessionId(TString(u"S2"));
        scope.SetExtendedContextInfo(false, false);
        ASSERT_TRUE(ThreadContext::Get().GetAppliedContextInfo());
        // The whole list is compared, with the session id first and the site name last, so a
        // leftover S1 or an appended second set would show.
        EXPECT_EQ(*ThreadContext::Get().GetAppliedContextInfo(),
            (std::vector<TString>{TString(u"S2"), TString(), TString(u"site")}));
    });
}

TEST(ThreadContext, ExtendedContextInfoWithContextsKeepsThem)
{
    OnWorkerThread([] {
        ThreadContextScope scope;
        RefCntPtr<SessionContext> session = SessionContext::GetCurrent();
        // With both arguments true the thread keeps the very same session object and not an equal
        // copy, which is why the pointers are compared.
        scope.SetExtendedContextInfo(true, true);
        EXPECT_EQ(SessionContext::GetCurrent(), session);
        EXPECT_TRUE(ThreadContext::Get().HasProcessContext());
    });
}

} // namespace
