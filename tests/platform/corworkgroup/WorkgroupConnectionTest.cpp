#include "platform/corworkgroup/WorkgroupConnection.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TCertificate.h"
#include "platform/corcore/TNetworkAccessManager.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "platform/corworkgroup/IWebAuthenticationDialog.h"
#include "tools/hosted-standin/HostedStandin.h"

#include "tests/support/ScriptedSignIn.h"
#include "tests/support/TempDir.h"

#include <QNetworkProxy>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using CorStandin::ScriptedReply;
using CorTest::ScriptedDialog;
namespace Demo = CorStandin::Demo;

const std::string kPlatform = CorStandin::kPlatformBasePath;

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_ALL); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

class WorkgroupConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static CurlGlobal curlGlobal;
        standin.Start();
        TCertificate::SetStoresFolderForTesting(TPath(folder / "stores"));
        std::filesystem::create_directories(folder / "stores" / "Root");
        std::ofstream(folder / "stores" / "Root" / "certificates.pem") << standin.CaCertificatePem();
        TNetworkProxy::SetSystemProxySourceForTesting([](const TString &) { return TNetworkProxy(); });
    }
    void TearDown() override
    {
        TNetworkProxy::SetSystemProxySourceForTesting(nullptr);
        TCertificate::SetStoresFolderForTesting(TPath());
        standin.Stop();
    }

    RefCntPtr<WorkgroupConnection> Connect(const std::string &address = {})
    {
        return RefCntPtr<WorkgroupConnection>(
            new WorkgroupConnection(TString::fromUtf8(address.empty() ? standin.HttpsUrl("") : address), &authenticator,
                TString(u"Corvane"), true));
    }

    RefCntPtr<WorkgroupConnection> SignedIn(const std::string &site = {})
    {
        auto connection = Connect();
        const auto info = connection->DoGetAuthInformation(nullptr, nullptr);
        connection->DoUserLogin(*info,
            WorkgroupCredentials(
                TString::fromUtf8(Demo::kUserName), TString::fromUtf8(Demo::kPassword), TString::fromUtf8(site)),
            nullptr, nullptr, {});
        return connection;
    }

    WorkgroupConnection::WorkgroupTokens IssuedSet(WorkgroupConnection &connection, const char16_t *authorizationId)
    {
        WorkgroupConnection::WorkgroupTokens tokens;
        tokens.deviceId = TString(u"device-1");
        tokens.authorizationId = TString(authorizationId);
        connection.GetRefreshAndAccessTokens(tokens, AuthTarget::SyncClient, 1);
        return tokens;
    }

    std::vector<CorStandin::RecordedRequest> RequestsTo(const std::string &path) const
    {
        std::vector<CorStandin::RecordedRequest> found;
        for (const auto &request : standin.Requests()) {
            if (request.path == kPlatform + path)
                found.push_back(request);
        }
        return found;
    }

    CorTest::TempDir folder;
    CorStandin::HostedStandin standin;
    NoDlgWorkgroupAuthenticator authenticator;
};

TEST_F(WorkgroupConnectionTest, IssuesTokensAfterTheAccessTokenIsClearedAndRotatesThroughTheServerPod)
{
    auto session = SignedIn();
    session->SetAccessToken(TString());
    const auto issued = IssuedSet(*session, u"authorization-1");
    EXPECT_FALSE(issued.refreshToken.isEmpty());
    EXPECT_EQ(issued.serverPod.toUtf8(), "https://localhost:" + std::to_string(standin.Port()));
    EXPECT_EQ(session->GetAccessToken(), issued.accessToken);

    auto pooled = Connect(issued.serverPod.toUtf8());
    auto tokens = issued;
    pooled->ConnectWithRefreshToken(tokens, AuthTarget::SyncClient);
    EXPECT_NE(tokens.refreshToken, issued.refreshToken);
    EXPECT_NE(tokens.accessToken, issued.accessToken);
    EXPECT_EQ(tokens.site.toUtf8(), Demo::kSiteUri);
    EXPECT_EQ(pooled->GetAuthenticatedUser()->GetSiteNamespace().toUtf8(), Demo::kSiteUri);
    EXPECT_EQ(RequestsTo("/auth/refresh").back().Header("Host"), "localhost:" + std::to_string(standin.Port()));
    EXPECT_TRUE(standin.Model().IsRefreshTokenSpent(issued.refreshToken.toUtf8()));

    auto spent = issued;
    try {
        Connect()->ConnectWithRefreshToken(spent, AuthTarget::SyncClient);
        FAIL() << "a spent refresh token signed in";
    } catch (const AuthenticationException &exception) {
        EXPECT_EQ(exception.GetHttpStatus(), 401u);
    }

    EXPECT_TRUE(pooled->RevokeRefreshToken(tokens.refreshToken, UseSSL::Yes, AuthTarget::SyncClient));
    EXPECT_TRUE(standin.Model().IsRefreshTokenSpent(tokens.refreshToken.toUtf8()));
}

