#include "platform/corui/BrowserAuthenticationHelper.h"
#include "sync/hosted/AuthorizationData.h"
#include "sync/records/ClientLoginInformation.h"

#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "tray/signin/DataSyncLoginDialog.h"
#include "tray/signin/DialogSignInUi.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/Screenshots.h"
#include "tests/tray/dialogs/TestWindowHost.h"
#include "tests/tray/signin/TraySignInSupport.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using namespace VizoRuze;
using CorStandin::ScriptedReply;
using CorTest::SignInEnvironment;

constexpr char kExternalUser[] = "external.user@example.com";
constexpr char kExternalPassword[] = "Typed-In-The-Page-9";
// The authentication type the fixture sets. One test later switches to 8 and then expects a page
// without a form.
constexpr int kSingleSignOn = 2;

// Runs the action on the browser page once its first document has loaded, from the page's own
// event loop (the sign-in runs it modally). The page is caught when it is shown, before any reply
// of its first load can arrive.
class PageDriver : public QObject
{
public:
    // Must be constructed before the sign-in starts: the page is created inside that call, so the
    // test has no pointer to it and watches the whole application for it instead.
    explicit PageDriver(std::function<void(WebAuthenticationWidget &)> action) : m_action(std::move(action))
    {
        qApp->installEventFilter(this);
        // A page that never gets to its form must not hold the test up: it is closed.
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(20000);
        // Cancelling the page lets the blocked sign-in return, so the test goes on to its own
        // checks with a failure already recorded. The timer is not stopped when the action runs;
        // it covers the driver's whole life.
        QObject::connect(&m_deadline, &QTimer::timeout, [] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *page = qobject_cast<WebAuthenticationWidget *>(widget))
                    page->cancel();
            }
            ADD_FAILURE() << "the page did not finish in time";
        });
        m_deadline.start();
    }
    ~PageDriver() override { qApp->removeEventFilter(this); }

    // Tells a sign-in that failed after the page was handled from one whose page did not load,
    // since both can return false.
    bool acted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *page = qobject_cast<WebAuthenticationWidget *>(watched);
        // The filter sees events of every object in the application, and the cast yields null for
        // those that are not the page. A widget can be shown more than once, so m_hooked keeps the
        // connection single.
        if (page && event->type() == QEvent::Show && !m_hooked) {
            m_hooked = true;
            // Passing the page as context ends the connection when the page is destroyed.
            QObject::connect(page->getWebView(), &QWebView::loadFinished, page, [this, page](bool ok) {
                EXPECT_TRUE(ok) << page->getWebView()->url().toString().toStdString();
                if (acted)
                    return;
                // Set before the action runs, because the action can start another load or a
                // nested event loop, and a second loadFinished must not run it again. The check of
                // ok stands above the early return and so covers later loads too.
                acted = true;
                m_action(*page);
            });
        }
        // The event is passed on, so the page is shown as usual.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(WebAuthenticationWidget &)> m_action;
    QTimer m_deadline;
    bool m_hooked = false;
};

// Fills in the form and sends it from script, with no simulated key or mouse input. The assertion
// at the end leaves only this helper, not the calling test.
void FillAndSend(WebAuthenticationWidget &page, const char *email, const char *password)
{
    QWebFrame *frame = page.getWebView()->page()->mainFrame();
    frame->findFirstElement(QStringLiteral("input#email"))
        .setAttribute(QStringLiteral("value"), QString::fromUtf8(email));
    // Found by name, not by id, so that it also works on the page whose password field has the id
    // "secret".
    QWebElement secret = frame->findFirstElement(QStringLiteral("input[name=password]"));
    // The password is pasted into a single-quoted script string, so a test password must contain
    // no quote, backslash or line break. Setting the property leaves the value attribute in the
    // markup unchanged.
    secret.evaluateJavaScript(QStringLiteral("this.value = '%1';").arg(QString::fromUtf8(password)));
    // submit() returns nothing, so the trailing true gives the test a value to check. With no
    // matching form the script does not run, and the result converts to false.
    const QVariant sent = frame->findFirstElement(QStringLiteral("form#signin"))
                              .evaluateJavaScript(QStringLiteral("this.submit(); true;"));
    ASSERT_TRUE(sent.toBool()) << "the form was not sent";
}

