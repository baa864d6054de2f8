#include "sync/connection/ConnectionFactory.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TNetworkAccessManager.h"
#include "sync/config/ProxyServer.h"
#include "sync/connection/Connection.h"
#include "sync/connection/SAMLConnection.h"
#include "sync/core/SecureString.h"

#include "tests/sync/connection/ConnectionTestSupport.h"
#include "tools/hosted-standin/ServiceRoutes.h"

#include <QNetworkProxy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VizoRuze;
using CorStandin::ScriptedReply;
using CorTest::ServiceEnvironment;

// Put in front of each endpoint path, both when a reply is scripted and when recorded requests are
// matched, so the two agree on the full path.
const std::string kPlatform = CorStandin::kPlatformBasePath;

// The factory is built from environment.storage, so environment has to stay declared above it:
// members are constructed in declaration order and destroyed in reverse.
class ConnectionFactoryTest : public ::testing::Test
{
protected:
    ServiceEnvironment environment;
    ConnectionFactory factory{environment.storage};

    // Counts recorded requests whose path equals the base path plus the given one. The match is
    // exact, so a longer path below the same endpoint does not count.
    size_t RequestsTo(const std::string &path)
    {
        size_t count = 0;
        for (const auto &request : environment.transport.Standin().Requests())
            count += request.path == kPlatform + path ? 1 : 0;
        return count;
    }
};

TEST_F(ConnectionFactoryTest, MapsTheConfiguredProxyProtocolToThePlatformsProxyType)
{
    struct Case
    {
        uint32_t protocol;
        QNetworkProxy::ProxyType type;
    };
    // Protocol 2 is SOCKS5: an HTTP-type proxy there made every platform sign-in fail.
    const Case cases[] = {{ProxyServer::PROTOCOL_HTTP, QNetworkProxy::HttpProxy},
        {ProxyServer::PROTOCOL_SOCKS5, QNetworkProxy::Socks5Proxy}};
    // Each case builds its own factory and goes through ConfigureProxy, then reads the result back
    // from the global places the platform layer uses: the custom proxy and AppConfig.
    for (const Case &testCase : cases) {
        ConnectionFactory configured(environment.storage);
        TString password(u"proxy-secret");
        configured.ConfigureProxy(std::make_shared<ProxyServer>(
            TString(u"127.0.0.1"), 3128, testCase.protocol, TString(u"proxy-user"), SecureString::Make(password)));
        const auto installed = TNetworkAccessManager::GetCustomProxy();
        // Asserted rather than expected, because the lines below dereference the installed proxy.
        ASSERT_TRUE(installed);
        EXPECT_EQ(installed->type(), testCase.type) << testCase.protocol;
        EXPECT_EQ(installed->port(), 3128);
        EXPECT_EQ(installed->user().toStdString(), "proxy-user");
        // The credentials have to arrive twice, on the proxy object and in AppConfig; checking one
        // would not show that the other was set.
        EXPECT_EQ(AppConfig::GetInstance().GetProxyUsername().toUtf8(), "proxy-user");
        EXPECT_EQ(AppConfig::GetInstance().GetProxyPassword().toUtf8(), "proxy-secret");
        // The custom proxy outlives the factory that set it. Without clearing it, the next case
        // could pass its first assertion on the proxy left by this one.
        TNetworkAccessManager::SetCustomProxy(nullptr);
    }
}

TEST_F(ConnectionFactoryTest, WithoutAProxyServerNameTheSystemProxysCredentialsReachThePlatform)
{
    // Replaces the lookup of the system proxy, so the result does not depend on the settings of
    // the machine running the test.
    TNetworkProxy::SetSystemProxySourceForTesting([](const TString &) {
        return TNetworkProxy(
            TNetworkProxy::HttpProxy, TString(u"127.0.0.1"), 8080, TString(u"sys-user"), TString(u"sys-password"));
    });
    // Constructing the factory is enough to pass the system proxy's credentials on; ConfigureProxy
    // is not called here. No custom proxy may appear, since the system one stays in charge.
    ConnectionFactory configured(environment.storage);
    EXPECT_FALSE(TNetworkAccessManager::GetCustomProxy());
    EXPECT_EQ(AppConfig::GetInstance().GetProxyUsername().toUtf8(), "sys-user");
    // With no system proxy, a new factory must overwrite the earlier credentials with empty ones,
    // or sys-user would stay in AppConfig from the factory above.
    environment.transport.SetSystemProxy(std::nullopt);
    ConnectionFactory withoutSystemProxy(environment.storage);
    EXPECT_TRUE(AppConfig::GetInstance().GetProxyUsername().isEmpty());
    EXPECT_TRUE(AppConfig::GetInstance().GetProxyPassword().isEmpty());
}

