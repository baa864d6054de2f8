/*
 * Checks how a Connection guards, creates and drops the workgroup connection it holds. One helper
 * turns a thrown error into text for exact comparison, the other builds a workgroup connection to
 * a local port where no service is expected to answer. The tests take a Connection through its
 * states: without a workgroup connection, signed in, reset, and filled from another object. Where
 * log lines are counted, the capture is declared before the objects under test, because the
 * expected warning appears while they are destroyed.
 */
#include "sync/connection/Connection.h"
#include "sync/connection/SAMLConnection.h"

#include "tests/sync/connection/FakeConnectionFactory.h"
#include "tests/sync/core/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
using CorTest::FakeTokenLogin;

// The catalogue's text of a (0, code) failure.
std::string FailureOf(const std::function<void()> &call)
{
    // Gives "category/message", for example "0/The connection can not be null.", or "ok" when
    // nothing is thrown. Exceptions that are no DataSyncException pass through to the test.
    try {
        call();
        return "ok";
    } catch (const DataSyncException &exception) {
        return std::to_string(exception.GetCategory()) + "/" + exception.GetMessage().toUtf8();
    }
}

RefCntPtr<WorkgroupConnection> Unreachable()
{
    // The connection is handed the authenticator's address, so the object is static and outlives
    // the connections built here.
    static NoDlgWorkgroupAuthenticator authenticator;
    return RefCntPtr<WorkgroupConnection>(
        new WorkgroupConnection(TString(u"https://127.0.0.1:9"), &authenticator, TString(), true));
}

TEST(PooledConnection, RefusesEmptyPartsWithTheirCodes)
{
    CorTest::LogCapture log;
    EXPECT_EQ(FailureOf([] { Connection connection(ClientLoginInformation::Ptr{}); }),
        "0/The client login information can not be null.");
    EXPECT_EQ(FailureOf([] { Connection connection(FakeTokenLogin(u"a"), RefCntPtr<WorkgroupConnection>()); }),
        "0/The Workgroup Connection can not be null.");
    Connection connection(FakeTokenLogin(u"a"));
    EXPECT_EQ(FailureOf([&] { connection.Assign(nullptr); }), "0/The connection can not be null.");
    EXPECT_EQ(FailureOf([&] { connection.GetWorkgroupConnection(); }), "0/The Workgroup Connection can not be null.");
    EXPECT_FALSE(connection.HasWorkgroupConnection()) << "the failed request changed nothing";
}

TEST(PooledConnection, SignsInOnFirstUseOnceAndTriesAgainAfterAFailure)
{
    int calls = 0;
    bool fail = true;
    Connection connection(
        [&]() {
            // Counted before the throw, so the failed attempt is included: one failure plus one
            // success gives the expected 2, and the repeated request afterwards adds nothing.
            ++calls;
            if (fail)
                throw CorvaneException(TString(u"unreachable"));
            return Unreachable();
        },
        FakeTokenLogin(u"a"));
    EXPECT_THROW(connection.GetWorkgroupConnection(), CorvaneException);
    EXPECT_FALSE(connection.HasWorkgroupConnection());
    fail = false;
    const RefCntPtr<WorkgroupConnection> first = connection.GetWorkgroupConnection();
    EXPECT_EQ(connection.GetWorkgroupConnection(), first);
    EXPECT_EQ(calls, 2);
}

TEST(PooledConnection, ResetWipesTheAccessTokenAndKeepsTheRefreshToken)
{
    CorTest::LogCapture log;
    Connection connection(FakeTokenLogin(u"a"), Unreachable());
    connection.Reset();
    const AuthorizationData &authorization = *connection.GetClientLoginInformation()->GetAuthorization();
    EXPECT_TRUE(authorization.GetAuthorizationValue().isEmpty());
    EXPECT_EQ(authorization.GetField(AuthorizationData::REFRESH_TOKEN)->Get().toUtf8(), "refresh");
    EXPECT_FALSE(connection.HasWorkgroupConnection());
    // This connection was built around a ready workgroup connection, without a sign-in function,
    // so after the reset it has no means of getting a new one.
    EXPECT_EQ(FailureOf([&] { connection.GetWorkgroupConnection(); }), "0/The Workgroup Connection can not be null.");
}

TEST(PooledConnection, AssignTakesTheOthersSignedInState)
{
    Connection idle(FakeTokenLogin(u"a"));
    const auto fresh = FakeTokenLogin(u"a");
    const RefCntPtr<WorkgroupConnection> signedIn = Unreachable();
    idle.Assign(std::make_unique<Connection>(fresh, signedIn));
    EXPECT_EQ(idle.GetClientLoginInformation(), fresh);
    EXPECT_EQ(idle.GetWorkgroupConnection(), signedIn);
}

TEST(PooledConnection, DroppingASignInWhileTheServiceIsUnreachableLogsOneWarning)
{
    CorTest::LogCapture log;
    {
        auto saml = std::make_shared<SAMLConnection>(
            TString(u"Marketing"), std::make_unique<Connection>(FakeTokenLogin(u"a"), Unreachable()));
        EXPECT_EQ(saml->GetName().toUtf8(), "Marketing");
    }
    const auto warnings = log.Lines("warn");
    ASSERT_EQ(warnings.size(), 1u) << log.Text();
    // What follows the prefix is the transport's own error text, which can differ between systems,
    // so just the start is compared.
    EXPECT_EQ(warnings[0].rfind("Failed to revoke the connection due to the following error: ", 0), 0u) << warnings[0];
}

} // namespace