// Only the id of the password field can be changed; its name stays "password", so FillAndSend can
// fill either variant.
std::string FormPosting(const std::string &action, const char *passwordId = "password")
{
    return std::string("<!DOCTYPE html><html><body><form id=\"signin\" method=\"post\" action=\"") + action +
        "\"><input type=\"text\" id=\"email\" name=\"email\"><input type=\"password\" id=\"" + passwordId +
        "\" name=\"password\"></form></body></html>";
}

ScriptedReply Html(std::string body)
{
    ScriptedReply reply;
    reply.body = std::move(body);
    reply.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    return reply;
}

class BrowserSignIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &model = environment.engine.service.Standin().Model();
        model.SetServerAuthenticationType(kSingleSignOn);
        model.AddSite({SignInEnvironment::kSoloSite, SignInEnvironment::kSoloSiteName, true});
        model.AddUser({kExternalUser, kExternalPassword, kExternalUser, {SignInEnvironment::kSoloSite}, false});
        ASSERT_TRUE(environment.login->GetServerAuthenticationMode());
    }

    std::string StandinUrl(const char *scheme, const char *host, const char *path)
    {
        return std::string(scheme) + "://" + host + ":" + std::to_string(environment.engine.service.Standin().Port()) +
            path;
    }

    SignInEnvironment environment;
};

TEST_F(BrowserSignIn, ThePageSignsAnExternalUserInAndTheStoredCredentialsCarryTheTypedPassword)
{
    PageDriver driver([](WebAuthenticationWidget &page) {
        CorTest::SaveWindowScreenshot(&page, QStringLiteral("browser-page"));
        FillAndSend(page, kExternalUser, kExternalPassword);
    });
    // Returns only after the page has closed; the driver's action runs inside this call.
    ASSERT_TRUE(environment.login->LoginClient(nullptr));
    EXPECT_TRUE(driver.acted);
    // Comparing the whole list also rules out a second or an intermediate state.
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignedIn});
    EXPECT_TRUE(environment.windows->errors.empty());
    const auto login = environment.engine.engine->GetClientLoginInformation();
    ASSERT_TRUE(login && AuthorizationData::IsUserCredentials(login->GetAuthorization()));
    // No dialog was filled in, so this password can only have come from the page.
    EXPECT_EQ(login->GetAuthorization()->GetField(AuthorizationData::USER_PASSWORD)->Get().toUtf8(), kExternalPassword);
    EXPECT_EQ(login->GetUserEmail().toUtf8(), kExternalUser);
    EXPECT_TRUE(environment.engine.service.Standin()
                    .Model()
                    .FindAgent(SignInEnvironment::kSoloSite, environment.ComputerName())
                    .has_value());
}

struct ForeignPostCase
{
    const char *name;
    const char *scheme;
    const char *host;
};

// The test framework finds this by argument type and prints the row's name in place of its raw
// bytes.
void PrintTo(const ForeignPostCase &row, std::ostream *out)
{
    *out << row.name;
}

class BrowserSignInForeignPost : public BrowserSignIn, public ::testing::WithParamInterface<ForeignPostCase>
{ };

