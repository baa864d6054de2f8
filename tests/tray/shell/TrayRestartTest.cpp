/*
 * Checks the restart of the tray program, in which a child process is started with adjusted
 * arguments and takes over from its parent. The first tests run the probe as real processes and
 * judge them by /proc, exit status and the log that parent and child share. One test calls the
 * argument functions directly. The last ones run the application inside the test process, where
 * its restarting state, log lines and message boxes can be checked after each call.
 */
#include "tray/shell/TrayRestart.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/os/ProcessApi.h"
#include "tray/shell/TSingleApplication.h"

#include "tests/support/MessageBoxRecorder.h"
#include "tests/support/TempDir.h"
#include "tests/tray/shell/RestartTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace VizoRuze;
using namespace std::chrono_literals;

namespace {

// The same path starts the parent, identifies its child and is expected as the child's first
// argument, so all three must come from here.
std::string RestartProbe()
{
    return CorTest::FromProgramFolder(COR_RESTART_PROBE);
}

// The probe (the tray program with an idle engine) as a real process, in folders of its own, with
// no display: without a system tray it waits in its critical box, listening all the while.
class RestartProbeRun
{
public:
    // Starts the probe without waiting for it, so a test must call waitForStarted itself. The
    // probe variables are inserted last and therefore win over the defaults set above them.
    RestartProbeRun(const QStringList &arguments, const std::vector<std::pair<QString, QString>> &probeVariables)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), Folder("home"));
        environment.insert(QStringLiteral("CORSYNC_EVENT_DIR"), Folder("events"));
        environment.insert(QStringLiteral("CORSYNC_LOG_DIR"), Folder("logs"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Removed so that a child which has this variable can only have got it from the restart,
        // not from the environment of the test run.
        environment.remove(QStringLiteral("CORSYNC_ELEVATED"));
        for (const auto &[name, value] : probeVariables)
            environment.insert(name, value);
        parent.setProcessEnvironment(environment);
        parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        parent.start(QString::fromStdString(RestartProbe()), arguments);
    }

    // The child is not a QProcess of this object and outlives its parent, so it is ended
    // separately, provided AwaitChild has found it. The parent is then killed and waited for, so
    // that no running process is left when the members go.
    ~RestartProbeRun()
    {
        if (child)
            CorTest::EndProcess(*child);
        parent.kill();
        parent.waitForFinished(10000);
    }

    QString Folder(const char *name) const { return QString::fromStdString((folders.StdPath() / name).string()); }

    // Parent and child write to this one file, so a count covers both of them.
    std::string Log() const { return CorTest::ReadFile(folders.StdPath() / "logs" / "CorSyncClient" / "log.txt"); }

    // Waits for at least the given number of occurrences; a test that needs an exact number counts
    // again afterwards.
    bool AwaitLogged(const std::string &line, size_t times = 1) const
    {
        return CorTest::AwaitProcessState([&] { return CorTest::CountOccurrences(Log(), line) >= times; }, 30s);
    }

    // Keeps the id it finds in child, which the two methods below dereference. They may be called
    // only after this has returned true.
    bool AwaitChild()
    {
        return CorTest::AwaitProcessState(
            [this] {
                child = CorTest::FindRestartChild(parent.processId(), RestartProbe());
                return child.has_value();
            },
            30s);
    }

    std::vector<std::string> ChildArguments() const
    {
        return CorTest::ReadNulSeparated("/proc/" + std::to_string(*child) + "/cmdline");
    }

    // Compares the whole "NAME=value" text, so "CORSYNC_ELEVATED=1" would not match a value of 10.
    bool ChildEnvironmentHas(const std::string &variable) const
    {
        // While the child's program is being set up the file reads empty.
        std::vector<std::string> entries;
        // The result is not needed: after a timeout the list is empty, the loop finds nothing and
        // the answer is false.
        CorTest::AwaitProcessState(
            [&] {
                entries = CorTest::ReadNulSeparated("/proc/" + std::to_string(*child) + "/environ");
                return !entries.empty();
            },
            10s);
        for (const std::string &entry : entries) {
            if (entry == variable)
                return true;
        }
        return false;
    }

    // Declared first and so destroyed last, after both processes have been ended and can no longer
    // write into it.
    CorTest::TempDir folders;
    QProcess parent;
    std::optional<pid_t> child;
};

