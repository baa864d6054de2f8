/*
 * Exercises the frame shared by the dialogs on real windows: when a loss of activation closes one,
 * when hiding emits Dismissed, where a tray popup goes and how menu, buttons and link label are
 * set up. FramedWindow assembles a window from the frame's install calls and counts its endings,
 * while FrameTestDelegate plays the controller and runs a test's callback on Quit. TestWindowHost
 * supplies the popup position and records placement and help requests. Activation and pointer
 * changes arrive through the event loop, so the tests wait for them with a deadline instead of
 * checking at once.
 */
#include "tray/dialogs/DialogFrame.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "platform/corsys/CorvaneException.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/IDataSyncLoginDelegate.h"

#include "tests/support/QtWait.h"
#include "tests/tray/dialogs/TestWindowHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;
using Deactivation = DialogFrame::Deactivation;

// The controller's face, its Quit running what the test gives.
class FrameTestDelegate : public IDataSyncLoginDelegate
{
public:
    bool LoginWithPassword(const QString &, VizoRuze::SecureString::Ptr) override { return false; }
    void QuitApplication() override
    {
        ++quits;
        if (onQuit)
            onQuit();
    }
    void LogoutClient() override { }
    const TString &GetSiteUri() override { return m_empty; }
    const TString &GetSiteDisplayName() override { return m_empty; }
    bool GetServerAuthenticationMode() override { return false; }
    bool LoginClient(QWidget *) override { return false; }

    int quits = 0;
    // May be left empty. When set, it runs inside QuitApplication(), that is, while the menu
    // action is still in progress.
    std::function<void()> onQuit;

private:
    // Two getters return references, so the string they share has to live as long as the delegate.
    TString m_empty;
};

// A window with every piece of the frame: header menu (Quit, Help), close button, own buttons and
// a link label.
class FramedWindow : public DialogFrame
{
public:
    // Builds the widgets before the install calls that use them, and connects the counters last.
    // The delegate may be null, as the orphan window in a later test shows.
    FramedWindow(IDataSyncLoginDelegate *delegate, Deactivation deactivation, bool hoverIcon = true)
        : DialogFrame(nullptr, delegate, deactivation)
    {
        resize(362, 140);
        menuButton = new QPushButton(this);
        // Fixed geometry instead of a layout: the hover test counts on the point (5, 130) lying
        // inside the window but off this button.
        menuButton->setGeometry(280, 4, 38, 23);
        menuButton->setFlat(true);
        // The text is there to be removed; a later test expects InstallCloseButton to leave an
        // icon and no text.
        closeButton = new QPushButton(QStringLiteral("x"), this);
        closeButton->setGeometry(330, 4, 23, 23);
        link = new QLabel(this);
        link->setGeometry(10, 50, 200, 23);
        box = new QDialogButtonBox(this);
        box->setGeometry(10, 100, 340, 30);
        cancelButton = new QPushButton(this);
        confirmButton = new QPushButton(this);
        // The buttons are created without text or role. This call gives the first the reject role,
        // the second the accept role, and each the text with the number that follows it.
        InstallOwnButtons(box, cancelButton, 704743770, confirmButton, 229785415);
        // Only the accepting side is connected here; the cancel button closes the window without
        // any connection made in this class.
        connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
        InstallCloseButton(closeButton);
        InstallLinkLabel(link, QStringLiteral("Try again"), true);
        connect(link, &QLabel::linkActivated, this, [this](const QString &target) { linkTargets.push_back(target); });
        quitAction = MakeMenuAction(kQuitText, &DialogFrame::OnQuitAction);
        helpAction = MakeMenuAction(kHelpText, &DialogFrame::OnHelpAction);
        menu = InstallHeaderMenu(menuButton, {quitAction, helpAction}, hoverIcon);
        // Changing the flags of a visible widget hides it, so this is done before the window is
        // first shown.
        setWindowFlags(kSignInPopupFlags);
        connect(this, &DialogFrame::Dismissed, this, [this] { ++dismissals; });
        connect(this, &QDialog::rejected, this, [this] { ++rejections; });
    }

