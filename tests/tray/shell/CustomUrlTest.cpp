#include "tests/tray/shell/ActionsTestSupport.h"

#include "tray/core/SingleInstanceMessage.h"
#include "tray/core/TrayNames.h"

#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// The third slash ends an empty host part, so the site is the first path segment. For the default
// site that segment is empty, which gives four slashes in a row.
constexpr char kScheme[] = "corvane-online-sync:///";

// Resumes one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t CountOf(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class CustomUrl : public CorTest::ActionsFixture
{
protected:
    // Hands the URL to the running application as a second start does, over its single-instance
    // socket, and waits until the application has read it.
    void HandOver(const std::string &url)
    {
        // The closing newline makes the match cover the whole URL; without it the line for
        // ".../orders" would also be found in the one for ".../orders/extra".
        const std::string readLine = "IPC Commandline URL: " + url + "\n";
        // Counted before sending because the log keeps earlier lines; a URL handed over twice is
        // then still waited for the second time.
        const size_t before = CountOf(service->Log().Text(), readLine);
        QLocalSocket client;
        client.connectToServer(VizoRuze::TSingleApplication::GetServerSocketPath(
            VizoRuze::GetSingleInstanceName(TString(VizoRuze::kClientDisplayName).toQString())));
        // ASSERT macros return from the enclosing function, so this helper has to stay void.
        ASSERT_TRUE(client.waitForConnected(3000)) << client.errorString().toStdString();
        client.write(VizoRuze::EncodeSingleInstanceMessage(QString::fromUtf8(("URL=" + url).c_str())));
        client.flush();
        ASSERT_TRUE(CorTest::WaitUntil([&] { return CountOf(service->Log().Text(), readLine) > before; }, 10s));
        client.disconnectFromServer();
        Settle();
    }

    // Makes a data source of that URI on the signed-in site that the client may claim.
    void PublishUnassigned(const std::string &uri)
    {
        CorStandin::PublishedDataSource dataSource;
        dataSource.siteUri = CorStandin::Demo::kSiteUri;
        dataSource.uri = uri;
        dataSource.name = uri + " name";
        dataSource.definition = CorTest::PlainDefinition();
        service->Standin().Model().AddDataSource(dataSource);
    }

    // Picks the POST requests whose last but one path segment is "datasources", which leaves the
    // identifier as the last segment. The size check keeps the unsigned subtraction from wrapping
    // on short paths. The result holds copies, so it doesn't change as further requests arrive.
    std::vector<CorStandin::RecordedRequest> Claims()
    {
        std::vector<CorStandin::RecordedRequest> claims;
        for (const CorStandin::RecordedRequest &request : service->Standin().Requests()) {
            const auto &segments = request.pathSegments;
            if (request.method == "POST" && segments.size() >= 2 && segments[segments.size() - 2] == "datasources")
                claims.push_back(request);
        }
        return claims;
    }
};

