/*
 * Exercises the list window of a running tray application from the outside: widgets are found by
 * object name, and results are read from geometry, visibility, stored settings, recorded action
 * calls and recorded message boxes. All tests but the last fill the model and show the window
 * before they check it, because sizes and position are settled only for a shown window. Where a
 * setting has to be in force from the start, or a restart is imitated, the application is made
 * again first, and widgets or references from the earlier one must not be used after that. Checks
 * that have to happen while a modal child dialog is open run from a timer inside that dialog's
 * event loop.
 */
#include "tests/tray/shell/ListTestSupport.h"

#include "platform/corcore/LookupTStr.h"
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
#include <QTableView>
#include <QTimer>

#include <chrono>
#include <cstdlib>

namespace {

using namespace VizoRuze;
using ListWindowFixture = CorTest::ListTestBase;

// QWidget::actions() also returns hidden actions, in menu order. A comparison with this list
// therefore checks the order, and shows that an entry is really absent and not merely invisible.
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
        ASSERT_TRUE(MakeApplicationAgain());
        // Window() and Delegate() are asked for again after the application is remade in each
        // round, so nothing here refers to the previous round's window.
        Fill(Numbered(testCase.rows));
        ShowWindow();
        DataSourceListDialog &window = Window();
        // The measures are read only after the window is shown, since the item height changes once
        // a row has reported its heights.
        const int messagePage = window.GetMessagePageHeight();
        const int itemHeight = Delegate().GetItemHeight();
        const int collapsed = window.GetCollapsedRowHeight();
        int expected = messagePage;
        // One row counts at full item height and the others at collapsed height: five rows need
        // itemHeight + 4 * collapsed. A list shorter than the message page still gets that page's
        // height, which is also the whole height for zero rows.
        if (testCase.rows > 0)
            expected = std::max(itemHeight + collapsed * (testCase.rows - 1), messagePage);
        // The cap is applied last, so it wins over both the rows and the message page. By the
        // check after the loop it is 472 - 40 - 44 - 42 = 346 pixels, which twenty rows must reach
        // exactly.
        expected = std::min(expected, window.GetMaxListHeight());
        EXPECT_EQ(window.GetListHeight(), expected);
        const auto *stack = window.findChild<QStackedWidget *>(QStringLiteral("m_contentStack"));
        // Page 0 of the stack holds the rows, page 1 the invitation shown for an empty list.
        EXPECT_EQ(stack->currentIndex(), testCase.rows == 0 ? 1 : 0);
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("m_inviteMessage"))->isVisible(), testCase.rows == 0);
        if (testCase.rows == 20) {
            EXPECT_EQ(window.GetListHeight(), window.GetMaxListHeight()) << "capped";
        }
        // Both sides include the window frame: pos() is the frame's top left corner, so the popup
        // position has to be computed from the frame's size and not from the client area.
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
    // Live query is switched on before the application is made again, so the window under test
    // belongs to an application that had it from the beginning.
    EnableLiveQuery();
    ASSERT_TRUE(MakeApplicationAgain());
    Fill(Numbered(2));
    ShowWindow();
    const auto *bottomBox = Window().findChild<QGroupBox *>(QStringLiteral("m_bottomViewBox"));
    ASSERT_NE(bottomBox, nullptr);
    // isHidden() is true only for a widget hidden itself, so this does not pass merely because a
    // parent is not shown.
    EXPECT_TRUE(bottomBox->isHidden());
    const auto *header = Window().findChild<QLabel *>(QStringLiteral("m_serverLabel"));
    // A QLabel shows either a pixmap or text, so the icon in place goes together with an empty
    // text.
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
    // Expectations inside the timer's function would be skipped silently if it never ran; this
    // flag turns that into a failure.
    bool ran = false;
    // ExecDialog blocks until the child closes, so the checks are queued beforehand and run in the
    // child's event loop. The accept() at the end is what lets ExecDialog return.
    QTimer::singleShot(0, &child, [&] {
        ran = true;
        EXPECT_TRUE(window.IsOverlayVisible());
        // Size and position are taken with the overlay already up and before the model grows from
        // one row to five, so any difference afterwards comes from the update.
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
    // The five rows filled in under the overlay take effect only now, which makes the list higher
    // than it was with one row.
    EXPECT_GT(window.GetListHeight(), before) << "after the child the window takes its list height again";

    QDialog rejected(&window);
    // The same path with reject() shows that the return value carries the child's result and not
    // just that it was closed.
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
    // While the banner is visible the menu has no "Run continuously" entry; the entry appears only
    // once the banner is dismissed.
    EXPECT_EQ(MenuTexts(Window().GetSettingsMenu()), (std::vector<std::string>{"Quit", "Help"}));
    CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("list-banner-shown"));
    const int heightWithBanner = Window().height();
    Window().findChild<QPushButton *>(QStringLiteral("m_dismissButton"))->click();
    Settle();
    EXPECT_TRUE(banner->isHidden());
    EXPECT_LT(Window().height(), heightWithBanner);
    // The dismissal is kept as the text "true" in the settings, which outlast the application
    // object replaced below.
    EXPECT_EQ(TSettings::GetString(30, TString(u"SyncClientRunAsBannerOff")).toStdString(), "true");

    // A new program: the window comes up without the banner, its entry in the menu instead.
    ASSERT_TRUE(MakeApplicationAgain());
    Fill(Numbered(2));
    ShowWindow();
    // The banner is looked up afresh, since the pointer above belongs to the earlier application's
    // window.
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
    // The first case sets no condition and must hide. Each of the others sets exactly one, so
    // every exception is shown to be enough by itself.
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
        // The option is written in every round, as "false" too, so debug mode is stated explicitly
        // for each case.
        options.SetOptionValue(TString(u"DebugMode"), testCase.debugMode ? TString(u"true") : TString(u"false"));
        AppConfig::GetInstance().SetAppOptions(options);
        actions->noDialogIsOpen = !testCase.dialogOpen;
        ShowWindow();
        const QRect icon = application->GetTrayIcon()->geometry();
        QCursor::setPos(testCase.overTrayIcon ? icon.center() : QPoint(5, 5));
        Settle();
        // Confirms that the cursor is where the case needs it before the event is sent; otherwise
        // the result below would say nothing about the icon.
        EXPECT_EQ(application->IsCursorOnTrayIcon(), testCase.overTrayIcon);
        QEvent deactivate(QEvent::WindowDeactivate);
        // sendEvent delivers directly and returns after the window has handled the event, so
        // visibility can be checked at once and no real change of focus is needed.
        QCoreApplication::sendEvent(&Window(), &deactivate);
        EXPECT_EQ(Window().isVisible(), testCase.staysShown);
        // The next round starts from a hidden window whether or not this case left it shown.
        Window().hide();
    }
}