    using DialogFrame::ShowInPlace;
    using DialogFrame::ShowNextToTray;

    QPushButton *menuButton;
    QPushButton *closeButton;
    QLabel *link;
    QDialogButtonBox *box;
    QPushButton *cancelButton;
    QPushButton *confirmButton;
    QAction *quitAction;
    QAction *helpAction;
    QMenu *menu;
    int dismissals = 0;
    int rejections = 0;
    std::vector<QString> linkTargets;
};

// Sets the option "DebugMode" for the scope.
class ScopedDebugMode
{
public:
    // Copies the complete option map and changes a single entry, so the other options stay in
    // force; the destructor puts the whole copy back.
    explicit ScopedDebugMode(bool on) : m_saved(AppConfig::GetInstance().GetAppOptions())
    {
        AppOptions::Map options = m_saved;
        options.SetOptionValue(TString(u"DebugMode"), on ? TString(u"true") : TString(u"false"));
        AppConfig::GetInstance().SetAppOptions(options);
    }
    ~ScopedDebugMode() { AppConfig::GetInstance().SetAppOptions(m_saved); }

private:
    AppOptions::Map m_saved;
};

// Visibility alone is not enough, since a window has to be active before it can lose its
// activation. The window system grants that later, hence the wait of up to 5 seconds.
bool ShownAndActive(QWidget &window)
{
    return CorTest::WaitUntil([&window] { return window.isVisible() && window.isActiveWindow(); }, 5s);
}

struct DeactivationCase
{
    const char *name;
    Deactivation deactivation;
    bool debugMode;
    // Deactivated while a menu action shows a box.
    bool duringAction;
    // The expected outcome: the window is hidden, with exactly one rejection and one dismissal.
    bool rejected;
};

// gtest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of its raw bytes.
void PrintTo(const DeactivationCase &row, std::ostream *out)
{
    *out << row.name;
}

class DialogFrameDeactivation : public ::testing::TestWithParam<DeactivationCase>
{ };

// Rows with duringAction take the first branch and return there; the others lose the activation to
// a separate window.
TEST_P(DialogFrameDeactivation, RejectsOnlyWhereTheRuleSaysAndNeverUnderARunningActionOrItsBox)
{
    const DeactivationCase &row = GetParam();
    ScopedDebugMode debugMode(row.debugMode);
    FrameTestDelegate delegate;
    FramedWindow window(&delegate, row.deactivation);
    window.ShowInPlace();
    // Without a window that was really active, the rows that expect it to stay would pass without
    // testing anything.
    ASSERT_TRUE(ShownAndActive(window));

    if (row.duringAction) {
        // The action asks in a real message box, which takes the activation from the window.
        bool wasActiveBehindTheBox = true;
        delegate.onQuit = [&window, &wasActiveBehindTheBox] {
            // Showing the box below blocks in an event loop of its own. The check is therefore
            // queued beforehand and runs inside that loop; called directly, it would look before
            // the box exists.
            QTimer::singleShot(0, [&window, &wasActiveBehindTheBox] {
                ASSERT_TRUE(CorTest::WaitUntil(
                    [] {
                        QWidget *box = QApplication::activeModalWidget();
                        return qobject_cast<QMessageBox *>(box) && box->isActiveWindow();
                    },
                    5s));
                // The variable starts as true, so a check that never got this far is reported as a
                // failure further down.
                wasActiveBehindTheBox = window.isActiveWindow();
                EXPECT_TRUE(window.IsActionInProgress());
                // Answering the box ends its loop; without the click, the action would not return.
                qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->button(QMessageBox::No)->click();
            });
            TMessageBox::Show(&window, TString(u"Quit now?"), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                QMessageBox::No);
        };
        // Returns only once the box has been answered, so the checks below see the state after the
        // action.
        window.quitAction->trigger();
        EXPECT_EQ(delegate.quits, 1);
        EXPECT_FALSE(wasActiveBehindTheBox) << "the box never took the activation";
        EXPECT_FALSE(window.IsActionInProgress());
        EXPECT_TRUE(window.isVisible()) << "the box closed the window under its action";
        EXPECT_EQ(window.dismissals, 0);
        EXPECT_EQ(window.rejections, 0);
        return;
    }

    CorTest::ElsewhereWindow elsewhere;
    ASSERT_TRUE(elsewhere.Activate());
    // An expected rejection ends the wait as soon as the window hides, within 5 seconds. Otherwise
    // the full 300 ms pass, giving an unwanted rejection time to show itself. The result is not
    // needed, because the next lines check the window.
    CorTest::WaitUntil([&window] { return !window.isVisible(); }, row.rejected ? 5s : 300ms);
    EXPECT_EQ(!window.isVisible(), row.rejected);
    EXPECT_EQ(window.rejections, row.rejected ? 1 : 0);
    EXPECT_EQ(window.dismissals, row.rejected ? 1 : 0);
}

