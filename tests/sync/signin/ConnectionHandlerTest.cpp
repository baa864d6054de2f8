#include "sync/signin/ConnectionHandler.h"

#include "platform/corcore/CancelMgr.h"
#include "sync/config/ConnectionPoolSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/hosted/UserCredentials.h"

#include "tests/sync/signin/SignInTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace VizoRuze;
using CorStandin::ScriptedReply;
using CorTest::HandlerEnvironment;
using CorTest::ServiceEnvironment;

const std::string kPlatform = CorStandin::kPlatformBasePath;

std::string RefreshOf(const ClientLoginInformation::Ptr &login)
{
    return ServiceEnvironment::Text(login, AuthorizationData::REFRESH_TOKEN).toUtf8();
}

bool IsLive(const std::vector<std::string> &live, const std::string &token)
{
    return std::find(live.begin(), live.end(), token) != live.end();
}

class ConnectionHandlerTest : public ::testing::Test
{
protected:
    // A database password, which only the log-out that deletes every credential takes.
    void KeepADatabasePassword()
    {
        // Makes ds1 the one data source the storage is told about, under the same name the
        // password is saved with.
        environment.storage->SetKnownDataSourceUriProvider([] { return std::set<TString>{TString(u"ds1")}; });
        environment.storage->SaveDataSourceCredentials(TString(u"ds1"),
            UserCredentials::MakeUnique(
                SecureString::MakeFromCopy(TString(u"db")), SecureString::MakeFromCopy(TString(u"pw"))));
    }

    // Still signed in with everything kept, and every stored set one the service accepts.
    void ExpectStillSignedInWithEveryStoredSetLive(size_t liveSets)
    {
        // Expects no signal at all since the last TakeSignals, so the caller must have emptied the
        // signals after signing in.
        EXPECT_EQ(environment.TakeSignals(), "");
        AuthorizationData::TYPE type;
        EXPECT_TRUE(environment.storage->GetStoredAuthorizationType(type)) << "the login was deleted";
        EXPECT_TRUE(environment.storage->HasDataSourceCredentials(TString(u"ds1")))
            << "the database password was deleted";
        const auto live = environment.LiveRefreshTokens();
        const auto stored = environment.StoredTokens();
        // One stored set for each of the five connections in the pool: the damaged set must have
        // been replaced, not dropped.
        EXPECT_EQ(stored.size(), 5u);
        for (const auto &login : stored) {
            EXPECT_TRUE(IsLive(live, RefreshOf(login))) << "a stored refresh token is not the stand-in's current one";
            EXPECT_FALSE(login->IsRotationUnfinished()) << "a set that rotated since is still marked";
        }
        // The caller counts the live sets before the damage. A replacement adds one set, so an
        // equal count means that the lost one was given up at the service.
        EXPECT_EQ(live.size(), liveSets) << "the lost set is still live at the service";
    }

    HandlerEnvironment environment;
    // Refers into the environment and must therefore be declared after it.
    ConnectionHandler &handler = *environment.handler;
};