TEST_F(ListWindowFixture, ListWindowToggledFromTheTrayHidesUnlessAChildDialogRuns)
{
    Fill(Numbered(1));
    ShowWindow();
    // ShowDialog returns whether the window is shown afterwards: false when the call hid it, true
    // when it stayed up.
    EXPECT_FALSE(Window().ShowDialog()) << "a second activation hides it";
    EXPECT_FALSE(Window().isVisible());
    ShowWindow();
    QDialog child(&Window());
    actions->noDialogIsOpen = false;
    // Runs inside the child's event loop, and the reject() ends it; without that, ExecDialog below
    // would not return.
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
    // The title contains tags and an ampersand, so interpreting it as rich text would change what
    // is shown. It is short enough to fit and therefore needs no tooltip.
    Window().SetHeader(QStringLiteral("<b>S</b> & <a href='f:'>c</a>"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text().toStdString(), "<b>S</b> & <a href='f:'>c</a>");
    EXPECT_TRUE(title->toolTip().isEmpty());
    // 16 characters of prefix and 80 more make 96, too wide for the label, so the text ends in the
    // ellipsis U+2026 and the full title moves to the tooltip.
    const QString longTitle = QStringLiteral("<i>Regional</i> ") + QString(80, QLatin1Char('s'));
    Window().SetHeader(longTitle);
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
    // Qt tooltips detect rich text by themselves, unlike the plain text label, so the tags must
    // arrive there escaped to be shown literally.
    EXPECT_NE(title->toolTip().indexOf(QStringLiteral("&lt;i&gt;Regional&lt;/i&gt;")), -1)
        << title->toolTip().toStdString();
    CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("list-site-title"));
}

