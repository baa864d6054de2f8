/*
 * Runs the tray program in death-test children, judging each run by its exit code and a summary on
 * stderr, and checks that the slots invoked by name exist. RunProgramInChild prepares the
 * environment, the client factory and a message box recorder and calls RunTrayProgram. Its result
 * goes to ReportAndExit, which reads the recorder and the log file, prints the summary and ends
 * the child. The two depend on this order, because the second uses the recorder and the folder set
 * up by the first.
 */
#include "tray/shell/TrayProgram.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/StandInCallLog.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/Logger.h"
#include "sync/hub/IDataSyncClient.h"
#include "tray/shell/DataSourceActions.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/DataSyncNotificationHandler.h"

#include "tests/support/IdleEngine.h"
#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using namespace VizoRuze;

namespace {

// An engine facade that does nothing, so that the program's run needs no engine.
using IdleClient = CorTest::IdleEngine;

// Set by RunProgramInChild and dereferenced by ReportAndExit, so a run has to come before the
// report.
CorTest::MessageBoxRecorder *s_boxes = nullptr;

// The process set-up a run in a death test's child needs: its own home and event folder, no
// display, and the program's own arguments.
int RunProgramInChild(DataSyncApplication::ClientFactory factory)
{
    // Static, like the recorder below, because ReportAndExit still reads the log and the recorded
    // boxes after this function has returned.
    static CorTest::TempDir folders;
    ::setenv("HOME", (folders.Path().StdPath() / "home").c_str(), 1);
    ::setenv("CORSYNC_EVENT_DIR", (folders.Path().StdPath() / "events").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Has to be in place before the run, as the application asks for its client while starting.
    DataSyncApplication::SetClientFactoryForTesting(std::move(factory));
    static CorTest::MessageBoxRecorder boxes;
    s_boxes = &boxes;
    // argv takes pointers to non-const characters, so the arguments are arrays and not string
    // literals.
    static char program[] = "CorSyncClient";
    static char serviceOff[] = "-DSERVICE=off";
    char *argv[] = {program, serviceOff, nullptr};
    // The count leaves out the closing null pointer.
    return RunTrayProgram(2, argv);
}

// Reads the whole file in one go; if it cannot be opened, nothing is inserted and the result is an
// empty string.
std::string ProgramLog()
{
    std::ifstream file(Logger::GetLogFilePath(TString(u"log.txt")).StdPath());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// After the run: what the run left, on stderr for the death test's pattern, and its exit code.
[[noreturn]] void ReportAndExit(int exitCode)
{
    // A probe: if this text turns up in the file, the program returned with its log still open,
    // and the summary says closed=0.
    Logger::LogError(TString(u"written after the log was closed"));
    const std::string log = ProgramLog();
    const std::vector<MessageBoxRequest> &boxes = s_boxes->Requests();
    std::fprintf(stderr, "shown=%d destroyed=%d closed=%d\n", static_cast<int>(boxes.size()),
        DataSyncApplication::GetExistingInstance() == nullptr ? 1 : 0,
        log.find("written after the log was closed") == std::string::npos ? 1 : 0);
    for (const MessageBoxRequest &box : boxes) {
        const bool critical = box.icon == QMessageBox::Critical && box.buttons == QMessageBox::Ok &&
            box.defaultButton == QMessageBox::NoButton && box.modality == Qt::WindowModal && !box.parent;
        std::fprintf(stderr, "message=%s critical=%d\n", box.text.toUtf8().c_str(), critical ? 1 : 0);
    }
    const size_t shutdown = log.find("Got exception during shutdown");
    const size_t detail = log.find("fault reporting could not be ended");
    std::fprintf(stderr, "shutdown-logged=%d\n", shutdown != std::string::npos && detail > shutdown ? 1 : 0);
    std::fflush(stderr);
    // An exit status carries eight bits, so a negative result appears modulo 256: -13 becomes 243,
    // which the tests write as 256 - 13. _Exit also skips the destructors of the static objects
    // above.
    std::_Exit(exitCode & 0xFF);
}

DataSyncApplication::ClientFactory FailingWith(uint32_t category)
{
    // The return type has to be spelled out, because a body that only throws would be deduced as
    // returning void and would not fit the factory type.
    return [category](auto, auto, auto) -> std::shared_ptr<IDataSyncClient> {
        throw DataSyncException(category, TString(u"the engine could not be made"));
    };
}

// With a client that can be made, the run gets past that step and ends where the offscreen
// platform offers no system tray.
DataSyncApplication::ClientFactory Idle()
{
    return [](auto, auto, auto) -> std::shared_ptr<IDataSyncClient> { return std::make_shared<IdleClient>(); };
}

class TrayEntry : public ::testing::Test
{
protected:
    // The child starts the test binary anew, so each program run begins in a process that has had
    // no application object yet.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace

// Category 13 leaves as -13, seen as 243. Category 0 has no negative of its own and leaves as 255,
// the eight-bit form of -1, so that a failed start cannot look like success.
TEST_F(TrayEntry, AFailedStartExitsWithMinusItsCategoryAndCategoryZeroNoLongerExitsZero)
{
    EXPECT_EXIT(ReportAndExit(RunProgramInChild(FailingWith(13))), ::testing::ExitedWithCode(256 - 13),
        "shown=1 destroyed=1 closed=1\nmessage=the engine could not be made critical=1");
    EXPECT_EXIT(ReportAndExit(RunProgramInChild(FailingWith(0))), ::testing::ExitedWithCode(255),
        "shown=1 destroyed=1 closed=1");
}

TEST_F(TrayEntry, WithoutASystemTrayTheCriticalMessageIsShownOnceAndTheExitIsMinus99)
{
    // The text up to its first character a pattern would read otherwise.
    const std::string text = LookupTStr(230791314).toUtf8();
    const std::string expected = "shown=1 destroyed=1 closed=1\nmessage=" + text.substr(0, text.find('('));
    // Makes sure that at least 21 characters of the message go into the pattern; a very short
    // beginning would match almost any box.
    ASSERT_GT(text.find('('), 20u);
    EXPECT_EXIT(ReportAndExit(RunProgramInChild(Idle())), ::testing::ExitedWithCode(256 - 99), expected);
}

TEST_F(TrayEntry, AShutdownThrowIsLoggedWithItsMessagesAndTheLogStillCloses)
{
    // The failure is scripted inside the statement, so it applies in the child alone. The exit
    // code is still the one for the missing tray, which shows that the throw during shutdown does
    // not replace the program's result.
    EXPECT_EXIT(
        {
            StandInCallLog::SetFailure("DestroyFaultReporting", StandInCallLog::Failure::Throw,
                TString(u"fault reporting could not be ended"));
            ReportAndExit(RunProgramInChild(Idle()));
        },
        ::testing::ExitedWithCode(256 - 99), "destroyed=1 closed=1\n.*shutdown-logged=1");
}

// Qt resolves such names at run time, so a renamed slot or changed argument type would still
// compile and the call would merely fail. This table turns that into a test failure.
TEST(TrayApplicationSlots, EverySlotInvokedByNameExistsWithItsArgumentTypes)
{
    struct Case
    {
        const QMetaObject *object;
        const char *signature;
    };
    const Case cases[] = {
        {&DataSyncApplication::staticMetaObject, "Quit()"},
        {&DataSyncApplication::staticMetaObject, "OnStateChanged(VizoRuze::DataSyncServerState,TString)"},
        {&DataSyncApplication::staticMetaObject, "OnTimeout()"},
        {&DataSyncApplication::staticMetaObject, "OnStarted()"},
        {&DataSyncApplication::staticMetaObject, "OnIdleInSilentUI()"},
        {&DataSyncApplication::staticMetaObject, "TrayIconActivated(QSystemTrayIcon::ActivationReason)"},
        {&DataSyncApplication::staticMetaObject, "ShowTrayIcon()"},
        {&DataSourceActions::staticMetaObject, "OnProcessCustomURL()"},
        {&DataSourceActions::staticMetaObject, "OnProcessWorkflow()"},
        {&DataSourceActions::staticMetaObject, "OnRestartToStartSvc()"},
        {&DataSourceActions::staticMetaObject, "OnRestartToStopSvc()"},
        {&DataSourceActions::staticMetaObject, "OnClientUnauthorizedNotified(int)"},
        {&DataSourceActions::staticMetaObject, "OnServerLostNotificatified()"},
        {&DataSourceActions::staticMetaObject, "OnDataSourceRefreshCompleted()"},
        {&DataSourceActions::staticMetaObject, "OnWorkflowCompleted(TString,bool)"},
        {&DataSourceActions::staticMetaObject, "OnDisplayBalloon(std::vector<TString>,bool)"},
        {&DataSyncNotificationHandler::staticMetaObject, "OnQuitNotified()"},
    };
    for (const Case &testCase : cases) {
        // Normalising removes spare spaces and const references, giving the form in which the
        // meta-object keeps its signatures.
        const QByteArray normalized = QMetaObject::normalizedSignature(testCase.signature);
        // indexOfSlot() returns -1 for an unknown signature.
        EXPECT_GE(testCase.object->indexOfSlot(normalized.constData()), 0) << testCase.signature;
    }
    EXPECT_GE(DataSyncNotificationHandler::staticMetaObject.indexOfSignal(
                  QMetaObject::normalizedSignature("OnStateChanged(VizoRuze::DataSyncServerState,TString)")),
        0);
    // No slot of the application object is left over beyond those the program invokes.
    EXPECT_EQ(
        7, DataSyncApplication::staticMetaObject.methodCount() - DataSyncApplication::staticMetaObject.methodOffset());
}
