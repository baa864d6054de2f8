#include "sync/signin/ConnectionHandler.h"

#include "platform/corcore/AppOptions.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/config/ConnectionPoolSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"

#include "tests/sync/signin/SignInTestSupport.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
using CorStandin::ScriptedReply;
using CorTest::HandlerEnvironment;
using CorTest::ScriptedDialog;
using CorTest::ServiceEnvironment;
namespace Demo = CorStandin::Demo;

const std::string kPlatformPath = CorStandin::kPlatformBasePath;

// Holds what the handler passed in, captured before the answer overwrites the site id.
struct ChooserCall
{
    std::string currentSite;
    uint32_t messageId;
    size_t siteCount;
};

// Answers with the sites in order; cancels when they run out.
struct ScriptedChooser
{
    explicit ScriptedChooser(std::vector<std::string> siteAnswers = {}) : answers(std::move(siteAnswers)) { }

    std::vector<std::string> answers;
    std::vector<ChooserCall> calls;

    // The returned function captures this, so the chooser must outlive the SignIn call. A
    // temporary ScriptedChooser in the argument list is enough, because it lives until the end of
    // the full expression.
    ConnectionHandler::SiteChooser Function()
    {
        return [this](const WorkgroupSiteList &sites, TString &siteId, TString &, uint32_t messageId) {
            // Recording comes first, so calls.size() is the one-based number of this call. With
            // two answers, calls 1 and 2 take answers[0] and answers[1]; call 3 finds 3 > 2 and
            // cancels with siteId untouched.
            calls.push_back({siteId.toUtf8(), messageId, sites.size()});
            if (calls.size() > answers.size())
                return false;
            siteId = TString::fromUtf8(answers[calls.size() - 1]);
            return true;
        };
    }
};

// Takes the path without the platform base and compares the whole path, so a longer path with the
// same beginning does not count.
size_t RequestsTo(CorStandin::HostedStandin &standin, const std::string &path)
{
    size_t count = 0;
    for (const auto &request : standin.Requests())
        count += request.path == kPlatformPath + path ? 1 : 0;
    return count;
}

class SignInTest : public ::testing::Test
{
protected:
    explicit SignInTest(ConnectionHandler::Seams seams = {}) : environment(std::move(seams)) { }

    // The options sit in a process-wide singleton and outlast the fixture; TearDown puts back an
    // empty map so that TOKEN does not leak into the next test.
    void SetTokenAuthentication(bool on)
    {
        AppOptions::Map options;
        options.SetOptionValue(TString(u"TOKEN"), TString(on ? u"true" : u"false"));
        AppConfig::GetInstance().SetAppOptions(options);
    }
    void TearDown() override { AppConfig::GetInstance().SetAppOptions(AppOptions::Map()); }

    WorkgroupConnection::OnlineCredential Credential(size_t tokenSetCount)
    {
        const RefCntPtr<WorkgroupConnection> session = environment.SignInDemoUser();
        WorkgroupConnection::OnlineCredential credential;
        credential.m_displayName = TString::fromUtf8(Demo::kSiteName);
        for (size_t index = 0; index < tokenSetCount; ++index) {
            WorkgroupConnection::WorkgroupTokens tokens;
            tokens.deviceId = TString(u"device-1");
            // The index makes each set recognisable later: the set at position 0 carries
            // "authorization-0".
            tokens.authorizationId = TString(u"authorization-") + TString::number(static_cast<unsigned>(index));
            session->GetRefreshAndAccessTokens(tokens, AuthTarget::SyncClient, 1);
            // Only the refresh token stays usable, so whoever takes the credential has to exchange
            // it for an access token.
            tokens.accessToken.clear();
            credential.m_tokens.push_back(tokens);
        }
        return credential;
    }

    HandlerEnvironment environment;
    // Refers into environment and must stay declared after it, since members are initialised in
    // declaration order.
    ConnectionHandler &handler = *environment.handler;
};

