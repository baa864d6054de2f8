/*
 * Tests the tray's switch between refreshing by itself and leaving the work to an installed
 * service: preparing the account, asking for the password, starting, stopping, and reacting to the
 * service's notices. The fixture builds the application and the hub anew for each test and hands
 * out the actions and the service control that belong to them. A test makes a chosen system call
 * fail or a dialog answer itself, calls an action, and then checks the boxes shown, the state of
 * the service and the hub's client mode. That mode is 2 while the service does the work and 0 when
 * the tray has it back.
 */
#include "tray/shell/DataSourceActions.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/TSettings.h"
#include "platform/os/AccountRights.h"
#include "platform/os/ServiceControl.h"
#include "platform/os/UserIdentity.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/hub/ClientAdmin.h"
#include "tray/dialogs/DataSyncInstallSvcDialog.h"
#include "tray/dialogs/DataSyncInstallSvcDialogForm.h"
#include "tray/shell/DataSourceListDialog.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/DataSyncSvcStateAndControl.h"
#include "tray/shell/ServiceAccountRights.h"
#include "tray/shell/TrayIconMenu.h"

#include "tests/support/IdleEngine.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/ModalBoxWatcher.h"
#include "tests/support/PamStack.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/sync/service/ServiceFixture.h"
#include "tests/tray/shell/FailingAccountRights.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr char16_t kServiceModeUser[] = u"WORKSTATION\\tester";
// The password the PAM stack accepts for the account. Tests also search the log and the service
// table for it, so it must be a text that would not occur there by chance.
constexpr char kServiceModePassword[] = "Right-Pass-1";

// The tray's application object with an idle engine and the real actions over the real service
// control: the service manager's table and the service program are the test's own (the stand-in
// program beside the test program), the account is "WORKSTATION\tester" on pam_wrapper's stack,
// and the account rights go to a fake that fails on demand.
class ServiceMode : public ::testing::Test, protected CorTest::ServiceFixture
{
protected:
    // The order matters: the answers for the user, the rights and the folders, the hub and the
    // client factory must be in place before the application object is made, because building it
    // already asks for the client.
    void SetUp() override
    {
        // The answer depends on the name format asked for. The SAM name is read from the member at
        // each call, so a test can change it after the set-up.
        Os::SetUserNameSourceForTesting([this](int format) {
            if (format == Os::kNameUniqueId)
                return Os::UserNameAnswer{TString(u"{00000000-0000-0000-0000-0000000003e8}"), 0};
            if (format == Os::kNameSamCompatible)
                return Os::UserNameAnswer{samName, 0};
            return Os::UserNameAnswer{TString(u"tester"), 0};
        });
        Os::SetAdministratorsAnswerForTesting(true);
        VizoRuze::SetAccountRightsForTesting(rights);
        rights->Reset(nullptr, 0);
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        AppConfig::GetInstance().SetUserRepositoryDir(TPath(Root().StdPath() / "repository"));
        TSettings::SetFileForTesting(TPath(Root().StdPath() / "settings.ini"));
        eventFolder = std::make_unique<CorTest::ScopedEnv>("CORSYNC_EVENT_DIR", (Root().StdPath() / "events").c_str());
        // Qt allows one application object at a time and the tray's application is one itself, so
        // an object left by the test program goes first. Deleting null does nothing.
        delete QCoreApplication::instance();
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
        // The hub gets a plain pointer; the fixture's shared pointer keeps the engine alive for as
        // long as the hub is used.
        hub = VizoRuze::ClientAdmin::CreateInstance(engine.get());
        VizoRuze::DataSyncApplication::SetClientFactoryForTesting([this](auto, auto, auto) { return engine; });
        application = VizoRuze::DataSyncApplication::GetInstance();
        ASSERT_FALSE(application->IsDoNotRun());
        application->CreateTrayMenu();
        // A plain pointer into the application, valid only until that instance is destroyed.
        actions = application->GetDataSourceActions().get();
        ASSERT_NE(actions, nullptr);
        control = application->GetSvcStateAndControl();
        ASSERT_NE(control, nullptr);
        serviceName = VizoRuze::DataSyncApplication::GetServiceName();
    }

