/*
 * Drives a WorkgroupConnection over HTTPS against the fixture's HostedStandin server and checks
 * both what the connection returns or throws and what the server recorded. A typical test
 * connects, asks for the authentication information, signs in with it and then calls the
 * site-level methods. The server's Model() is changed to set up users, sites and data sources,
 * while Script() replaces the reply to one method and path to force refusals, broken bodies,
 * delays or silence. Site calls need a signed-in connection, so most tests about data sources
 * start from SignedIn().
 */
#include "platform/corworkgroup/WorkgroupConnection.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TCertificate.h"
#include "platform/corcore/TNetworkAccessManager.h"
#include "platform/corcore/TNetworkProxy.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordata/StringHTTPRequestor.h"
#include "platform/corworkgroup/IWebAuthenticationDialog.h"
#include "tools/hosted-standin/HostedStandin.h"

#include "tests/support/ScriptedSignIn.h"
#include "tests/support/StandinTrust.h"
#include "tests/support/TempDir.h"

#include <QNetworkProxy>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using CorStandin::PublishedDataSource;
using CorStandin::ScriptedReply;
using CorTest::ScriptedDialog;
namespace Demo = CorStandin::Demo;

const std::string kPlatform = CorStandin::kPlatformBasePath;

// Shared by the tests below: a temporary folder, a server, the trust set up for that server, and
// an authenticator without dialogs. Connections get a raw pointer to the authenticator and so must
// not outlive the fixture.
class WorkgroupConnectionTest : public ::testing::Test
{
protected:
    // Built here from two members that already exist, the server and the folder. TearDown drops it
    // again while both are still alive.
    void SetUp() override { trust = std::make_unique<CorTest::StandinTrust>(standin, folder.StdPath()); }
    void TearDown() override { trust.reset(); }

    // An empty address means the server's own base URL. Any other address is used as it stands,
    // which lets a test connect to the server pod named in a token set.
    RefCntPtr<WorkgroupConnection> Connect(const std::string &address = {})
    {
        return RefCntPtr<WorkgroupConnection>(
            new WorkgroupConnection(TString::fromUtf8(address.empty() ? standin.HttpsUrl("") : address), &authenticator,
                TString(u"Corvane"), true));
    }

    // The login takes the authentication information as an argument, so that is fetched first.
    // Name and password are given directly and the dialog is null, so nothing can be asked of a
    // user; an empty site is passed on as it is.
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

    // Only the device and authorization ids are filled in here; GetRefreshAndAccessTokens writes
    // the issued tokens and the server pod into the same object. The connection must be signed in
    // before.
    WorkgroupConnection::WorkgroupTokens IssuedSet(WorkgroupConnection &connection, const char16_t *authorizationId)
    {
        WorkgroupConnection::WorkgroupTokens tokens;
        tokens.deviceId = TString(u"device-1");
        tokens.authorizationId = TString(authorizationId);
        connection.GetRefreshAndAccessTokens(tokens, AuthTarget::SyncClient, 1);
        return tokens;
    }

    // Returns copies in the order the server recorded them, so back() is the latest request. The
    // path must match exactly after the platform prefix; with no match the vector is empty and
    // back() must not be called on it.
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
    // Declared after the folder and the server, so even without TearDown it would be destroyed
    // before them.
    std::unique_ptr<CorTest::StandinTrust> trust;
    NoDlgWorkgroupAuthenticator authenticator;
};

