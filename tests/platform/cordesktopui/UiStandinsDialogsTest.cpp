/*
 * Checks dialogs and message boxes on a real display. One test shows a dialog and looks at its
 * hooks, position and size limits. Another puts a recorder in place of message boxes and checks
 * both the answers it gives and the requests it saw. The last two open real boxes: a watcher set
 * up beforehand runs a callback on the box while Show waits for the answer, because the test
 * itself can't go on until the box closes.
 */
#include "tests/support/DisplayFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalBoxWatcher.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"

#include "platform/cordesktopui/CorvaneDialog.h"
#include "platform/cordesktopui/TMessageBox.h"
#include "platform/corwidgets/CorvaneWindowsProxyStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Notes the two hooks by name in one list, so a test can check their order as well as how often
// they ran.
class HookRecordingDialog : public CorvaneDialog
{
public:
    HookRecordingDialog() : CorvaneDialog(nullptr, Qt::Dialog) { resize(300, 120); }

    std::vector<std::string> hooks;

protected:
    void HandleBeforeShow() override { hooks.push_back("before"); }
    void HandleAfterShow() override { hooks.push_back("after"); }
};

TEST(UiStandinsDialogs, TheDialogCallsItsHooksAroundEachShowingAndCentresItself)
{
    HookRecordingDialog dialog;
    QLabel text(QStringLiteral("A centred dialog"), &dialog);
    text.move(20, 40);
    dialog.SetAutoCenter(true);
    dialog.show();
    ASSERT_TRUE(CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("centred-dialog")));
    EXPECT_EQ(dialog.hooks, (std::vector<std::string>{"before", "after"}));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Centres are whole pixels, so halving an odd width or height may shift them. A sum of 2
    // allows one pixel in each direction. The frame's geometry is used, so the title bar counts as
    // part of the dialog.
    EXPECT_LE((dialog.frameGeometry().center() - screenCentre).manhattanLength(), 2);

    // Showing the same dialog a second time must run both hooks again, not just the first time.
    dialog.hide();
    dialog.show();
    EXPECT_EQ(dialog.hooks, (std::vector<std::string>{"before", "after", "before", "after"}));

    dialog.SetFixedSize(QSize(360, 150));
    EXPECT_EQ(dialog.minimumSize(), QSize(360, 150));
    EXPECT_EQ(dialog.maximumSize(), QSize(360, 150));
    // A default QSize is invalid, and here it lifts the fixed size: the maximum goes back to Qt's
    // own limit.
    dialog.SetFixedSize(QSize());
    EXPECT_EQ(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST(UiStandinsDialogs, TheRecorderTakesEveryBoxAndAnswersAsScriptedElseAsEnterWould)
{
    QWidget parent;
    CorTest::MessageBoxRecorder recorder;
    // The scripted answer serves the next box only. The three boxes after it are answered with
    // their default button or, without one, as the Enter key would.
    recorder.AnswerNextWith(QMessageBox::No);
    EXPECT_EQ(TMessageBox::Show(&parent, TString(u"Remove it?"), QMessageBox::Question,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::ApplicationModal),
        QMessageBox::No);
    EXPECT_EQ(TMessageBox::Show(nullptr, TString(u"Failed"), QMessageBox::Critical, QMessageBox::Ok), QMessageBox::Ok);
    EXPECT_EQ(TMessageBox::Show(nullptr, TString(u"Which?"), QMessageBox::Question,
                  QMessageBox::Cancel | QMessageBox::Retry, QMessageBox::Retry),
        QMessageBox::Retry);
    // No default button is given, so the recorder has to choose. Retry has the smaller value in
    // Qt's StandardButton enumeration, and the order in which the buttons are combined plays no
    // part.
    EXPECT_EQ(
        TMessageBox::Show(nullptr, TString(u"Which?"), QMessageBox::Question, QMessageBox::Cancel | QMessageBox::Retry),
        QMessageBox::Retry)
        << "Retry is the lower of the two buttons";

    const std::vector<MessageBoxRequest> &requests = recorder.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].parent, &parent);
    EXPECT_EQ(requests[0].text, TString(u"Remove it?"));
    EXPECT_EQ(requests[0].icon, QMessageBox::Question);
    EXPECT_EQ(requests[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(requests[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(requests[0].modality, Qt::ApplicationModal);
    EXPECT_EQ(requests[1].icon, QMessageBox::Critical);
    // The record keeps what the caller passed: no default button, although the box was answered
    // with Ok. The modality was left out as well and shows the default, Qt::WindowModal.
    EXPECT_EQ(requests[1].defaultButton, QMessageBox::NoButton);
    EXPECT_EQ(requests[1].modality, Qt::WindowModal);
    // The one top-level widget is the parent made at the start of this test.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), 1) << "no real box was made";
}

// Clicks the box's button through the X server, as a person would.
void ClickButtonOfModalBox(QMessageBox::StandardButton which, bool *screenshotTaken, QString *shownText)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // On an early return the outputs keep their starting values, so the test's checks of the
    // screenshot and the text fail and show that no box was found.
    if (!box)
        return;
    *shownText = box->text();
    *screenshotTaken = CorTest::SaveWindowScreenshot(box, QStringLiteral("critical-box"));
    QAbstractButton *button = box->button(which);
    if (!button)
        return;
    // The pointer is moved in screen coordinates, so the button's centre has to be mapped from the
    // button's own. Button 1 is the left one.
    const QPoint centre = button->mapToGlobal(button->rect().center());
    CorTest::RunXdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
}

TEST(UiStandinsDialogs, TheRealBoxIsShownOnTheDisplayAndAnsweredByAClick)
{
    bool screenshotTaken = false;
    QString shownText;
    // A click that never lands must not hold the test forever: the watcher closes the box then.
    CorTest::ModalBoxWatcher watcher(
        [&](QMessageBox *) { ClickButtonOfModalBox(QMessageBox::Ok, &screenshotTaken, &shownText); });
    const QMessageBox::StandardButton answer =
        TMessageBox::Show(nullptr, TString(u"The sync client cannot reach the notification area."),
            QMessageBox::Critical, QMessageBox::Ok, QMessageBox::NoButton, Qt::WindowModal);
    EXPECT_EQ(answer, QMessageBox::Ok);
    EXPECT_TRUE(screenshotTaken);
    EXPECT_EQ(shownText.toStdString(), "The sync client cannot reach the notification area.");
}

TEST(UiStandinsDialogs, UnderTheProgramsStyleABoxsButtonsCarryNoThemeIconsAsNoOtherWindowsDo)
{
    // The programs' style, as the tray sets it; the test program's own comes back afterwards.
    const QString testStyle = QApplication::style()->objectName();
    // QApplication takes ownership of the new style and deletes the one before it. That is why the
    // old style was remembered by name and not by pointer.
    QApplication::setStyle(new CorvaneWindowsProxyStyle());
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);

    std::vector<std::string> buttonsWithIcons;
    bool screenshotTaken = false;
    CorTest::ModalBoxWatcher watcher([&](QMessageBox *box) {
        screenshotTaken = CorTest::SaveWindowScreenshot(box, QStringLiteral("box-buttons"));
        // The icons have to be looked at while the box is open. They are collected by button text,
        // so a failure can name the button.
        for (QAbstractButton *button : box->buttons()) {
            if (!button->icon().isNull())
                buttonsWithIcons.push_back(button->text().toStdString());
        }
        // Answers the box and so lets Show return with No. This test is about the icons, so a
        // click from code is enough.
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(TMessageBox::Show(nullptr, TString(u"Remove the data source?"), QMessageBox::Question,
                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Qt::WindowModal),
        QMessageBox::No);
    // Comes before the last checks, so the style is restored whether or not they fail. The check
    // above does not end the test when it fails, so this line is still reached.
    QApplication::setStyle(testStyle);
    EXPECT_TRUE(screenshotTaken);
    // The call to front() is evaluated only when the expectation fails, and then the list has at
    // least one entry.
    EXPECT_TRUE(buttonsWithIcons.empty()) << "with an icon: " << buttonsWithIcons.front();
}

} // namespace
