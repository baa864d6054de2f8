#include "sync/registration/ClientRegistrationHandler.h"

#include "sync/connection/Connection.h"
#include "sync/remote/RemoteAgentProxy.h"
#include "sync/remote/Site.h"

#include "tests/sync/signin/SignInTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
using CorStandin::ScriptedReply;
using CorTest::HandlerEnvironment;
using CorTest::ScriptedDialog;
using CorTest::ServiceEnvironment;
namespace Demo = CorStandin::Demo;

const std::string kRest = CorStandin::kRemoteAgentBasePath;

class ClientRegistrationTest : public ::testing::Test
{
protected:
    // The site chooser accepts without picking a site, which is enough as long as the demo user
    // does not need one at sign-in.
    SAMLConnection::Ptr SignIn(const char16_t *clientName)
    {
        ScriptedDialog dialog;
        return registration.SignIn(TString(clientName), TString(), &dialog,
            [](const std::vector<std::pair<TString, TString>> &, TString &, TString &, uint32_t) { return true; });
    }

    // Builds a single sign-on credential from one demo session. The loop bound is inclusive, so it
    // holds one token set more than the pool size. The sets share a device id but have their own
    // authorization ids: sso-0, sso-1 and so on.
    WorkgroupConnection::OnlineCredential Credential()
    {
        const RefCntPtr<WorkgroupConnection> session = environment.SignInDemoUser();
        WorkgroupConnection::OnlineCredential credential;
        credential.m_displayName = TString::fromUtf8(Demo::kSiteName);
        for (uint32_t index = 0; index <= WorkgroupConnection::OnlineTokensPoolSize; ++index) {
            WorkgroupConnection::WorkgroupTokens tokens;
            tokens.deviceId = TString(u"device-sso");
            tokens.authorizationId = TString(u"sso-") + TString::number(index);
            session->GetRefreshAndAccessTokens(tokens, AuthTarget::SyncClient, 1);
            credential.m_tokens.push_back(tokens);
        }
        return credential;
    }

    // Counts posts to an agent's own path. With the base path that is seven segments, the last
    // being the agent name; posts for data sources, workflows or reports lie deeper and are left
    // out by the size check.
    size_t RegistrationRequests()
    {
        size_t count = 0;
        for (const auto &request : environment.Standin().Requests())
            count += request.method == "POST" && request.pathSegments.size() == 7 &&
                    request.pathSegments[5] == "remoteagents"
                ? 1
                : 0;
        return count;
    }

    // Declaration order matters: the proxy and the registration handler are built from the
    // environment's handler, and are destroyed before it.
    HandlerEnvironment environment;
    std::shared_ptr<RemoteAgentProxy> proxy = std::make_shared<RemoteAgentProxy>(environment.handler, nullptr);
    ClientRegistrationHandler registration{environment.handler, proxy};
};

TEST_F(ClientRegistrationTest, SignInThenRegisterFillsThePoolAndTheSignInsTokenEndsWithItsConnection)
{
    EXPECT_FALSE(registration.IsClientRegistered());
    SAMLConnection::Ptr saml = SignIn(u"agent-1");
    const std::string ownRefresh =
        ServiceEnvironment::Text(saml->GetConnection()->GetClientLoginInformation(), AuthorizationData::REFRESH_TOKEN)
            .toUtf8();
    registration.RegisterClient(*saml->GetConnection(), false);
    EXPECT_TRUE(registration.IsClientRegistered());
    int32_t type = -1;
    EXPECT_TRUE(registration.GetClientRegistrationState(type));
    EXPECT_EQ(type, AuthorizationData::AUTHORIZATION_TOKENS);
    ASSERT_TRUE(environment.Standin().Model().FindAgent(Demo::kSiteUri, "agent-1"));
    EXPECT_EQ(environment.handler->GetPoolSize(), WorkgroupConnection::OnlineTokensPoolSize);
    EXPECT_EQ(environment.StoredTokens(u"agent-1").size(), WorkgroupConnection::OnlineTokensPoolSize);
    // Dropping the sign-in ends its own connection. The refresh token must then be spent at the
    // service, while the pool can still hand out a connection.
    saml.reset();
    EXPECT_TRUE(environment.Standin().Model().IsRefreshTokenSpent(ownRefresh))
        << "the sign-in's own refresh token outlived the registration";
    ConnectionHandle handle;
    environment.handler->AcquireConnectionWithDefaultTimeout(handle);
    EXPECT_TRUE(handle) << "the pooled connections keep theirs";
}

TEST_F(ClientRegistrationTest, AnotherRegisteredClientIsReplacedOnlyWhenAsked)
{
    SAMLConnection::Ptr first = SignIn(u"agent-1");
    registration.RegisterClient(*first->GetConnection(), false);
    SAMLConnection::Ptr second = SignIn(u"agent-2");
    try {
        // Without the replace flag, the call must throw, name the client in the way and leave
        // agent-1 registered. The same sign-in is then used again with the flag set, so a refusal
        // must not use it up.
        registration.RegisterClient(*second->GetConnection(), false);
        FAIL() << "registered over another client";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 1u);
        EXPECT_NE(exception.GetMessage().toUtf8().find("agent-1"), std::string::npos)
            << exception.GetMessage().toUtf8();
    }
    EXPECT_EQ(registration.GetClientLoginInformation()->GetClientName().toUtf8(), "agent-1");
    registration.RegisterClient(*second->GetConnection(), true);
    EXPECT_EQ(registration.GetClientLoginInformation()->GetClientName().toUtf8(), "agent-2");
}

