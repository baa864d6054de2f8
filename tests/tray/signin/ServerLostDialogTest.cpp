/*
 * Tests the pop-up shown when the service cannot be reached: its texts and styles, where it is
 * placed, the ways it closes, and how its link and menu button are drawn. The dialog comes from
 * the login object's UI, and the login also shows it, so the host window's records tell where and
 * how it was asked to appear. The drawing is judged from pixels and icon keys after the window is
 * really on screen, which is why the tests wait for it first.
 */
#include "tray/signin/DataSyncServerLostDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/signin/DataSyncServerLostDialogForm.h"
#include "tray/signin/DialogSignInUi.h"

#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/tray/dialogs/TestWindowHost.h"
#include "tests/tray/signin/TraySignInSupport.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using CorTest::SignInEnvironment;

// Throws std::bad_cast if the login's UI is of another kind. The dialog exists before its first
// showing, so its form can be inspected while it is hidden.
DataSyncServerLostDialog &ServerLostDialogOf(SignInEnvironment &environment)
{
    return dynamic_cast<DialogSignInUi &>(environment.login->GetSignInUi()).GetServerLostDialog();
}

// Shows the same dialog twice and closes it in two ways, told apart by the result: Rejected after
// a click elsewhere, Accepted after the link.
TEST(ServerLostDialog, ShowsWhereTheTrayPutsItWithAlignmentTwoClosesOnAClickElsewhereAndTheTryAgainLinkOnlyClosesIt)
{
    // The point is where the host wants pop-ups to appear; the dialog's frame is later expected to
    // have its top left corner exactly there.
    CorTest::TestWindowHost host(QPoint(611, 420));
    SignInEnvironment environment(1, true);
    DataSyncServerLostDialog &dialog = ServerLostDialogOf(environment);
    EXPECT_FALSE(dialog.isVisible()) << "the pop-up waits for its showing";
    EXPECT_EQ(dialog.windowType(), Qt::Tool);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_EQ(dialog.GetForm().m_title->text().toStdString(), "Corvane Online")
        << "the service's name, as the form has it";
    EXPECT_EQ(dialog.GetForm().m_cannotConnectLabel->text().toStdString(), LookupTStr(39881734).toUtf8());
    EXPECT_EQ(dialog.GetForm().m_checkConnectionLabel->text().toStdString(), LookupTStr(1725134186).toUtf8());
    EXPECT_EQ(
        dialog.GetForm().m_tryAgainLabel->text(), DialogFrame::LinkLabelText(LookupTStr(1924689142).toQString(), true));
    EXPECT_EQ(dialog.GetForm().m_menu->styleSheet().toStdString(), DialogStyles::kMenuButtonNoArrow);
    EXPECT_EQ(dialog.GetForm().m_frame->styleSheet().toStdString(), DialogStyles::kBorderedFrame);
    ASSERT_EQ(dialog.GetForm().m_menu->menu()->actions().size(), 1);

    environment.login->ShowServerLostDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible() && dialog.isActiveWindow(); }, 5s));
    ASSERT_EQ(host.alignments, std::vector<int32_t>{2});
    // The host must be given the size with the window frame, or the placement would be off by the
    // frame's width.
    EXPECT_EQ(host.popupSizes.front(), dialog.frameGeometry().size());
    // The window system may move the window some time after it is shown, so the position is waited
    // for; the actual one is printed on failure.
    EXPECT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.frameGeometry().topLeft() == QPoint(611, 420); }, 5s))
        << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y();
    CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("server-lost"));

    // A click elsewhere closes it.
    {
        CorTest::ElsewhereWindow elsewhere;
        elsewhere.Activate();
        EXPECT_TRUE(CorTest::WaitUntil([&dialog] { return !dialog.isVisible(); }, 5s));
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }

    // Shown again, the try-again link closes it and does nothing else.
    environment.login->ShowServerLostDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible(); }, 5s));
    // Emitted directly instead of clicking at a spot in the text. The connected code runs within
    // the emit, so the dialog must be hidden by the next line.
    Q_EMIT dialog.GetForm().m_tryAgainLabel->linkActivated(QString::fromLatin1(DialogFrame::kLinkLabelTarget));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(environment.application.states.empty());
    EXPECT_EQ(environment.application.quits, 0);
    EXPECT_TRUE(host.uiStates.empty());
    // One entry for each showing: the place is asked for again the second time, not remembered.
    EXPECT_EQ(host.alignments.size(), 2u);

    // The action works although the dialog is closed by now, and it is the first thing here that
    // counts as quitting.
    dialog.GetQuitAction()->trigger();
    EXPECT_EQ(environment.application.quits, 1);
}