// Checks that rotation and storage stay in step: whatever the service rotates during a loan must
// be in the store afterwards, or a restart would begin with spent tokens.
TEST_F(ConnectionHandlerTest, FillsThePoolAtRegistrationAndKeepsEveryStoredTokenCurrentOverManyLoans)
{
    const auto saml = environment.SignInAndFillPool();
    const uint32_t configured = DataSyncConfiguration::GetInstance()
                                    ->GetServiceConnectionSettings()
                                    ->GetConnectionPoolSettings()
                                    ->GetDefaultSize();
    EXPECT_EQ(handler.GetPoolSize(), configured);
    ASSERT_EQ(environment.StoredTokens().size(), configured);
    // Two connections are out at the same time and go back at the end of each turn, which makes 24
    // loans in all, more than the pool has connections.
    for (int loan = 0; loan < 12; ++loan) {
        ConnectionHandle first;
        ConnectionHandle second;
        handler.AcquireConnectionWithDefaultTimeout(first);
        handler.AcquireConnectionWithDefaultTimeout(second);
        ASSERT_TRUE(first && second);
        EXPECT_FALSE(first->GetClientLoginInformation()->GetAuthorization()->GetAuthorizationValue().isEmpty());
    }
    // Fetched after the loans, so a rotation that did not reach the storage would show up as a
    // stored token missing from this list.
    const auto live = environment.LiveRefreshTokens();
    for (const auto &stored : environment.StoredTokens())
        EXPECT_TRUE(IsLive(live, RefreshOf(stored))) << "a stored refresh token is not the stand-in's current one";

    // A restart fills the pool from what is stored.
    ConnectionHandler restarted(environment.storage, nullptr);
    // A second handler on the same storage that never signs in itself, as after a restart of the
    // program.
    restarted.Start();
    EXPECT_EQ(restarted.GetAuthorizationType(), AuthorizationData::AUTHORIZATION_TOKENS);
    EXPECT_EQ(restarted.GetPoolSize(), configured);
}

// With user credentials there are no token sets to share, so each loan gets a connection of its
// own that contacts the service when it is first used.
TEST_F(ConnectionHandlerTest, StartWithStoredUserCredentialsLendsUnpooledConnectionsThatSignInOnFirstUse)
{
    environment.storage->SaveClientLoginInformation(ServiceEnvironment::DemoCredentialsLogin(u"client"));
    handler.Start();
    EXPECT_EQ(handler.GetAuthorizationType(), AuthorizationData::USER_CREDENTIALS);
    EXPECT_FALSE(handler.HasPool());
    ConnectionHandle handle;
    handler.AcquireConnectionWithDefaultTimeout(handle);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->HasWorkgroupConnection());
    // Neither starting nor lending may send anything; the first request belongs to the call below.
    EXPECT_EQ(environment.Standin().RequestCount(), 0u);
    handle->GetWorkgroupConnection();
    EXPECT_EQ(environment.Standin().RequestCount(), 2u) << "authentication information, then the sign-in";
    // A weak pointer does not keep the login alive, so its expiry shows that giving the handle
    // back freed the connection and that nothing else still holds the login.
    std::weak_ptr<ClientLoginInformation> login = handle->GetClientLoginInformation();
    handle.reset();
    EXPECT_TRUE(login.expired()) << "destroyed, not pooled";
}

// Storage holds the login but no token sets for the pool. The handler takes its type from the
// login, has nothing to fill a pool with, and must report that instead of lending.
TEST_F(ConnectionHandlerTest, StartWithATokenLoginButNoPooledTokensRefusesToLend)
{
    environment.storage->SaveClientLoginInformation(CorTest::MakeLogin(u"client", u"authorization-1", u"refresh-1"));
    handler.Start();
    EXPECT_EQ(handler.GetAuthorizationType(), AuthorizationData::AUTHORIZATION_TOKENS);
    EXPECT_FALSE(handler.HasPool());
    ConnectionHandle handle;
    // Caught by hand because both the category and the text of the exception are checked.
    try {
        handler.AcquireConnectionWithDefaultTimeout(handle);
        FAIL() << "lent without a pool";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 11u);
        EXPECT_NE(exception.GetMessage().toUtf8().find("The connection pool is empty."), std::string::npos);
    }
}