TEST_F(WorkgroupConnectionTest, TokenSignInRefusalsCarryTheirHttpStatus)
{
    for (unsigned status : {401u, 403u, 404u}) {
        standin.Script("POST", kPlatform + "/auth/refresh", ScriptedReply::ServiceError(status, "Refused", "no"));
        WorkgroupConnection::WorkgroupTokens tokens;
        tokens.refreshToken = TString(u"r");
        try {
            Connect()->ConnectWithRefreshToken(tokens, AuthTarget::SyncClient);
            ADD_FAILURE() << status << " signed in";
        } catch (const AuthenticationException &exception) {
            EXPECT_EQ(exception.GetHttpStatus(), status);
        }
    }
}

TEST_F(WorkgroupConnectionTest, ReportsAnUnreadableTokenReplyByItsLengthOnly)
{
    const std::string cut = R"({"refreshToken": "secret-refresh-token", "accessToken": )";
    standin.Script("POST", kPlatform + "/auth/refresh", ScriptedReply::Json(200, cut));
    WorkgroupConnection::WorkgroupTokens tokens;
    tokens.refreshToken = TString(u"r");
    try {
        Connect()->ConnectWithRefreshToken(tokens, AuthTarget::SyncClient);
        FAIL() << "an unreadable reply signed in";
    } catch (const UnexpectedResponseException &exception) {
        const std::string text = exception.GetConcatenatedMessages().toUtf8();
        EXPECT_EQ(text.find("secret-refresh-token"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(cut.size()) + " bytes"), std::string::npos) << text;
    }
}

TEST_F(WorkgroupConnectionTest, TellsAuthenticationInformationAndTheSiteListAddress)
{
    standin.Model().SetServerAuthenticationType(2);
    auto connection = Connect();
    EXPECT_TRUE(connection->GetUrlSpec(WorkgroupURL::SiteList).url.isEmpty()) << "unknown before the first answer";
    const auto info = connection->DoGetAuthInformation(nullptr, nullptr);
    EXPECT_EQ(info->getCurrAuth(), 2);
    EXPECT_EQ(info->getAuthTypes(), (std::vector<int>{1, 2, 8}));
    EXPECT_EQ(connection->GetUrlSpec(WorkgroupURL::SiteList).url.toUtf8(), standin.HttpsUrl(kPlatform + "/sites"));

    auto site = standin.Model().FindSite(Demo::kSecondSiteUri);
    site->refreshTokensEnabled = false;
    standin.Model().AddSite(*site);
    EXPECT_FALSE(connection->IsRefreshTokenEnabled(TString::fromUtf8(Demo::kSecondSiteUri)));
    EXPECT_TRUE(connection->IsRefreshTokenEnabled(TString::fromUtf8(Demo::kSiteUri)));
    EXPECT_EQ(RequestsTo("/auth/info").back().QueryValue("site"), Demo::kSiteUri);
}