    // Lets go in the reverse direction: the recorder and the references into the application, then
    // the application, then the hub it works with, and last the replaced system answers.
    void TearDown() override
    {
        boxes.reset();
        actions = nullptr;
        control.reset();
        // GoogleTest calls this even after a failed assertion in SetUp, so there may be no
        // instance to destroy.
        if (VizoRuze::DataSyncApplication::GetExistingInstance())
            VizoRuze::DataSyncApplication::DestroyInstance();
        VizoRuze::DataSyncApplication::SetClientFactoryForTesting({});
        hub.reset();
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
        VizoRuze::DataSyncConfiguration::ResetInstanceForTesting();
        TSettings::SetFileForTesting(TPath());
        VizoRuze::SetAccountRightsForTesting(nullptr);
        Os::SetAdministratorsAnswerForTesting(std::nullopt);
        // The replaced source holds a pointer to this fixture and must not outlive it.
        Os::SetUserNameSourceForTesting(nullptr);
    }

    // A fresh recorder; the one before goes first, so that it cannot put its predecessor back over
    // the new one.
    void RecordBoxes()
    {
        boxes.reset();
        boxes = std::make_unique<CorTest::MessageBoxRecorder>();
    }

    // One entry per box, in the order shown. A box with an unlisted text comes out as 0, so it
    // still makes a comparison of the lists fail.
    std::vector<uint32_t> BoxTextIds() const
    {
        std::vector<uint32_t> ids;
        for (const MessageBoxRequest &request : boxes->Requests())
            ids.push_back(TextIdOf(request.text));
        return ids;
    }

    // The identifier of a text of the service mode's boxes (0 for any other text).
    static uint32_t TextIdOf(const TString &text)
    {
        // Goes from the text back to its identifier by looking up each candidate. A test for a
        // further text must add its identifier here, or it reads as 0.
        for (const uint32_t id : {38105139u, 553965830u, 578715668u, 610409297u, 874480571u, 1009218729u, 1437093279u,
                 1507745447u, 1629287025u, 1729170229u, 1779409497u, 1870455700u, 1874072667u, 1883505353u}) {
            if (LookupTStr(id) == text)
                return id;
        }
        return 0;
    }

    // Makes the next starts of the service fail with the Windows error (0: they succeed).
    static void FailStartsWith(int windowsError)
    {
        // The setting stays in force for later starts too, until it is replaced, which is how a
        // second start after a password update fails again. The error is captured by value because
        // the callback outlives this call.
        Os::SetServiceFailureForTesting([windowsError](const char *call, const TString &) {
            return std::string(call) == "StartService" ? windowsError : 0;
        });
    }

    void InstallService() { InstallInstance(serviceName); }
    uint32_t StartService() { return StartInstance(serviceName); }
    // The hub's view of who does the refreshing, which the tests read after each switch.
    uint32_t ClientMode() const { return hub->GetClientMode(); }

    // While it lives, answers every install dialog the actions run: the callback sees the shown
    // dialog and acts on it (types, clicks); the modes of the dialogs seen are recorded.
    class InstallDialogAnswerer
    {
    public:
        // An action runs its dialog inside its own call, so the test cannot reach it from the line
        // after. This timer fires within the dialog's event loop and acts from there.
        InstallDialogAnswerer(
            VizoRuze::DataSourceActions *actions, std::function<void(DataSyncInstallSvcDialog &dialog)> answer)
        {
            m_poll.setInterval(20);
            QObject::connect(&m_poll, &QTimer::timeout, [this, actions, answer] {
                DataSyncInstallSvcDialog *dialog = actions->GetInstallSvcDialog();
                // Answers a dialog once only, though it may stay open over many ticks, and waits
                // until it is visible because typing and clicking need a shown window.
                if (!dialog || !dialog->isVisible() || dialog == m_answered)
                    return;
                // Set before the callback runs: its clicks can process events, and a further tick
                // must not answer the same dialog again.
                m_answered = dialog;
                modes.push_back(dialog->IsUpdatingPassword() ? "update" : "install");
                answer(*dialog);
            });
            m_poll.start();
        }

        std::vector<std::string> modes;

    private:
        QTimer m_poll;
        // Used for comparison only and never dereferenced, since the dialog is gone when its run
        // ends.
        DataSyncInstallSvcDialog *m_answered = nullptr;
    };