struct RetryRecord
{
    // The values straddle the one-second limit: reduced modulo 1000, the first four give waits of
    // 456, 999, 0 and 7 ms.
    std::vector<uint32_t> draws{123456u, 999u, 1000u, 7u, 4242u};
    size_t next = 0;
    std::vector<long> slept;
};

// The seam functions capture nothing and reach their data through this one static record.
RetryRecord &Retries()
{
    static RetryRecord record;
    return record;
}

ConnectionHandler::Seams RecordingSeams()
{
    // Starts each fixture from the first draw with no waits recorded; otherwise the counts of an
    // earlier test would be added to this one's.
    Retries() = RetryRecord();
    ConnectionHandler::Seams seams;
    seams.randomNumber = [] { return Retries().draws[Retries().next++ % Retries().draws.size()]; };
    // Notes the wait and returns at once, so the retry tests take no real time.
    seams.sleep = [](std::chrono::milliseconds wait) { Retries().slept.push_back(wait.count()); };
    return seams;
}

// The seams go in through the constructor because the handler is already built when the test body
// starts.
class AuthenticationModeTest : public SignInTest
{
protected:
    AuthenticationModeTest() : SignInTest(RecordingSeams()) { }
};

TEST_F(AuthenticationModeTest, AnswersAfterFourFailuresWithFourRetryLinesBelowOneSecond)
{
    environment.Standin().Model().SetServerAuthenticationType(2);
    // Each scripted reply serves one request, so the fifth attempt reaches the model and gets its
    // normal answer.
    for (int failure = 0; failure < 4; ++failure)
        environment.Standin().Script(
            "GET", kPlatformPath + "/auth/info", ScriptedReply::ServiceError(503, "Busy", "busy"));
    EXPECT_TRUE(handler.QueryServerAuthenticationMode());
    std::vector<std::string> retryLines;
    // Other errors may be logged as well, so only lines that begin with the retry text are kept.
    for (const std::string &line : environment.Log().Lines("error")) {
        if (line.rfind("Retrying to connect in ", 0) == 0)
            retryLines.push_back(line);
    }
    ASSERT_EQ(retryLines.size(), 4u);
    // These are the draws modulo 1000: 123456 gives 456, 999 stays, 1000 gives 0 and 7 stays. A
    // wait of 0 still counts as a retry and gets its log line.
    const std::vector<long> expected{456, 999, 0, 7};
    EXPECT_EQ(Retries().slept, expected);
    for (size_t index = 0; index < retryLines.size(); ++index)
        EXPECT_EQ(retryLines[index], "Retrying to connect in " + std::to_string(expected[index]) + " ms");
}

TEST_F(AuthenticationModeTest, GivesUpAfterFiveAttempts)
{
    // A default reply does not run out, unlike a queued one, so every attempt fails.
    environment.Standin().ScriptDefault(
        "GET", kPlatformPath + "/auth/info", ScriptedReply::ServiceError(503, "Busy", "busy"));
    EXPECT_EQ(CorTest::OutcomeOf([&] { handler.QueryServerAuthenticationMode(); }), "error 12");
    const auto errors = environment.Log().Lines("error");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Aborting connection to server after 5 tries"), errors.end());
    // Five attempts have four gaps between them; nothing is slept after the last failure.
    EXPECT_EQ(Retries().slept.size(), 4u);
}

TEST_F(SignInTest, AsksForTheAuthenticationTypeTheServerFlagNames)
{
    struct Case
    {
        int serverType;
        int askedType;
    };
    // One handler serves both cases, so the second query has to replace the mode learnt in the
    // first.
    for (const Case testCase : {Case{2, 2}, Case{8, 8}}) {
        environment.Standin().Model().SetServerAuthenticationType(testCase.serverType);
        handler.QueryServerAuthenticationMode();
        ScriptedDialog dialog;
        ScriptedChooser chooser({Demo::kSiteUri});
        handler.SignIn(TString(u"client"), TString(), &dialog, chooser.Function());
        const auto signIn = environment.Standin().WaitForRequest(
            [](const CorStandin::RecordedRequest &request) { return request.path == kPlatformPath + "/auth/signin"; },
            std::chrono::seconds(1));
        // Stops here if no sign-in request arrived, before the bodies are parsed.
        ASSERT_TRUE(signIn);
        EXPECT_EQ(boost::json::parse(environment.Standin().Requests().back().body).is_object(), true);
        // Zero matches neither case, so a missing sign-in request cannot pass the comparison. With
        // several such requests the last one counts.
        int asked = 0;
        for (const auto &request : environment.Standin().Requests()) {
            if (request.path == kPlatformPath + "/auth/signin")
                asked =
                    static_cast<int>(boost::json::parse(request.body).as_object().at("authenticationType").as_int64());
        }
        EXPECT_EQ(asked, testCase.askedType);
        // Without this the next round could find the sign-in request of the round before.
        environment.Standin().ClearRequests();
    }
}

