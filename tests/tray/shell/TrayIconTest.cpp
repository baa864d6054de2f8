/*
 * Drives the tray icon, its menu and its activation rules through a delegate that records what it
 * is asked to do. Two tests show the icon in a real tray host and work the pointer with xdotool;
 * the others trigger the actions or call Activate directly. Every test sets the options before it
 * builds the tray, since the set of entries depends on them, and then compares the recorded calls
 * or the state of the menu and icon with what it expects.
 */
#include "tests/support/DisplayFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"

#include "platform/corcore/AppConfig.h"
#include "sync/core/DataSyncException.h"
#include "tray/shell/TrayIconMenu.h"
#include "tray/shell/TrayPopupPosition.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using VizoRuze::DataSyncServerState;

// Records every call; the queries answer from its fields.
class RecordingTrayDelegate : public VizoRuze::ITrayIconDelegate
{
public:
    // Holds the operations in call order, with the argument written into the text where one
    // matters. The queries leave no entry, so asking for a state never disturbs an expected list.
    std::vector<std::string> calls;
    bool restarting = false;
    bool switchingServiceMode = false;
    DataSyncServerState serverState = VizoRuze::kServerStateNone;
    // With these defaults (signed in, registered, no sign-in open, no server state) a click takes
    // the route to the data source list; a test changes just the fields that lead elsewhere.
    bool loggedIn = true;
    bool loginUiActive = false;
    bool registered = true;
    // Runs after the call has been recorded, so a function that throws still leaves its entry.
    // Left empty it is skipped, because calling an empty std::function would throw by itself.
    std::function<void()> onShowList;
    // Never shown; it serves as the parent that an error box must name. Being a QWidget, it needs
    // the QApplication to exist before a delegate is built.
    QWidget listWindow;

    void QuitApplication() override { calls.push_back("QuitApplication"); }
    void LogoutClient() override { calls.push_back("LogoutClient"); }
    void OpenHelp() override { calls.push_back("OpenHelp"); }
    void RunAsService() override { calls.push_back("RunAsService"); }
    void DoCrashApp() override { calls.push_back("DoCrashApp"); }
    void StartService() override { calls.push_back("StartService"); }
    void StopService() override { calls.push_back("StopService"); }
    void UninstallService() override { calls.push_back("UninstallService"); }
    bool IsRestarting() override { return restarting; }
    bool IsSwitchingServiceMode() override { return switchingServiceMode; }
    DataSyncServerState GetServerState() override { return serverState; }
    bool IsClientLoggedIn() override { return loggedIn; }
    bool IsLoginUiActive() override { return loginUiActive; }
    void DismissLoginUi() override
    {
        calls.push_back("DismissLoginUi");
        // Closing clears the flag and opening sets it, as the real sign-in would, so a second
        // activation in the same test meets the state the first one left.
        loginUiActive = false;
    }
    void ShowLoginForReauthentication(bool forceNewLogin) override
    {
        calls.push_back(forceNewLogin ? "ShowLoginForReauthentication(true)" : "ShowLoginForReauthentication(false)");
        loginUiActive = true;
    }
    bool IsClientRegistered() override { return registered; }
    TString GetSiteDisplayName() override { return TString(u"Sales site"); }
    void ShowDataSourceList(const TString &site) override
    {
        calls.push_back("ShowDataSourceList(" + site.toStdString() + ")");
        if (onShowList)
            onShowList();
    }
    void LoginOnStartup() override { calls.push_back("LoginOnStartup"); }
    QWidget *GetDataSourceListWindow() override { return &listWindow; }
    TString GetServerErrorText(const VizoRuze::DataSyncWebResponseException &) override
    {
        return TString(u"server error text");
    }
    TString GetErrorTypeText(const VizoRuze::DataSyncException &exception) override
    {
        // The category goes into the text so that a test can tell which exception was passed:
        // category 13 gives "error type text 13".
        return TString(u"error type text ") + TString::number(static_cast<long long>(exception.GetCategory()));
    }
};