// Separates replies that mean the service no longer knows the client from other refusals. Only the
// former may cost the user the login and the database password.
TEST_F(ConnectionHandlerTest, AForgottenTokenSetLogsOutWithAllCredentialsAndOnlyThen)
{
    // The status the refresh is refused with, and what must follow: the outcome of the borrow, the
    // signals sent, and whether the login is gone.
    struct Case
    {
        unsigned status;
        std::string outcome;
        std::string signals;
        bool loggedOut;
    };
    // 401 and 404 both end in a log-out followed by the not-found signal; 403 is reported as an
    // ordinary error and leaves everything in place.
    const Case cases[] = {{401, "not-found 3", "logged-out,not-found", true},
        {404, "not-found 3", "logged-out,not-found", true}, {403, "error 11", "", false}};
    for (const Case &testCase : cases) {
        // Each row signs in afresh, since the previous turn ended logged out.
        const auto saml = environment.SignInAndFillPool();
        KeepADatabasePassword();
        // Drops the signals of the sign-in, so that the comparison below sees just those of the
        // refused borrow.
        environment.TakeSignals();
        environment.Standin().Script(
            "POST", kPlatform + "/auth/refresh", ScriptedReply::ServiceError(testCase.status, "Refused", "refused"));
        ConnectionHandle handle;
        EXPECT_EQ(CorTest::OutcomeOf([&] { handler.AcquireConnectionWithDefaultTimeout(handle); }), testCase.outcome)
            << testCase.status;
        EXPECT_EQ(environment.TakeSignals(), testCase.signals) << testCase.status;
        AuthorizationData::TYPE type;
        EXPECT_EQ(environment.storage->GetStoredAuthorizationType(type), !testCase.loggedOut) << testCase.status;
        // Data source records are found through the stored login of their client.
        environment.storage->SaveClientLoginInformation(saml->GetConnection()->GetClientLoginInformation());
        EXPECT_EQ(environment.storage->HasDataSourceCredentials(TString(u"ds1")), !testCase.loggedOut);
        // The scripts go before the log-out, so that its own requests are answered by the model
        // and not by a leftover refusal.
        environment.Standin().ClearScripts();
        // Also needed after the 403 row, which is still signed in with its password stored.
        handler.LogOutAndDeleteAllCredentials();
    }
}

// Loses one rotation reply on the way. The handler knows that this rotation was left unfinished,
// so a later refusal of the same set must lead to a replacement and not to a log-out.
TEST_F(ConnectionHandlerTest, ARotationReplyCutShortNoLongerLogsOutAndDeletesEveryCredential)
{
    const auto saml = environment.SignInAndFillPool();
    ASSERT_EQ(handler.GetPoolSize(), 5u);
    KeepADatabasePassword();
    environment.TakeSignals();
    // Taken before the damage, as the number to come back to once the lost set has been replaced.
    const size_t liveSets = environment.LiveRefreshTokens().size();
    // The service rotates the first set it is asked to, but its reply is cut after 10 bytes of the
    // body: the pool keeps the spent refresh token, which the service refuses from then on.
    CorStandin::HostedStandin &standin = environment.Standin();
    // Captured by value, the shared counter lives as long as the scripted handler does, and being
    // atomic it may be changed from the thread that answers requests.
    auto answered = std::make_shared<std::atomic<int>>(0);
    standin.ScriptHandler(
        "POST", kPlatform + "/auth/refresh", [&standin, answered](const CorStandin::RecordedRequest &request) {
            // The model is asked first, so the service has already rotated the set when the reply
            // is cut; cutting alone would leave the old token valid.
            ScriptedReply reply = CorStandin::AnswerFromModel(request, standin.Model());
            // fetch_add returns the count before adding, so just the first request sees 0 and
            // loses its reply.
            if (answered->fetch_add(1) == 0)
                reply.dropAfterBodyBytes = 10;
            return reply;
        });
    std::vector<std::string> outcomes;
    // One more borrow than the pool has connections: the first fails on the cut reply and the
    // other five must succeed. Each handle goes back at the end of its turn.
    for (int borrow = 0; borrow < 6; ++borrow) {
        ConnectionHandle handle;
        outcomes.push_back(CorTest::OutcomeOf([&] { handler.AcquireConnectionWithDefaultTimeout(handle); }));
        if (handle) {
            EXPECT_FALSE(handle->GetClientLoginInformation()->GetAuthorization()->GetAuthorizationValue().isEmpty());
        }
    }
    // The cut reply is an ordinary error for the borrower who met it. No later borrower may see
    // the refusal of the spent token.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"error 11", "ok", "ok", "ok", "ok", "ok"}));
    // The set whose rotation went unseen was replaced: every stored set is one the service accepts.
    ExpectStillSignedInWithEveryStoredSetLive(liveSets);
    standin.ClearScripts();

    // A set that rotated cleanly and is then refused still means the service forgot the client.
    standin.Script("POST", kPlatform + "/auth/refresh", ScriptedReply::ServiceError(401, "Refused", "refused"));
    ConnectionHandle handle;
    // The same 401 that was survived above now logs out, because no set is marked as unfinished
    // any more.
    EXPECT_EQ(CorTest::OutcomeOf([&] { handler.AcquireConnectionWithDefaultTimeout(handle); }), "not-found 3");
    EXPECT_EQ(environment.TakeSignals(), "logged-out,not-found");
    AuthorizationData::TYPE type;
    EXPECT_FALSE(environment.storage->GetStoredAuthorizationType(type));
}