TEST_F(WorkgroupConnectionTest, IssuesTokensAfterTheAccessTokenIsClearedAndRotatesThroughTheServerPod)
{
    auto session = SignedIn();
    // Issuing has to work without the access token, and line by line below it must also leave the
    // new access token on the connection.
    session->SetAccessToken(TString());
    const auto issued = IssuedSet(*session, u"authorization-1");
    EXPECT_FALSE(issued.refreshToken.isEmpty());
    EXPECT_EQ(issued.serverPod.toUtf8(), "https://localhost:" + std::to_string(standin.Port()));
    EXPECT_EQ(session->GetAccessToken(), issued.accessToken);

    // The second connection is opened at the pod's address, which the Host header check further
    // down confirms was really used.
    auto pooled = Connect(issued.serverPod.toUtf8());
    // ConnectWithRefreshToken overwrites the set it is given with the rotated tokens. Working on a
    // copy keeps the first set for the comparisons and for the replay below.
    auto tokens = issued;
    pooled->ConnectWithRefreshToken(tokens, AuthTarget::SyncClient);
    EXPECT_NE(tokens.refreshToken, issued.refreshToken);
    EXPECT_NE(tokens.accessToken, issued.accessToken);
    EXPECT_EQ(tokens.site.toUtf8(), Demo::kSiteUri);
    EXPECT_EQ(pooled->GetAuthenticatedUser()->GetSiteNamespace().toUtf8(), Demo::kSiteUri);
    EXPECT_EQ(RequestsTo("/auth/refresh").back().Header("Host"), "localhost:" + std::to_string(standin.Port()));
    EXPECT_TRUE(standin.Model().IsRefreshTokenSpent(issued.refreshToken.toUtf8()));

    // This copy still holds the first refresh token, which the rotation above has used up, so
    // signing in with it must end in a 401.
    auto spent = issued;
    try {
        Connect()->ConnectWithRefreshToken(spent, AuthTarget::SyncClient);
        FAIL() << "a spent refresh token signed in";
    } catch (const AuthenticationException &exception) {
        EXPECT_EQ(exception.GetHttpStatus(), 401u);
    }

    // Revokes the rotated token, the one that is still good; the first one is already spent and
    // would prove nothing.
    EXPECT_TRUE(pooled->RevokeRefreshToken(tokens.refreshToken, UseSSL::Yes, AuthTarget::SyncClient));
    EXPECT_TRUE(standin.Model().IsRefreshTokenSpent(tokens.refreshToken.toUtf8()));
}

TEST_F(WorkgroupConnectionTest, TokenSignInRefusalsCarryTheirHttpStatus)
{
    // Each of these statuses must arrive as an AuthenticationException that keeps its number, so a
    // caller can tell 401 from 403 or 404.
    for (unsigned status : {401u, 403u, 404u}) {
        standin.Script("POST", kPlatform + "/auth/refresh", ScriptedReply::ServiceError(status, "Refused", "no"));
        WorkgroupConnection::WorkgroupTokens tokens;
        tokens.refreshToken = TString(u"r");
        try {
            Connect()->ConnectWithRefreshToken(tokens, AuthTarget::SyncClient);
            // Unlike FAIL(), this does not return from the test, so the remaining statuses are
            // still tried.
            ADD_FAILURE() << status << " signed in";
        } catch (const AuthenticationException &exception) {
            EXPECT_EQ(exception.GetHttpStatus(), status);
        }
    }
}

TEST_F(WorkgroupConnectionTest, ReportsAnUnreadableTokenReplyByItsLengthOnly)
{
    // The text stops right after a key's colon, so it cannot be parsed as JSON, yet it already
    // holds a refresh token that could leak into the error message.
    const std::string cut = R"({"refreshToken": "secret-refresh-token", "accessToken": )";
    standin.Script("POST", kPlatform + "/auth/refresh", ScriptedReply::Json(200, cut));
    WorkgroupConnection::WorkgroupTokens tokens;
    tokens.refreshToken = TString(u"r");
    try {
        Connect()->ConnectWithRefreshToken(tokens, AuthTarget::SyncClient);
        FAIL() << "an unreadable reply signed in";
    } catch (const UnexpectedResponseException &exception) {
        // All the chained messages are searched, since a token quoted in a nested one would be
        // just as exposed. The length of the reply is the detail that must be there.
        const std::string text = exception.GetConcatenatedMessages().toUtf8();
        EXPECT_EQ(text.find("secret-refresh-token"), std::string::npos) << text;
        EXPECT_NE(text.find(std::to_string(cut.size()) + " bytes"), std::string::npos) << text;
    }
}