// When the first line holding the text was logged, in milliseconds of the log's UTC clock.
std::optional<qint64> LoggedAt(const std::string &log, const std::string &text)
{
    // Goes from the match back to the start of its line, where the time stands. Without an earlier
    // line break the match is in the first line, which starts at 0.
    const size_t at = log.find(text);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t previousEnd = log.rfind('\n', at);
    const size_t lineStart = previousEnd == std::string::npos ? 0 : previousEnd + 1;
    // The time takes 23 characters: 10 for the date, 1 blank and 12 for the time with
    // milliseconds. A line that starts otherwise gives an invalid time and so no result.
    const QDateTime time = QDateTime::fromString(
        QString::fromStdString(log.substr(lineStart, 23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

// These texts are searched for word for word in the log, so they must change together with the
// messages of the program.
const char *const kTakeOverWait = "Restart: child instance is waiting for the other instance to quit gracefully.";
const char *const kTakeOverKill = "Restart: child instance is killing the other instance.";
const char *const kParentQuits = "Restart: child instance is up and running, this instance quiting now.";

} // namespace

// Runs the whole hand-over for each case: the parent starts the child, receives its hello and
// quits, and the child goes on alone.
TEST(TrayRestart, TheChildStartsFromTheArgumentListLessTheOwnOptionsAndTheParentQuitsOnTheHello)
{
    // Handed in from a web page: a blank and the word Interval, which the child must get whole.
    const QString url = QStringLiteral("-DURL=corvane-online-sync:///site/claimScheduleForDatasource/a b?Interval=5");
    struct Case
    {
        const char *name;
        const char *restart;
        QStringList arguments;
        // "<pid>" stands for the parent's id.
        std::vector<QString> expected;
        bool elevated;
    };
    // The expected lists keep the remaining arguments in their order and then append the parent's
    // id, the elevated request and the interval, each of the last two only where it applies. In
    // the first case "-DRestart=77" is dropped for the real id, and "-DInterval=120" moves to the
    // end. In the second, the Interval inside the URL must not produce an option.
    const Case cases[] = {
        {"plain", "plain", {"-DURL=x", "-DInterval=120", "-DRestart=77", "-DWorkflowMaxInterval=30"},
            {"-DURL=x", "-DWorkflowMaxInterval=30", "-DRestart=<pid>", "-DInterval=120"}, false},
        {"a URL with a blank and Interval, no Interval option", "plain", {url, "-DWorkflow=w"},
            {url, "-DWorkflow=w", "-DRestart=<pid>"}, false},
        {"elevated, starting the service", "elevated-start", {"-DURL=x", "-DInterval=120"},
            {"-DURL=x", "-DRestart=<pid>", "-DElevated=StartSvc", "-DInterval=120"}, true},
        {"elevated, stopping the service", "elevated-stop", {"-DElevated=StartSvc", "-DSERVICE=off"},
            {"-DSERVICE=off", "-DRestart=<pid>", "-DElevated=StopSvc"}, true},
    };
    for (const Case &testCase : cases) {
        RestartProbeRun run(testCase.arguments, {{QStringLiteral("CORSYNC_PROBE_RESTART"), testCase.restart}});
        ASSERT_TRUE(run.parent.waitForStarted(10000)) << testCase.name;
        ASSERT_TRUE(run.AwaitChild()) << testCase.name;
        std::vector<std::string> expected{RestartProbe()};
        // Taken by value on purpose, as replace() changes the string in place and the table is
        // const.
        for (QString argument : testCase.expected)
            expected.push_back(
                argument.replace(QStringLiteral("<pid>"), QString::number(run.parent.processId())).toStdString());
        EXPECT_EQ(expected, run.ChildArguments()) << testCase.name;
        EXPECT_EQ(testCase.elevated, run.ChildEnvironmentHas("CORSYNC_ELEVATED=1")) << testCase.name;

        // The parent ends by its own quit: the box's loop ends, and the exit is the no-tray code.
        ASSERT_TRUE(run.parent.waitForFinished(30000)) << testCase.name;
        EXPECT_EQ(QProcess::NormalExit, run.parent.exitStatus()) << testCase.name;
        EXPECT_EQ(256 - 99, run.parent.exitCode()) << testCase.name;
        // The parent logs this line once when it starts, so the second occurrence comes from the
        // child and marks the take-over. The counts below are read only after it.
        ASSERT_TRUE(run.AwaitLogged("Creating the pipe.", 2)) << testCase.name << ": the child took over";
        const std::string log = run.Log();
        EXPECT_EQ(1u, CorTest::CountOccurrences(log, kParentQuits)) << testCase.name;
        EXPECT_EQ(1u, CorTest::CountOccurrences(log, kTakeOverWait)) << testCase.name;
        EXPECT_EQ(0u, CorTest::CountOccurrences(log, kTakeOverKill)) << testCase.name;
        // Signal 0 is not delivered; kill() merely reports whether the process exists.
        EXPECT_EQ(0, ::kill(*run.child, 0)) << testCase.name << ": the child runs on";
    }
}

// The parent's main thread hangs after the restart, so the hello is never read: the child ends it
// after its ten waits (shortened here through the probe's seam) and takes over.
TEST(TrayRestart, AParentThatIgnoresTheHelloIsKilledAfterTheChildsTenWaits)
{
    // Short enough to keep the test quick: ten waits of 100 milliseconds make one second.
    constexpr int kWaitMilliseconds = 100;
    RestartProbeRun run({"-DURL=x"},
        {{QStringLiteral("CORSYNC_PROBE_RESTART"), QStringLiteral("plain")},
            {QStringLiteral("CORSYNC_PROBE_HANG_AFTER_RESTART"), QStringLiteral("1")},
            {QStringLiteral("CORSYNC_PROBE_PARENT_WAIT_MS"), QString::number(kWaitMilliseconds)}});
    ASSERT_TRUE(run.parent.waitForStarted(10000));
    ASSERT_TRUE(run.AwaitChild());
    ASSERT_TRUE(run.parent.waitForFinished(30000));
    // QProcess reports CrashExit when a signal ended the process, which tells the kill from a quit
    // of the parent's own.
    EXPECT_EQ(QProcess::CrashExit, run.parent.exitStatus()) << "killed";
    ASSERT_TRUE(run.AwaitLogged("Creating the pipe.", 2));
    const std::string log = run.Log();
    EXPECT_EQ(0u, CorTest::CountOccurrences(log, kParentQuits));
    const size_t waited = log.find(kTakeOverWait);
    const size_t killed = log.find(kTakeOverKill);
    // Both positions must be valid before they are compared, since npos is the largest size_t and
    // would distort the order.
    ASSERT_NE(std::string::npos, waited);
    ASSERT_NE(std::string::npos, killed);
    EXPECT_LT(waited, killed);
    // Not killed before all ten waits have passed (a little slack for the clock's rounding).
    const std::optional<qint64> waitedAt = LoggedAt(log, kTakeOverWait);
    const std::optional<qint64> killedAt = LoggedAt(log, kTakeOverKill);
    ASSERT_TRUE(waitedAt && killedAt) << log;
    // At least 10 × 100 − 50 = 950 milliseconds must lie between the two lines; a kill after nine
    // waits, at about 900, would fail.
    EXPECT_GE(*killedAt - *waitedAt, 10 * kWaitMilliseconds - 50);
    EXPECT_EQ(0, ::kill(*run.child, 0)) << "the child runs on";
}

// The logged failure is awaited first. Looking for a child any earlier could find none simply
// because the start had not been tried yet.
TEST(TrayRestart, ADeclinedElevatedStartLeavesTheProgramRunningWithoutAChild)
{
    RestartProbeRun run({"-DURL=x"},
        {{QStringLiteral("CORSYNC_PROBE_RESTART"), QStringLiteral("elevated-start")},
            {QStringLiteral("CORSYNC_PROBE_DECLINE_ELEVATION"), QStringLiteral("1")}});
    ASSERT_TRUE(run.parent.waitForStarted(10000));
    ASSERT_TRUE(run.AwaitLogged("RestartElevated - failed to launch child process."));
    EXPECT_EQ(1u, CorTest::CountOccurrences(run.Log(), "RestartElevated - launching child process as admin"));
    EXPECT_FALSE(CorTest::FindRestartChild(run.parent.processId(), RestartProbe()).has_value());
    EXPECT_EQ(QProcess::Running, run.parent.state()) << "it waits in the failure box and runs on";
}

TEST(TrayRestartArguments, OnlyTheThreeOwnOptionsAreDroppedAndTheRestKeepTheirOrder)
{
    struct Case
    {
        const char *name;
        std::vector<TString> arguments;
        std::vector<TString> kept;
    };
    // An option is dropped only when its whole name matches: "-DRestart" goes with or without a
    // value, while "-DRestartDelay=5", "-DWorkflowMaxInterval=30" and "Interval" without the -D
    // prefix stay. Upper and lower case count as different.
    const Case cases[] = {
        {"the three options wherever they stand",
            {u"-DRestart=77", u"-DURL=x", u"-DInterval=120", u"-DElevated=StartSvc", u"-DWorkflowMaxInterval=30"},
            {u"-DURL=x", u"-DWorkflowMaxInterval=30"}},
        {"valueless options, as the parser reads them", {u"-DRestart", u"-DInterval", u"-DElevated", u"-DUser=a"},
            {u"-DUser=a"}},
        {"the words inside other arguments",
            {u"-DURL=corvane-online-sync:///s/Restart/Elevated?Interval=1", u"-DWorkflowMaxInterval=30",
                u"-DRestartDelay=5", u"Interval", u"-DNoElevated=1"},
            {u"-DURL=corvane-online-sync:///s/Restart/Elevated?Interval=1", u"-DWorkflowMaxInterval=30",
                u"-DRestartDelay=5", u"Interval", u"-DNoElevated=1"}},
        {"another case is another option", {u"-Drestart=1", u"-DINTERVAL=60"}, {u"-Drestart=1", u"-DINTERVAL=60"}},
        {"none", {}, {}},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(testCase.kept, TrayRestart::BuildChildArguments(testCase.arguments)) << testCase.name;

    using Request = TrayRestart::ElevatedRequest;
    // BuildChildArguments only removes, whereas MakeChildArguments also appends. Here
    // "-DInterval=10" is dropped and the 60 passed in is written at the end, so the argument
    // decides and not the old option.
    EXPECT_EQ((std::vector<TString>{u"-DURL=x", u"-DRestart=12", u"-DElevated=StartSvc", u"-DInterval=60"}),
        TrayRestart::MakeChildArguments({u"-DInterval=10", u"-DURL=x"}, 12, Request::StartService, 60));
    // Without an interval, and with no arguments to keep, only the id and the request remain.
    EXPECT_EQ((std::vector<TString>{u"-DRestart=12", u"-DElevated=StopSvc"}),
        TrayRestart::MakeChildArguments({}, 12, Request::StopService, std::nullopt));
    EXPECT_EQ((std::vector<TString>{u"-DRestart=12"}),
        TrayRestart::MakeChildArguments({u"-DRestart=3"}, 12, Request::None, std::nullopt))
        << "without the option no Interval, though the parent knows its interval";
}

class TrayRestartInProcess : public CorTest::InProcessRestartFixture
{ };

// Once a child has been started, further requests of either kind must be ignored, or two children
// would compete to take over. The log proves it: one launch line for three calls.
TEST_F(TrayRestartInProcess, ASecondRestartAfterASuccessfulOneDoesNothingAndLogsNothing)
{
    CorTest::MessageBoxRecorder boxes;
    StartApplication({u"-DURL=x"});
    EXPECT_FALSE(application->IsRestarting());
    application->Restart();
    EXPECT_TRUE(application->IsRestarting());
    application->Restart();
    application->RestartElevated(true);
    EXPECT_TRUE(application->IsRestarting());
    EXPECT_EQ(1u, LoggedSinceStart("Restart - launching child process."));
    EXPECT_EQ(0u, LoggedSinceStart("RestartElevated - launching"));
    EXPECT_EQ(0u, LoggedSinceStart("failed to launch"));
    EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(TrayRestartInProcess, AChildThatCannotStartIsLoggedAndALaterRestartTriesAgain)
{
    StartApplication({u"-DURL=x"});
    // The path does not exist, so the start itself fails and the application must return to its
    // normal state.
    SetOwnProgram((folders.StdPath() / "missing" / "CorSyncClient").string());
    application->Restart();
    EXPECT_FALSE(application->IsRestarting());
    EXPECT_EQ(1u, LoggedSinceStart("Restart - failed to launch child process."));
    // This program ends at once, but starting it succeeds, and that is what the restart goes by
    // here.
    SetOwnProgram("/bin/true");
    application->Restart();
    EXPECT_TRUE(application->IsRestarting());
    // The launch line is written for every attempt, the failed one included, which makes two; the
    // failure line stays at one.
    EXPECT_EQ(2u, LoggedSinceStart("Restart - launching child process."));
    EXPECT_EQ(1u, LoggedSinceStart("Restart - failed to launch child process."));
}

// Declines both requests, then accepts one in the same process, to show that a refusal neither
// ends the application nor blocks a later restart.
TEST_F(TrayRestartInProcess, ADeclinedElevatedStartShowsTheCriticalBoxOfItsRequestAndKeepsRunning)
{
    CorTest::MessageBoxRecorder boxes;
    Os::SetElevationDeclinedForTesting(true);
    StartApplication({u"-DURL=x"});
    application->RestartElevated(true);
    application->RestartElevated(false);
    EXPECT_FALSE(application->IsRestarting());
    EXPECT_EQ(2u, LoggedSinceStart("RestartElevated - failed to launch child process."));
    ASSERT_EQ(2u, boxes.Requests().size());
    // In the order of the two calls: the first text belongs to the start request (true), the
    // second to the stop request (false).
    const uint32_t texts[] = {676888896, 699516465};
    for (size_t index = 0; index < 2; ++index) {
        const MessageBoxRequest &box = boxes.Requests()[index];
        EXPECT_EQ(LookupTStr(texts[index]), box.text) << index;
        EXPECT_FALSE(box.text.empty()) << index;
        EXPECT_EQ(QMessageBox::Critical, box.icon) << index;
        EXPECT_EQ(QMessageBox::StandardButtons(QMessageBox::Ok), box.buttons) << index;
        EXPECT_EQ(QMessageBox::NoButton, box.defaultButton) << index;
        EXPECT_EQ(Qt::WindowModal, box.modality) << index;
        // No parent is given for these boxes, unlike the one for a failed list, which names the
        // list window.
        EXPECT_EQ(nullptr, box.parent) << index;
    }
    // The prompt accepted, the same process restarts.
    Os::SetElevationDeclinedForTesting(false);
    application->RestartElevated(true);
    EXPECT_TRUE(application->IsRestarting());
    // Still two, so the accepted start has shown no further box.
    EXPECT_EQ(2u, boxes.Requests().size());
}
