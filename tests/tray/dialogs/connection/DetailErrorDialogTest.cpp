/*
 * Tests the dialog that shows a refresh error as rich text: which links it opens, when it closes
 * by itself, and how long or empty texts appear. A stub login delegate stands in for the sign-in
 * controller and lets a test run code in the middle of the quit action. The delegate is declared
 * before the dialog in each test, so it outlives the dialog that points to it. Focus matters here:
 * the link and activation tests wait until the dialog is the active window before they act.
 */
#include "tray/dialogs/connection/DataSyncDetailErrorDialog.h"

#include "platform/corsys/CorvaneException.h"
#include "tray/dialogs/IDataSyncLoginDelegate.h"

#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/sync/core/LogCapture.h"
#include "tests/tray/dialogs/TestWindowHost.h"
#include "tests/tray/dialogs/connection/OpenedLinks.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace std::chrono_literals;

// The sign-in controller as the dialog sees it; quitting runs what the test gives.
class ErrorDialogLoginDelegate : public IDataSyncLoginDelegate
{
public:
    bool LoginWithPassword(const QString &, VizoRuze::SecureString::Ptr) override { return false; }
    void QuitApplication() override
    {
        // Calling an empty std::function throws, so tests that set no callback need this check.
        if (onQuit)
            onQuit();
    }
    void LogoutClient() override { }
    // Returns a reference, so the string has to be a member that lives as long as the delegate.
    const TString &GetSiteUri() override { return m_site; }
    const TString &GetSiteDisplayName() override { return m_site; }
    bool GetServerAuthenticationMode() override { return false; }
    bool LoginClient(QWidget *) override { return false; }

    std::function<void()> onQuit;

private:
    TString m_site;
};

// Clicks the text of an anchor as a user does.
void ClickAnchorText(QTextBrowser *browser, const QString &anchorText)
{
    // A text that is not found gives a null cursor. The ASSERT then leaves this helper but not the
    // calling test, which goes on without the click.
    const QTextCursor found = browser->document()->find(anchorText);
    ASSERT_FALSE(found.isNull()) << anchorText.toStdString();
    QTextCursor inside(browser->document());
    // One position past the start lies between the first and second letters, so the click lands
    // inside the anchor and not on its edge.
    inside.setPosition(found.selectionStart() + 1);
    // cursorRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the browser widget.
    const QPoint point = browser->cursorRect(inside).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, point);
}

TEST(DetailErrorDialog, OpensOnlyWebLinksOfTheTextAndLogsTheOthers)
{
    CorTest::LogCapture log;
    CorTest::TestWindowHost host;
    CorTest::OpenedLinks links;
    ErrorDialogLoginDelegate login;
    DataSyncDetailErrorDialog dialog(&login,
        TString(u"<p>Refresh failed. <a href=\"https://help.example.com/err?id=7\">Details</a> "
                u"<a href=\"file:///usr/bin/xterm\">Program</a> "
                u"<a href=\"corvane-online-sync:///site/claimScheduleForDatasource/9\">Claim</a> "
                u"<a href=\"HTTP://help.example.com/plain\">Plain</a></p>"));
    QTextBrowser *browser = dialog.GetForm().m_errorMessage;
    // With both settings off the browser still reports a clicked anchor but follows nothing
    // itself, which leaves the decision to the dialog.
    EXPECT_FALSE(browser->openExternalLinks());
    EXPECT_FALSE(browser->openLinks());
    dialog.ShowDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible() && dialog.isActiveWindow(); }, 5s));
    // The refused links are clicked first, so the empty list proves that neither was opened before
    // the web links add their entries.
    ClickAnchorText(browser, QStringLiteral("Program"));
    ClickAnchorText(browser, QStringLiteral("Claim"));
    EXPECT_TRUE(links.opened.empty());
    ClickAnchorText(browser, QStringLiteral("Details"));
    ClickAnchorText(browser, QStringLiteral("Plain"));
    EXPECT_EQ(
        links.opened, (std::vector<std::string>{"https://help.example.com/err?id=7", "http://help.example.com/plain"}));
    EXPECT_TRUE(browser->source().isEmpty()) << "the browser itself followed nothing";
    const auto warnings = log.Lines("warn");
    ASSERT_EQ(warnings.size(), 2u) << log.Text();
    EXPECT_NE(warnings[0].find("\"file\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("\"corvane-online-sync\""), std::string::npos) << warnings[1];
    EXPECT_EQ(warnings[1].find("claimSchedule"), std::string::npos) << "only the scheme is logged";
    EXPECT_TRUE(dialog.isVisible());
    dialog.GetForm().m_quitButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(DetailErrorDialog, RejectsWhenAnotherWindowIsActivatedButNotWhileAnActionRuns)
{
    CorTest::TestWindowHost host;
    ErrorDialogLoginDelegate login;
    DataSyncDetailErrorDialog dialog(&login, TString(u"Short text."));
    dialog.ShowDialog();
    // The dialog has to be active first, since a window that never had the focus cannot lose it.
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible() && dialog.isActiveWindow(); }, 5s));
    ASSERT_EQ(host.alignments, std::vector<int32_t>{2});

    // Starts as false, so the test also fails if the quit callback never runs.
    bool visibleDuringAction = false;
    login.onQuit = [&dialog, &visibleDuringAction] {
        CorTest::ElsewhereWindow elsewhere;
        elsewhere.Activate();
        // Runs the event loop for 50 ms so that the change of activation reaches the dialog while
        // the action is still in progress.
        QTest::qWait(50);
        visibleDuringAction = dialog.isVisible();
    };
    dialog.OnQuitAction();
    EXPECT_TRUE(visibleDuringAction);
    ASSERT_TRUE(dialog.isVisible());

    // The action took the focus away, so it is brought back here; the next activation elsewhere is
    // then a fresh loss, this time with no action running.
    dialog.activateWindow();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isActiveWindow(); }, 5s));
    CorTest::ElsewhereWindow elsewhere;
    elsewhere.Activate();
    EXPECT_TRUE(CorTest::WaitUntil([&dialog] { return !dialog.isVisible(); }, 5s));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(DetailErrorDialog, ALongTextScrollsVerticallyAtTheFixedWidth)
{
    CorTest::TestWindowHost host;
    ErrorDialogLoginDelegate login;
    QString text;
    for (int line = 1; line <= 40; ++line)
        text += QStringLiteral("Connection %1 of the data source failed: the server closed the connection. ").arg(line);
    DataSyncDetailErrorDialog dialog(&login, TString::fromQString(text));
    dialog.ShowDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible(); }, 5s));
    QTextBrowser *browser = dialog.GetForm().m_errorMessage;
    // Polled, because the scroll range may settle only after the shown browser has laid out its
    // text.
    EXPECT_TRUE(CorTest::WaitUntil([browser] { return browser->verticalScrollBar()->maximum() > 0; }, 5s));
    EXPECT_EQ(browser->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The policy merely hides the bar; a maximum of 0 shows that the text really wraps within the
    // width.
    EXPECT_EQ(browser->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(dialog.width(), 329);
    CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("detail-error-long"));
    dialog.reject();
}

TEST(DetailErrorDialog, RefusesANullDelegateAndShowsAnEmptyTextEmpty)
{
    EXPECT_THROW(DataSyncDetailErrorDialog(nullptr, TString(u"x")), LogicException);
    ErrorDialogLoginDelegate login;
    DataSyncDetailErrorDialog dialog(&login, TString());
    EXPECT_TRUE(dialog.GetForm().m_errorMessage->toPlainText().isEmpty());
}

} // namespace