TEST_F(SignInTest, ChoosesASiteAgainAfterARefusedSwitchWithTheRightMessage)
{
    // Only the first switch meets this reply; later ones are answered by the model.
    environment.Standin().Script(
        "POST", kPlatformPath + "/auth/switch-site", ScriptedReply::ServiceError(500, "Broken", "the switch broke"));
    ScriptedDialog dialog;
    // The first "nowhere" meets the scripted 500 and the second the model's own refusal, so the
    // same answer leads to two different messages. The third answer is accepted and ends the loop.
    ScriptedChooser chooser({"nowhere", "nowhere", Demo::kSecondSiteUri});
    const auto saml = handler.SignIn(TString(u"client"), TString(), &dialog, chooser.Function());
    ASSERT_EQ(chooser.calls.size(), 3u);
    // Message id 0 marks the first question, when nothing has been refused yet.
    EXPECT_EQ(chooser.calls[0].messageId, 0u);
    EXPECT_EQ(chooser.calls[0].currentSite, Demo::kSiteUri);
    EXPECT_EQ(chooser.calls[1].messageId, 1922051684u) << "an unexpected reply of another kind";
    EXPECT_EQ(chooser.calls[2].messageId, 1589031725u) << "the site is unavailable";
    const auto login = saml->GetConnection()->GetClientLoginInformation();
    // The login must name the site finally accepted, not the one the user started on.
    EXPECT_EQ(login->GetSiteUri().toUtf8(), Demo::kSecondSiteUri);
    EXPECT_EQ(login->GetClientName().toUtf8(), "client");
    EXPECT_EQ(handler.GetAuthorizationType(), AuthorizationData::AUTHORIZATION_TOKENS);
    EXPECT_FALSE(ServiceEnvironment::Text(login, AuthorizationData::REFRESH_TOKEN).isEmpty());
}

TEST_F(SignInTest, ScriptedOrderOfRefusalsFollowsTheChooser)
{
    // "nowhere" first: the stand-in answers SiteUnavailableException.
    ScriptedDialog dialog;
    // With no scripted failure in front, the first refusal already comes from the model, so the
    // second call carries the id that the test above sees on its third.
    ScriptedChooser chooser({"nowhere", Demo::kSecondSiteUri});
    handler.SignIn(TString(u"client"), TString(), &dialog, chooser.Function());
    ASSERT_EQ(chooser.calls.size(), 2u);
    EXPECT_EQ(chooser.calls[1].messageId, 1589031725u);
}

TEST_F(SignInTest, ACancelledChoiceOrDialogRaisesTheCancelException)
{
    ScriptedDialog dialog;
    // Having no answers, this chooser declines on its first call, after the dialog has succeeded.
    // The second sign-in below is cancelled in the dialog itself.
    ScriptedChooser declining;
    EXPECT_THROW(handler.SignIn(TString(u"client"), TString(), &dialog, declining.Function()), CorvaneCancelException);
    ScriptedDialog cancelling("", "", true);
    EXPECT_THROW(
        handler.SignIn(TString(u"client"), TString(), &cancelling, declining.Function()), CorvaneCancelException);
}

