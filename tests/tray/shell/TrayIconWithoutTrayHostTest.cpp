/*
 * Starts the tray program as a separate process on a display without a tray host and checks from
 * outside, through xdotool and the process state, that it waits for the user and how it ends.
 */
#include "tests/support/DisplayFixture.h"
#include "tests/support/QtWait.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

// The tray program started on a display without a notification area: its critical box appears on
// the real display, waits for the user, and the program ends with -99 once it is closed.
TEST(TrayIconWithoutTrayHost, TheCriticalBoxWaitsOnTheDisplayUntilClosedAndTheExitIsMinus99)
{
    // Both the fixture and Qt must report that there is no tray; with one, the program would have
    // no reason to show the box.
    ASSERT_FALSE(CorTest::DisplayFixture::Load().hasTray);
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    CorTest::TempDir folders;
    std::filesystem::create_directories(folders.StdPath() / "home");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString((folders.StdPath() / "home").string()));
    environment.insert(
        QStringLiteral("CORSYNC_EVENT_DIR"), QString::fromStdString((folders.StdPath() / "events").string()));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(
        QString::fromStdString(CorTest::FromProgramFolder(COR_TRAY_PROGRAM)), {QStringLiteral("-DSERVICE=off")});
    ASSERT_TRUE(program.waitForStarted(10000));

    QString window;
    const bool shown = CorTest::WaitUntil(
        [&] {
            try {
                window = CorTest::RunXdotool({"search", "--onlyvisible", "--name", "Corvane Online sync client"})
                             .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                             .value(0);
            } catch (const std::exception &) {
                // Nothing shown yet: xdotool fails when it finds no window.
            }
            // The wait also ends when the program does, so an early exit fails at once instead of
            // after 30 seconds.
            return !window.isEmpty() || program.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(shown && !window.isEmpty()) << "no critical box appeared";
    EXPECT_TRUE(CorTest::SaveScreenScreenshot(QStringLiteral("critical-box-without-tray")));
    // waitForFinished() returns false on a timeout, so false means the program was still running
    // half a second later.
    EXPECT_FALSE(program.waitForFinished(500)) << "the box waits for the user";

    // The key goes to whichever window has the focus, so the box is focused first and --sync waits
    // until that has happened.
    CorTest::RunXdotool({"windowfocus", "--sync", window});
    CorTest::RunXdotool({"key", "Return"});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    // An exit code keeps only its low eight bits, so -99 arrives as 157.
    EXPECT_EQ(program.exitCode(), 256 - 99);
}

} // namespace