// How many pixels of the picture have the colour, give or take the blending of the font's edges.
int PixelsOfColour(const QImage &picture, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // Adds up the differences of red, green and blue and accepts a sum below 24. A pixel
            // off by 4 in each channel gives 12 and counts; one off by 8 in each gives 24 and does
            // not.
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                    std::abs(pixel.blue() - colour.blue()) <
                24)
                ++count;
        }
    }
    return count;
}

// Checks what the texts alone cannot show: the gap between the two labels, the colour the link is
// really painted in, and the button's reaction to the pointer.
TEST(ServerLostDialog, TheTryAgainLinkStandsASpaceAfterTheHintInTheLinkColourAndTheMenuButtonIsThatOfTheOtherPopUps)
{
    CorTest::TestWindowHost host(QPoint(611, 420));
    SignInEnvironment environment(1, true);
    DataSyncServerLostDialog &dialog = ServerLostDialogOf(environment);
    environment.login->ShowServerLostDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible() && dialog.isActiveWindow(); }, 5s));
    CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("server-lost-try-again"));

    // The hint and the link are two sentences of one line: at least a space between them.
    const QLabel *hint = dialog.GetForm().m_checkConnectionLabel;
    QLabel *link = dialog.GetForm().m_tryAgainLabel;
    // Where the hint's text ends, not where its label ends, since the label may be wider. With x
    // 20, no left margin and a text 150 wide the end is 170; if a space is 4 wide, the link must
    // begin at 174 or later.
    const int hintTextEnd =
        hint->x() + hint->contentsRect().left() + hint->fontMetrics().horizontalAdvance(hint->text());
    EXPECT_GE(link->x() - hintTextEnd, hint->fontMetrics().horizontalAdvance(QLatin1Char(' ')))
        << "\"" << hint->text().toStdString() << "\" ends at " << hintTextEnd << ", the link begins at " << link->x();

    // The link has the links' colour of every other window, not the palette's blue.
    EXPECT_EQ(link->text(), DialogFrame::LinkLabelText(LookupTStr(1924689142).toQString(), true));
    // grab() renders the label itself, so nothing lying over the window can spoil the picture.
    const QImage linkPicture = link->grab().toImage();
    // More than a handful of pixels is asked for, so a few blended edge pixels of another colour
    // cannot pass for the link colour. The palette's own colour must not occur at all.
    EXPECT_GT(PixelsOfColour(linkPicture, QColor(0x36, 0x7E, 0x9C)), 5) << "no #367E9C in the link";
    EXPECT_EQ(PixelsOfColour(linkPicture, link->palette().color(QPalette::Link)), 0) << "the default link colour";

    // The menu button is drawn as the sign-in dialog's and the list window's: no arrow, the hover
    // picture under the pointer.
    QPushButton *menu = dialog.GetForm().m_menu;
    EXPECT_EQ(menu->styleSheet().toStdString(), DialogStyles::kMenuButtonNoArrow);
    EXPECT_EQ(menu->iconSize(), QSize(32, 16)) << "the picture drawn at half its size";
    EXPECT_TRUE(menu->testAttribute(Qt::WA_Hover));
    // The key changes when the button is given another icon, so the swap can be noticed without
    // comparing pictures.
    const qint64 restingIcon = menu->icon().cacheKey();
    QCursor::setPos(menu->mapToGlobal(menu->rect().center()));
    EXPECT_TRUE(CorTest::WaitUntil([menu, restingIcon] { return menu->icon().cacheKey() != restingIcon; }, 5s))
        << "the menu button has no hover picture";
    CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("server-lost-menu-hover"));
    // Takes the pointer off the button; its position is shared by the whole desktop and outlasts
    // this dialog.
    QCursor::setPos(dialog.mapToGlobal(QPoint(5, 100)));
}

} // namespace