TEST_F(SignInTest, AOneSiteListNeverCallsTheChooser)
{
    // Dereferencing into auto makes a copy, so the change takes effect only once AddUser puts the
    // user back under the same name.
    auto user = *environment.Standin().Model().FindUser(Demo::kUserName);
    user.siteUris = {Demo::kSiteUri};
    environment.Standin().Model().AddUser(user);
    ScriptedDialog dialog;
    // It has no answers, so an unexpected question would also cancel the sign-in.
    ScriptedChooser chooser;
    const auto saml = handler.SignIn(TString(u"client"), TString(), &dialog, chooser.Function());
    EXPECT_TRUE(chooser.calls.empty());
    EXPECT_EQ(RequestsTo(environment.Standin(), "/auth/switch-site"), 0u);
    EXPECT_EQ(saml->GetName().toUtf8(), Demo::kSiteName);
}

TEST_F(SignInTest, RefusalsOfTheSignInBecomeTypedFailures)
{
    // The model changes in this test add up: the site goes on refusing refresh tokens through the
    // steps that follow.
    auto site = *environment.Standin().Model().FindSite(Demo::kSiteUri);
    site.refreshTokensEnabled = false;
    environment.Standin().Model().AddSite(site);
    ScriptedDialog dialog;
    ScriptedChooser chooser({Demo::kSiteUri});
    EXPECT_EQ(CorTest::OutcomeOf([&] { handler.SignIn(TString(u"client"), TString(), &dialog, chooser.Function()); }),
        "error 31");

    ScriptedDialog wrongPassword(Demo::kUserName, "wrong");
    // The site still refuses refresh tokens, so outcome 12 instead of 31 shows that a wrong
    // password is decided first.
    EXPECT_EQ(CorTest::OutcomeOf([&] { handler.SignIn(TString(u"c"), TString(), &wrongPassword, chooser.Function()); }),
        "error 12");

    auto user = *environment.Standin().Model().FindUser(Demo::kUserName);
    user.siteRequired = true;
    environment.Standin().Model().AddUser(user);
    // Here too the earlier site change is still in force, yet the missing site is what gets
    // reported.
    EXPECT_THROW(handler.SignIn(TString(u"client"), TString(), &dialog, chooser.Function()), SiteRequiredException);
}

TEST_F(SignInTest, ARefusedSwitchOfWhoTheUserIsCarriesThePlatformsText)
{
    // A 401 on the switch ends the sign-in with an exception, whereas the 500 in the earlier test
    // led to another question.
    environment.Standin().Script(
        "POST", kPlatformPath + "/auth/switch-site", ScriptedReply::ServiceError(401, "Refused", "not you"));
    ScriptedDialog dialog;
    ScriptedChooser chooser({Demo::kSecondSiteUri});
    try {
        handler.SignIn(TString(u"client"), TString(), &dialog, chooser.Function());
        FAIL() << "signed in although the switch was refused";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 12u);
        // Looks for the platform's text inside the message, by its id, so further text around it
        // is allowed.
        EXPECT_NE(exception.GetMessage().toUtf8().find(LookupTStr(1436626199).toUtf8()), std::string::npos)
            << exception.GetMessage().toUtf8();
    }
}

TEST_F(SignInTest, AnExternalUserWithoutTokenAuthenticationGetsUserCredentials)
{
    environment.Standin().Model().AddUser(
        {"external.partner@example.com", "Partner-1", "partner@example.com", {Demo::kSiteUri}, false});
    // The same handler runs both modes, so the second round must also move it from user
    // credentials to tokens.
    for (bool tokenAuthentication : {false, true}) {
        SetTokenAuthentication(tokenAuthentication);
        ScriptedDialog dialog("external.partner@example.com", "Partner-1");
        // The user has one site, so the empty chooser is not asked and cannot cancel.
        const auto saml = handler.SignIn(TString(u"client"), TString(), &dialog, ScriptedChooser().Function());
        const auto login = saml->GetConnection()->GetClientLoginInformation();
        if (tokenAuthentication) {
            EXPECT_EQ(handler.GetAuthorizationType(), AuthorizationData::AUTHORIZATION_TOKENS);
            continue;
        }
        EXPECT_EQ(handler.GetAuthorizationType(), AuthorizationData::USER_CREDENTIALS);
        // The login carries the user's third field, not the name typed into the dialog.
        EXPECT_EQ(ServiceEnvironment::Text(login, AuthorizationData::USER_NAME).toUtf8(), "partner@example.com");
        // The typed password has nine characters, so a length of ten already shows that it was not
        // stored; the next check pins the placeholder itself.
        EXPECT_EQ(ServiceEnvironment::Text(login, AuthorizationData::USER_PASSWORD).size(), 10u);
        EXPECT_EQ(
            ServiceEnvironment::Text(login, AuthorizationData::USER_PASSWORD), ConnectionHandler::kPlaceholderPassword);
    }
}