TEST_F(WorkgroupConnectionTest, TellsAuthenticationInformationAndTheSiteListAddress)
{
    standin.Model().SetServerAuthenticationType(2);
    auto connection = Connect();
    // The site list address is learned from the server's answer. Until DoGetAuthInformation has
    // run, the URL is empty rather than guessed.
    EXPECT_TRUE(connection->GetUrlSpec(WorkgroupURL::SiteList).url.isEmpty()) << "unknown before the first answer";
    const auto info = connection->DoGetAuthInformation(nullptr, nullptr);
    EXPECT_EQ(info->getCurrAuth(), 2);
    EXPECT_EQ(info->getAuthTypes(), (std::vector<int>{1, 2, 8}));
    EXPECT_EQ(connection->GetUrlSpec(WorkgroupURL::SiteList).url.toUtf8(), standin.HttpsUrl(kPlatform + "/sites"));

    // Switches refresh tokens off for the second site only and hands the changed site back to the
    // model, so the two answers below must differ by site.
    auto site = standin.Model().FindSite(Demo::kSecondSiteUri);
    site->refreshTokensEnabled = false;
    standin.Model().AddSite(*site);
    EXPECT_FALSE(connection->IsRefreshTokenEnabled(TString::fromUtf8(Demo::kSecondSiteUri)));
    EXPECT_TRUE(connection->IsRefreshTokenEnabled(TString::fromUtf8(Demo::kSiteUri)));
    // The last question was about the first site, so the latest request must name that one. This
    // shows that the site is sent along and the answer is not reused from the other site.
    EXPECT_EQ(RequestsTo("/auth/info").back().QueryValue("site"), Demo::kSiteUri);
}

TEST_F(WorkgroupConnectionTest, SignsInThroughTheDialogAndListsTheSites)
{
    auto connection = Connect();
    const auto info = connection->DoGetAuthInformation(nullptr, nullptr);
    ScriptedDialog dialog(Demo::kUserName, Demo::kPassword);
    WorkgroupSiteList sites;
    WorkgroupCredentials credentials;
    // The credentials carry a site but no name or password; those come from the dialog, which must
    // be shown the same site.
    credentials.setSite(TString::fromUtf8(Demo::kSiteUri));
    const auto user = connection->DoUserLogin(*info, credentials, &dialog, &sites, {});
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_EQ(dialog.askedSite, Demo::kSiteUri);
    EXPECT_EQ(user->GetSiteNamespace().toUtf8(), Demo::kSiteUri);
    EXPECT_EQ(user->GetSiteDisplayName().toUtf8(), Demo::kSiteName);
    EXPECT_EQ(user->GetEmail().toUtf8(), standin.Model().FindUser(Demo::kUserName)->email);
    EXPECT_FALSE(connection->GetSessionId().isEmpty());
    // Fatal on purpose of the indexing that follows: with fewer than two entries, sites[1] would
    // read past the end.
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[1].first.toUtf8(), Demo::kSecondSiteUri);
    EXPECT_EQ(sites[1].second.toUtf8(), Demo::kSecondSiteName);

    // Switching needs no new login; the authenticated user is replaced by one that belongs to the
    // new site.
    connection->SwitchSite(TString::fromUtf8(Demo::kSecondSiteUri));
    EXPECT_EQ(connection->GetAuthenticatedUser()->GetSiteNamespace().toUtf8(), Demo::kSecondSiteUri);
    try {
        connection->SwitchSite(TString(u"nowhere"));
        FAIL() << "switched to a site the user is no member of";
    } catch (const UnexpectedResponseException &exception) {
        // The server's error id comes first among the messages, so callers can recognise the
        // reason without searching the text.
        EXPECT_EQ(exception.GetMessages().front().toUtf8(), CorStandin::ErrorIds::kSiteUnavailable);
    }
}

