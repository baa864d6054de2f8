#include "tray/signin/DataSyncServerLostDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "tray/dialogs/DialogStyles.h"
#include "tray/signin/DataSyncServerLostDialogForm.h"
#include "tray/signin/DialogSignInUi.h"

#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/tray/dialogs/TestWindowHost.h"
#include "tests/tray/signin/TraySignInSupport.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using CorTest::SignInEnvironment;

DataSyncServerLostDialog &ServerLostDialogOf(SignInEnvironment &environment)
{
    return dynamic_cast<DialogSignInUi &>(environment.login->GetSignInUi()).GetServerLostDialog();
}

TEST(ServerLostDialog, ShowsWhereTheTrayPutsItWithAlignmentTwoClosesOnAClickElsewhereAndTheTryAgainLinkOnlyClosesIt)
{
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
    EXPECT_EQ(dialog.GetForm().m_tryAgainLabel->text(),
        DialogFrame::LinkLabelText(LookupTStr(1924689142).toQString(), false));
    EXPECT_EQ(dialog.GetForm().m_menu->styleSheet().toStdString(), DialogStyles::kMenuButtonLeft);
    EXPECT_EQ(dialog.GetForm().m_frame->styleSheet().toStdString(), DialogStyles::kBorderedFrame);
    ASSERT_EQ(dialog.GetForm().m_menu->menu()->actions().size(), 1);

    environment.login->ShowServerLostDialog();
    ASSERT_TRUE(CorTest::WaitUntil([&dialog] { return dialog.isVisible() && dialog.isActiveWindow(); }, 5s));
    ASSERT_EQ(host.alignments, std::vector<int32_t>{2});
    EXPECT_EQ(host.popupSizes.front(), dialog.frameGeometry().size());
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
    Q_EMIT dialog.GetForm().m_tryAgainLabel->linkActivated(QString::fromLatin1(DialogFrame::kLinkLabelTarget));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(environment.application.states.empty());
    EXPECT_EQ(environment.application.quits, 0);
    EXPECT_TRUE(host.uiStates.empty());
    EXPECT_EQ(host.alignments.size(), 2u);

    dialog.GetQuitAction()->trigger();
    EXPECT_EQ(environment.application.quits, 1);
}

} // namespace