    // The typed characters are added to what the field holds, so a second attempt relies on the
    // dialog having emptied it after the first.
    static void TypeAndConfirm(DataSyncInstallSvcDialog &dialog, const char *password)
    {
        QTest::keyClicks(dialog.GetForm().m_edtPassword, QString::fromUtf8(password));
        QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
    }

    std::shared_ptr<CorTest::FailingAccountRights> rights = std::make_shared<CorTest::FailingAccountRights>();
    CorTest::PamStack pam{"tester", kServiceModePassword};
    std::unique_ptr<CorTest::ScopedEnv> eventFolder;
    std::shared_ptr<CorTest::IdleEngine> engine = std::make_shared<CorTest::IdleEngine>();
    std::shared_ptr<VizoRuze::ClientAdmin> hub;
    // Not owned here: the instance is made and destroyed through the class's static functions, and
    // one test replaces it midway.
    VizoRuze::DataSyncApplication *application = nullptr;
    VizoRuze::DataSourceActions *actions = nullptr;
    std::shared_ptr<VizoRuze::DataSyncSvcStateAndControl> control;
    TString serviceName;
    std::unique_ptr<CorTest::MessageBoxRecorder> boxes;
    // What the system answers for the user's SAM-compatible name.
    TString samName{kServiceModeUser};
};

// What the system answers about the user, the typed password and an optional failing rights call,
// with the expected outcome. A boxText of 0 means that no box may appear.
struct PrepareCase
{
    const char *name;
    const char16_t *userName;
    const char *password;
    bool administrator;
    const char *failingRightsCall;
    int64_t rightsFailure;
    bool prepared;
    uint32_t boxText;
    QMessageBox::Icon icon;
    std::vector<std::string> errors;
};

TEST_F(ServiceMode, PrepareServiceAccountChecksPasswordAdministratorAndRightsInTurnShowingEachRefusal)
{
    // Each refusing row passes the checks before the one it is about: the row without
    // administrator rights has the right password, and the rows on rights have both. A refused
    // right, a deny right that stays and a refused group membership share one text. Error 1378,
    // already a member, still counts as prepared.
    const PrepareCase cases[] = {
        {"name with two backslashes", u"a\\b\\c", kServiceModePassword, true, nullptr, 0, false, 1507745447,
            QMessageBox::Critical, {}},
        {"all pass", kServiceModeUser, kServiceModePassword, true, nullptr, 0, true, 0, QMessageBox::NoIcon, {}},
        {"already in the Users group", kServiceModeUser, kServiceModePassword, true, "NetLocalGroupAddMembers", 1378,
            true, 0, QMessageBox::NoIcon, {}},
        {"wrong password", kServiceModeUser, "Wrong-Pass", true, nullptr, 0, false, 1507745447, QMessageBox::Critical,
            {}},
        {"not an administrator", kServiceModeUser, kServiceModePassword, false, nullptr, 0, false, 874480571,
            QMessageBox::Warning, {}},
        {"right refused", kServiceModeUser, kServiceModePassword, true, "LsaAddAccountRights", Os::kStatusAccessDenied,
            false, 1009218729, QMessageBox::Warning,
            {"AddPrivileges(): Failed LsaAddAccountRights: error=-1073741790"}},
        {"deny right kept", kServiceModeUser, kServiceModePassword, true, "LsaRemoveAccountRights",
            Os::kStatusAccessDenied, false, 1009218729, QMessageBox::Warning,
            {"RemovePrivileges(): Failed LsaRemoveAccountRights: error=-1073741790"}},
        {"group refused", kServiceModeUser, kServiceModePassword, true, "NetLocalGroupAddMembers", 2220, false,
            1009218729, QMessageBox::Warning, {"AddPrivileges(): Failed NetLocalGroupAddMembers: error=2220"}},
    };
    for (const PrepareCase &row : cases) {
        SCOPED_TRACE(row.name);
        CorTest::LogCapture log;
        RecordBoxes();
        Os::SetAdministratorsAnswerForTesting(row.administrator);
        rights->Reset(row.failingRightsCall, row.rightsFailure);
        samName = TString(row.userName);
        TString typed = TString::fromUtf8(row.password);
        const VizoRuze::SecureString::Ptr password = VizoRuze::SecureString::Make(typed);
        // The counter runs on across the rows, so only the difference belongs to this one. It is 1
        // even for the user who is no administrator, which shows that the password is checked
        // first.
        const uint64_t pamChecks = Os::GetPamTransactionCountForTesting();
        EXPECT_EQ(actions->PrepareServiceAccount(*password), row.prepared);
        // Compared as string views to compare the characters; two plain pointers would compare
        // addresses.
        EXPECT_EQ(Os::GetPamTransactionCountForTesting() - pamChecks,
            std::u16string_view(row.userName) == kServiceModeUser ? 1u : 0u)
            << "a name with two backslashes fails before PAM is asked";
        if (row.boxText == 0) {
            EXPECT_TRUE(boxes->Requests().empty());
        } else {
            ASSERT_EQ(boxes->Requests().size(), 1u);
            EXPECT_EQ(TextIdOf(boxes->Requests().front().text), row.boxText);
            EXPECT_EQ(boxes->Requests().front().icon, row.icon);
            EXPECT_EQ(boxes->Requests().front().parent, nullptr) << "a top-level box";
        }
        EXPECT_EQ(log.Lines("error"), row.errors);
        const std::string text = log.Text();
        EXPECT_EQ(text.find(row.password), std::string::npos) << "the password is never logged";
        // Found on the refused rows too. It also shows that the capture works, without which the
        // search for the password would pass on an empty log.
        EXPECT_NE(text.find("validate user password"), std::string::npos);
        if (row.prepared) {
            EXPECT_NE(text.find("Grant user Service Logon and Interactive rights"), std::string::npos);
        }
    }
}