// The last argument names each instance after its row, so the names have to be distinct and free
// of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, DialogFrameDeactivation,
    ::testing::Values(DeactivationCase{"PopupRejects", Deactivation::Rejects, false, false, true},
        DeactivationCase{"PopupRejectsAlsoInDebugMode", Deactivation::Rejects, true, false, true},
        DeactivationCase{"PopupStaysWhileItsActionShowsABox", Deactivation::Rejects, false, true, false},
        DeactivationCase{"SignInRejectsWithoutDebugMode", Deactivation::RejectsUnlessDebugMode, false, false, true},
        DeactivationCase{"SignInStaysInDebugMode", Deactivation::RejectsUnlessDebugMode, true, false, false},
        DeactivationCase{
            "SignInStaysWhileItsActionShowsABox", Deactivation::RejectsUnlessDebugMode, false, true, false},
        DeactivationCase{"OtherWindowsStay", Deactivation::Stays, false, false, false}),
    [](const ::testing::TestParamInfo<DeactivationCase> &info) { return std::string(info.param.name); });

TEST(DialogFrame, EveryHidingEmitsDismissedButTheUnseenLayoutBeforeATrayPopupDoesNot)
{
    CorTest::TestWindowHost host;
    FrameTestDelegate delegate;
    FramedWindow window(&delegate, Deactivation::Stays);
    // Four ways to end the window: accepting, rejecting, the close button and a plain hide() that
    // involves no dialog result.
    const std::vector<std::pair<const char *, std::function<void()>>> endings = {
        {"confirm button", [&window] { window.confirmButton->click(); }},
        {"cancel button", [&window] { window.cancelButton->click(); }},
        {"close button", [&window] { window.closeButton->click(); }},
        {"hidden by its owner", [&window] { window.hide(); }},
    };
    int expected = 0;
    for (const auto &[name, end] : endings) {
        window.ShowNextToTray();
        // The unseen layout pass inside ShowNextToTray() hides the window once as well, so the
        // count has to be the same as after the previous ending.
        EXPECT_EQ(window.dismissals, expected) << name << ": showing is no dismissal";
        end();
        EXPECT_FALSE(window.isVisible()) << name;
        // Each ending adds exactly one: 1 after the confirm button, 4 after hide().
        EXPECT_EQ(window.dismissals, ++expected) << name;
    }
    // click() works on a hidden button too, so the dialog is accepted once more while already
    // hidden, and the count has to stay at 4.
    window.confirmButton->click();
    EXPECT_EQ(window.dismissals, expected) << "a hidden window is not dismissed again";
}