TEST_F(WorkgroupConnectionTest, RefusesACancelledDialogAWrongPasswordAndASiteLeftUnchosen)
{
    auto connection = Connect();
    const auto info = connection->DoGetAuthInformation(nullptr, nullptr);
    // The third argument makes the dialog cancel. That must surface as a CorvaneCancelException,
    // not as a failed login.
    ScriptedDialog cancelling("", "", true);
    EXPECT_THROW(
        connection->DoUserLogin(*info, WorkgroupCredentials(), &cancelling, nullptr, {}), CorvaneCancelException);
    // The one request is the earlier question for authentication information, so the cancelled
    // login added none.
    EXPECT_TRUE(standin.Requests().size() == 1u) << "a cancelled sign-in sends nothing";

    try {
        connection->DoUserLogin(
            *info, WorkgroupCredentials(TString::fromUtf8(Demo::kUserName), TString(u"wrong")), nullptr, nullptr, {});
        FAIL() << "a wrong password signed in";
    } catch (const AuthenticationException &exception) {
        EXPECT_EQ(exception.GetHttpStatus(), 401u);
    }

    // Works on a copy of the user and adds it back, after which the server insists on a site. The
    // credentials below are right but name none, so the login must fail for that reason alone.
    auto user = *standin.Model().FindUser(Demo::kUserName);
    user.siteRequired = true;
    standin.Model().AddUser(user);
    try {
        connection->DoUserLogin(*info,
            WorkgroupCredentials(TString::fromUtf8(Demo::kUserName), TString::fromUtf8(Demo::kPassword)), nullptr,
            nullptr, {});
        FAIL() << "signed in without the site the server asks for";
    } catch (const SiteRequiredException &exception) {
        // The exception brings the sites to choose from, so a caller can offer them and sign in
        // again without another query.
        ASSERT_EQ(exception.GetSites().size(), 2u);
        EXPECT_EQ(exception.GetSites()[0].first.toUtf8(), Demo::kSiteUri);
    }
}

TEST_F(WorkgroupConnectionTest, GivesEachRequestTheConnectionsOperationTimeout)
{
    // The reply would be a good one, but it comes after 3000 ms while the connection allows 200
    // ms. Only the timeout can therefore make the call fail.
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
    // The proxy is set through a static call and applies to connections made later, including
    // those of other tests, so it has to be cleared below. The check in between is not fatal, and
    // the clearing is reached even when it fails.
    TNetworkAccessManager::SetCustomProxy(proxy);
    EXPECT_THROW(Connect()->DoGetAuthInformation(nullptr, nullptr), CorvaneException);
    TNetworkAccessManager::SetCustomProxy(nullptr);
    EXPECT_EQ(standin.RequestCount(), 0u);
    // The same call works once the proxy is gone, which ties the failure above to the proxy and
    // not to the server.
    EXPECT_NO_THROW(Connect()->DoGetAuthInformation(nullptr, nullptr));
}

TEST_F(WorkgroupConnectionTest, FindsDataSourcesAndProjectsOfTheSignedInSite)
{
    // Adding a data source with a project name is enough for the project to be found later. The
    // spaces and the ampersand check that a name reaches the server as plain data and is not split
    // or cut on the way.
    PublishedDataSource inProject;
    inProject.siteUri = Demo::kSiteUri;
    inProject.uri = "finance-ledger";
    inProject.name = "Ledger";
    inProject.projectName = "Finance & Co";
    standin.Model().AddDataSource(inProject);
    auto connection = SignedIn(Demo::kSiteUri);

    const auto byUri = connection->GetPublishedDataSourceByUri(TString::fromUtf8(Demo::kDataSourceUri));
    ASSERT_TRUE(byUri);
    EXPECT_EQ(byUri->GetName(), TString::fromUtf8(Demo::kDataSourceName));
    EXPECT_FALSE(byUri->GetID().isEmpty());
    // Something that does not exist gives an empty result, not an exception. The same holds for
    // projects and for data sources looked up by name.
    EXPECT_FALSE(connection->GetPublishedDataSourceByUri(TString(u"no-such-uri")));

    const auto defaultProject = connection->GetDefaultProject();
    ASSERT_TRUE(defaultProject);
    EXPECT_EQ(defaultProject->GetName(), TString(u"Default"));
    const auto finance = connection->GetProjectByName(TString(u"Finance & Co"));
    ASSERT_TRUE(finance);
    EXPECT_NE(finance->GetID(), defaultProject->GetID());
    EXPECT_FALSE(connection->GetProjectByName(TString(u"Nobody's")));

    const auto ledger = connection->GetDataSourceByName(TString(u"Ledger"), *finance);
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->GetID(), connection->GetPublishedDataSourceByUri(TString(u"finance-ledger"))->GetID());
    // The name lookup is bound to the project: "Ledger" exists, but only in the other project, so
    // nothing may be found here.
    EXPECT_FALSE(connection->GetDataSourceByName(TString(u"Ledger"), *defaultProject));
    EXPECT_EQ(byUri->GetID(),
        connection->GetDataSourceByName(TString::fromUtf8(Demo::kDataSourceName), *defaultProject)->GetID());
}

