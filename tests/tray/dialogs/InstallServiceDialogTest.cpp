/*
 * Drives a password dialog in its install and update modes with simulated key presses and mouse
 * clicks, against a delegate that records the operations it receives and returns a preset answer.
 * Where a dialog is shown, the delegate is declared before it and so outlives it. After the input,
 * the tests compare the recorded calls, the password field, the visibility and the result code.
 * The loops build a new delegate and dialog for each case, so no call carries over to the next.
 * The last test passes a null delegate and expects the constructor to throw.
 */
#include "tray/dialogs/DataSyncInstallSvcDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corsys/CorvaneException.h"
#include "tray/dialogs/DataSyncInstallSvcDialogForm.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/dialogs/IDataSyncServiceDelegate.h"

#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The user's actions as the dialog reaches them: each call and the password it carried recorded,
// the answer given by the test.
class RecordingServiceDelegate : public IDataSyncServiceDelegate
{
public:
    TString GetServiceAccountName() override { return TString(u"WORKSTATION\\tester"); }
    bool InstallService(const VizoRuze::SecureString &password) override
    {
        // Operation and password go into one string, such as "InstallService(Right-1)", so a
        // single comparison catches both a wrong operation and a wrong password.
        calls.push_back("InstallService(" + password.Get().toUtf8() + ")");
        return answer;
    }
    bool UpdateServicePassword(const VizoRuze::SecureString &password) override
    {
        calls.push_back("UpdateServicePassword(" + password.Get().toUtf8() + ")");
        return answer;
    }

    // Returned by both operations. It starts as false, so a test that wants success must set it
    // before OK is clicked.
    bool answer = false;
    // In call order. Asking for the account name is not recorded, so an empty list only means that
    // neither operation ran.
    std::vector<std::string> calls;
};

struct InstallDialogMode
{
    const char *name;
    bool updatePassword;
    // An id that LookupTStr turns into text; the test looks it up the same way instead of
    // repeating the wording.
    uint32_t titleText;
};

constexpr InstallDialogMode kInstallDialogModes[] = {
    {"install", false, DataSyncInstallSvcDialog::kInstallTitleText},
    {"update", true, DataSyncInstallSvcDialog::kUpdateTitleText},
};

TEST(InstallServiceDialog, ShowsTheModesTitleTheUsersNameOutOfReachAndTheFocusInThePasswordField)
{
    for (const InstallDialogMode &mode : kInstallDialogModes) {
        SCOPED_TRACE(mode.name);
        RecordingServiceDelegate delegate;
        DataSyncInstallSvcDialog dialog(&delegate, mode.updatePassword, nullptr);
        const DataSyncInstallSvcDialog::Form &form = dialog.GetForm();
        EXPECT_EQ(dialog.IsUpdatingPassword(), mode.updatePassword);
        EXPECT_EQ(form.m_DialogTitle->text().toStdString(), LookupTStr(mode.titleText).toUtf8());
        EXPECT_EQ(form.m_footerText->text().toStdString(), LookupTStr(DataSyncInstallSvcDialog::kFooterText).toUtf8());
        // Qt::ReturnByValue selects the overload that returns a pixmap object, not a pointer, so
        // isNull can be asked even when the label has no picture.
        EXPECT_FALSE(form.m_corvaneLogo->pixmap(Qt::ReturnByValue).isNull())
            << "the service logo is a picture of the resources";
        EXPECT_EQ(form.m_edtUsername->text().toStdString(), "WORKSTATION\\tester");
        // Both states are checked because they differ: a read-only field can still take the focus,
        // a disabled one cannot.
        EXPECT_TRUE(form.m_edtUsername->isReadOnly());
        EXPECT_FALSE(form.m_edtUsername->isEnabled());
        EXPECT_EQ(form.m_edtPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.m_edtPassword->placeholderText().toStdString(), "Password") << "the form's text stays";
        EXPECT_TRUE(form.m_edtPassword->text().isEmpty());
        // windowType leaves out the hint flags, so staying on top needs its own check on
        // windowFlags.
        EXPECT_EQ(dialog.windowType(), Qt::Tool);
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(form.m_overallGroupBox->styleSheet().toStdString(), DialogStyles::kWhiteBorderedGroupBox);
        EXPECT_EQ(form.m_edtPassword->styleSheet().toStdString(), DialogStyles::kLineEdit);
        // Only the dialog's own two buttons, the confirming one with the accept role.
        const QList<QAbstractButton *> buttons = form.m_buttonBox->buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(form.m_buttonBox->buttonRole(dialog.GetCancelButton()), QDialogButtonBox::RejectRole);
        EXPECT_EQ(form.m_buttonBox->buttonRole(dialog.GetOkButton()), QDialogButtonBox::AcceptRole);
        EXPECT_EQ(dialog.GetOkButton()->text().toStdString(), "OK");
        EXPECT_EQ(dialog.GetCancelButton()->text().toStdString(), "Cancel");

        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible(); }, 5s));
        // focusWidget names the child that holds the focus within this dialog, whether or not the
        // window system has made the dialog active.
        EXPECT_EQ(dialog.focusWidget(), form.m_edtPassword);
        // Tabbing round the dialog never reaches the user name, and typing there changes nothing.
        for (int press = 0; press < 6; ++press) {
            // Read again on each round, because the previous Tab moved the focus and the next key
            // must go to its new holder.
            QWidget *focused = dialog.focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, Qt::Key_Tab);
            EXPECT_NE(dialog.focusWidget(), form.m_edtUsername) << "after " << press + 1 << " tabs";
        }
        // The keys are sent straight to the field, so this covers typing apart from the focus
        // checks above.
        QTest::keyClicks(form.m_edtUsername, QStringLiteral("other"));
        EXPECT_EQ(form.m_edtUsername->text().toStdString(), "WORKSTATION\\tester");
        form.m_edtPassword->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(form.m_edtPassword, QStringLiteral("typed"));
        CorTest::SaveWindowScreenshot(&dialog, QString::fromLatin1(mode.name) + QStringLiteral("-mode"));
        EXPECT_TRUE(delegate.calls.empty());
        dialog.reject();
    }
}