// The tray's engine and the service's hold the same stored sets. One of them begins a rotation and
// never sees its answer: the reply is cut, or the engine is stopped (the service takes over the
// refreshes) and cancels the request after the service has rotated. The other engine's copy of
// that set rotated cleanly as far as it knows, and the service refuses its spent token.
TEST_F(ConnectionHandlerTest, ARotationTheOtherEngineNeverSawAnsweredNoLongerLogsThisEngineOut)
{
    // The two ways the answer gets lost: the connection breaks in the middle of the reply, or the
    // engine's cancel event fires while it waits.
    enum class Lost { ReplyCut, StopCancelsTheRequest };
    for (const Lost lost : {Lost::ReplyCut, Lost::StopCancelsTheRequest}) {
        SCOPED_TRACE(lost == Lost::ReplyCut ? "reply cut" : "stop cancels the request");
        const auto saml = environment.SignInAndFillPool();
        KeepADatabasePassword();
        ConnectionHandler otherEngine(environment.storage, nullptr);
        // Started after the pool has been filled, so it loads the same five sets the first engine
        // holds.
        otherEngine.Start();
        ASSERT_EQ(otherEngine.GetPoolSize(), 5u);
        environment.TakeSignals();
        const size_t liveSets = environment.LiveRefreshTokens().size();

        CorStandin::HostedStandin &standin = environment.Standin();
        const RefCntPtr<TCancelEvent> stop(new TCancelEvent());
        auto answered = std::make_shared<std::atomic<int>>(0);
        // Starts at -1 so that a scripted handler which never ran cannot be mistaken for one that
        // found no marked set.
        auto markedInFlight = std::make_shared<std::atomic<int>>(-1);
        standin.ScriptHandler("POST", kPlatform + "/auth/refresh",
            [this, &standin, answered, markedInFlight, stop, lost](const CorStandin::RecordedRequest &request) {
                // Looks into the store while the first engine is still waiting for its answer, the
                // one moment at which the mark can be seen in flight.
                if (answered->load() == 0) {
                    const auto stored = environment.StoredTokens();
                    markedInFlight->store(static_cast<int>(std::count_if(stored.begin(), stored.end(),
                        [](const ClientLoginInformation::Ptr &login) { return login->IsRotationUnfinished(); })));
                }
                // Rotates at the service before the answer is lost, so from here on both engines
                // hold a spent token for this set.
                ScriptedReply reply = CorStandin::AnswerFromModel(request, standin.Model());
                if (answered->fetch_add(1) == 0) {
                    if (lost == Lost::ReplyCut) {
                        reply.dropAfterBodyBytes = 10;
                    } else {
                        reply.neverAnswer = true;
                        // Signalled after the rotation, so the request is cancelled too late to
                        // prevent it.
                        stop->Signal();
                    }
                }
                return reply;
            });
        {
            // The cancel event applies within this block; beyond it the event stays signalled, and
            // the borrows below must not be cancelled by it.
            const CancelEventScope stopping(stop);
            ConnectionHandle handle;
            EXPECT_EQ(CorTest::OutcomeOf([&] { handler.AcquireConnectionWithDefaultTimeout(handle); }), "error 11");
        }
        // The handler sent one refresh and did not repeat it after losing the answer; a repeat
        // would already have met the refusal of the spent token.
        ASSERT_EQ(answered->load(), 1);
        EXPECT_EQ(markedInFlight->load(), 1) << "the set is marked in the store before the request leaves, so that "
                                                "an engine killed while it waits leaves the mark as well";
        // From here the model answers again: it refuses the spent token and rotates the others.
        standin.ClearScripts();

        // Each of the other engine's connections once, the spent set among them.
        std::vector<std::string> outcomes;
        for (int borrow = 0; borrow < 5; ++borrow) {
            ConnectionHandle handle;
            outcomes.push_back(CorTest::OutcomeOf([&] { otherEngine.AcquireConnectionWithDefaultTimeout(handle); }));
        }
        // One of these loans meets the spent token. The mark in the shared storage is the sign
        // that the refusal comes from a lost answer, so the set is renewed and the borrower
        // notices nothing.
        EXPECT_EQ(outcomes, std::vector<std::string>(5, "ok"));
        // The engine that lost the answer goes on with the set the other one renewed.
        outcomes.clear();
        for (int borrow = 0; borrow < 5; ++borrow) {
            ConnectionHandle handle;
            outcomes.push_back(CorTest::OutcomeOf([&] { handler.AcquireConnectionWithDefaultTimeout(handle); }));
        }
        EXPECT_EQ(outcomes, std::vector<std::string>(5, "ok"));
        ExpectStillSignedInWithEveryStoredSetLive(liveSets);
        // Leaves the service and the storage without sets for the second way of losing the answer.
        handler.LogOutAndDeleteAllCredentials();
    }
}