TEST_F(SignInTest, SignInWithRefreshTokenTakesOnlyAValidCredentialOfThePoolSizePlusOne)
{
    // One set short of what is required: one set signs in and the others fill the pool.
    auto tooFew = Credential(WorkgroupConnection::OnlineTokensPoolSize);
    environment.Standin().ClearRequests();
    EXPECT_FALSE(handler.SignInWithRefreshToken(TString(u"client"), tooFew));
    // The number of sets is right here, so the flag alone causes the refusal.
    auto flagged = Credential(WorkgroupConnection::OnlineTokensPoolSize + 1);
    flagged.m_hasUserCredentials = true;
    // Building the credential made requests of its own; they must go before the count below means
    // anything.
    environment.Standin().ClearRequests();
    EXPECT_FALSE(handler.SignInWithRefreshToken(TString(u"client"), flagged));
    EXPECT_EQ(environment.Standin().RequestCount(), 0u) << "nobody was contacted";

    const auto credential = Credential(WorkgroupConnection::OnlineTokensPoolSize + 1);
    const auto saml = handler.SignInWithRefreshToken(TString(u"client"), credential);
    ASSERT_TRUE(saml);
    const auto login = saml->GetConnection()->GetClientLoginInformation();
    EXPECT_EQ(saml->GetName().toUtf8(), Demo::kSiteName);
    EXPECT_EQ(login->GetSiteUri().toUtf8(), Demo::kSiteUri);
    EXPECT_EQ(ServiceEnvironment::Text(login, AuthorizationData::AUTHORIZATION_ID).toUtf8(), "authorization-0");
    // Signing in uses up the first set's refresh token, which leaves exactly the pool size of
    // unused sets.
    EXPECT_TRUE(environment.Standin().Model().IsRefreshTokenSpent(credential.m_tokens[0].refreshToken.toUtf8()));
    // Kept for the last check, which shows that filling and using the pool leaves the session's
    // own token unspent.
    const std::string ownRefresh = ServiceEnvironment::Text(login, AuthorizationData::REFRESH_TOKEN).toUtf8();
    EXPECT_EQ(handler.GetAuthorizationType(), AuthorizationData::AUTHORIZATION_TOKENS);

    // A pool size above the platform's: the credential's sets still fill the pool, and the
    // configuration takes their number.
    DataSyncConfiguration::GetInstance()->GetServiceConnectionSettings()->GetConnectionPoolSettings()->SetDefaultSize(
        7);
    handler.CreateConnectionsFromCredential(*saml->GetConnection(), credential);
    EXPECT_EQ(handler.GetPoolSize(), WorkgroupConnection::OnlineTokensPoolSize);
    EXPECT_EQ(environment.StoredTokens().size(), WorkgroupConnection::OnlineTokensPoolSize);
    // Drops the instance in memory, so the next read shows what was saved rather than what was
    // set.
    DataSyncConfiguration::ResetInstanceForTesting();
    EXPECT_EQ(DataSyncConfiguration::GetInstance()
                  ->GetServiceConnectionSettings()
                  ->GetConnectionPoolSettings()
                  ->GetDefaultSize(),
        WorkgroupConnection::OnlineTokensPoolSize)
        << "the saved configuration holds the pool's size";
    ConnectionHandle handle;
    handler.AcquireConnectionWithDefaultTimeout(handle);
    EXPECT_TRUE(handle);
    // Gives the connection back before the token is checked.
    handle.reset();
    EXPECT_FALSE(environment.Standin().Model().IsRefreshTokenSpent(ownRefresh));
}

