/*
 * Checks how connections are lent and taken back, with the fake factory in place of real sign-ins.
 * ConnectionObjectPool is the plain queue, which throws when empty; ConnectionPool signs a
 * connection in at each loan and makes a borrower wait when none is idle. Dropping a handle is
 * what returns a connection, so the scopes and resets in these tests decide the order of events.
 */
#include "sync/connection/ConnectionPool.h"

#include "tests/sync/connection/FakeConnectionFactory.h"
#include "tests/sync/core/LogCapture.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace VizoRuze;
using CorTest::FakeConnectionFactory;
using CorTest::FakeTokenLogin;

// Works for token logins only: the field is dereferenced without a check.
TString AuthorizationIdOf(const Connection &connection)
{
    return connection.GetClientLoginInformation()
        ->GetAuthorization()
        ->GetField(AuthorizationData::AUTHORIZATION_ID)
        ->Get();
}

// The factory is shared with the pool, so a test can read its count or make it refuse midway. The
// pool sits behind a pointer so that a test can destroy it while handles or waiters remain.
class ObjectPoolTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeConnectionFactory> factory = std::make_shared<FakeConnectionFactory>();
    std::unique_ptr<ConnectionPool> pool = std::make_unique<ConnectionPool>(factory);

    // Adds connections that have a login but no platform connection yet. The order of the ids is
    // the order in which they are first lent.
    void Fill(std::initializer_list<const char16_t *> authorizationIds)
    {
        for (const char16_t *id : authorizationIds)
            pool->Add(std::make_unique<Connection>(FakeTokenLogin(id)));
    }
};

TEST(ObjectPool, LendsFirstInFirstOutAndRefusesAnEmptyPool)
{
    ConnectionObjectPool pool;
    for (const char16_t *id : {u"a", u"b", u"c"})
        pool.Add(std::make_unique<Connection>(FakeTokenLogin(id)));
    std::string order;
    // The handle dies at the end of each round, so the queue goes from abc to bca to cab and back
    // to abc, and the five loans read abcab.
    for (int loan = 0; loan < 5; ++loan) {
        ConnectionHandle handle = pool.Acquire();
        order += AuthorizationIdOf(*handle).toUtf8();
    }
    EXPECT_EQ(order, "abcab") << "a returned connection goes to the back";
    ConnectionObjectPool empty;
    try {
        empty.Acquire();
        FAIL() << "an empty pool lent something";
    } catch (const std::out_of_range &exception) {
        EXPECT_STREQ(exception.what(), "Cannot acquire object from an empty pool.");
    }
}

TEST_F(ObjectPoolTest, SignsInAgainAtEveryLoanAndIdlesReturnedConnections)
{
    // With a single connection, the inner scope has to end before the second loan, or that Acquire
    // would wait for a return that never comes.
    Fill({u"a"});
    {
        ConnectionHandle handle = pool->Acquire(Duration());
        EXPECT_TRUE(handle->HasWorkgroupConnection());
        EXPECT_EQ(
            handle->GetClientLoginInformation()->GetAuthorization()->GetAuthorizationValue().toUtf8(), "access-1");
    }
    ConnectionHandle again = pool->Acquire(Duration());
    EXPECT_EQ(factory->signIns, 2);
    EXPECT_EQ(again->GetClientLoginInformation()->GetAuthorization()->GetAuthorizationValue().toUtf8(), "access-2");
}

TEST_F(ObjectPoolTest, ThirdBorrowerOfTwoConnectionsWaitsForAReturnedOne)
{
    Fill({u"a", u"b"});
    ConnectionHandle first = pool->Acquire(Duration());
    ConnectionHandle second = pool->Acquire(Duration());
    // Only for comparing addresses later. The object outlives the handle because releasing it
    // gives the connection back to the pool.
    Connection *firstConnection = first.get();
    auto third = std::async(std::launch::async, [this] { return pool->Acquire(Duration()); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // The second handle is still held, so this return is the only thing that can satisfy the third
    // borrower.
    first.reset();
    ConnectionHandle thirdHandle = third.get();
    ASSERT_TRUE(thirdHandle);
    EXPECT_EQ(thirdHandle.get(), firstConnection) << "the waiter gets the connection that came back";
    EXPECT_EQ(AuthorizationIdOf(*thirdHandle).toUtf8(), "a");
}

TEST_F(ObjectPoolTest, WaiterGetsAnEmptyHandleWhenThePoolIsDestroyed)
{
    auto waiter = std::async(std::launch::async, [this] { return pool->Acquire(Duration()); });
    // Makes sure the borrower is really waiting before the pool goes away; otherwise the test
    // would not cover waking a waiter.
    while (pool->GetWaitingCount() == 0)
        std::this_thread::yield();
    pool.reset();
    EXPECT_FALSE(waiter.get());
}

TEST_F(ObjectPoolTest, HandleReleasedAfterItsPoolIsGoneDestroysItsConnection)
{
    Fill({u"a"});
    ConnectionHandle handle = pool->Acquire(Duration());
    // The connection holds the only lasting reference to its login, so an expired weak pointer
    // shows that the connection was destroyed.
    std::weak_ptr<ClientLoginInformation> login = handle->GetClientLoginInformation();
    pool.reset();
    handle.reset();
    EXPECT_TRUE(login.expired());
}

TEST_F(ObjectPoolTest, FailedSignInKeepsThePoolSizeAndLeavesNoAccessToken)
{
    // Kept outside the pool so the login can be looked at after the failure. It starts with
    // access-0, which the failed loan must clear.
    const auto loginA = FakeTokenLogin(u"a");
    pool->Add(std::make_unique<Connection>(loginA));
    Fill({u"b"});
    factory->refuse = true;
    EXPECT_THROW(pool->Acquire(Duration()), DataSyncException);
    EXPECT_EQ(pool->Size(), 2u);
    EXPECT_TRUE(loginA->GetAuthorization()->GetAuthorizationValue().isEmpty());
    factory->refuse = false;
    // The queue was a, b; the failed loan moved a behind b, so this loan gets b and the next one
    // gets a.
    ConnectionHandle second = pool->Acquire(Duration());
    ConnectionHandle failed = pool->Acquire(Duration());
    EXPECT_EQ(AuthorizationIdOf(*failed).toUtf8(), "a") << "the refused connection went to the back";
    // Size counts only idle connections: both are lent out now, so it is 0.
    EXPECT_EQ(pool->Size(), 0u);
    failed.reset();
    ConnectionObjectPool::Handle unpooled(new Connection(FakeTokenLogin(u"c")), ConnectionReturnHandler());
    std::weak_ptr<ClientLoginInformation> unpooledLogin = unpooled->GetClientLoginInformation();
    unpooled.reset();
    EXPECT_TRUE(unpooledLogin.expired()) << "a handle without a pool destroys its connection";
}

TEST_F(ObjectPoolTest, ReturnedConnectionHoldsNoAccessToken)
{
    Fill({u"a"});
    // Holding the login keeps it readable once the handle has gone and the connection is back in
    // the pool.
    std::shared_ptr<ClientLoginInformation> login;
    {
        ConnectionHandle handle = pool->Acquire(Duration());
        login = handle->GetClientLoginInformation();
        EXPECT_FALSE(login->GetAuthorization()->GetAuthorizationValue().isEmpty());
    }
    EXPECT_TRUE(login->GetAuthorization()->GetAuthorizationValue().isEmpty());
    // The refresh token must survive the return, since the next loan needs it to sign in again.
    EXPECT_EQ(login->GetAuthorization()->GetField(AuthorizationData::REFRESH_TOKEN)->Get().toUtf8(), "refresh");
}

} // namespace
