#include "tests/tray/shell/ListTestSupport.h"

#include "sync/startup/ProcessHelpers.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/Screenshots.h"

#include <QAction>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

using namespace VizoRuze;
using ListWindowFixture = CorTest::ListTestBase;

std::vector<std::string> MenuTexts(const QMenu *menu)
{
    std::vector<std::string> texts;
    for (const QAction *action : menu->actions())
        texts.push_back(action->text().toStdString());
    return texts;
}

} // namespace

TEST_F(ListWindowFixture, ListWindowSizesItselfForZeroOneFiveAndTwentyRowsNextToTheTray)
{
    struct Case
    {
        int rows;
        const char *screenshot;
    };
    const Case cases[] = {{0, "list-empty"}, {1, "list-1-row"}, {5, "list-5-rows"}, {20, "list-20-rows"}};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.rows);
        MakeApplicationAgain();
        Fill(Numbered(testCase.rows));
        ShowWindow();
        DataSourceListDialog &window = Window();
        const int messagePage = window.GetMessagePageHeight();
        const int itemHeight = Delegate().GetItemHeight();
        const int collapsed = window.GetCollapsedRowHeight();
        int expected = messagePage;
        if (testCase.rows > 0)
            expected = std::max(itemHeight + collapsed * (testCase.rows - 1), messagePage);
        expected = std::min(expected, window.GetMaxListHeight());
        EXPECT_EQ(window.GetListHeight(), expected);
        const auto *stack = window.findChild<QStackedWidget *>(QStringLiteral("m_contentStack"));
        EXPECT_EQ(stack->currentIndex(), testCase.rows == 0 ? 1 : 0);
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("m_inviteMessage"))->isVisible(), testCase.rows == 0);
        if (testCase.rows == 20) {
            EXPECT_EQ(window.GetListHeight(), window.GetMaxListHeight()) << "capped";
        }
        EXPECT_EQ(window.pos(), application->GetTrayPopupPosition(window.frameGeometry().size(), 2))
            << window.frameGeometry().width() << "x" << window.frameGeometry().height() << " icon "
            << application->GetTrayIcon()->geometry().x() << "," << application->GetTrayIcon()->geometry().y();
        CorTest::SaveWindowScreenshot(&window, QLatin1String(testCase.screenshot));
    }
    // The caps as the form gives them: 39-pixel rows, 40 until a row reports its heights.
    EXPECT_EQ(Delegate().GetItemHeight(), 39);
    EXPECT_EQ(Window().GetMaxListHeight(), 472 - 40 - 44 - 42);
}

TEST_F(ListWindowFixture, ListWindowWithLiveQueryHidesTheLinkBoxAndShowsTheLiveQueryIconInTheHeader)
{
    EnableLiveQuery();
    MakeApplicationAgain();
    Fill(Numbered(2));
    ShowWindow();
    const auto *bottomBox = Window().findChild<QGroupBox *>(QStringLiteral("m_bottomViewBox"));
    ASSERT_NE(bottomBox, nullptr);
    EXPECT_TRUE(bottomBox->isHidden());
    const auto *header = Window().findChild<QLabel *>(QStringLiteral("m_serverLabel"));
    EXPECT_FALSE(header->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(header->text().isEmpty());
    EXPECT_EQ(header->cursor().shape(), Qt::PointingHandCursor);
    CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("list-live-query"));
}

TEST_F(ListWindowFixture, ListWindowKeepsItsSizeUnderTheOverlayAndTakesItsHeightAgainAfterwards)
{
    Fill(Numbered(1));
    ShowWindow();
    DataSourceListDialog &window = Window();
    const int before = window.GetListHeight();
    QDialog child(&window);
    child.resize(300, 120);
    // As while one of the actions' dialogs is open.
    actions->noDialogIsOpen = false;
    bool ran = false;
    QTimer::singleShot(0, &child, [&] {
        ran = true;
        EXPECT_TRUE(window.IsOverlayVisible());
        const QSize size = window.size();
        const QPoint position = window.pos();
        Fill(Numbered(5));
        Settle();
        EXPECT_EQ(window.size(), size) << "a model update under the overlay does not resize";
        EXPECT_EQ(window.pos(), position);
        CorTest::SaveWindowScreenshot(&window, QStringLiteral("list-overlay-up"));
        child.accept();
    });
    EXPECT_TRUE(window.ExecDialog(&child));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(window.IsOverlayVisible());
    EXPECT_GT(window.GetListHeight(), before) << "after the child the window takes its list height again";

    QDialog rejected(&window);
    QTimer::singleShot(0, &rejected, [&] { rejected.reject(); });
    EXPECT_FALSE(window.ExecDialog(&rejected));
}