TEST_F(WorkgroupConnectionTest, SignsInThroughTheDialogAndListsTheSites)
{
    auto connection = Connect();
    const auto info = connection->DoGetAuthInformation(nullptr, nullptr);
    ScriptedDialog dialog(Demo::kUserName, Demo::kPassword);
    WorkgroupSiteList sites;
    WorkgroupCredentials credentials;
    credentials.setSite(TString::fromUtf8(Demo::kSiteUri));
    const auto user = connection->DoUserLogin(*info, credentials, &dialog, &sites, {});
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_EQ(dialog.askedSite, Demo::kSiteUri);
    EXPECT_EQ(user->GetSiteNamespace().toUtf8(), Demo::kSiteUri);
    EXPECT_EQ(user->GetSiteDisplayName().toUtf8(), Demo::kSiteName);
    EXPECT_EQ(user->GetEmail().toUtf8(), standin.Model().FindUser(Demo::kUserName)->email);
    EXPECT_FALSE(connection->GetSessionId().isEmpty());
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[1].first.toUtf8(), Demo::kSecondSiteUri);
    EXPECT_EQ(sites[1].second.toUtf8(), Demo::kSecondSiteName);

    connection->SwitchSite(TString::fromUtf8(Demo::kSecondSiteUri));
    EXPECT_EQ(connection->GetAuthenticatedUser()->GetSiteNamespace().toUtf8(), Demo::kSecondSiteUri);
    try {
        connection->SwitchSite(TString(u"nowhere"));
        FAIL() << "switched to a site the user is no member of";
    } catch (const UnexpectedResponseException &exception) {
        EXPECT_EQ(exception.GetMessages().front().toUtf8(), CorStandin::ErrorIds::kSiteUnavailable);
    }
}

TEST_F(WorkgroupConnectionTest, RefusesACancelledDialogAWrongPasswordAndASiteLeftUnchosen)
{
    auto connection = Connect();
    const auto info = connection->DoGetAuthInformation(nullptr, nullptr);
    ScriptedDialog cancelling("", "", true);
    EXPECT_THROW(
        connection->DoUserLogin(*info, WorkgroupCredentials(), &cancelling, nullptr, {}), CorvaneCancelException);
    EXPECT_TRUE(standin.Requests().size() == 1u) << "a cancelled sign-in sends nothing";

    try {
        connection->DoUserLogin(
            *info, WorkgroupCredentials(TString::fromUtf8(Demo::kUserName), TString(u"wrong")), nullptr, nullptr, {});
        FAIL() << "a wrong password signed in";
    } catch (const AuthenticationException &exception) {
        EXPECT_EQ(exception.GetHttpStatus(), 401u);
    }

    auto user = *standin.Model().FindUser(Demo::kUserName);
    user.siteRequired = true;
    standin.Model().AddUser(user);
    try {
        connection->DoUserLogin(*info,
            WorkgroupCredentials(TString::fromUtf8(Demo::kUserName), TString::fromUtf8(Demo::kPassword)), nullptr,
            nullptr, {});
        FAIL() << "signed in without the site the server asks for";
    } catch (const SiteRequiredException &exception) {
        ASSERT_EQ(exception.GetSites().size(), 2u);
        EXPECT_EQ(exception.GetSites()[0].first.toUtf8(), Demo::kSiteUri);
    }
}

TEST_F(WorkgroupConnectionTest, GivesEachRequestTheConnectionsOperationTimeout)
{
    standin.Script(
        "GET", kPlatform + "/auth/info", ScriptedReply::Json(200, "{}").WithDelay(std::chrono::milliseconds(3000)));
    auto connection = Connect();
    connection->SetOperationTimeout(200);
    EXPECT_THROW(connection->DoGetAuthInformation(nullptr, nullptr), CorvaneException);
    EXPECT_EQ(connection->GetOperationTimeout(), 200u);
}

TEST_F(WorkgroupConnectionTest, SendsThroughTheCustomProxyWithItsCredentials)
{
    // A proxy port with nothing behind it: the request must fail there instead of reaching the stand-in.
    auto proxy = std::make_shared<QNetworkProxy>(QNetworkProxy::HttpProxy, QString("127.0.0.1"), 9);
    TNetworkAccessManager::SetCustomProxy(proxy);
    EXPECT_THROW(Connect()->DoGetAuthInformation(nullptr, nullptr), CorvaneException);
    TNetworkAccessManager::SetCustomProxy(nullptr);
    EXPECT_EQ(standin.RequestCount(), 0u);
    EXPECT_NO_THROW(Connect()->DoGetAuthInformation(nullptr, nullptr));
}

} // namespace