// Sets the options "DebugMode" and "SERVICE" for the scope.
class ScopedTrayOptions
{
public:
    // The options are changed in a copy while m_saved keeps the former map. The destructor puts
    // that whole map back, which also removes an option that was not set before.
    ScopedTrayOptions(bool debugMode, bool service) : m_saved(AppConfig::GetInstance().GetAppOptions())
    {
        AppOptions::Map options = m_saved;
        options.SetOptionValue(TString(u"DebugMode"), debugMode ? TString(u"true") : TString(u"false"));
        options.SetOptionValue(TString(u"SERVICE"), service ? TString(u"true") : TString(u"false"));
        AppConfig::GetInstance().SetAppOptions(options);
    }
    ~ScopedTrayOptions() { AppConfig::GetInstance().SetAppOptions(m_saved); }

private:
    AppOptions::Map m_saved;
};

// The menu's entries as "text" lines, "-" for a separator.
std::vector<std::string> MenuEntries(const QMenu *menu)
{
    std::vector<std::string> entries;
    for (const QAction *action : menu->actions())
        entries.push_back(action->isSeparator() ? std::string("-") : action->text().toStdString());
    return entries;
}

// Builds the tray as the application would use it. The order of the members matters: the tray
// takes the addresses of owner and delegate, so both must be built before it and outlive it, and
// members are destroyed in reverse order.
struct ShownTray
{
    RecordingTrayDelegate delegate;
    QObject owner;
    VizoRuze::TrayIconMenu tray{&owner, &delegate};

    ShownTray()
    {
        // The menu is made before the icon, which is expected to carry it as its context menu.
        tray.CreateTrayMenu();
        tray.CreateTrayIcon();
        // As the application object connects its slot "TrayIconActivated".
        QObject::connect(tray.GetIcon(), &QSystemTrayIcon::activated, &owner,
            [this](QSystemTrayIcon::ActivationReason reason) { tray.Activate(reason); });
    }

    // The icon is embedded once the host gave it a place of its own.
    // Until the icon lies in the host's panel: the host places it in steps, and under load the
    // first place reported can be off the panel.
    ::testing::AssertionResult ShowAndWaitForEmbedding()
    {
        tray.GetIcon()->show();
        return CorTest::WaitUntilTrayIconIsEmbedded(*tray.GetIcon());
    }
};