// A Windows error from the start, the code the service control makes of it and the text shown for
// that code.
struct StartFailureCase
{
    const char *name;
    int windowsError;
    uint32_t code;
    uint32_t text;
};

// Six errors have a code of their own and the rest fall to 7, for which 1053 stands here. Code 1
// needs a start that follows a password update, so the tests below pass true for that row alone.
constexpr StartFailureCase kStartFailures[] = {
    {"logon failed after a password update", 1069, 1, 610409297},
    {"access denied", 5, 2, 1629287025},
    {"program not found", 3, 3, 1729170229},
    {"already running", 1056, 4, 1883505353},
    {"disabled", 1058, 5, 1779409497},
    {"marked for deletion", 1072, 6, 553965830},
    {"any other error", 1053, 7, 1437093279},
};

TEST_F(ServiceMode, EachStartFailureShowsTheTextOfItsCode)
{
    InstallService();
    for (const StartFailureCase &row : kStartFailures) {
        SCOPED_TRACE(row.name);
        RecordBoxes();
        FailStartsWith(row.windowsError);
        // For 1069 the argument is true, as if the password had just been updated; with false the
        // action would open the password dialog instead of showing the text.
        actions->StartService(row.code == 1);
        EXPECT_EQ(control->GetLastErrorCode(), row.code);
        ASSERT_EQ(boxes->Requests().size(), 1u);
        EXPECT_EQ(TextIdOf(boxes->Requests().front().text), row.text);
        EXPECT_EQ(boxes->Requests().front().icon, QMessageBox::Critical);
        EXPECT_EQ(boxes->Requests().front().parent, nullptr);
        // None of these failures may leave a password dialog behind.
        EXPECT_EQ(actions->GetInstallSvcDialog(), nullptr);
        EXPECT_FALSE(control->IsServiceRunning());
    }
}

TEST_F(ServiceMode, TheStartFailureBoxesAsTheUserSeesThem)
{
    InstallService();
    for (const StartFailureCase &row : kStartFailures) {
        SCOPED_TRACE(row.name);
        FailStartsWith(row.windowsError);
        bool shown = false;
        // No recorder here: real message boxes open and block the action, so the watcher must
        // press Ok for the call to return.
        CorTest::ModalBoxWatcher watcher([&](QMessageBox *box) {
            shown = true;
            EXPECT_EQ(box->text().toStdString(), LookupTStr(row.text).toUtf8());
            CorTest::SaveWindowScreenshot(box, QStringLiteral("start-failure-%1").arg(row.code));
            box->button(QMessageBox::Ok)->click();
        });
        actions->StartService(row.code == 1);
        // The checks on the text sit in the callback, so without this a box that never came would
        // go unnoticed.
        EXPECT_TRUE(shown);
    }
}

