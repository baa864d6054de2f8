#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TSystem.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/signin/DataSyncLoginDialog.h"
#include "tray/signin/DataSyncLoginDialogForm.h"

#include "tests/support/DisplayFixture.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TestProcess.h"
#include "tests/sync/engine/EngineTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace VizoRuze;

constexpr char kEndToEndUser[] = "tray.user@example.com";
constexpr char kEndToEndPassword[] = "Tray-Pass-31";

DataSyncLoginDialog *VisibleLoginDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<DataSyncLoginDialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The tray program as it runs: its application object with the in-process engine over the
// stand-in, the tray icon in the tray host, and a user who signs in through the sign-in dialog.
TEST(LoginController, TheTrayProgramSignsInThroughItsSignInDialogAndRegistersWithTheService)
{
    // The environment's set-up makes a core application when none exists; the program's own
    // application object takes its place.
    CorTest::EngineEnvironment environment;
    delete QCoreApplication::instance();
    auto &model = environment.service.Standin().Model();
    model.AddSite({"tray-site", "Tray Site", true});
    model.AddUser({kEndToEndUser, kEndToEndPassword, kEndToEndUser, {"tray-site"}, false});
    AppOptions::Map options;
    options.SetOptionValue(TString(u"SERVICE"), TString(u"false"));
    AppConfig::GetInstance().SetAppOptions(options);
    ClientAdmin::ResetInstanceForTesting();
    CorTest::MessageBoxRecorder boxes;

    DataSyncApplication *application = DataSyncApplication::GetInstance();
    ASSERT_FALSE(application->IsDoNotRun());
    bool typed = false;
    bool dialogClosed = false;
    QTimer::singleShot(0, application, [&] {
        const bool shown = CorTest::WaitUntil([] { return VisibleLoginDialog() != nullptr; }, 20s);
        EXPECT_TRUE(shown) << "the sign-in dialog did not open at start-up";
        if (shown) {
            DataSyncLoginDialog *dialog = VisibleLoginDialog();
            dialog->GetForm().m_edtUsername->setText(QString::fromUtf8(kEndToEndUser));
            dialog->GetForm().m_edtPassword->setText(QString::fromUtf8(kEndToEndPassword));
            typed = true;
            dialog->GetSignInButton()->click();
            dialogClosed = !dialog->isVisible();
            EXPECT_TRUE(CorTest::WaitUntil(
                [application] { return application->GetServerState() == kServerStateSignedIn; }, 20s));
        }
        application->Quit();
    });
    application->Run();
    EXPECT_TRUE(typed);
    EXPECT_TRUE(dialogClosed);
    EXPECT_EQ(application->GetServerState(), kServerStateSignedIn);
    EXPECT_EQ(application->GetUIState(), 1);
    for (const MessageBoxRequest &box : boxes.Requests())
        ADD_FAILURE() << "box: " << box.text.toUtf8();
    EXPECT_TRUE(model.FindAgent("tray-site", TSystem::ComputerName().toUtf8()).has_value())
        << "the service does not know this computer's client";
    DataSyncApplication::DestroyInstance();
}

} // namespace

// The tray program's own application object is the QApplication here.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!CorTest::PrepareGuiTestProcess())
        return 1;
    return CorTest::RunAllTests();
}