TEST_F(ListWindowFixture, ListWindowMenuAndServiceSwitchReachTheActions)
{
    Fill(Numbered(1));
    ShowWindow();
    // Dismissing the banner first puts "Run continuously" into the menu, so the loop below
    // triggers it as well.
    Window().findChild<QPushButton *>(QStringLiteral("m_dismissButton"))->click();
    Settle();
    QMenu *menu = Window().GetSettingsMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction *action : menu->actions())
        action->trigger();
    // Only the first and last calls are compared here, for the entries at the two ends of the
    // menu; the service switch is checked separately below.
    EXPECT_EQ(actions->calls.front(), "QuitApplication");
    EXPECT_EQ(actions->calls.back(), "OpenHelp");

    // An elevated process switches at once; any other asks for an elevated restart.
    actions->calls.clear();
    Window().OnRunAsSvcAction();
    EXPECT_EQ(actions->calls,
        (std::vector<std::string>{VizoRuze::IsProcessElevated() ? "RunAsService" : "RestartElevated(true)"}));
    actions->calls.clear();
    // With the service running, the same action means a stop, which asks the user before anything
    // is done.
    actions->serviceRunning = true;
    CorTest::MessageBoxRecorder boxes;
    // The answer is set in advance because the question is asked and answered within the call to
    // OnRunAsSvcAction.
    boxes.AnswerNextWith(QMessageBox::Cancel);
    Window().OnRunAsSvcAction();
    EXPECT_TRUE(actions->calls.empty()) << "a stop answered with Cancel changes nothing";
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].icon, QMessageBox::Question);
    actions->administrator = false;
    Window().OnRunAsSvcAction();
    // The recorder keeps earlier boxes, so the count goes to two and the warning is the entry at
    // index 1.
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[1].icon, QMessageBox::Warning) << "without the rights only a warning";
    EXPECT_TRUE(actions->calls.empty());
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    // The counter does not own the widget. The widget must outlive it, since the destructor
    // removes the filter through this pointer.
    explicit PaintCounter(QWidget *watched) : m_watched(watched) { watched->installEventFilter(this); }
    ~PaintCounter() override { m_watched->removeEventFilter(this); }

    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on; returning true would swallow the paint, and the
        // widget would no longer draw itself.
        return false;
    }

private:
    QWidget *m_watched;
};

} // namespace

// A shown list with nothing running draws itself once and then rests: a paint that changed its
// rows' widgets made them ask for the next paint, some 800 a second.
TEST_F(ListWindowFixture, ListWindowThatIsShownAndIdleStopsRepaintingItself)
{
    Fill(Numbered(2));
    ShowWindow();
    auto *table = Window().findChild<QTableView *>(QStringLiteral("m_tableView"));
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("list-idle-2-rows")));
    Settle();
    // Counting starts after the screenshot and Settle(), so the paints that first bring the window
    // up are left out. The viewport is counted apart from the window because it receives paint
    // events of its own.
    PaintCounter viewport(table->viewport());
    PaintCounter window(&Window());
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Five leaves room for a stray paint but lies far below the hundreds a second of a list that
    // keeps requesting its next paint.
    EXPECT_LE(viewport.paints, 5) << "paints of the list's viewport in one idle second";
    EXPECT_LE(window.paints, 5) << "paints of the window in one idle second";
    // Still whole and in place: both rows bound and shown.
    EXPECT_NE(RowOf("corvane://site/datasources/0"), nullptr);
    EXPECT_NE(RowOf("corvane://site/datasources/1"), nullptr);
}