TEST_F(ServiceMode, AFailedLogonAsksForThePasswordOnceThenShowsItsText)
{
    InstallService();
    RecordBoxes();
    // Remains set through the whole test, so the start after the password update fails as well.
    // That second failure must show the text rather than ask again, or the two would go round for
    // ever.
    FailStartsWith(1069);
    InstallDialogAnswerer answerer(actions, [](DataSyncInstallSvcDialog &dialog) {
        EXPECT_EQ(dialog.GetForm().m_DialogTitle->text().toStdString(),
            LookupTStr(DataSyncInstallSvcDialog::kUpdateTitleText).toUtf8());
        TypeAndConfirm(dialog, kServiceModePassword);
    });
    actions->StartService(false);
    // One dialog, and in its update form: the service is installed already and only its password
    // is in question.
    EXPECT_EQ(answerer.modes, std::vector<std::string>{"update"});
    EXPECT_EQ(BoxTextIds(), std::vector<uint32_t>{610409297});
    EXPECT_EQ(actions->GetInstallSvcDialog(), nullptr) << "the dialog lives only while it runs";
    EXPECT_EQ(Configuration(serviceName).account.toUtf8(), "WORKSTATION\\tester");
}

TEST_F(ServiceMode, AWrongPasswordKeepsTheDialogOpenWithAnEmptyFieldUntilTheRightOne)
{
    InstallService();
    RecordBoxes();
    FailStartsWith(1069);
    int attempts = 0;
    // Both attempts happen in one callback, on the same open dialog. The wrong one shows its box
    // and returns here with the field emptied; the right one closes the dialog.
    InstallDialogAnswerer answerer(actions, [&attempts](DataSyncInstallSvcDialog &dialog) {
        TypeAndConfirm(dialog, "Wrong-Pass");
        ++attempts;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.GetForm().m_edtPassword->text().isEmpty());
        TypeAndConfirm(dialog, kServiceModePassword);
        ++attempts;
    });
    actions->StartService(false);
    EXPECT_EQ(attempts, 2);
    // First the refusal of the wrong password, then the failed logon, because the start keeps
    // failing with 1069 after the update.
    EXPECT_EQ(BoxTextIds(), (std::vector<uint32_t>{1507745447, 610409297}));
}

TEST_F(ServiceMode, RunAsServiceInstallsThroughTheDialogThenStartsAndNeverKeepsThePassword)
{
    RecordBoxes();
    bool switchingDuringStart = false;
    // Serves as a probe rather than a failure: it returns 0, so each call goes on, and notes
    // whether the switching flag is set at the moment of the start.
    Os::SetServiceFailureForTesting([this, &switchingDuringStart](const char *call, const TString &) {
        if (std::string(call) == "StartService")
            switchingDuringStart = actions->IsSwitchingServiceMode();
        return 0;
    });
    InstallDialogAnswerer answerer(actions, [](DataSyncInstallSvcDialog &dialog) {
        EXPECT_EQ(dialog.GetForm().m_edtUsername->text().toStdString(), "WORKSTATION\\tester");
        TypeAndConfirm(dialog, kServiceModePassword);
    });
    actions->RunAsService();
    EXPECT_EQ(answerer.modes, std::vector<std::string>{"install"});
    EXPECT_TRUE(boxes->Requests().empty());
    EXPECT_TRUE(control->IsServiceInstalled());
    EXPECT_TRUE(control->IsServiceRunning());
    EXPECT_TRUE(switchingDuringStart);
    // The flag covers only the switch itself and must be down again once the action returns.
    EXPECT_FALSE(actions->IsSwitchingServiceMode());
    EXPECT_EQ(Configuration(serviceName).account.toUtf8(), "WORKSTATION\\tester");
    // The account is stored with the service but the password must not be, neither in the table
    // nor, as checked next, in the log.
    EXPECT_EQ(CorTest::ReadFile(Os::GetServiceTableFile()).find(kServiceModePassword), std::string::npos);
    EXPECT_EQ(Log().Text().find(kServiceModePassword), std::string::npos);
}

