/*
 * Drives the sign-in pop-up as a user would: texts go into its form, its buttons are clicked, and
 * the outcome is read back from the dialog, from the host window's records and from the states the
 * application was told. Apart from the delegate test, the dialog is taken from the login object of
 * a SignInEnvironment, so a click runs through the connected login and engine. Activation matters
 * throughout, because the pop-up closes when it loses it, unless an action is running or debug
 * mode is on. Tests therefore wait for window events with a time limit instead of expecting them
 * at once.
 */
#include "tray/signin/DataSyncLoginDialog.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corui/WebAuthenticationWidget.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/signin/DataSyncLoginDialogForm.h"
#include "tray/signin/DataSyncServerLostDialog.h"
#include "tray/signin/DialogSignInUi.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/tray/dialogs/TestWindowHost.h"
#include "tests/tray/signin/TraySignInSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace VizoRuze;
using CorTest::SignInEnvironment;

// The cast is to a reference, so a login that carries another kind of UI throws std::bad_cast here
// and the test fails at once. The dialog stays owned by that UI; callers hold a reference only
// while the environment lives.
DataSyncLoginDialog &LoginDialogOf(SignInEnvironment &environment)
{
    return dynamic_cast<DialogSignInUi &>(environment.login->GetSignInUi()).GetLoginDialog();
}

// setText replaces the whole content, so an empty string clears a field left over from an earlier
// attempt. The focus plays no part, as no key events are sent.
void Type(DataSyncLoginDialog &dialog, const char *email, const char *password)
{
    dialog.GetForm().m_edtUsername->setText(QString::fromUtf8(email));
    dialog.GetForm().m_edtPassword->setText(QString::fromUtf8(password));
}

// Visibility alone is not enough for the tests about losing the activation: a window that never
// had it cannot lose it.
bool ShownAndActive(QWidget &window)
{
    return CorTest::WaitUntil([&window] { return window.isVisible() && window.isActiveWindow(); }, 5s);
}

// Sets an application option for the scope.
class ScopedOption
{
public:
    // Keeps the whole option map, not just the one value, so an option that was absent before is
    // absent again afterwards.
    ScopedOption(const char16_t *name, bool on) : m_saved(AppConfig::GetInstance().GetAppOptions())
    {
        // The change is made on a copy; m_saved has to stay as it was for the destructor.
        AppOptions::Map options = m_saved;
        options.SetOptionValue(TString(name), on ? TString(u"true") : TString(u"false"));
        AppConfig::GetInstance().SetAppOptions(options);
    }
    // Puts back the complete map, which also undoes changes to other options made within the
    // scope.
    ~ScopedOption() { AppConfig::GetInstance().SetAppOptions(m_saved); }

private:
    AppOptions::Map m_saved;
};

// The host is a fixture member, so it exists before the environment a test body creates and is
// destroyed after it. The flags are reset on both sides of a test, so neither an earlier test's
// flags nor this one's carry over.
class LoginDialog : public ::testing::Test
{
protected:
    void SetUp() override { FeatureFlags::GetMutable().ResetForTesting(); }
    void TearDown() override { FeatureFlags::GetMutable().ResetForTesting(); }

    CorTest::TestWindowHost host;
};

// Takes one dialog through a failure and then a success. The failure must leave the window, both
// texts and the host untouched; the success must close the window, empty the fields and make the
// host show the list for the site.
TEST_F(LoginDialog, AFailedSignInKeepsTheTypedTextsAndASuccessfulOneEmptiesThemAndShowsTheSitesList)
{
    SignInEnvironment environment(1, true);
    environment.AddSoloUser();
    // Has to exist before the first failing click. It records the request for a message box, so
    // click() returns without anyone having to answer a modal box.
    CorTest::MessageBoxRecorder boxes;
    DataSyncLoginDialog &dialog = LoginDialogOf(environment);
    EXPECT_FALSE(dialog.UsesBrowserSignIn());
    // The window type bits are masked out on both sides, because the type is checked separately on
    // the next line.
    EXPECT_EQ(dialog.windowFlags() & ~Qt::WindowType_Mask, DialogFrame::kSignInPopupFlags & ~Qt::WindowType_Mask);
    EXPECT_EQ(dialog.windowType(), Qt::Tool);
    environment.login->ShowLoginForRegistration();
    ASSERT_TRUE(ShownAndActive(dialog));
    EXPECT_TRUE(dialog.GetForm().m_edtPassword->text().isEmpty());
    EXPECT_EQ(dialog.GetForm().m_edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.GetForm().m_edtUsername->hasFocus()) << "the focus starts in the e-mail field";
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the pop-up cannot be resized";
    CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("sign-in-dialog"));

    // The user exists and only the password is wrong, so the failure comes from the service's
    // answer and not from the check for empty fields.
    Type(dialog, SignInEnvironment::kSoloUser, "not-the-password");
    dialog.GetSignInButton()->click();
    // No wait is needed: the sign-in runs inside click(), so its result is there when the call
    // returns.
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].parent, &dialog);
    EXPECT_EQ(boxes.Requests()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetForm().m_edtUsername->text().toStdString(), SignInEnvironment::kSoloUser);
    EXPECT_EQ(dialog.GetForm().m_edtPassword->text().toStdString(), "not-the-password");
    EXPECT_TRUE(host.uiStates.empty());
    EXPECT_EQ(environment.application.states, std::vector<int>{kServerStateSignInFailed});
    CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("sign-in-dialog-after-failure"));

    // Connected only after the failed attempt; the count of one therefore belongs to the
    // successful sign-in alone.
    int dismissed = 0;
    QObject::connect(&dialog, &DialogFrame::Dismissed, [&dismissed] { ++dismissed; });
    // Only the password is replaced. The e-mail is the one kept from the failed attempt, so this
    // sign-in also proves that the kept text is usable.
    dialog.GetForm().m_edtPassword->setText(QString::fromUtf8(SignInEnvironment::kSoloPassword));
    dialog.GetSignInButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.GetForm().m_edtUsername->text().isEmpty());
    EXPECT_TRUE(dialog.GetForm().m_edtPassword->text().isEmpty());
    EXPECT_EQ(host.uiStates, std::vector<int>{1});
    EXPECT_EQ(host.started, 1);
    ASSERT_EQ(host.listsShown.size(), 1u);
    EXPECT_EQ(host.listsShown[0].toUtf8(), SignInEnvironment::kSoloSiteName);
    // The list accumulates over the test: the failure from the first click, then the success from
    // the second.
    EXPECT_EQ(environment.application.states, (std::vector<int>{kServerStateSignInFailed, kServerStateSignedIn}));
    EXPECT_TRUE(environment.engine.engine->IsClientRegistered());
    EXPECT_FALSE(dialog.IsActionInProgress());
}

