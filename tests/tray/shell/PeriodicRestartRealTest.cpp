/*
 * Runs the real tray program as a separate process, lets its periodic restart fire and checks that
 * the first process ends normally while a second one has taken over. The settings made first keep
 * its home, root, events and logs in a temporary folder. After the wait, the child is looked up by
 * the parent's process id, its arguments and the log are read, and it is ended, all before the
 * first assertion on the outcome.
 */
#include "tests/support/DisplayFixture.h"
#include "tests/support/TempDir.h"
#include "tests/tray/shell/RestartTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

QString PathText(const std::filesystem::path &path)
{
    return QString::fromStdString(path.string());
}

} // namespace

// The tray program itself, untouched: on the display with the tray host it runs its event loop
// with the in-process engine (signed out), and its restart timer, at 60 ms a tick, restarts it one
// minute after its start. The test waits on the parent's end, then reads the child.
TEST(PeriodicRestartReal, TheProgramStartedWithInterval60RestartsItselfAfterAMinute)
{
    const CorTest::DisplayFixture display = CorTest::DisplayFixture::Load();
    ASSERT_TRUE(display.hasTray);
    display.Apply();
    CorTest::TempDir folders;
    const std::filesystem::path root = folders.StdPath() / "root";
    std::filesystem::create_directories(root / "CorSyncClient");
    std::filesystem::create_directories(folders.StdPath() / "home");
    // Nothing leaves the machine: the service address is a closed loopback port.
    CorTest::WriteFile(root / "CorSyncClient" / "CorSyncClientConfiguration.txt",
        R"({"serviceConnectionSettings": {"serviceUrl": "https://127.0.0.1:9"}})");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), PathText(folders.StdPath() / "home"));
    environment.insert(QStringLiteral("CORSYNC_EVENT_DIR"), PathText(folders.StdPath() / "events"));
    environment.insert(QStringLiteral("CORSYNC_LOG_DIR"), PathText(folders.StdPath() / "logs"));
    // The copied environment may carry this variable from whoever runs the tests, so it is taken
    // out to keep the run independent of the caller.
    environment.remove(QStringLiteral("CORSYNC_ELEVATED"));
    // Interval is in seconds for a whole restart period but becomes the timer's interval in
    // milliseconds: 60 gives a tick each 60 ms, and 1000 ticks make 60 s.
    const QStringList arguments{"-DSERVICE=off", "-DRoot=" + PathText(root), "-DInterval=60"};
    const std::string program = CorTest::FromProgramFolder(COR_TRAY_PROGRAM);

    QProcess parent;
    parent.setProcessEnvironment(environment);
    parent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Taken before the start, so the measured time includes the program's start-up and cannot fall
    // below the minute for that reason.
    const auto started = std::chrono::steady_clock::now();
    parent.start(QString::fromStdString(program), arguments);
    ASSERT_TRUE(parent.waitForStarted(10000));
    // Read while the process runs, because QProcess gives 0 as the id once it has ended.
    const qint64 parentId = parent.processId();
    // The result is kept and asserted later, so that a parent that never ends still leaves room to
    // find and end a child.
    const bool ended = parent.waitForFinished(180000);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const std::optional<pid_t> child = CorTest::FindRestartChild(parentId, program);
    // Read while the child lives, since its /proc entry disappears with it.
    const std::vector<std::string> childArguments =
        child ? CorTest::ReadNulSeparated("/proc/" + std::to_string(*child) + "/cmdline") : std::vector<std::string>();
    const std::string log = CorTest::ReadFile(folders.StdPath() / "logs" / "CorSyncClient" / "log.txt");
    // Ended ahead of the assertions: a failed ASSERT returns from the test and would leave this
    // process running on the display.
    if (child)
        CorTest::EndProcess(*child);
    ASSERT_TRUE(ended) << log;
    std::printf("restarted after %.1f s\n", std::chrono::duration<double>(elapsed).count());
    EXPECT_GE(elapsed, std::chrono::seconds(60)) << "not before the thousandth tick";
    EXPECT_EQ(QProcess::NormalExit, parent.exitStatus());
    ASSERT_TRUE(child.has_value()) << log;
    // The comparison is ordered: the restart option with the parent's id stands between Root and
    // Interval, not at the end.
    const std::vector<std::string> expected{
        program, "-DSERVICE=off", "-DRoot=" + root.string(), "-DRestart=" + std::to_string(parentId), "-DInterval=60"};
    EXPECT_EQ(expected, childArguments);
    // Exactly one of each, so that a second task or a second launch fails the test just as a
    // missing step does.
    for (const char *line :
        {"Starting restart async task.", "Periodic restart is triggered, acquiring data source refresh task lock...",
            "Data source refresh task lock acquired, restarting.", "Restart - launching child process.",
            "Restart: child instance is up and running, this instance quiting now."})
        EXPECT_EQ(1u, CorTest::CountOccurrences(log, line)) << line;
}
