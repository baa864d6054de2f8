#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TSystem.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/signin/DataSyncLoginDialog.h"
#include "tray/signin/DataSyncLoginDialogForm.h"
#include "tray/signin/DataSyncServerSitesDialog.h"

#include "tests/support/DisplayFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestProcess.h"
#include "tests/sync/engine/EngineTestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace VizoRuze;

constexpr char kEndToEndUser[] = "tray.user@example.com";
constexpr char kEndToEndPassword[] = "Tray-Pass-31";

// The visible top-level window of the class, or null.
template<typename Window>
Window *VisibleTopLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<Window *>(widget);
        if (window && window->isVisible())
            return window;
    }
    return nullptr;
}

DataSyncLoginDialog *VisibleLoginDialog()
{
    return VisibleTopLevel<DataSyncLoginDialog>();
}

// The program without the sync service: the engine runs in its own process, from a fresh hub.
void RunTheEngineInProcess()
{
    AppOptions::Map options;
    options.SetOptionValue(TString(u"SERVICE"), TString(u"false"));
    AppConfig::GetInstance().SetAppOptions(options);
    ClientAdmin::ResetInstanceForTesting();
}

// The tray program as it runs: its application object with the in-process engine over the
// stand-in, the tray icon in the tray host, and a user who signs in through the sign-in dialog.
TEST(LoginController, TheTrayProgramSignsInThroughItsSignInDialogAndRegistersWithTheService)
{
    // The environment's set-up makes a core application when none exists; the program's own
    // application object takes its place.
    CorTest::EngineEnvironment environment;
    delete QCoreApplication::instance();
    auto &model = environment.service.Standin().Model();
    model.AddSite({"tray-site", "Tray Site", true});
    model.AddUser({kEndToEndUser, kEndToEndPassword, kEndToEndUser, {"tray-site"}, false});
    RunTheEngineInProcess();
    CorTest::MessageBoxRecorder boxes;

    DataSyncApplication *application = DataSyncApplication::GetInstance();
    ASSERT_FALSE(application->IsDoNotRun());
    bool typed = false;
    bool dialogClosed = false;
    QTimer::singleShot(0, application, [&] {
        const bool shown = CorTest::WaitUntil([] { return VisibleLoginDialog() != nullptr; }, 20s);
        EXPECT_TRUE(shown) << "the sign-in dialog did not open at start-up";
        if (shown) {
            DataSyncLoginDialog *dialog = VisibleLoginDialog();
            dialog->GetForm().m_edtUsername->setText(QString::fromUtf8(kEndToEndUser));
            dialog->GetForm().m_edtPassword->setText(QString::fromUtf8(kEndToEndPassword));
            typed = true;
            dialog->GetSignInButton()->click();
            dialogClosed = !dialog->isVisible();
            EXPECT_TRUE(CorTest::WaitUntil(
                [application] { return application->GetServerState() == kServerStateSignedIn; }, 20s));
        }
        application->Quit();
    });
    application->Run();
    EXPECT_TRUE(typed);
    EXPECT_TRUE(dialogClosed);
    EXPECT_EQ(application->GetServerState(), kServerStateSignedIn);
    EXPECT_EQ(application->GetUIState(), 1);
    for (const MessageBoxRequest &box : boxes.Requests())
        ADD_FAILURE() << "box: " << box.text.toUtf8();
    EXPECT_TRUE(model.FindAgent("tray-site", TSystem::ComputerName().toUtf8()).has_value())
        << "the service does not know this computer's client";
    DataSyncApplication::DestroyInstance();
}

constexpr char kTwoSitesUser[] = "two.sites@example.com";
constexpr char kTwoSitesPassword[] = "Two-Sites-19";

DataSyncServerSitesDialog *VisibleSitesDialog()
{
    return VisibleTopLevel<DataSyncServerSitesDialog>();
}