// Without a task bar that Windows would report, the panel of the desktop's tray is where the
// screen's work area ends or, failing that, where the icon sits: the list opens above it, beside
// the icon, and covers neither.
TEST_F(ListWindowFixture, ListWindowOpensBesideTheTrayIconAndOffThePanelWithoutAReportedTaskBar)
{
    // A task bar reported through this variable would give the window another reference for its
    // position than the panel and icon used here.
    ASSERT_EQ(std::getenv("CORSYNC_TASKBAR"), nullptr) << "the test needs the task bar unreported";
    Fill(Numbered(3));
    ShowWindow();
    const QRect panel = CorTest::TrayHostGeometry();
    const QRect icon = application->GetTrayIcon()->geometry();
    const QRect window = Window().frameGeometry();
    EXPECT_TRUE(CorTest::SaveScreenScreenshot(QStringLiteral("screen-list-beside-the-icon")));
    EXPECT_FALSE(window.intersects(panel))
        << "the list at " << window.y() << " to " << window.bottom() << " covers the panel from " << panel.y();
    EXPECT_FALSE(window.intersects(icon)) << "the list covers the icon";
    // QRect::bottom() is the last row inside the rectangle: with a panel starting at y 700, the
    // window's last row may be 690 at most.
    EXPECT_LE(window.bottom(), panel.top() - 10) << "10 pixels above the panel";
    // The window's left and right edges have to enclose the icon's centre.
    EXPECT_LE(window.left(), icon.center().x());
    EXPECT_GE(window.right(), icon.center().x()) << "the list is centred over the icon";
}

// The banner's one sentence explains the choice its link offers: it wraps within the banner rather
// than being cut with an ellipsis.
TEST_F(ListWindowFixture, ListWindowBannerShowsItsWholeSentenceWrappedRatherThanCut)
{
    Fill(Numbered(2));
    ShowWindow();
    const auto *label = Window().findChild<QLabel *>(QStringLiteral("m_runAsSvcLabel"));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible());
    CorTest::SaveWindowScreenshot(&Window(), QStringLiteral("list-banner-sentence"));
    // The expected sentence is looked up by its number instead of being spelled out, so a change
    // of wording does not break the test while a shortened text does.
    const QString sentence = LookupTStr(1386873551).toQString();
    EXPECT_EQ(label->text().toStdString(), sentence.toStdString()) << "the sentence was cut";
    EXPECT_TRUE(label->toolTip().isEmpty());
    // Every line of it within the label.
    const QRect needed = label->fontMetrics().boundingRect(
        label->contentsRect().adjusted(0, 0, 0, 10000), Qt::TextWordWrap | label->alignment(), label->text());
    // The text was measured at the label's width with 10000 extra pixels of height, so the result
    // is the full height of the wrapped sentence, unaffected by the label's own height.
    EXPECT_LE(needed.height(), label->contentsRect().height()) << "lines below the label";
    // Wrapping happens between words, so a single word wider than the label would still exceed
    // this.
    EXPECT_LE(needed.width(), label->contentsRect().width());
}

// A request begun before the log-out comes back refused once the client is gone: after a log-out
// that is no news for the user, signed in it is the client lost.
TEST_F(ListWindowFixture, ARefusalArrivingAfterTheLogOutShowsNoBoxAndKeepsTheSignedOutState)
{
    // The recorder is in place before the signal, so a box raised by it is recorded here.
    CorTest::MessageBoxRecorder boxes;
    application->SetServerStateForTesting(kServerStateSignedOut);
    Q_EMIT hub->OnClientNotFound();
    // Lets any queued handling of the signal run before the result is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(application->GetServerState(), kServerStateSignedOut);

    // The same signal is sent again with only the server state changed, so the different outcome
    // depends on that state alone.
    application->SetServerStateForTesting(kServerStateSignedIn);
    Q_EMIT hub->OnClientNotFound();
    QCoreApplication::processEvents();
    // The recorder covers both halves, so exactly one request means the box came from the second
    // refusal.
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, LookupTStr(966828495));
    EXPECT_EQ(application->GetServerState(), kServerStateUnauthorized);
}