// Accepting hides an active window, which then loses its activation. Under the Rejects rule that
// loss alone would reject the dialog, so the test expects one acceptance, no rejection and a
// single dismissal.
TEST(DialogFrame, AnAcceptedPopupIsNotRejectedByTheLossOfActivationItsOwnHidingCauses)
{
    FrameTestDelegate delegate;
    FramedWindow window(&delegate, Deactivation::Rejects);
    window.setModal(true);
    window.ShowInPlace();
    ASSERT_TRUE(ShownAndActive(window));
    int accepted = 0;
    QObject::connect(&window, &QDialog::accepted, [&accepted] { ++accepted; });
    window.confirmButton->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(window.rejections, 0);
    EXPECT_EQ(window.dismissals, 1);
}

TEST(DialogFrame, ATrayPopupShowsAtThePlaceTheTrayGivesForItsFrameSize)
{
    // The host hands out this point as the popup position, and the window's frame has to end up
    // there.
    CorTest::TestWindowHost host(QPoint(517, 333));
    FrameTestDelegate delegate;
    FramedWindow window(&delegate, Deactivation::Stays);
    window.ShowNextToTray();
    ASSERT_TRUE(ShownAndActive(window));
    ASSERT_EQ(host.alignments, std::vector<int32_t>{DialogFrame::kTrayPopupAlignment});
    EXPECT_EQ(host.alignments.front(), 2);
    // The size passed on includes the window frame, not just the client area, so that the popup is
    // placed by its outer edges.
    EXPECT_EQ(host.popupSizes.front(), window.frameGeometry().size());
    // A window system may carry out the move later, so the position is waited for.
    EXPECT_TRUE(CorTest::WaitUntil([&window] { return window.frameGeometry().topLeft() == QPoint(517, 333); }, 5s))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    // A fully transparent window still counts as visible in Qt, so the opacity needs a check of
    // its own.
    EXPECT_EQ(window.windowOpacity(), 1.0);
}

TEST(DialogFrame, OwnButtonsHeaderMenuCloseButtonAndLinkLabelFollowTheConventions)
{
    CorTest::TestWindowHost host;
    FrameTestDelegate delegate;
    FramedWindow window(&delegate, Deactivation::Stays);

    ASSERT_EQ(window.box->buttons().size(), 2);
    EXPECT_EQ(window.box->buttonRole(window.cancelButton), QDialogButtonBox::RejectRole);
    EXPECT_EQ(window.box->buttonRole(window.confirmButton), QDialogButtonBox::AcceptRole);
    // The button texts come from the numbered text table, so they are compared with a look-up and
    // not with fixed words.
    EXPECT_EQ(window.cancelButton->text().toStdString(), LookupTStr(704743770).toUtf8());
    EXPECT_EQ(window.confirmButton->text().toStdString(), LookupTStr(229785415).toUtf8());
    for (const QPushButton *button : {window.cancelButton, window.confirmButton}) {
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(button->isEnabled());
    }

    EXPECT_EQ(window.menuButton->menu(), window.menu);
    EXPECT_EQ(window.menu->parent(), &window);
    ASSERT_EQ(window.menu->actions().size(), 2);
    EXPECT_EQ(window.menu->actions()[0]->text().toStdString(), LookupTStr(DialogFrame::kQuitText).toUtf8());
    EXPECT_EQ(window.menu->actions()[1]->text().toStdString(), LookupTStr(DialogFrame::kHelpText).toUtf8());
    EXPECT_EQ(window.menuButton->styleSheet().toStdString(), DialogStyles::kMenuButtonNoArrow);
    EXPECT_FALSE(window.menuButton->icon().isNull());
    // Without the hover icon the header menu uses the other style sheet.
    FramedWindow plain(&delegate, Deactivation::Stays, false);
    EXPECT_EQ(plain.menuButton->styleSheet().toStdString(), DialogStyles::kMenuButtonLeft);

    EXPECT_TRUE(window.closeButton->text().isEmpty());
    EXPECT_TRUE(window.closeButton->isFlat());
    EXPECT_FALSE(window.closeButton->icon().isNull());

    // With external links off, a click on the label emits linkActivated instead of opening a
    // browser.
    EXPECT_FALSE(window.link->openExternalLinks());
    EXPECT_EQ(window.link->text(),
        QStringLiteral("<a href=\"%1\" style=\"color: #367E9C;\">Try again</a>").arg(DialogFrame::kLinkLabelTarget));
    EXPECT_EQ(DialogFrame::LinkLabelText(QStringLiteral("Go"), false),
        QStringLiteral("<a href=\"%1\">Go</a>").arg(DialogFrame::kLinkLabelTarget));
    // Emits the label's signal directly, which stands in for a click on the link; the window's
    // connection has to record it once.
    Q_EMIT window.link->linkActivated(QString::fromLatin1(DialogFrame::kLinkLabelTarget));
    EXPECT_EQ(window.linkTargets.size(), 1u);

    window.helpAction->trigger();
    EXPECT_EQ(host.helpOpened, 1);
    window.quitAction->trigger();
    EXPECT_EQ(delegate.quits, 1);
    EXPECT_EQ(window.dismissals, 0) << "the menu's actions do not end the window";

    // The frame accepts a null delegate. Its help action then does nothing, so the host's count
    // stays at the 1 from the other window.
    FramedWindow orphan(nullptr, Deactivation::Stays);
    orphan.helpAction->trigger();
    EXPECT_EQ(host.helpOpened, 1) << "a window without a delegate runs no menu action";
}