// Picks the named site in the sites dialog as soon as the sign-in opens it (its own event loop
// runs inside the Sign in button's click).
void ChooseSiteWhenAsked(QObject *context, const QString &siteName)
{
    auto *poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, siteName] {
        DataSyncServerSitesDialog *sites = VisibleSitesDialog();
        if (!sites)
            return;
        poll->stop();
        poll->deleteLater();
        const QList<QListWidgetItem *> found = sites->GetSiteList()->findItems(siteName, Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << siteName.toStdString();
        if (!found.isEmpty())
            sites->GetSiteList()->setCurrentItem(found.front());
        CorTest::SaveWindowScreenshot(sites, QStringLiteral("sites-dialog-at-sign-in"));
        sites->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    poll->start(20);
}

// Types into the visible sign-in dialog and presses Sign in; false when none is shown.
bool SignInThroughTheDialog(const char *user, const char *password)
{
    if (!CorTest::WaitUntil([] { return VisibleLoginDialog() != nullptr; }, 20s))
        return false;
    DataSyncLoginDialog *dialog = VisibleLoginDialog();
    dialog->GetForm().m_edtUsername->setText(QString::fromUtf8(user));
    dialog->GetForm().m_edtPassword->setText(QString::fromUtf8(password));
    dialog->GetSignInButton()->click();
    return true;
}

// A left click on the tray icon where the tray host shows it, through the X server.
void ClickTrayIcon(const QSystemTrayIcon &icon)
{
    const QPoint centre = icon.geometry().center();
    CorTest::RunXdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
}

// A user of two sites signs in through the sign-in and the sites dialogs; the list shows when they
// are gone, and a click on the icon hides it again. After a log-out a click opens the sign-in (a
// second click closes it, a third opens it again), and signing in registers the client anew.
TEST(LoginController, TheListFollowsTheSignInAndAClickTogglesItAndAfterALogOutTheSignInRegistersAgain)
{
    CorTest::EngineEnvironment environment;
    delete QCoreApplication::instance();
    auto &model = environment.service.Standin().Model();
    model.AddSite({"tray-site", "Tray Site", true});
    model.AddSite({"other-site", "Other Site", true});
    model.AddUser({kTwoSitesUser, kTwoSitesPassword, kTwoSitesUser, {"tray-site", "other-site"}, false});
    RunTheEngineInProcess();
    CorTest::MessageBoxRecorder boxes;

    DataSyncApplication *application = DataSyncApplication::GetInstance();
    ASSERT_FALSE(application->IsDoNotRun());
    const std::string computer = TSystem::ComputerName().toUtf8();
    QTimer::singleShot(0, application, [&] {
        struct QuitOnExit
        {
            DataSyncApplication *application;
            ~QuitOnExit() { application->Quit(); }
        } quitOnExit{application};
        QSystemTrayIcon *icon = application->GetTrayIcon();
        ASSERT_TRUE(CorTest::WaitUntil([icon] { return icon->isVisible(); }, 20s));
        ASSERT_TRUE(CorTest::WaitUntilTrayIconIsEmbedded(*icon));
        DataSourceListDialog &list = application->GetDataSourceActions()->GetListDialog();

        ChooseSiteWhenAsked(application, QStringLiteral("Tray Site"));
        ASSERT_TRUE(SignInThroughTheDialog(kTwoSitesUser, kTwoSitesPassword)) << "no sign-in dialog at start-up";
        ASSERT_TRUE(
            CorTest::WaitUntil([application] { return application->GetServerState() == kServerStateSignedIn; }, 20s));
        // The sign-in and sites dialogs are gone: the list is what stays.
        ASSERT_TRUE(CorTest::WaitUntil([] { return !VisibleLoginDialog() && !VisibleSitesDialog(); }, 10s));
        // The window must stay once the dialogs' closing has been handled (their deactivations).
        EXPECT_FALSE(CorTest::WaitUntil([&list] { return !list.isVisible(); }, 1s))
            << "no list window after the sign-in";
        CorTest::SaveScreenScreenshot(QStringLiteral("screen-after-sign-in"));
        if (list.isVisible()) {
            const auto *title = list.findChild<QLabel *>(QStringLiteral("m_serverTitle"));
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(title->text().toStdString(), "Tray Site");
            EXPECT_TRUE(CorTest::SaveWindowScreenshot(&list, QStringLiteral("list-after-sign-in")));
            ClickTrayIcon(*icon);
            EXPECT_TRUE(CorTest::WaitUntil([&list] { return !list.isVisible(); }, 10s))
                << "a click on the icon did not hide the list";
            CorTest::SaveScreenScreenshot(QStringLiteral("screen-after-click-on-shown-list"));
        }
        ClickTrayIcon(*icon);
        EXPECT_TRUE(CorTest::WaitUntil([&list] { return list.isVisible(); }, 10s)) << "a click shows the list";

        boxes.AnswerNextWith(QMessageBox::Ok);
        application->GetDataSourceActions()->LogoutClient();
        ASSERT_TRUE(
            CorTest::WaitUntil([application] { return application->GetServerState() == kServerStateSignedOut; }, 20s));
        ASSERT_FALSE(model.FindAgent("tray-site", computer).has_value()) << "the log-out unregistered";
        EXPECT_FALSE(list.isVisible());

        ClickTrayIcon(*icon);
        EXPECT_TRUE(CorTest::WaitUntil([] { return VisibleLoginDialog() != nullptr; }, 10s))
            << "a click after the log-out opens the sign-in";
        CorTest::SaveScreenScreenshot(QStringLiteral("screen-sign-in-after-log-out"));
        ClickTrayIcon(*icon);
        EXPECT_TRUE(CorTest::WaitUntil([] { return VisibleLoginDialog() == nullptr; }, 10s))
            << "a second click did not close the sign-in";
        ClickTrayIcon(*icon);
        ChooseSiteWhenAsked(application, QStringLiteral("Tray Site"));
        ASSERT_TRUE(SignInThroughTheDialog(kTwoSitesUser, kTwoSitesPassword));
        EXPECT_TRUE(
            CorTest::WaitUntil([application] { return application->GetServerState() == kServerStateSignedIn; }, 20s));
        EXPECT_TRUE(model.FindAgent("tray-site", computer).has_value())
            << "the service does not know this computer's client again";
        EXPECT_TRUE(application->IsServerStateUsable());
        EXPECT_TRUE(CorTest::WaitUntil([&list] { return list.isVisible(); }, 10s));
        CorTest::SaveScreenScreenshot(QStringLiteral("screen-after-second-sign-in"));
    });
    application->Run();
    for (const MessageBoxRequest &box : boxes.Requests()) {
        if (box.icon == QMessageBox::Critical)
            ADD_FAILURE() << "box: " << box.text.toUtf8();
    }
    DataSyncApplication::DestroyInstance();
}

} // namespace

// The tray program's own application object is the QApplication here.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!CorTest::PrepareGuiTestProcess())
        return 1;
    return CorTest::RunAllTests();
}