TEST_F(WorkgroupConnectionTest, DownloadsTheDefinitionIntoAPrivateFileAndRefusesALinkInItsPlace)
{
    auto connection = SignedIn(Demo::kSiteUri);
    const TString id = connection->GetPublishedDataSourceByUri(TString::fromUtf8(Demo::kDataSourceUri))->GetID();
    const auto target = folder / "definition.cds";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // mode is changed. The old content is longer than the definition, so a write without
    // truncation would leave a tail behind, and mode 0644 checks that an existing file is narrowed
    // to 0600.
    std::ofstream(target) << "older and longer content than the definition could ever be, to be replaced whole";
    ::chmod(target.c_str(), 0644);
    EXPECT_EQ(connection->GetDataSourceCDSNoExtract(id, TPath(target)), TPath(target));
    std::ifstream written(target);
    const std::string content((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, standin.Model().FindDataSourceByUri(Demo::kSiteUri, Demo::kDataSourceUri)->definition);
    struct stat status = {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const auto link = folder / "link.cds";
    // The link points to a file that does not exist. Following it would create that file, so its
    // absence afterwards shows that nothing was written through the link.
    std::filesystem::create_symlink(folder / "elsewhere.cds", link);
    EXPECT_THROW(connection->GetDataSourceCDSNoExtract(id, TPath(link)), CorvaneException);
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere.cds"));
    // A refusal carries its status and body, which the live-query side logs.
    try {
        connection->GetDataSourceCDSNoExtract(TString(u"999999"), TPath(target));
        ADD_FAILURE() << "a refused download raised nothing";
    } catch (const HTTPException &refused) {
        EXPECT_EQ(refused.GetStatus(), 404);
        EXPECT_NE(refused.GetResult().toUtf8().find("error"), std::string::npos) << refused.GetResult().toUtf8();
    }
}

TEST_F(WorkgroupConnectionTest, StreamsAnExtractFileUpAndAsksForATrustedTicket)
{
    auto connection = SignedIn(Demo::kSiteUri);
    const TString id = connection->GetPublishedDataSourceByUri(TString::fromUtf8(Demo::kDataSourceUri))->GetID();
    // Larger than one read of the upload, not a multiple of it.
    std::string extract("SQLite format 3", 16);
    // The header above counts 16 bytes because it includes the literal's closing null. The resize
    // pads it to 3145745 bytes, three mebibytes and 17.
    extract.resize(3 * 1024 * 1024 + 17, 'x');
    const auto file = folder / "extract.sqlite";
    std::ofstream(file, std::ios::binary) << extract;
    // The returned number is the byte count of the file, and the flag true has to reach the server
    // as an incremental refresh.
    EXPECT_EQ(connection->PublishExtract(id, TPath(file), true), extract.size());
    const auto published = standin.Model().PublishedExtracts();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].refreshType, "INCREMENTAL");
    // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of several megabytes.
    EXPECT_TRUE(published[0].bytes == extract);

    // Opening the stream truncates the file, which now lacks the SQLite header and must be
    // refused. A missing file fails as well, rather than being published as empty.
    std::ofstream(file, std::ios::binary) << "not an extract";
    EXPECT_THROW(connection->PublishExtract(id, TPath(file), false), UnexpectedResponseException);
    EXPECT_THROW(connection->PublishExtract(id, TPath(folder / "missing.sqlite"), false), CorvaneException);

    // The address already has a query, so the ticket must be joined with "&" and the existing
    // parameter kept.
    const TString ticketed = connection->GetRedirectWithTrustedTicketUrl(TString(u"https://example.test/views/a?x=1"));
    const auto tickets = standin.Model().TrustedTickets();
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(ticketed.toUtf8(), "https://example.test/views/a?x=1&trustedTicket=" + tickets[0]);
    EXPECT_THROW(connection->GetRedirectWithTrustedTicketUrl(TString()), UnexpectedResponseException);
}