TEST_F(CustomUrl, OnlyTheExactClaimForTheSignedInSiteClaimsAndItsIdentifierIsOneEncodedSegment)
{
    Q_EMIT hub->OnClientLoggedIn();
    struct Case
    {
        const char *name;
        std::string url;
        const char *signedInSite; // empty: the default site
        const char *claimed; // the identifier the service receives; null: ignored
        const char *encoded; // how the identifier travels in the path
    };
    const std::string claim = std::string("/") + "claimScheduleForDatasource/";
    // The claiming rows pair this site with a signed-in site of "marketing", so the constant and
    // that literal have to agree.
    const std::string site = std::string(kScheme) + CorStandin::Demo::kSiteUri;
    // Identifiers are taken literally, not decoded first: "a%2Fb" travels as "a%252Fb", and
    // decoding that once gives "a%2Fb" back. Rows that claim each use an identifier of their own,
    // so an assignment left by an earlier row can't satisfy a later one.
    const Case cases[] = {
        {"named site", site + claim + "orders", "marketing", "orders", "orders"},
        {"default site", std::string(kScheme) + claim + "orders-2", "", "orders-2", "orders-2"},
        {"question mark", site + claim + "a?b", "marketing", "a?b", "a%3fb"},
        {"hash", site + claim + "a#b", "marketing", "a#b", "a%23b"},
        {"encoded slash", site + claim + "a%2Fb", "marketing", "a%2Fb", "a%252Fb"},
        {"blank", site + claim + "a b", "marketing", "a b", "a%20b"},
        {"scheme in another case", "Corvane-online-sync:///marketing" + claim + "orders", "marketing", nullptr, ""},
        {"two slashes", "corvane-online-sync://marketing" + claim + "orders", "marketing", nullptr, ""},
        {"another site", std::string(kScheme) + "finance" + claim + "orders", "marketing", nullptr, ""},
        {"default site form while on a named site", std::string(kScheme) + claim + "orders", "marketing", nullptr, ""},
        {"four segments", site + claim + "orders/extra", "marketing", nullptr, ""},
        {"another action", site + "/removeDatasource/orders", "marketing", nullptr, ""},
        {"empty identifier", site + claim, "marketing", nullptr, ""},
        {"dot", site + claim + ".", "marketing", nullptr, ""},
        {"dot dot", site + claim + "..", "marketing", nullptr, ""},
        {"a second triple slash", site + claim + "x///y", "marketing", nullptr, ""},
    };
    for (const char *uri : {"orders", "orders-2", "a?b", "a#b", "a%2Fb", "a b"})
        PublishUnassigned(uri);
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        engine->login->SetSiteUri(TString::fromUtf8(testCase.signedInSite));
        // Requests and boxes pile up across the rows, so each row compares against its own
        // starting counts.
        const size_t claimsBefore = Claims().size();
        const size_t requestsBefore = service->Standin().Requests().size();
        const size_t boxesBefore = boxes->Requests().size();
        HandOver(testCase.url);
        // Checks that nothing was sent mean something only once the queued tasks are done.
        ASSERT_TRUE(tasks.WaitUntilAllRan());
        EXPECT_TRUE(application->GetCommandLineUrl().empty()) << "the pending URL is taken once";
        EXPECT_EQ(boxes->Requests().size(), boxesBefore) << "no box either way";
        const std::vector<CorStandin::RecordedRequest> claims = Claims();
        if (!testCase.claimed) {
            // Nothing of any kind: a dot segment resolved by the transport would reach another path.
            EXPECT_EQ(service->Standin().Requests().size(), requestsBefore) << "an ignored URL sends nothing";
            EXPECT_EQ(claims.size(), claimsBefore);
            continue;
        }
        // Has to stop the test on a mismatch, since back() on an empty list is undefined.
        ASSERT_EQ(claims.size(), claimsBefore + 1);
        const CorStandin::RecordedRequest &sent = claims.back();
        EXPECT_EQ(sent.pathSegments.back(), testCase.claimed);
        // Compares the raw path, where the line above compares the decoded segment. For "a?b" the
        // text after the last slash must be "a%3fb"; a bare question mark would have moved "b"
        // into the query.
        EXPECT_EQ(sent.path.substr(sent.path.rfind('/') + 1), testCase.encoded);
        EXPECT_TRUE(sent.query.empty());
        // Looked up under the same site for the default-site row too, because PublishUnassigned
        // files every source there.
        const auto assigned = service->Standin().Model().AssignedUris(CorStandin::Demo::kSiteUri, "client");
        EXPECT_NE(std::find(assigned.begin(), assigned.end(), testCase.claimed), assigned.end());
        EXPECT_NE(service->Log().Text().find(
                      std::string("Claiming the refresh schedule of data source ") + testCase.encoded + " on site "),
            std::string::npos)
            << "each claim is logged with its identifier and site";
    }
}

TEST_F(CustomUrl, AClaimTheServiceRefusesShowsItsError)
{
    // No data source named "unknown" is published, so the claim has nothing to match at the
    // service.
    HandOver(std::string(kScheme) + CorStandin::Demo::kSiteUri + "/claimScheduleForDatasource/unknown");
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes->Requests()[0].buttons, QMessageBox::Ok);
}

TEST_F(CustomUrl, AnUnregisteredClientClaimsNothing)
{
    engine->registered = false;
    // The source exists and is claimable, so the missing registration is what is left to explain
    // the absent claim.
    PublishUnassigned("orders");
    // Sets the pending URL and runs its handler directly, without the socket. The URL must be used
    // up even though no claim follows.
    application->SetCommandLineForTesting(
        TString::fromUtf8(std::string(kScheme) + CorStandin::Demo::kSiteUri + "/claimScheduleForDatasource/orders"),
        TString());
    actions->OnProcessCustomURL();
    EXPECT_TRUE(application->GetCommandLineUrl().empty());
    EXPECT_TRUE(Claims().empty());
    EXPECT_TRUE(boxes->Requests().empty());
}

TEST_F(CustomUrl, ASecondInstanceStartedWithTheUrlEndsInTheSameClaim)
{
    PublishUnassigned("orders");
    // Gives the child a home folder of its own, and is declared before the process so that it
    // outlives it.
    CorTest::TempDir childHome;
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(childHome.Path().StdPath().string()));
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::string url = std::string(kScheme) + CorStandin::Demo::kSiteUri + "/claimScheduleForDatasource/orders";
    second.start(QString::fromStdString(CorTest::FromProgramFolder(COR_TRAY_PROGRAM)),
        {QStringLiteral("-DSERVICE=off"), QStringLiteral("-DURL=") + QString::fromStdString(url)});
    ASSERT_TRUE(second.waitForStarted(5000));
    // Polls instead of calling waitForFinished, which would block this thread's event loop while
    // the application the child talks to runs in this very process.
    ASSERT_TRUE(CorTest::WaitUntil([&] { return second.state() == QProcess::NotRunning; }, 60s));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The child's exit doesn't show that the claim has been sent, so wait for the first one, then
    // for the tasks, and only then check that there is exactly one.
    ASSERT_TRUE(CorTest::WaitUntil([this] { return !Claims().empty(); }, 10s));
    ASSERT_TRUE(tasks.WaitUntilAllRan());
    EXPECT_EQ(Claims().size(), 1u);
    EXPECT_EQ(Claims().back().pathSegments.back(), "orders");
    EXPECT_TRUE(boxes->Requests().empty());
}

} // namespace