TEST(DialogFrame, TheMenuButtonShowsTheHoverIconUnderThePointerAndTheNormalOneAfter)
{
    FrameTestDelegate delegate;
    FramedWindow window(&delegate, Deactivation::Stays);
    window.ShowInPlace();
    ASSERT_TRUE(ShownAndActive(window));
    // Both icons are rendered at the size used for the button below, so the images can be compared
    // pixel by pixel.
    const QImage normal = TIcon(QtCorResourceId{DialogFrame::kMenuIcon}).pixmap(32, 16).toImage();
    const QImage hover = TIcon(QtCorResourceId{DialogFrame::kMenuHoverIcon}).pixmap(32, 16).toImage();
    // If the two looked the same, the checks below would pass without any change of icon.
    ASSERT_NE(normal, hover);
    auto shows = [&window](const QImage &image) {
        return CorTest::WaitUntil(
            [&window, &image] { return window.menuButton->icon().pixmap(32, 16).toImage() == image; }, 5s);
    };
    EXPECT_TRUE(shows(normal));
    // Moves the real pointer; the enter event follows through the event loop, which is why shows()
    // waits for the image.
    QCursor::setPos(window.menuButton->mapToGlobal(window.menuButton->rect().center()));
    EXPECT_TRUE(shows(hover)) << "no hover icon under the pointer";
    // Still inside the window, which is 140 high, but away from the button, so it is the button's
    // leave event that has to restore the icon.
    QCursor::setPos(window.mapToGlobal(QPoint(5, 130)));
    EXPECT_TRUE(shows(normal)) << "the hover icon stayed";
}

TEST(DialogFrame, AMissingDelegateIsTheLogicExceptionWithItsMessage)
{
    // The base class takes the null pointer without complaint. The exception comes from the
    // RequireDelegate call in the derived constructor, as in a window that cannot work without a
    // delegate.
    struct NeedsDelegate : DialogFrame
    {
        explicit NeedsDelegate(IDataSyncLoginDelegate *delegate) : DialogFrame(nullptr, delegate, Deactivation::Rejects)
        {
            RequireDelegate(delegate, __FILE__, __LINE__, u"loginDelegate cannot be NULL");
        }
    };
    try {
        // The constructor throws, so the window never comes into being and FAIL() is reached only
        // if the check is missing.
        NeedsDelegate window(nullptr);
        FAIL() << "no exception";
    } catch (const CorvaneException &failure) {
        EXPECT_NE(failure.GetMessage().toUtf8().find("loginDelegate cannot be NULL"), std::string::npos)
            << failure.GetMessage().toUtf8();
    }
}

} // namespace