TEST_F(ServiceMode, RunAsServiceWithTheServiceInstalledStartsItWithoutADialog)
{
    InstallService();
    RecordBoxes();
    // No dialog is expected. Should one come, it is rejected at once, so that the test fails on
    // the recorded mode instead of hanging in the dialog.
    InstallDialogAnswerer answerer(actions, [](DataSyncInstallSvcDialog &dialog) { dialog.reject(); });
    actions->RunAsService();
    EXPECT_TRUE(answerer.modes.empty());
    EXPECT_TRUE(control->IsServiceRunning());
    EXPECT_TRUE(boxes->Requests().empty());
}

TEST_F(ServiceMode, RunAsServiceByANonAdministratorShowsItsTextAndStartsNothing)
{
    RecordBoxes();
    // The fixture's default is an administrator. The refusal has to come before any dialog, so no
    // answerer is set up here.
    Os::SetAdministratorsAnswerForTesting(false);
    actions->RunAsService();
    EXPECT_EQ(BoxTextIds(), std::vector<uint32_t>{874480571});
    EXPECT_EQ(boxes->Requests().front().icon, QMessageBox::Warning);
    EXPECT_FALSE(control->IsServiceInstalled());
    EXPECT_FALSE(actions->IsSwitchingServiceMode());
}

// How the service behaves when told to stop, and the exact pauses the action must then make.
struct StopPollCase
{
    const char *name;
    bool ignoresStop;
    // The service is killed during this sleep (0: never).
    int killedAtSleep;
    std::vector<int> sleeps;
    bool stillRuns;
};

TEST_F(ServiceMode, StopRunAsServicePollsAtMostFiveTimesAfterTheFirst200Milliseconds)
{
    // The pause comes before each look at the service. One killed in the third pause gives 200,
    // 500, 500 and is then seen as stopped. One that never stops gives 200 and five times 500, so
    // the action gives up after 2700 ms.
    const StopPollCase cases[] = {
        {"stops at once", false, 0, {200}, false},
        {"stops during the third sleep", true, 3, {200, 500, 500}, false},
        {"never stops", true, 0, {200, 500, 500, 500, 500, 500}, true},
    };
    for (const StopPollCase &row : cases) {
        SCOPED_TRACE(row.name);
        InstallService();
        std::unique_ptr<CorTest::ScopedEnv> ignoresStop;
        // Set before the service starts, because a process receives its environment at its start.
        // The holder lives for one row, so the next row starts without it.
        if (row.ignoresStop)
            ignoresStop = std::make_unique<CorTest::ScopedEnv>("CORSYNC_TEST_SERVICE_IGNORES_TERM", "1");
        const uint32_t processId = StartService();
        ASSERT_NE(processId, 0u);
        hub->SetClientMode(2);
        // Begins as the opposite of the expected state, so the check after the stop proves that
        // the action set it.
        application->SetRunAsServiceActionEnabled(!row.stillRuns);
        RecordBoxes();
        std::vector<int> sleeps;
        // Takes the place of the real pause: it records the length and returns at once. The kill
        // happens in here and waits for the end, so the next look is certain to find the service
        // gone.
        actions->SetStopPollSleep([&](std::chrono::milliseconds pause) {
            sleeps.push_back(static_cast<int>(pause.count()));
            EXPECT_TRUE(actions->IsSwitchingServiceMode());
            if (static_cast<int>(sleeps.size()) == row.killedAtSleep)
                KillAndWait(processId);
        });
        actions->StopRunAsService();
        EXPECT_EQ(sleeps, row.sleeps);
        EXPECT_FALSE(actions->IsSwitchingServiceMode());
        EXPECT_EQ(control->IsServiceRunning(), row.stillRuns);
        EXPECT_EQ(ClientMode(), row.stillRuns ? 2u : 0u) << "a service still running leaves the mode";
        ASSERT_NE(application->GetTray(), nullptr);
        EXPECT_EQ(application->GetTray()->GetRunAsServiceAction()->isEnabled(), row.stillRuns);
        if (row.stillRuns) {
            ASSERT_EQ(BoxTextIds(), std::vector<uint32_t>{578715668});
            // Unlike the boxes for a failed start, this one belongs to the list dialog.
            EXPECT_EQ(boxes->Requests().front().parent, &actions->GetListDialog());
            EXPECT_EQ(boxes->Requests().front().icon, QMessageBox::Critical);
            // The service ignores the stop request, so only a kill ends it before the uninstall;
            // the next row then installs it afresh.
            KillAndWait(processId);
        } else {
            EXPECT_TRUE(boxes->Requests().empty());
        }
        ASSERT_TRUE(VizoRuze::DataSyncSvcController(serviceName).Uninstall());
    }
}