TEST_F(ClientRegistrationTest, ANameChooserEndsTheAttemptsAtATakenName)
{
    environment.Standin().ScriptDefault(
        "POST", kRest + "/sites/*/remoteagents/*", ScriptedReply::ServiceError(409, "NAME_TAKEN", "the name is taken"));
    int asked = 0;
    // Accepts two new names and declines on the third question. The requests go out for agent-1,
    // agent-2 and agent-3; agent-4 is written into the name but never sent, which gives three
    // requests for three questions.
    const auto chooser = [&asked](TString &name) {
        ++asked;
        name = TString(u"agent-") + TString::number(asked + 1);
        return asked < 3;
    };
    EXPECT_THROW(
        registration.SignInWithRefreshToken(TString(u"agent-1"), Credential(), chooser), ClientNameConflictException);
    EXPECT_EQ(RegistrationRequests(), 3u);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(registration.IsClientRegistered());
    EXPECT_TRUE(environment.Log().Lines("warn").size() <= 1u) << "no warning 149 for a declined conflict";
}

TEST_F(ClientRegistrationTest, SingleSignOnRegistersWithTheCredentialsSets)
{
    const auto credential = Credential();
    // No chooser is passed, since no conflict is expected. The device id found at the service
    // below shows that the credential's own sets were used for the registration.
    const auto saml = registration.SignInWithRefreshToken(TString(u"agent-1"), credential, nullptr);
    ASSERT_TRUE(saml);
    EXPECT_TRUE(registration.IsClientRegistered());
    EXPECT_EQ(environment.handler->GetPoolSize(), WorkgroupConnection::OnlineTokensPoolSize);
    ASSERT_TRUE(environment.Standin().Model().FindAgent(Demo::kSiteUri, "agent-1"));
    EXPECT_EQ(environment.Standin().Model().FindAgent(Demo::kSiteUri, "agent-1")->deviceId, "device-sso");
}

TEST_F(ClientRegistrationTest, SignOutWhileTheServiceIsUnreachableWarnsOnceAndForgetsTheClient)
{
    SAMLConnection::Ptr saml = SignIn(u"agent-1");
    registration.RegisterClient(*saml->GetConnection(), false);
    // The sign-in is released while the service still answers, so that just the sign-out itself
    // meets the outage scripted next.
    saml.reset();
    environment.Standin().ScriptDefault("*", "/**", ScriptedReply::ServiceError(503, "Down", "down"));
    EXPECT_NO_THROW(registration.LogOutAndUnregister());
    size_t unregisterWarnings = 0;
    // Matches lines that begin with this text and ignores other warnings the outage may cause.
    // Local state must be cleared even though the service was never told.
    for (const std::string &line : environment.Log().Lines("warn"))
        unregisterWarnings += line.rfind("Failed to unregister the client", 0) == 0 ? 1 : 0;
    EXPECT_EQ(unregisterWarnings, 1u) << environment.Log().Text();
    EXPECT_FALSE(registration.IsClientRegistered());
    EXPECT_TRUE(environment.StoredTokens(u"agent-1").empty());
}

TEST_F(ClientRegistrationTest, RefusesEmptyAuthorizationAndListsTheUsersSites)
{
    EXPECT_EQ(CorTest::OutcomeOf([&] { registration.UpdateClientLoginInformation(nullptr); }), "error 20");
    EXPECT_EQ(CorTest::OutcomeOf([&] { registration.CheckSignIn(nullptr, TString()); }), "error 20");
    // Listing sites needs an authorization but no registered client.
    const auto sites =
        registration.GetSites(ServiceEnvironment::DemoCredentialsLogin(u"x")->GetAuthorization()->Clone());
    ASSERT_EQ(sites->GetSites().size(), 2u);
    EXPECT_EQ(sites->GetSites()[1]->GetUri().toUtf8(), Demo::kSecondSiteUri);
}

TEST_F(ClientRegistrationTest, ASiteRequiredAtSignInAsksTheChooserAndSignsInThere)
{
    // Works on a copy of the user, so the changed flag takes effect only once the copy is handed
    // back to the model.
    auto user = *environment.Standin().Model().FindUser(Demo::kUserName);
    user.siteRequired = true;
    environment.Standin().Model().AddUser(user);
    ScriptedDialog dialog;
    int asked = 0;
    // Picks the second site, so that a sign-in that ignored the choice and took the first would be
    // noticed. An unexpected site count declines, which ends the sign-in with an exception instead
    // of indexing past the list.
    const auto chooser = [&asked](const std::vector<std::pair<TString, TString>> &sites, TString &site, TString &,
                             uint32_t) {
        ++asked;
        if (sites.size() != 2)
            return false;
        site = sites[1].first;
        return true;
    };
    const auto saml = registration.SignIn(TString(u"agent-1"), TString(), &dialog, chooser);
    EXPECT_EQ(saml->GetConnection()->GetClientLoginInformation()->GetSiteUri().toUtf8(), Demo::kSecondSiteUri);
    EXPECT_GE(asked, 1);
    const auto declining = [](const std::vector<std::pair<TString, TString>> &, TString &, TString &, uint32_t) {
        return false;
    };
    // Declining must surface as its own exception type, which callers can tell apart from other
    // sign-in failures.
    EXPECT_THROW(registration.SignIn(TString(u"agent-1"), TString(), &dialog, declining), SiteRequiredException);
}

} // namespace