TEST_F(ListWindowFixture, ListWindowKeepsTheBannerClosedAcrossARestartOnceDismissed)
{
    Fill(Numbered(2));
    ShowWindow();
    auto *banner = Window().findChild<QGroupBox *>(QStringLiteral("m_runAsSvcBox"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(MenuTexts(Window().GetSettingsMenu()), (std::vector<std::string>{"Quit", "Help"}));
    CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("list-banner-shown"));
    const int heightWithBanner = Window().height();
    Window().findChild<QPushButton *>(QStringLiteral("m_dismissButton"))->click();
    Settle();
    EXPECT_TRUE(banner->isHidden());
    EXPECT_LT(Window().height(), heightWithBanner);
    EXPECT_EQ(TSettings::GetString(30, TString(u"SyncClientRunAsBannerOff")).toStdString(), "true");

    // A new program: the window comes up without the banner, its entry in the menu instead.
    MakeApplicationAgain();
    Fill(Numbered(2));
    ShowWindow();
    EXPECT_TRUE(Window().findChild<QGroupBox *>(QStringLiteral("m_runAsSvcBox"))->isHidden());
    EXPECT_EQ(MenuTexts(Window().GetSettingsMenu()), (std::vector<std::string>{"Quit", "Run continuously", "Help"}));
    CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("list-banner-dismissed"));
}

TEST_F(ListWindowFixture, ListWindowHidesOnDeactivationExceptOverTheTrayIconOrWithAChildDialogOpen)
{
    struct Case
    {
        const char *name;
        bool overTrayIcon;
        bool dialogOpen;
        bool debugMode;
        bool staysShown;
    };
    const Case cases[] = {
        {"elsewhere", false, false, false, false},
        {"over the tray icon", true, false, false, true},
        {"a child dialog open", false, true, false, true},
        {"debug mode", false, false, true, true},
    };
    Fill(Numbered(1));
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AppOptions::Map options;
        options.SetOptionValue(TString(u"DebugMode"), testCase.debugMode ? TString(u"true") : TString(u"false"));
        AppConfig::GetInstance().SetAppOptions(options);
        actions->noDialogIsOpen = !testCase.dialogOpen;
        ShowWindow();
        const QRect icon = application->GetTrayIcon()->geometry();
        QCursor::setPos(testCase.overTrayIcon ? icon.center() : QPoint(5, 5));
        Settle();
        EXPECT_EQ(application->IsCursorOnTrayIcon(), testCase.overTrayIcon);
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&Window(), &deactivate);
        EXPECT_EQ(Window().isVisible(), testCase.staysShown);
        Window().hide();
    }
}

TEST_F(ListWindowFixture, ListWindowToggledFromTheTrayHidesUnlessAChildDialogRuns)
{
    Fill(Numbered(1));
    ShowWindow();
    EXPECT_FALSE(Window().ShowDialog()) << "a second activation hides it";
    EXPECT_FALSE(Window().isVisible());
    ShowWindow();
    QDialog child(&Window());
    actions->noDialogIsOpen = false;
    QTimer::singleShot(0, &child, [&] {
        EXPECT_TRUE(Window().ShowDialog()) << "stays while the child runs";
        EXPECT_TRUE(Window().isVisible());
        child.reject();
    });
    Window().ExecDialog(&child);
}

TEST_F(ListWindowFixture, ListWindowShowsTheSiteTitleAsPlainTextAndElidesALongOne)
{
    Fill(Numbered(1));
    ShowWindow();
    auto *title = Window().findChild<QLabel *>(QStringLiteral("m_serverTitle"));
    Window().SetHeader(QStringLiteral("<b>S</b> & <a href='f:'>c</a>"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text().toStdString(), "<b>S</b> & <a href='f:'>c</a>");
    EXPECT_TRUE(title->toolTip().isEmpty());
    const QString longTitle = QStringLiteral("<i>Regional</i> ") + QString(80, QLatin1Char('s'));
    Window().SetHeader(longTitle);
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
    EXPECT_NE(title->toolTip().indexOf(QStringLiteral("&lt;i&gt;Regional&lt;/i&gt;")), -1)
        << title->toolTip().toStdString();
    CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("list-site-title"));
}

TEST_F(ListWindowFixture, ListWindowMenuAndServiceSwitchReachTheActions)
{
    Fill(Numbered(1));
    ShowWindow();
    Window().findChild<QPushButton *>(QStringLiteral("m_dismissButton"))->click();
    Settle();
    QMenu *menu = Window().GetSettingsMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction *action : menu->actions())
        action->trigger();
    EXPECT_EQ(actions->calls.front(), "QuitApplication");
    EXPECT_EQ(actions->calls.back(), "OpenHelp");

    // An elevated process switches at once; any other asks for an elevated restart.
    actions->calls.clear();
    Window().OnRunAsSvcAction();
    EXPECT_EQ(actions->calls,
        (std::vector<std::string>{VizoRuze::IsProcessElevated() ? "RunAsService" : "RestartElevated(true)"}));
    actions->calls.clear();
    actions->serviceRunning = true;
    CorTest::MessageBoxRecorder boxes;
    boxes.AnswerNextWith(QMessageBox::Cancel);
    Window().OnRunAsSvcAction();
    EXPECT_TRUE(actions->calls.empty()) << "a stop answered with Cancel changes nothing";
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].icon, QMessageBox::Question);
    actions->administrator = false;
    Window().OnRunAsSvcAction();
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[1].icon, QMessageBox::Warning) << "without the rights only a warning";
    EXPECT_TRUE(actions->calls.empty());
}