TEST_P(BrowserSignInForeignPost, APasswordSentAnywhereButToTheServiceStoresNothingAndFails)
{
    const ForeignPostCase &row = GetParam();
    environment.engine.service.Standin().Script("GET", WebAuthenticationWidget::kSignOnPagePath,
        Html(FormPosting(StandinUrl(row.scheme, row.host, "/platform/sso/sendPassword"))));
    PageDriver driver([](WebAuthenticationWidget &page) { FillAndSend(page, kExternalUser, kExternalPassword); });
    EXPECT_FALSE(environment.login->LoginClient(nullptr));
    EXPECT_TRUE(driver.acted);
    EXPECT_EQ(environment.windows->errors.size(), 1u);
    EXPECT_EQ(environment.application.states, std::vector<int>{VizoRuze::kServerStateSignInFailed});
    EXPECT_FALSE(environment.engine.engine->IsClientRegistered());
    // A failed result alone would not show that the password stayed unused, so the recorded
    // requests are searched as well.
    for (const CorStandin::RecordedRequest &request : environment.engine.service.Standin().Requests())
        EXPECT_EQ(request.path.find("/auth/signin"), std::string::npos) << "the password went on to a sign-in";
}

// The last argument names each test after its row; such names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, BrowserSignInForeignPost,
    ::testing::Values(
        ForeignPostCase{"AnotherHost", "https", "localhost"}, ForeignPostCase{"PlainHttp", "http", "127.0.0.1"}),
    [](const ::testing::TestParamInfo<ForeignPostCase> &info) { return std::string(info.param.name); });

TEST_F(BrowserSignIn, ACancelledPageEndsWithoutBoxOrStateAndASecondSignInMeanwhileIsRefused)
{
    bool secondRefused = false;
    PageDriver driver([this, &secondRefused](WebAuthenticationWidget &page) {
        // Runs inside the first sign-in's event loop, while its page is still open. The call has
        // to return false without opening a page of its own: this driver has already hooked one
        // and would not act on another.
        secondRefused = !environment.login->LoginClient(nullptr);
        EXPECT_TRUE(environment.login->IsLoginUiActive());
        page.cancel();
    });
    EXPECT_FALSE(environment.login->LoginClient(nullptr));
    EXPECT_TRUE(driver.acted);
    EXPECT_TRUE(secondRefused);
    // A cancelled sign-in differs from a failed one here: both return false, but cancelling leaves
    // no error box and no reported state.
    EXPECT_TRUE(environment.windows->errors.empty());
    EXPECT_TRUE(environment.application.states.empty());
    EXPECT_FALSE(environment.login->IsLoginUiActive());
}

TEST_F(BrowserSignIn, DismissingTheSignInUiCancelsTheOpenPage)
{
    // The page is closed through the login object, not directly. If that had no effect,
    // LoginClient would stay blocked until the driver's deadline recorded a failure.
    PageDriver driver([this](WebAuthenticationWidget &) { environment.login->DismissLoginUi(); });
    EXPECT_FALSE(environment.login->LoginClient(nullptr));
    EXPECT_TRUE(driver.acted);
    EXPECT_TRUE(environment.windows->errors.empty());
    EXPECT_TRUE(environment.application.states.empty());
}

TEST_F(BrowserSignIn, APageWithoutAPasswordFieldSignsNobodyIn)
{
    // The form posts to the service's own address, so the field's id, "secret" in place of
    // "password", is what sets this page apart from an accepted one.
    environment.engine.service.Standin().Script("GET", WebAuthenticationWidget::kSignOnPagePath,
        Html(FormPosting(StandinUrl("https", "127.0.0.1", "/platform/sso/sendPassword"), "secret")));
    PageDriver driver([](WebAuthenticationWidget &page) { FillAndSend(page, kExternalUser, kExternalPassword); });
    EXPECT_FALSE(environment.login->LoginClient(nullptr));
    EXPECT_TRUE(driver.acted);
    EXPECT_EQ(environment.windows->errors.size(), 1u);
    EXPECT_FALSE(environment.engine.engine->IsClientRegistered());
}