// Covers two reasons for the dialog to stay open: input that is refused before the service is
// asked, and a real message box that takes the activation in the middle of a sign-in.
TEST_F(LoginDialog, EmptyFieldsSignNobodyInAndTheFailureBoxDoesNotCloseTheDialog)
{
    SignInEnvironment environment(1, true);
    environment.AddSoloUser();
    DataSyncLoginDialog &dialog = LoginDialogOf(environment);
    dialog.ShowDialog();
    ASSERT_TRUE(ShownAndActive(dialog));
    // First an empty e-mail with a password, then a known e-mail with an empty password: one
    // missing half is enough to stop the attempt.
    for (const auto &[email, password] : {std::pair{"", "x"}, std::pair{SignInEnvironment::kSoloUser, ""}}) {
        Type(dialog, email, password);
        dialog.GetSignInButton()->click();
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_TRUE(environment.application.states.empty()) << "an empty field asks nothing of the service";

    // The real box takes the activation while the sign-in call runs; the dialog stays.
    bool dialogWasActive = true;
    // Queued before the click because the click blocks in the box's own event loop. The timer
    // fires inside that loop, which is the only place where the box can be examined and closed.
    QTimer::singleShot(0, [&dialog, &dialogWasActive] {
        // The timer may fire before the box is up or active, so the wait asks for both: a message
        // box as the active modal widget, and the activation on it.
        ASSERT_TRUE(CorTest::WaitUntil(
            [] {
                QWidget *box = QApplication::activeModalWidget();
                return qobject_cast<QMessageBox *>(box) && box->isActiveWindow();
            },
            5s));
        // Read while the box is still open, since closing it can hand the activation back. The
        // variable starts as true, so the check after the click also fails if this line is never
        // reached.
        dialogWasActive = dialog.isActiveWindow();
        EXPECT_TRUE(dialog.IsActionInProgress());
        // Closing the box ends its event loop and lets the click() below return.
        qobject_cast<QMessageBox *>(QApplication::activeModalWidget())->button(QMessageBox::Ok)->click();
    });
    Type(dialog, SignInEnvironment::kSoloUser, "wrong");
    dialog.GetSignInButton()->click();
    EXPECT_FALSE(dialogWasActive) << "the box never took the activation";
    EXPECT_TRUE(dialog.isVisible()) << "the failure box closed the dialog";
    EXPECT_EQ(environment.application.states, std::vector<int>{kServerStateSignInFailed});

    // Once nothing runs, a click elsewhere dismisses it. Without a window manager the focus the box
    // had falls back to the root window, so the dialog asks for it again first.
    ASSERT_TRUE(CorTest::WaitUntil(
        [&dialog] {
            dialog.activateWindow();
            return dialog.isActiveWindow();
        },
        5s));
    // Stays in scope until the wait is over, so the activation has somewhere to be while the
    // dialog closes.
    CorTest::ElsewhereWindow elsewhere;
    elsewhere.Activate();
    EXPECT_TRUE(CorTest::WaitUntil([&dialog] { return !dialog.isVisible(); }, 5s));
}

// The counterpart of the dismissal above: the same loss of activation, but with the option on the
// pop-up must remain.
TEST_F(LoginDialog, InDebugModeTheDialogStaysWhenItLosesTheActivation)
{
    // Declared before the environment, so the option is already on when the dialog is built and is
    // restored only after the environment is gone.
    ScopedOption debugMode(u"DebugMode", true);
    SignInEnvironment environment(1, true);
    DataSyncLoginDialog &dialog = LoginDialogOf(environment);
    dialog.ShowDialog();
    ASSERT_TRUE(ShownAndActive(dialog));
    CorTest::ElsewhereWindow elsewhere;
    ASSERT_TRUE(elsewhere.Activate());
    // The result is ignored on purpose. The call only processes events for up to 300 ms, giving a
    // wrong dismissal time to happen; a passing run uses up the full time, hence the short limit
    // compared with the 5 s elsewhere.
    CorTest::WaitUntil([&dialog] { return !dialog.isVisible(); }, 300ms);
    EXPECT_TRUE(dialog.isVisible());
}

// The link has two forms, told apart by the label's text format: AutoText at rest and RichText
// with the address under the pointer.
TEST_F(LoginDialog, TheLinkUnderThePointerBecomesTheProductPageLinkAndTheMenuHoldsQuitAndHelp)
{
    SignInEnvironment environment(1, true);
    DataSyncLoginDialog &dialog = LoginDialogOf(environment);
    QLabel *link = dialog.GetForm().m_learnMoreLink;
    EXPECT_EQ(link->text(), DataSyncLoginDialog::GetLearnMoreText(false));
    EXPECT_EQ(link->text().toStdString(), LookupTStr(1262105314).toUtf8());
    EXPECT_EQ(link->styleSheet().toStdString(), DialogStyles::kLink);
    EXPECT_TRUE(link->openExternalLinks());
    dialog.ShowDialog();
    ASSERT_TRUE(ShownAndActive(dialog));

    // Moves the real pointer, so the dialog must already be shown and laid out for the global
    // position to be right.
    QCursor::setPos(link->mapToGlobal(link->rect().center()));
    ASSERT_TRUE(CorTest::WaitUntil([link] { return link->textFormat() == Qt::RichText; }, 5s));
    EXPECT_EQ(link->text(), DataSyncLoginDialog::GetLearnMoreText(true));
    EXPECT_TRUE(link->text().contains(QLatin1String(DataSyncLoginDialog::kProductPageUrl)));
    // A point in the dialog away from the link, which must bring the resting text back.
    QCursor::setPos(dialog.mapToGlobal(QPoint(5, 205)));
    ASSERT_TRUE(CorTest::WaitUntil([link] { return link->textFormat() == Qt::AutoText; }, 5s));
    EXPECT_EQ(link->text(), DataSyncLoginDialog::GetLearnMoreText(false));

    QPushButton *menuButton = dialog.GetForm().m_menu;
    // Asserted rather than expected, because the lines below dereference the menu and index its
    // actions.
    ASSERT_NE(menuButton->menu(), nullptr);
    ASSERT_EQ(menuButton->menu()->actions().size(), 2);
    EXPECT_EQ(menuButton->menu()->actions()[0]->text().toStdString(), LookupTStr(DialogFrame::kQuitText).toUtf8());
    EXPECT_EQ(menuButton->menu()->actions()[1]->text().toStdString(), LookupTStr(DialogFrame::kHelpText).toUtf8());
    menuButton->menu()->actions()[1]->trigger();
    EXPECT_EQ(host.helpOpened, 1);
    menuButton->menu()->actions()[0]->trigger();
    EXPECT_EQ(environment.application.quits, 1);

    ASSERT_EQ(dialog.GetForm().m_buttonBox->buttons().size(), 2);
    EXPECT_EQ(dialog.GetForm().m_buttonBox->buttonRole(dialog.GetSignInButton()), QDialogButtonBox::AcceptRole);
    EXPECT_EQ(dialog.GetForm().m_buttonBox->buttonRole(dialog.GetCancelButton()), QDialogButtonBox::RejectRole);
}

// Both pop-ups must refuse a null delegate in the constructor. An exception of another type is not
// caught here and fails the test as well.
TEST_F(LoginDialog, WithoutADelegateNeitherPopUpIsBuilt)
{
    for (const std::function<void()> &make :
        std::vector<std::function<void()>>{[] { DataSyncLoginDialog dialog(nullptr, nullptr); },
            [] { DataSyncServerLostDialog dialog(nullptr, nullptr); }}) {
        try {
            make();
            ADD_FAILURE() << "built without a delegate";
        } catch (const CorvaneException &failure) {
            EXPECT_NE(failure.GetMessage().toUtf8().find("loginDelegate cannot be NULL"), std::string::npos);
        }
    }
}

// The service is stopped before the login is made anew, so construction itself meets the dead
// connection. It must not throw, and the password form is what remains to be shown.
TEST_F(LoginDialog, AServiceUnreachableAtConstructionMeansThePasswordDialogNotAFailedStart)
{
    SignInEnvironment environment(1, true);
    environment.engine.service.Standin().Stop();
    ASSERT_NO_THROW(environment.MakeLogin(true));
    // Fetched after MakeLogin, so the dialog is that of the login made while the service was down.
    DataSyncLoginDialog &dialog = LoginDialogOf(environment);
    EXPECT_FALSE(dialog.UsesBrowserSignIn());
    dialog.ShowDialog();
    EXPECT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible(); }, 5s));
}

} // namespace