// Runs both kinds of log-out over the same steps; they may differ in nothing but the fate of the
// database password.
TEST_F(ConnectionHandlerTest, LogOutRevokesEverySetAndKeepsDatabaseCredentialsUnlessAllAreDeleted)
{
    for (bool deleteAll : {false, true}) {
        const auto saml = environment.SignInAndFillPool();
        KeepADatabasePassword();
        // Collected before the log-out, because the store is empty afterwards and the tokens are
        // needed to ask the service about them.
        std::vector<std::string> pooled;
        for (const auto &stored : environment.StoredTokens())
            pooled.push_back(RefreshOf(stored));
        environment.TakeSignals();
        if (deleteAll)
            handler.LogOutAndDeleteAllCredentials();
        else
            handler.LogOut();
        EXPECT_EQ(environment.TakeSignals(), "logged-out");
        for (const std::string &token : pooled)
            EXPECT_TRUE(environment.Standin().Model().IsRefreshTokenSpent(token)) << "a pooled set was not revoked";
        EXPECT_TRUE(environment.StoredTokens().empty());
        EXPECT_FALSE(handler.HasPool());
        AuthorizationData::TYPE type;
        EXPECT_FALSE(environment.storage->GetStoredAuthorizationType(type));
        // Storage finds a data source's record through the client's login, which the log-out
        // deleted, so the login is put back before asking for the password.
        environment.storage->SaveClientLoginInformation(saml->GetConnection()->GetClientLoginInformation());
        EXPECT_EQ(environment.storage->HasDataSourceCredentials(TString(u"ds1")), !deleteAll);
        // After the plain log-out the password is still there and has to be removed by hand before
        // the next turn.
        environment.storage->DeleteDataSourceCredentials(TString(u"ds1"));
        environment.storage->DeleteLogin();
    }
}