TEST_F(BrowserSignIn, TheServicesPageIsServedOnlyInSingleSignOnMode)
{
    std::string seen;
    PageDriver driver([&seen](WebAuthenticationWidget &page) {
        QWebFrame *frame = page.getWebView()->page()->currentFrame();
        seen = frame->findFirstElement(QStringLiteral("form#signin")).attribute(QStringLiteral("action")).toStdString();
        EXPECT_FALSE(frame->findFirstElement(QStringLiteral("input#email")).isNull());
        EXPECT_FALSE(frame->findFirstElement(QStringLiteral("input#password")).isNull());
        page.cancel();
    });
    EXPECT_FALSE(environment.login->LoginClient(nullptr));
    EXPECT_NE(seen.find("sendPassword"), std::string::npos);

    // Changed after the first sign-in has ended, so the two halves differ in the authentication
    // type alone.
    environment.engine.service.Standin().Model().SetServerAuthenticationType(8);
    bool empty = false;
    // The first driver still exists, but it has already hooked a page and ignores this one.
    // Starting with empty as false makes the test fail if the action does not run.
    PageDriver second([&empty](WebAuthenticationWidget &page) {
        empty = page.getWebView()->page()->currentFrame()->findFirstElement(QStringLiteral("form")).isNull();
        page.cancel();
    });
    EXPECT_FALSE(environment.login->LoginClient(nullptr));
    EXPECT_TRUE(empty);
}

// Live query needs a token sign-in: a stored password sign-in is signed in again through the
// browser page, and the new registration is forced.
TEST(LoginDialogWithLiveQuery, AStoredPasswordSignInOpensTheBrowserPageForAForcedRegistration)
{
    // The flags are shared by the whole process, so they are reset here and again at the end, to
    // keep live query from reaching other tests.
    FeatureFlags::GetMutable().ResetForTesting();
    CorTest::TestWindowHost host;
    CorTest::MessageBoxRecorder boxes;
    SignInEnvironment environment(1, true);
    environment.AddSoloUser();
    // Signs in with a password while live query is still off, which gives the later start a stored
    // sign-in of the old kind.
    ASSERT_TRUE(environment.login->LoginWithPassword(QString::fromUtf8(SignInEnvironment::kSoloUser),
        VizoRuze::SecureString::MakeFromCopy(TString::fromUtf8(SignInEnvironment::kSoloPassword))));
    FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
    // The login is set up again after the flag is on, and the dialog is fetched only afterwards,
    // so that the reference belongs to the current login.
    environment.MakeLogin(true);
    DataSyncLoginDialog &dialog = dynamic_cast<DialogSignInUi &>(environment.login->GetSignInUi()).GetLoginDialog();
    EXPECT_TRUE(dialog.UsesBrowserSignIn());

    bool forcedWhilePageOpen = false;
    bool dialogShown = false;
    PageDriver driver([&](WebAuthenticationWidget &page) {
        // Read while the page is open, because these conditions can no longer be observed once the
        // sign-in has returned.
        forcedWhilePageOpen = environment.login->IsRegistrationForced();
        dialogShown = dialog.isVisible();
        page.cancel();
    });
    // The earlier password sign-in may already have counted, so only the difference is checked.
    const int trayShownBefore = environment.application.trayShown;
    // Starts at a value other than the expected 1, so the check proves that LoginOnStartup wrote
    // it.
    int32_t kind = -1;
    environment.login->LoginOnStartup(kind);
    EXPECT_EQ(kind, 1);
    EXPECT_TRUE(driver.acted) << "the browser page did not open";
    EXPECT_TRUE(forcedWhilePageOpen);
    EXPECT_FALSE(dialogShown) << "the password dialog showed beside the browser sign-in";
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(environment.application.trayShown, trayShownBefore + 1);
    EXPECT_TRUE(host.uiStates.empty()) << "a cancelled browser sign-in changed the user-interface state";
    EXPECT_TRUE(boxes.Requests().empty());
    FeatureFlags::GetMutable().ResetForTesting();
}

} // namespace