TEST_F(WorkgroupConnectionTest, APublishReplyThatIsNoWholeReceiptFailsThePublish)
{
    auto connection = SignedIn(Demo::kSiteUri);
    const TString id = connection->GetPublishedDataSourceByUri(TString::fromUtf8(Demo::kDataSourceUri))->GetID();
    // 16 header bytes and 1000 more make 1016, the number the receipts below are measured against.
    const std::string extract = std::string("SQLite format 3", 16) + std::string(1000, 'x');
    const auto file = folder / "extract.sqlite";
    std::ofstream(file, std::ios::binary) << extract;
    const std::string size = std::to_string(extract.size());
    struct Case
    {
        const char *name;
        ScriptedReply reply;
        const char *failure; // a text the failure holds; null: published
    };
    // A publish counts as done only when the reply is a success and its byte count equals the
    // file's size. With 1016 bytes sent, 16 and 1017 both fail, a reply without a count fails, and
    // status 500 fails even though its count is right.
    const Case cases[] = {
        {"whole receipt", ScriptedReply::Json(200, R"({"receivedBytes": )" + size + "}"), nullptr},
        {"short count", ScriptedReply::Json(200, R"({"receivedBytes": 16})"),
            "The server received 16 bytes of the extract's 1016."},
        {"longer count", ScriptedReply::Json(200, R"({"receivedBytes": 1017})"), "received 1017 bytes"},
        {"no count", ScriptedReply::Json(200, R"({"datasource": {}})"), "holds no byte count"},
        {"refusal holding the right count", ScriptedReply::Json(500, R"({"receivedBytes": )" + size + "}"),
            "HTTP status 500"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The asterisks stand for the site and data source ids in the path, so the test need not
        // know them.
        standin.Script("POST", kPlatform + "/sites/*/datasources/*/extract", testCase.reply);
        try {
            EXPECT_EQ(connection->PublishExtract(id, TPath(file), false), extract.size());
            // Reached only when the publish returned normally, which is right just for the row
            // without a failure text.
            EXPECT_EQ(testCase.failure, nullptr) << "published";
        } catch (const UnexpectedResponseException &exception) {
            ASSERT_NE(testCase.failure, nullptr) << exception.GetConcatenatedMessages().toUtf8();
            EXPECT_NE(exception.GetConcatenatedMessages().toUtf8().find(testCase.failure), std::string::npos)
                << exception.GetConcatenatedMessages().toUtf8();
        }
    }
}

TEST_F(WorkgroupConnectionTest, AnUnansweredUploadEndsAsAStallSayingWhatWasMeasured)
{
    auto connection = SignedIn(Demo::kSiteUri);
    const TString id = connection->GetPublishedDataSourceByUri(TString::fromUtf8(Demo::kDataSourceUri))->GetID();
    const auto file = folder / "extract.sqlite";
    std::ofstream(file, std::ios::binary) << std::string("SQLite format 3", 16) << std::string(1000, 'x');
    ScriptedReply silence;
    // The server takes the request and stays silent, so no status or closed connection can end the
    // wait.
    silence.neverAnswer = true;
    standin.Script("POST", kPlatform + "/sites/*/datasources/*/extract", silence);
    // Set after the sign-in and the lookup, so the short limit bears on the upload alone. The 1000
    // ms turn up as "1 s" in the message.
    connection->SetOperationTimeout(1000);
    try {
        connection->PublishExtract(id, TPath(file), false);
        ADD_FAILURE() << "an unanswered upload succeeded";
    } catch (const CorvaneException &stalled) {
        // The limit is a rate: a peer that reads slowly stalls too, so "nothing moved" would be wrong.
        EXPECT_EQ(stalled.GetMessage(),
            TString(u"The transfer stalled: less than 1 byte a second was sent or received for 1 s."));
    }
}

TEST_F(WorkgroupConnectionTest, RefusesSiteCallsBeforeSigningIn)
{
    // Connected but not signed in: the call must fail with the authentication type, so a caller
    // knows that a login is what it lacks.
    auto connection = Connect();
    EXPECT_THROW(connection->GetDefaultProject(), AuthenticationException);
}

} // namespace