TEST_F(SignInTest, CheckSignInKeepsRotatedTokensOnlyUnderAStoredClientsName)
{
    // User credentials contact nobody.
    handler.CheckSignIn(ServiceEnvironment::DemoCredentialsLogin(u"x")->GetAuthorization()->Clone(), TString());
    EXPECT_EQ(environment.Standin().RequestCount(), 0u);

    // Without a stored login the rotated set was kept under an empty client name, holding a live
    // refresh token that nothing reads or deletes.
    auto issued = environment.IssueTokenLogin(u"x", u"authorization-9");
    // The login is issued for client "x", but with no login stored that name must not be used for
    // keeping tokens either.
    handler.CheckSignIn(issued->GetAuthorization()->Clone(), TString::fromUtf8(Demo::kSiteUri));
    EXPECT_TRUE(environment.StoredTokens(u"").empty());
    EXPECT_TRUE(environment.StoredTokens(u"x").empty());
    std::vector<ClientLoginInformation::Ptr> anyClient;
    // Passes when loading reports nothing or yields an empty list; only a loaded login fails it.
    EXPECT_FALSE(environment.storage->LoadConnectionTokens(TString(), anyClient) && !anyClient.empty());

    // The name differs from the "x" the tokens are issued for, so finding them under it proves
    // that the stored login supplied it.
    environment.storage->SaveClientLoginInformation(ServiceEnvironment::DemoCredentialsLogin(u"stored-client"));
    auto second = environment.IssueTokenLogin(u"x", u"authorization-8");
    handler.CheckSignIn(second->GetAuthorization()->Clone(), TString());
    const auto kept = environment.StoredTokens(u"stored-client");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->GetClientName().toUtf8(), "stored-client");
}

// The data-server channels of the process act for the signed-in user: each way of signing in
// installs its connection as theirs, a refused sign-in installs none, and each way of logging out
// clears it.
TEST_F(SignInTest, InstallsTheSignedInConnectionForTheDataServerChannelsUntilTheLogOut)
{
    // Each row pairs one way in with one way out, so two rows cover both sign-ins and both
    // log-outs.
    const struct
    {
        const char *name;
        bool refreshToken;
        bool deleteAll;
    } cases[] = {
        {"signed in through the dialog, logged out", false, false},
        {"signed in with a refresh token, logged out deleting everything", true, true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // The singleton outlives tests and rounds, so it must be empty for the refusal check to
        // tell anything.
        WorkgroupConnection::SetSingleton(nullptr);
        ScriptedDialog wrongPassword(Demo::kUserName, "wrong");
        EXPECT_THROW(handler.SignIn(TString(u"client"), TString(), &wrongPassword, ScriptedChooser().Function()),
            DataSyncException);
        EXPECT_FALSE(WorkgroupConnection::GetSingleton()) << "a refused sign-in installed a connection";

        ScriptedDialog dialog;
        // Credential signs in a session of its own while the argument is built, so more than one
        // connection exists in the refresh-token row.
        const SAMLConnection::Ptr saml = row.refreshToken
            ? handler.SignInWithRefreshToken(
                  TString(u"client"), Credential(WorkgroupConnection::OnlineTokensPoolSize + 1))
            : handler.SignIn(TString(u"client"), TString(), &dialog, ScriptedChooser({Demo::kSiteUri}).Function());
        ASSERT_TRUE(saml);
        const RefCntPtr<WorkgroupConnection> installed = WorkgroupConnection::GetSingleton();
        ASSERT_TRUE(installed);
        // Compares the pointers, since an equal but separate connection of the same user would not
        // do.
        EXPECT_EQ(installed.get(), saml->GetConnection()->GetWorkgroupConnection().get());
        EXPECT_TRUE(installed->IsConnected());

        if (row.deleteAll)
            handler.LogOutAndDeleteAllCredentials();
        else
            handler.LogOut();
        EXPECT_FALSE(WorkgroupConnection::GetSingleton());
    }
}

} // namespace