struct InstallDialogAttempt
{
    const char *name;
    bool updatePassword;
    const char *typed;
    bool answer;
    std::vector<std::string> calls;
    bool accepted;
};

TEST(InstallServiceDialog, OkCallsTheModesOperationOnlyWithAPasswordAndLeavesAnEmptyFieldAfterAFailure)
{
    // The two empty-password rows answer true on purpose: if the dialog did call the delegate, it
    // would get a success, and the call list, the visibility and the result would all differ from
    // the row. The refused rows expect the call to be made but the dialog to stay open.
    const InstallDialogAttempt attempts[] = {
        {"empty password, install", false, "", true, {}, false},
        {"empty password, update", true, "", true, {}, false},
        {"refused install", false, "Wrong-1", false, {"InstallService(Wrong-1)"}, false},
        {"install", false, "Right-1", true, {"InstallService(Right-1)"}, true},
        {"refused update", true, "Wrong-2", false, {"UpdateServicePassword(Wrong-2)"}, false},
        {"update", true, "Right-2", true, {"UpdateServicePassword(Right-2)"}, true},
    };
    for (const InstallDialogAttempt &attempt : attempts) {
        SCOPED_TRACE(attempt.name);
        RecordingServiceDelegate delegate;
        delegate.answer = attempt.answer;
        DataSyncInstallSvcDialog dialog(&delegate, attempt.updatePassword, nullptr);
        dialog.show();
        ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible(); }, 5s));
        QTest::keyClicks(dialog.GetForm().m_edtPassword, QString::fromUtf8(attempt.typed));
        QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
        EXPECT_EQ(delegate.calls, attempt.calls);
        // Holds for all six rows: nothing was typed, or the field was emptied after a refusal or a
        // success.
        EXPECT_TRUE(dialog.GetForm().m_edtPassword->text().isEmpty());
        EXPECT_EQ(dialog.isVisible(), !attempt.accepted);
        // A QDialog's result starts as Rejected, so for a row that is not accepted this shows only
        // that accept did not run; the visibility check above shows that the dialog is still open.
        EXPECT_EQ(dialog.result(), attempt.accepted ? QDialog::Accepted : QDialog::Rejected);
        if (!attempt.accepted)
            dialog.reject();
    }
}

TEST(InstallServiceDialog, CancelAndClosingRejectWithoutAnOperation)
{
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "cancel" : "closed");
        RecordingServiceDelegate delegate;
        delegate.answer = true;
        DataSyncInstallSvcDialog dialog(&delegate, false, nullptr);
        dialog.show();
        ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible(); }, 5s));
        // With a password typed and a delegate that would agree, an empty field or a refusal
        // cannot be the reason why no operation is recorded.
        QTest::keyClicks(dialog.GetForm().m_edtPassword, QStringLiteral("Right-1"));
        if (byCancel)
            QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
        else
            dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(delegate.calls.empty());
    }
}

TEST(InstallServiceDialog, WithoutADelegateIsALogicError)
{
    try {
        DataSyncInstallSvcDialog dialog(nullptr, false, nullptr);
        // Reached only if the constructor returns normally.
        FAIL() << "no exception";
    } catch (const CorvaneException &failure) {
        EXPECT_NE(failure.GetMessage().toUtf8().find("actionDelegate cannot be NULL"), std::string::npos)
            << failure.GetMessage().toUtf8();
    }
}

} // namespace
