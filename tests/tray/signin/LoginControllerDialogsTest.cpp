/*
 * Signs in a user of several sites through the real dialogs and checks that the site picked in the
 * second dialog is the one registered and shown. The click on the sign-in button blocks while the
 * sites dialog is modal, so the code that handles that dialog is queued beforehand and runs from
 * its event loop. That code only collects values and makes the choice; most comparisons follow
 * once the click has returned.
 */
#include "tray/signin/DataSyncLoginDialog.h"
#include "tray/signin/DataSyncLoginDialogForm.h"
#include "tray/signin/DataSyncServerSitesDialog.h"
#include "tray/signin/DialogSignInUi.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/tray/dialogs/TestWindowHost.h"
#include "tests/tray/signin/TraySignInSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using CorTest::SignInEnvironment;
namespace StandinDemo = CorStandin::Demo;

// A user of several sites signs in through the sign-in dialog; the sites dialog the controller
// opens during the sign-in comes up with the default site preselected, and the site picked in it
// is the one registered.
TEST(LoginController, SeveralSitesOpenTheSitesDialogDuringTheSignInAndThePickedSiteIsRegistered)
{
    CorTest::TestWindowHost host;
    CorTest::MessageBoxRecorder boxes;
    SignInEnvironment environment(1, true);
    // Given in a different order from the one the dialog must show, with the default site, whose
    // address is empty, in the middle.
    environment.ScriptSites({{StandinDemo::kSiteUri, StandinDemo::kSiteName}, {"", "Default"},
        {StandinDemo::kSecondSiteUri, StandinDemo::kSecondSiteName}});
    DataSyncLoginDialog &dialog = dynamic_cast<DialogSignInUi &>(environment.login->GetSignInUi()).GetLoginDialog();
    dialog.ShowDialog();
    dialog.GetForm().m_edtUsername->setText(QString::fromUtf8(StandinDemo::kUserName));
    dialog.GetForm().m_edtPassword->setText(QString::fromUtf8(StandinDemo::kPassword));

    std::vector<std::string> rows;
    std::string preselected;
    bool running = false;
    QTimer::singleShot(0, [&] {
        DataSyncServerSitesDialog *sites = nullptr;
        // The timer can fire before the sites dialog is up, so the lambda waits for it. A failed
        // assertion leaves only the lambda, before the null pointer could be used.
        ASSERT_TRUE(CorTest::WaitUntil(
            [&sites] {
                sites = qobject_cast<DataSyncServerSitesDialog *>(QApplication::activeModalWidget());
                return sites && sites->isVisible();
            },
            10s));
        running = dynamic_cast<DialogSignInUi &>(environment.login->GetSignInUi()).IsSitesDialogRunning();
        QListWidget *list = sites->GetSiteList();
        for (int row = 0; row < list->count(); ++row)
            rows.push_back(list->item(row)->text().toStdString());
        preselected = list->currentItem() ? list->currentItem()->text().toStdString() : std::string();
        // Row 1 is the second site, not the preselected row 0, so the registration checked below
        // proves that the pick counted and not the default.
        list->setCurrentRow(1);
        sites->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // Must come after the timer is queued, since nothing below runs until the sites dialog has
    // closed.
    dialog.GetSignInButton()->click();

    EXPECT_TRUE(running);
    EXPECT_EQ(rows, (std::vector<std::string>{"Default", StandinDemo::kSecondSiteName, StandinDemo::kSiteName}));
    EXPECT_EQ(preselected, "Default");
    EXPECT_FALSE(dynamic_cast<DialogSignInUi &>(environment.login->GetSignInUi()).IsSitesDialogRunning());
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(environment.engine.service.Standin()
                    .Model()
                    .FindAgent(StandinDemo::kSecondSiteUri, environment.ComputerName())
                    .has_value());
    // Stops the test when the list is empty, so that the next line can read its first element.
    ASSERT_EQ(host.listsShown.size(), 1u);
    EXPECT_EQ(host.listsShown[0].toUtf8(), StandinDemo::kSecondSiteName);
}

} // namespace