// Clicks at a point given in screen coordinates. Button 1 is the left and 3 the right one, in
// X11's numbering. Move and click go into one xdotool run, so the click follows the move directly.
void ClickAt(const QPoint &point, int button)
{
    CorTest::RunXdotool(
        {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", QString::number(button)});
}

TEST(TrayIcon, IsEmbeddedInTheTrayHostWithTheDisplayNameAsToolTip)
{
    // A tray host can register some time after the display is up, so its absence counts as a
    // failure only after ten seconds.
    ASSERT_TRUE(CorTest::WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(10)));
    ScopedTrayOptions options(false, true);
    ShownTray shown;
    EXPECT_FALSE(shown.tray.GetIcon()->isVisible()) << "hidden until shown";
    ASSERT_TRUE(shown.ShowAndWaitForEmbedding());
    EXPECT_EQ(shown.tray.GetIcon()->toolTip().toStdString(), "Corvane Online sync client");
    EXPECT_FALSE(shown.tray.GetIcon()->icon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(shown.tray.GetIcon()->contextMenu(), shown.tray.GetMenu());
    EXPECT_EQ(shown.tray.GetQuitAction()->parent(), &shown.owner);
    EXPECT_EQ(shown.tray.GetIcon()->parent(), &shown.owner);

    // The geometry is read only after the embedding has been awaited; before that the icon has no
    // settled place to compare with the panel.
    const QRect icon = shown.tray.GetIcon()->geometry();
    const QRect panel = CorTest::TrayHostGeometry();
    EXPECT_TRUE(panel.contains(icon)) << "icon at " << icon.x() << "," << icon.y() << " outside the host's panel";
    ASSERT_TRUE(CorTest::SaveScreenScreenshot(QStringLiteral("screen-with-icon")));

    // A status replaces the display name as the tool tip rather than adding to it.
    shown.tray.SetTrayStatus(QtCorResourceId(VizoRuze::kTrayIconError), TString(u"Sign-in needed"));
    EXPECT_EQ(shown.tray.GetIcon()->toolTip().toStdString(), "Sign-in needed");

    // The pointer on the icon, edges included, and off it.
    CorTest::RunXdotool({"mousemove", QString::number(icon.left()), QString::number(icon.top())});
    // The top left pixel still counts as on the icon. The pointer is moved by another process, so
    // its new position is polled for instead of being read once.
    EXPECT_TRUE(CorTest::WaitUntil([&] { return shown.tray.IsCursorOnTrayIcon(); }, std::chrono::seconds(5)));
    CorTest::RunXdotool({"mousemove", "10", "10"});
    EXPECT_TRUE(CorTest::WaitUntil([&] { return !shown.tray.IsCursorOnTrayIcon(); }, std::chrono::seconds(5)));

    // A popup next to the host's panel as the task bar: its right edge on the icon's, 10 pixels above.
    Os::SetTaskBarSourceForTesting([panel] {
        Os::AppBarData taskBar;
        taskBar.edge = Os::kAbeBottom;
        // Os::Rect ends one past the last pixel, whereas QRect::right() and bottom() name the last
        // pixel itself, hence the + 1. A panel from x = 0 with a width of 100 has right() = 99 and
        // needs 100 here.
        taskBar.rect = {panel.left(), panel.top(), panel.right() + 1, panel.bottom() + 1};
        return std::optional<Os::AppBarData>(taskBar);
    });
    const QPoint popup = shown.tray.GetTrayPopupPosition(QSize(300, 200), 3);
    // The empty source ends the replacement before the checks, so the made-up task bar does not
    // reach later tests.
    Os::SetTaskBarSourceForTesting(Os::TaskBarSource());
    // Both sides are the first pixel past the edge. For an icon at x = 1200 with a width of 24,
    // right() is 1223, so the popup must start at 1224 − 300 = 924.
    EXPECT_EQ(popup.x() + 300, icon.right() + 1);
    EXPECT_EQ(popup.y() + 200, panel.top() - 10);
}

// Follows real pointer events from the display to the delegate: a left click, a right click, then
// a choice in the opened menu. Each step waits for its effect, because xdotool returns without
// knowing whether the program has handled the event.
TEST(TrayIcon, AClickReachesTheActivationAndARightClickOpensTheMenu)
{
    ScopedTrayOptions options(true, true);
    ShownTray shown;
    ASSERT_TRUE(shown.ShowAndWaitForEmbedding());
    const QPoint centre = shown.tray.GetIcon()->geometry().center();

    ClickAt(centre, 1);
    // Waits for the last of the two expected calls. Waiting for any call at all could end after
    // "DismissLoginUi" and compare a half-filled list.
    ASSERT_TRUE(CorTest::WaitUntil(
        [&] {
            return !shown.delegate.calls.empty() && shown.delegate.calls.back() == "ShowDataSourceList(Sales site)";
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(shown.delegate.calls, (std::vector<std::string>{"DismissLoginUi", "ShowDataSourceList(Sales site)"}));

    // Cleared so that the next comparison sees what the right click caused and nothing from the
    // left one.
    shown.delegate.calls.clear();
    ClickAt(centre, 3);
    ASSERT_TRUE(CorTest::WaitUntil([&] { return shown.tray.GetMenu()->isVisible(); }, std::chrono::seconds(10)));
    EXPECT_EQ(shown.delegate.calls, (std::vector<std::string>{"DismissLoginUi"})) << "a right click opens no list";
    EXPECT_TRUE(CorTest::SaveScreenScreenshot(QStringLiteral("screen-with-menu")));
    EXPECT_TRUE(CorTest::SaveWindowScreenshot(shown.tray.GetMenu(), QStringLiteral("menu-opened-by-right-click")));

    // Choosing an entry with the pointer calls its operation.
    QAction *help = shown.tray.GetHelpAction();
    // actionGeometry() is relative to the menu, while the click needs screen coordinates, so the
    // centre is mapped before use.
    const QRect helpArea = shown.tray.GetMenu()->actionGeometry(help);
    ClickAt(shown.tray.GetMenu()->mapToGlobal(helpArea.center()), 1);
    EXPECT_TRUE(
        CorTest::WaitUntil([&] { return !shown.delegate.calls.empty() && shown.delegate.calls.back() == "OpenHelp"; },
            std::chrono::seconds(10)));
    EXPECT_TRUE(CorTest::WaitUntil([&] { return !shown.tray.GetMenu()->isVisible(); }, std::chrono::seconds(5)));
}

// One combination of the two options with the entries expected in menu order. runAsService tells
// whether that action exists at all; it is a separate field because the action appears in none of
// the entry lists.
struct MenuCase
{
    const char *name;
    bool debugMode;
    bool service;
    std::vector<std::string> entries;
    bool runAsService;
};

TEST(TrayIconMenus, HoldTheEntriesTheOptionsAskFor)
{
    // "DebugMode" alone adds the crash entry. "SERVICE" alone adds no entry but creates the
    // run-as-service action. The second separator and the three service entries need both options.
    const MenuCase cases[] = {
        {"debug-off-service-on", false, true, {"Quit", "Log out", "-", "Help"}, true},
        {"debug-off-service-off", false, false, {"Quit", "Log out", "-", "Help"}, false},
        {"debug-on-service-off", true, false, {"Quit", "Log out", "-", "Help", "Crash the app (debug only)"}, false},
        {"debug-on-service-on", true, true,
            {"Quit", "Log out", "-", "Help", "Crash the app (debug only)", "-", "Start the service (debug only)",
                "Stop the service (debug only)", "Uninstall the service (debug only)"},
            true},
    };
    for (const MenuCase &testCase : cases) {
        ScopedTrayOptions options(testCase.debugMode, testCase.service);
        // A new tray for each case, built while the case's options are in force; the options of
        // the case before are restored at the end of its loop pass.
        ShownTray shown;
        QMenu *menu = shown.tray.GetMenu();
        EXPECT_EQ(MenuEntries(menu), testCase.entries) << testCase.name;
        EXPECT_EQ(menu->styleSheet().toStdString(), "QMenu { background-color: #FFFFFF; border: 1px solid #B2B2B2; }");
        EXPECT_EQ(shown.tray.GetRunAsServiceAction() != nullptr, testCase.runAsService) << testCase.name;
        for (const QAction *action : menu->actions()) {
            if (!action->isSeparator()) {
                EXPECT_FALSE(action->isIconVisibleInMenu()) << testCase.name;
            }
        }
        // popup() returns at once, unlike exec(), so the menu can be captured while open and then
        // hidden by the test itself.
        menu->popup(QPoint(400, 300));
        EXPECT_TRUE(CorTest::SaveWindowScreenshot(menu, QStringLiteral("menu-") + QLatin1String(testCase.name)))
            << testCase.name;
        menu->hide();
    }
}

// Both options are on because the crash and service actions are expected only then. trigger()
// takes the place of the pointer, which also reaches the run-as-service action that has no entry
// in the menu.
TEST(TrayIconMenus, EachEntryCallsItsOperation)
{
    ScopedTrayOptions options(true, true);
    ShownTray shown;
    VizoRuze::TrayIconMenu &tray = shown.tray;
    const std::vector<std::pair<QAction *, std::string>> entries = {
        {tray.GetQuitAction(), "QuitApplication"},
        {tray.GetLogoutAction(), "LogoutClient"},
        {tray.GetHelpAction(), "OpenHelp"},
        {tray.GetRunAsServiceAction(), "RunAsService"},
        {tray.GetCrashAction(), "DoCrashApp"},
        {tray.GetStartServiceAction(), "StartService"},
        {tray.GetStopServiceAction(), "StopService"},
        {tray.GetUninstallServiceAction(), "UninstallService"},
    };
    for (const auto &entry : entries) {
        // A missing action must end the test here, since trigger() on a null pointer would crash
        // the whole run.
        ASSERT_NE(entry.first, nullptr) << entry.second;
        // Clearing before each trigger lets the comparison prove that an action calls its own
        // operation, once, and no other.
        shown.delegate.calls.clear();
        entry.first->trigger();
        EXPECT_EQ(shown.delegate.calls, std::vector<std::string>{entry.second});
    }
    tray.SetRunAsServiceActionEnabled(false);
    EXPECT_FALSE(tray.GetRunAsServiceAction()->isEnabled());
    tray.SetRunAsServiceActionEnabled(true);
    EXPECT_TRUE(tray.GetRunAsServiceAction()->isEnabled());
}

// The state the delegate reports, the reason of the activation and the exact calls that must
// follow; an empty list means the activation is ignored.
struct ActivationCase
{
    const char *name;
    QSystemTrayIcon::ActivationReason reason;
    bool restarting;
    bool switching;
    DataSyncServerState state;
    bool loggedIn;
    bool loginUiActive;
    bool registered;
    std::vector<std::string> calls;
};

TEST(TrayIconActivated, DecidesBetweenSignInListAndStartUp)
{
    const auto trigger = QSystemTrayIcon::Trigger;
    const auto context = QSystemTrayIcon::Context;
    const auto unknown = QSystemTrayIcon::Unknown;
    const DataSyncServerState none = VizoRuze::kServerStateNone;
    const DataSyncServerState unauthorized = VizoRuze::kServerStateUnauthorized;
    // The cases show which rule wins. The restarting case is also signed out and unauthorized,
    // which would otherwise open the sign-in, so its empty list proves that restarting comes
    // first. Signed out or unauthorized is each enough for the sign-in, which a further click
    // closes. Only past that point does being registered choose between the list and the start-up
    // sign-in.
    const ActivationCase cases[] = {
        {"restarting does nothing", trigger, true, false, unauthorized, false, false, true, {}},
        {"switching the service mode does nothing", trigger, false, true, none, true, false, true, {}},
        {"signed out opens the sign-in", trigger, false, false, none, false, false, true,
            {"ShowLoginForReauthentication(false)"}},
        {"unauthorized opens the sign-in", unknown, false, false, unauthorized, true, false, true,
            {"ShowLoginForReauthentication(false)"}},
        {"an open sign-in is closed", trigger, false, false, none, false, true, true, {"DismissLoginUi"}},
        {"a right click when unauthorized only closes the sign-in", context, false, false, unauthorized, false, true,
            true, {"DismissLoginUi"}},
        {"registered shows the list", trigger, false, false, none, true, false, true,
            {"DismissLoginUi", "ShowDataSourceList(Sales site)"}},
        {"not registered decides the start-up sign-in", unknown, false, false, none, true, false, false,
            {"DismissLoginUi", "LoginOnStartup"}},
    };
    for (const ActivationCase &testCase : cases) {
        ScopedTrayOptions options(false, false);
        ShownTray shown;
        // The delegate answers from these fields at the moment it is asked, so they must be set
        // before Activate runs.
        shown.delegate.restarting = testCase.restarting;
        shown.delegate.switchingServiceMode = testCase.switching;
        shown.delegate.serverState = testCase.state;
        shown.delegate.loggedIn = testCase.loggedIn;
        shown.delegate.loginUiActive = testCase.loginUiActive;
        shown.delegate.registered = testCase.registered;
        shown.tray.Activate(testCase.reason);
        EXPECT_EQ(shown.delegate.calls, testCase.calls) << testCase.name;
    }
}

// The first activation finds loginUiActive false and opens the sign-in, which sets the flag; the
// second finds it true and closes the sign-in again. The user stays signed out throughout, so the
// flag alone makes the difference.
TEST(TrayIconActivated, TwoClicksWhileSignedOutOpenAndCloseTheSignIn)
{
    ScopedTrayOptions options(false, false);
    ShownTray shown;
    shown.delegate.loggedIn = false;
    shown.tray.Activate(QSystemTrayIcon::Trigger);
    shown.tray.Activate(QSystemTrayIcon::Trigger);
    EXPECT_EQ(
        shown.delegate.calls, (std::vector<std::string>{"ShowLoginForReauthentication(false)", "DismissLoginUi"}));
}

// Activate must catch what the list throws and turn it into a box. The web response exception
// takes its text from GetServerErrorText, the plain one from GetErrorTypeText.
TEST(TrayIconActivated, AFailedListIsShownInACriticalBoxOverTheListWindow)
{
    ScopedTrayOptions options(false, false);
    CorTest::MessageBoxRecorder boxes;
    ShownTray shown;
    shown.delegate.onShowList = [] { throw VizoRuze::DataSyncWebResponseException(11, TString(u"refused")); };
    shown.tray.Activate(QSystemTrayIcon::Trigger);
    // The double click shows in passing that this reason leads to the list as well.
    shown.delegate.onShowList = [] { throw VizoRuze::DataSyncException(13, TString(u"no connection")); };
    shown.tray.Activate(QSystemTrayIcon::DoubleClick);
    // The count is asserted first because the lines below index both requests.
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[0].text, TString(u"server error text"));
    EXPECT_EQ(boxes.Requests()[1].text, TString(u"error type text 13"));
    for (const MessageBoxRequest &request : boxes.Requests()) {
        EXPECT_EQ(request.parent, &shown.delegate.listWindow);
        EXPECT_EQ(request.icon, QMessageBox::Critical);
        EXPECT_EQ(request.buttons, QMessageBox::Ok);
        EXPECT_EQ(request.defaultButton, QMessageBox::NoButton);
        // Window modal together with the parent means that the box blocks the list window and not
        // the whole application.
        EXPECT_EQ(request.modality, Qt::WindowModal);
    }
}

} // namespace