TEST(ConnectionFactoryTimeouts, ReachThePlatformInWholeMillisecondsAndInfiniteAsZero)
{
    struct Case
    {
        Duration duration;
        uint32_t milliseconds;
    };
    // 900 seconds become 900000 ms, and 1999 microseconds are cut down to 1 ms, not rounded to 2.
    // The largest 64-bit microsecond count is about 9.2e15 ms, far beyond 32 bits, and must give 0
    // like infinity instead of a wrapped number.
    const Case cases[] = {{boost::posix_time::seconds(900), 900000u}, {boost::posix_time::microseconds(1999), 1u},
        {boost::posix_time::pos_infin, 0u}, {boost::posix_time::microseconds(std::numeric_limits<int64_t>::max()), 0u}};
    for (const Case &testCase : cases)
        EXPECT_EQ(ConnectionFactory::ToPlatformMilliseconds(testCase.duration), testCase.milliseconds);
}

TEST_F(ConnectionFactoryTest, TokenSignInStoresTheRotatedTokensBeforeHandingTheConnectionOut)
{
    const auto login = environment.IssueTokenLogin(u"client", u"authorization-1");
    // Read before the sign-in, because the factory writes the rotated tokens into this same login
    // object and the issued value would be gone afterwards.
    const TString issuedRefresh = ServiceEnvironment::Text(login, AuthorizationData::REFRESH_TOKEN);
    environment.Log();
    const auto connection = factory.CreateConnection(boost::posix_time::seconds(900), login);
    ASSERT_TRUE(connection->HasWorkgroupConnection());
    // The 900 seconds given to CreateConnection show up as milliseconds on the platform
    // connection.
    EXPECT_EQ(connection->GetWorkgroupConnection()->GetOperationTimeout(), 900000u);
    // The login was issued without an access token, so the one read here can only come from the
    // sign-in.
    const TString accessToken = ServiceEnvironment::Text(login, AuthorizationData::ACCESS_TOKEN);
    EXPECT_EQ(connection->GetWorkgroupConnection()->GetAccessToken(), accessToken);
    const TString refreshToken = ServiceEnvironment::Text(login, AuthorizationData::REFRESH_TOKEN);
    EXPECT_NE(refreshToken, issuedRefresh);
    EXPECT_TRUE(environment.Standin().Model().IsRefreshTokenSpent(issuedRefresh.toUtf8()));

    // The test never saves the login itself, so a stored set proves that the factory wrote it. It
    // must hold the new refresh token: the issued one is spent, and a store still holding it could
    // not sign in again.
    std::vector<ClientLoginInformation::Ptr> stored;
    ASSERT_TRUE(environment.storage->LoadConnectionTokens(TString(u"client"), stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(ServiceEnvironment::Text(stored[0], AuthorizationData::REFRESH_TOKEN), refreshToken);
    const auto infoLines = environment.Log().Lines("info");
    EXPECT_EQ(std::count(infoLines.begin(), infoLines.end(), "Log in to Server successfully."), 1);
    EXPECT_EQ(environment.Log().Text().find(accessToken.toUtf8()), std::string::npos);
    // The token set names the stand-in by another host name: the sign-in went to the pod.
    bool reachedThePod = false;
    // Looks for a refresh request whose Host header begins with localhost:, since rfind with
    // position 0 is a prefix test. Other requests may be recorded too, so one match is enough.
    for (const auto &request : environment.Standin().Requests())
        reachedThePod |=
            request.path == kPlatform + "/auth/refresh" && request.Header("Host").rfind("localhost:", 0) == 0;
    EXPECT_TRUE(reachedThePod);
}

// The tray and the service of one user each hold the stored token sets in memory from their start,
// and every sign-in spends the set it signs in with. A copy another holder has already rotated must
// sign in with the stored successor, not be taken for a client the service forgot (which signs the
// user out everywhere); holders rotating at the same time must not spend one token twice.
TEST_F(ConnectionFactoryTest, AStaleCopyOfATokenSetSpentByAnotherHolderSignsInWithTheStoredSuccessor)
{
    const auto issued = environment.IssueTokenLogin(u"client", u"authorization-1");
    // Saved before anyone rotates, so the store already knows the set when the first holder
    // replaces it with a successor.
    environment.storage->SaveConnectionToken(TString(u"client"), issued);
    constexpr size_t kHolders = 4;
    // Going through JSON gives each holder its own login object. Sharing the pointer would let one
    // holder's rotation update the others, and no copy would ever be stale.
    std::vector<ClientLoginInformation::Ptr> copies;
    for (size_t index = 0; index < kHolders; ++index)
        copies.push_back(ClientLoginInformation::FromJsonText(issued->ToJsonText()));
    // Spends the issued token first, which leaves copies 1 to 3 stale. Copy 1 then signs in alone,
    // so when the threads start, copies 2 and 3 are two rotations behind the store.
    ConnectionFactory otherHolder(environment.storage);
    ASSERT_TRUE(otherHolder.CreateConnectionWithDefaultTimeout(copies[0])->HasWorkgroupConnection());

    // The same in turn, then from threads at once.
    EXPECT_EQ(CorTest::OutcomeOf([&] { factory.CreateConnectionWithDefaultTimeout(copies[1]); }), "ok");
    // Sized up front so that each thread writes only its own element and needs no lock; the
    // strings are read after the joins. Element 0 stays empty because copy 0 has already signed
    // in.
    std::vector<std::string> outcomes(kHolders);
    std::vector<std::thread> holders;
    for (size_t index = 1; index < kHolders; ++index)
        holders.emplace_back([&, index] {
            outcomes[index] = CorTest::OutcomeOf([&] { factory.CreateConnectionWithDefaultTimeout(copies[index]); });
        });
    for (std::thread &holder : holders)
        holder.join();
    for (size_t index = 1; index < kHolders; ++index)
        EXPECT_EQ(outcomes[index], "ok") << index;

    std::vector<ClientLoginInformation::Ptr> stored;
    ASSERT_TRUE(environment.storage->LoadConnectionTokens(TString(u"client"), stored));
    ASSERT_EQ(stored.size(), 1u);
    // Whichever thread finished last, the store must end with a refresh token that still works. A
    // spent one would mean that an older result had overwritten a newer one.
    const TString storedRefresh = ServiceEnvironment::Text(stored[0], AuthorizationData::REFRESH_TOKEN);
    EXPECT_FALSE(environment.Standin().Model().IsRefreshTokenSpent(storedRefresh.toUtf8()))
        << "the stored set is the one the last sign-in got";
}

// The tray's engine and the service's share the store: a rotation whose reply is slow holds only
// its own set. The other engine's sign-in with another set goes on at once; one with the same set
// waits no longer than the connect time-out and fails with the temporary error.
TEST_F(ConnectionFactoryTest, ASlowRotationHoldsOnlyItsOwnSetAndASignInWithThatSetWaitsAtMostTheConnectTimeOut)
{
    CorTest::ConfigurationText configuration = environment.transport.DefaultConfiguration();
    // One second is the wait the last sign-in below is measured against. It must stay well under
    // the 6 second reply delay, or a time-out could not be told from a rotation that simply
    // finished.
    configuration.connectTimeout = "00:00:01";
    environment.transport.WriteConfiguration(configuration);
    const auto slow = environment.IssueTokenLogin(u"client", u"authorization-1");
    const auto other = environment.IssueTokenLogin(u"client", u"authorization-2");
    environment.storage->SaveConnectionToken(TString(u"client"), slow);
    environment.storage->SaveConnectionToken(TString(u"client"), other);
    // A separate copy of the slow set, taken before its rotation starts, so that the second engine
    // really comes with the same unrotated token.
    const auto sameSet = ClientLoginInformation::FromJsonText(slow->ToJsonText());
    // Kept as a plain string because the handler recognises the slow request by it, while the
    // login's own token changes once the rotation succeeds.
    const std::string slowToken = ServiceEnvironment::Text(slow, AuthorizationData::REFRESH_TOKEN).toUtf8();
    CorStandin::HostedStandin &standin = environment.Standin();
    // Shared ownership lets the handler keep the flag alive by its own copy, whatever the lifetime
    // of this function's local variable.
    auto slowArrived = std::make_shared<std::atomic<bool>>(false);
    standin.ScriptHandler("POST", kPlatform + "/auth/refresh",
        [&standin, slowToken, slowArrived](const CorStandin::RecordedRequest &request) {
            // The reply is worked out from the model before the delay is added, so the service has
            // already handled the rotation while its caller still waits for the answer.
            ScriptedReply reply = CorStandin::AnswerFromModel(request, standin.Model());
            // Only the request carrying the slow token is held back. Refreshes of the other set
            // get their reply at once, so a delay seen there would come from the client side.
            if (request.body.find(slowToken) != std::string::npos) {
                reply.WithDelay(std::chrono::milliseconds(6000));
                slowArrived->store(true);
            }
            return reply;
        });

    std::string slowOutcome;
    std::thread slowEngine(
        [&] { slowOutcome = CorTest::OutcomeOf([&] { factory.CreateConnectionWithDefaultTimeout(slow); }); });
    const auto waitedSince = std::chrono::steady_clock::now();
    while (!slowArrived->load() && std::chrono::steady_clock::now() - waitedSince < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(slowArrived->load());

    // A second factory on the same storage stands for the other process; the store is what the two
    // have in common.
    ConnectionFactory otherEngine(environment.storage);
    const auto millisecondsOf = [](const std::function<void()> &body, std::string &outcome) {
        const auto started = std::chrono::steady_clock::now();
        outcome = CorTest::OutcomeOf(body);
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    std::string otherOutcome;
    // Under a second is possible only if this sign-in does not queue behind the 6 second reply.
    EXPECT_LT(millisecondsOf([&] { otherEngine.CreateConnectionWithDefaultTimeout(other); }, otherOutcome), 1000);
    EXPECT_EQ(otherOutcome, "ok");
    std::string sameOutcome;
    const auto sameWait = millisecondsOf([&] { otherEngine.CreateConnectionWithDefaultTimeout(sameSet); }, sameOutcome);
    EXPECT_EQ(sameOutcome, "error 11");
    // The lower bound shows that the call did wait for the one second time-out, with 100 ms of
    // slack. The upper bound of 4000 ms lies below the reply delay, so waiting for the slow
    // rotation to end would fail here.
    EXPECT_GE(sameWait, 900);
    EXPECT_LT(sameWait, 4000);

    // The outcome string is written by the thread, so it may be read only after the join.
    slowEngine.join();
    EXPECT_EQ(slowOutcome, "ok");
    // The store holds two sets for this client, so the slow one is looked up by its identity. The
    // sign-in that timed out must not have replaced or spoiled it.
    EXPECT_FALSE(standin.Model().IsRefreshTokenSpent(ServiceEnvironment::Text(
        environment.storage->LoadConnectionToken(TString(u"client"), slow->GetAuthorization()->GetIdentity()),
        AuthorizationData::REFRESH_TOKEN)
                                                         .toUtf8()))
        << "the stored set of the slow rotation is the one it got";
}

// A rotation whose request was cut before the service took it leaves the set marked; the next
// clean rotation clears the mark, in the login and in the store.
TEST_F(ConnectionFactoryTest, ACleanRotationAfterAnUnseenOneEndsUnmarkedInTheStore)
{
    const auto login = environment.IssueTokenLogin(u"client", u"authorization-1");
    environment.storage->SaveConnectionToken(TString(u"client"), login);
    // Taken once and used for both lookups, before and after the clean rotation, so the identity
    // has to stay the same when the tokens change.
    const TString identity = login->GetAuthorization()->GetIdentity();
    ScriptedReply cut;
    // Zero bytes means the connection drops before any part of a reply, so the client cannot tell
    // whether its token was spent.
    cut.dropAfterBytes = 0;
    environment.Standin().Script("POST", kPlatform + "/auth/refresh", cut);
    EXPECT_EQ(CorTest::OutcomeOf([&] { factory.CreateConnectionWithDefaultTimeout(login); }), "error 11");
    ASSERT_TRUE(environment.storage->LoadConnectionToken(TString(u"client"), identity)->IsRotationUnfinished());

    // The same login object signs in again, now answered by the model. Its refresh token is still
    // good because the cut request never got that far.
    environment.Standin().ClearScripts();
    EXPECT_EQ(CorTest::OutcomeOf([&] { factory.CreateConnectionWithDefaultTimeout(login); }), "ok");
    EXPECT_FALSE(login->IsRotationUnfinished());
    EXPECT_FALSE(environment.storage->LoadConnectionToken(TString(u"client"), identity)->IsRotationUnfinished());
}

TEST_F(ConnectionFactoryTest, TokenSignInRefusalsBecomeNotFoundOnlyFor401And404)
{
    struct Case
    {
        unsigned status;
        std::string outcome;
    };
    // Only 401 and 404 say that the service no longer knows the client. A 403 or 500 must stay the
    // general error, so that a passing refusal is not taken for a lost registration.
    const Case cases[] = {{401, "not-found 3"}, {404, "not-found 3"}, {403, "error 11"}, {500, "error 11"}};
    for (const Case &testCase : cases) {
        environment.Standin().Script(
            "POST", kPlatform + "/auth/refresh", ScriptedReply::ServiceError(testCase.status, "Refused", "refused"));
        const auto login = CorTest::MakeLogin(u"client", u"authorization-1", u"refresh-1");
        login->GetAuthorization()->SetField(AuthorizationData::SERVER_POD,
            SecureString::MakeFromCopy(TString::fromUtf8(environment.transport.Https(""))));
        EXPECT_EQ(CorTest::OutcomeOf([&] { factory.CreateConnectionWithDefaultTimeout(login); }), testCase.outcome)
            << testCase.status;
    }
}

TEST_F(ConnectionFactoryTest, UserCredentialsSignInOnFirstUseWithOnlyADigestOfTheSessionInTheLog)
{
    const auto connection =
        factory.CreateConnection(boost::posix_time::seconds(30), ServiceEnvironment::DemoCredentialsLogin(u"client"));
    // With a user name and password the sign-in is put off until the platform connection is first
    // asked for, which is why the request count is checked before that call.
    EXPECT_EQ(environment.Standin().RequestCount(), 0u) << "making the connection contacts nobody";
    const RefCntPtr<WorkgroupConnection> signedIn = connection->GetWorkgroupConnection();
    EXPECT_EQ(RequestsTo("/auth/signin"), 1u);
    const TString sessionId = signedIn->GetSessionId();
    ASSERT_FALSE(sessionId.isEmpty());
    Logger::LogInfo(TString(u"after sign-in"));
    const std::string log = environment.Log().Text();
    EXPECT_EQ(log.find(sessionId.toUtf8()), std::string::npos) << "the session id is a bearer secret";
    // Log lines after the sign-in name the session by an 8 character digest. It lets lines of one
    // session be matched up without writing the id itself.
    const std::string prefix =
        "[sessionId=" + ConnectionFactory::SessionIdForLog(sessionId).toUtf8() + " site=Marketing]";
    EXPECT_NE(log.find(prefix + " after sign-in"), std::string::npos) << log;
    EXPECT_EQ(ConnectionFactory::SessionIdForLog(sessionId).size(), 8u);
    // The second call must return the same object and send no further sign-in request, so the
    // first result is kept.
    EXPECT_EQ(connection->GetWorkgroupConnection(), signedIn) << "signed in once";
    EXPECT_EQ(RequestsTo("/auth/signin"), 1u);
}

TEST_F(ConnectionFactoryTest, RefusesAuthorizationOfNeitherKindAndAWrongPassword)
{
    // A login without any authorization is refused while the connection is being made, unlike the
    // wrong password below, which shows up only on first use.
    auto empty = std::make_shared<ClientLoginInformation>();
    EXPECT_EQ(CorTest::OutcomeOf([&] { factory.CreateConnectionWithDefaultTimeout(empty); }), "error 20");
    auto wrong = ServiceEnvironment::DemoCredentialsLogin(u"client");
    wrong->GetAuthorization()->SetField(AuthorizationData::USER_PASSWORD, SecureString::MakeFromCopy(TString(u"no")));
    const auto connection = factory.CreateConnectionWithDefaultTimeout(wrong);
    EXPECT_THROW(connection->GetWorkgroupConnection(), AuthenticationException)
        << "the closure's failures reach the caller as the platform raised them";
}

TEST_F(ConnectionFactoryTest, DroppedSignInConnectionRevokesItsRefreshToken)
{
    const auto login = environment.IssueTokenLogin(u"client", u"authorization-1");
    auto connection = factory.CreateConnectionWithDefaultTimeout(login);
    // Read after the sign-in to get the rotated token. The issued one is already spent, so
    // checking that would prove nothing about the revocation.
    const std::string refreshToken = ServiceEnvironment::Text(login, AuthorizationData::REFRESH_TOKEN).toUtf8();
    auto saml = std::make_shared<SAMLConnection>(TString(u"Marketing"), std::move(connection));
    EXPECT_FALSE(environment.Standin().Model().IsRefreshTokenSpent(refreshToken));
    // The SAML connection owns the moved-in connection, and destroying it without further use must
    // revoke the token. The model is asked right afterwards, so the revocation has to be complete
    // when reset returns.
    saml.reset();
    EXPECT_TRUE(environment.Standin().Model().IsRefreshTokenSpent(refreshToken));
    EXPECT_TRUE(environment.Log().Lines("warn").empty()) << environment.Log().Text();
}

} // namespace