TEST_F(ServiceMode, AServiceThatFailedToComeUpIsStoppedBeforeTheTrayTakesTheRefreshesBack)
{
    InstallService();
    StartService();
    // Put in the service's mode by hand, so that the 0 expected below shows a real change.
    hub->SetClientMode(2);
    RecordBoxes();
    QSignalSpy changes(actions, &VizoRuze::DataSourceActions::ServiceStateChanged);
    actions->OnServiceFailedToStart();
    EXPECT_FALSE(control->IsServiceRunning()) << "two schedulers would refresh every source twice";
    EXPECT_EQ(BoxTextIds(), std::vector<uint32_t>{38105139});
    EXPECT_EQ(boxes->Requests().front().icon, QMessageBox::Critical);
    EXPECT_EQ(ClientMode(), 0u);
    // The stop, the box and the change of mode together make one notice, not one for each step.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ServiceMode, AStartWithoutAHandshakeWithinTheStartIntervalStopsTheServiceAndShowsItsText)
{
    // The stand-in program never connects to the pipes: the start interval decides.
    VizoRuze::DataSyncApplication::DestroyInstance();
    // Set after the old application is gone and before the new one is built, which takes the
    // intervals over: they are put back right after it is made and still hold for it. With 300 ms
    // the start is given up quickly.
    VizoRuze::DataSyncSvcStateAndControl::SetIntervalsForTesting({std::chrono::milliseconds(300), 100ms});
    application = VizoRuze::DataSyncApplication::GetInstance();
    VizoRuze::DataSyncSvcStateAndControl::ResetIntervalsForTesting();
    application->CreateTrayMenu();
    // The pointers from the set-up belonged to the destroyed application, so both must be fetched
    // again from the new one.
    actions = application->GetDataSourceActions().get();
    control = application->GetSvcStateAndControl();
    InstallService();
    RecordBoxes();
    hub->SetClientMode(2);
    actions->StartService(false);
    ASSERT_TRUE(control->IsServiceRunning());
    // The process did start, so the call itself reports nothing. The failure comes later, from the
    // event loop, once the start interval has run out without a handshake.
    EXPECT_TRUE(boxes->Requests().empty());
    // Runs the event loop until the box arrives; the 10 s are only the limit for a failing case.
    ASSERT_TRUE(CorTest::WaitUntil([this] { return !boxes->Requests().empty(); }, 10s));
    EXPECT_EQ(BoxTextIds(), std::vector<uint32_t>{38105139});
    EXPECT_FALSE(control->IsServiceRunning()) << "the service that never answered is stopped";
    EXPECT_EQ(ClientMode(), 0u);
}

TEST_F(ServiceMode, TheServicesLiveAndStoppedNoticesSetTheClientMode)
{
    QSignalSpy changes(actions, &VizoRuze::DataSourceActions::ServiceStateChanged);
    actions->OnServiceLive();
    EXPECT_EQ(ClientMode(), 2u);
    actions->OnServiceStopped();
    EXPECT_EQ(ClientMode(), 0u);
    // One change for each of the two notices.
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(ServiceMode, TheDebugEntriesStopAndUninstallOnlyWhatIsThere)
{
    CorTest::LogCapture log;
    // With nothing running or installed, the three calls must do nothing, and the log is searched
    // for the lines they would otherwise write.
    actions->StopService();
    actions->StopServiceForUnauthorizedClient();
    actions->UninstallService();
    EXPECT_EQ(log.Text().find("Stopping the Sync Service"), std::string::npos) << "nothing runs";
    EXPECT_EQ(log.Text().find("Uninstalling"), std::string::npos) << "nothing is installed";
    InstallService();
    StartService();
    // Now that a service runs, the same call stops it and logs its own reason. It stays installed
    // until the uninstall that follows.
    actions->StopServiceForUnauthorizedClient();
    EXPECT_FALSE(control->IsServiceRunning());
    EXPECT_NE(log.Text().find("Stopping the Sync Service due to unauthorized client"), std::string::npos);
    actions->UninstallService();
    EXPECT_FALSE(control->IsServiceInstalled());
}

} // namespace