// A service that fails to revoke must not hold up the log-out: the handler gives up on the
// remaining sets, warns once and still clears the storage.
TEST_F(ConnectionHandlerTest, RevokingStopsAtTheFirstFailedRevokeWithOneWarningAndStillDeletesTheTokens)
{
    const auto saml = environment.SignInAndFillPool();
    std::vector<std::string> pooled;
    for (const auto &stored : environment.StoredTokens())
        pooled.push_back(RefreshOf(stored));
    ASSERT_EQ(pooled.size(), 5u);
    // The two scripts are used in order: the first revoke succeeds and the second gets the 500.
    environment.Standin().Script("POST", kPlatform + "/auth/revoke", ScriptedReply::Json(200, R"({"revoked": true})"));
    environment.Standin().Script(
        "POST", kPlatform + "/auth/revoke", ScriptedReply::ServiceError(500, "Broken", "revoking failed"));
    handler.LogOut();
    const auto warnings = environment.Log().Lines("warn");
    ASSERT_EQ(warnings.size(), 1u) << environment.Log().Text();
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // line begins and leaves the error text open.
    EXPECT_EQ(warnings[0].rfind("Failed to revoke the connection due to the following error: ", 0), 0u);
    const auto live = environment.LiveRefreshTokens();
    for (size_t index = 3; index < pooled.size(); ++index)
        EXPECT_TRUE(IsLive(live, pooled[index])) << "a set was revoked after the failure";
    size_t revokeCount = 0;
    for (const auto &request : environment.Standin().Requests())
        revokeCount += request.path == kPlatform + "/auth/revoke" ? 1 : 0;
    // One success and one failure; none of the other sets may have caused a request.
    EXPECT_EQ(revokeCount, 2u) << "revoking went on after the failure";
    EXPECT_TRUE(environment.StoredTokens().empty());
}

// A set the service refuses cannot sign in to do the revoking, so the handler has to move on to
// the next one instead of stopping as it does when a revoke fails.
TEST_F(ConnectionHandlerTest, RevokingPassesOverALoginThatNoLongerSignsIn)
{
    const auto saml = environment.SignInAndFillPool();
    const auto stored = environment.StoredTokens();
    ASSERT_EQ(stored.size(), 5u);
    // Refuses a single refresh. The next one is answered by the model, so the following login can
    // sign in.
    environment.Standin().Script("POST", kPlatform + "/auth/refresh", ScriptedReply::ServiceError(401, "Gone", "gone"));
    handler.LogOut();
    // Passing over such a login is expected and must not be logged as a warning, unlike a failed
    // revoke.
    EXPECT_TRUE(environment.Log().Lines("warn").empty()) << environment.Log().Text();
    size_t revokeCount = 0;
    for (const auto &request : environment.Standin().Requests())
        revokeCount += request.path == kPlatform + "/auth/revoke" ? 1 : 0;
    EXPECT_EQ(revokeCount, 5u) << "the second signed in and revoked them all";
    // Starts at index 1, the second set, which is the one that signed in.
    for (size_t index = 1; index < stored.size(); ++index)
        EXPECT_TRUE(environment.Standin().Model().IsRefreshTokenSpent(RefreshOf(stored[index])));
}

// Empties the pool and gives one connection back from another thread while a borrower asks for
// one.
TEST_F(ConnectionHandlerTest, ABorrowerWaitingForABusyPoolGetsTheReturnedConnection)
{
    const auto saml = environment.SignInAndFillPool();
    // As many handles as the pool has connections, so after the loop nothing is left to lend.
    std::vector<ConnectionHandle> busy(handler.GetPoolSize());
    for (ConnectionHandle &handle : busy)
        handler.AcquireConnectionWithDefaultTimeout(handle);
    ConnectionHandle &held = busy[2];
    // Remembered before the handle is reset; the address is only compared below and never
    // followed.
    Connection *lent = held.get();
    // The return may happen before the borrower starts waiting or while it waits. Either way this
    // is the one free connection, so the result does not depend on timing.
    std::thread returner([&held] { held.reset(); });
    ConnectionHandle next;
    handler.AcquireConnectionWithDefaultTimeout(next);
    returner.join();
    EXPECT_EQ(next.get(), lent);
}

} // namespace
