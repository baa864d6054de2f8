/*
 * Repeats the quit notification across real process borders, with a helper program as the second
 * process. In "send" mode the helper signals the manager running here; in "wait" mode it plays a
 * client that is killed while waiting. The helper inherits the environment set by the fixture and
 * so derives the same event name and uses the same folders.
 */
#include "sync/notify/DataSyncNotificationManager.h"

#include "tests/platform/corcore/TaskTestSupport.h"
#include "tests/platform/os/EventFolderProbe.h"
#include "tests/support/TempDir.h"
#include "tests/sync/notify/NotificationFixture.h"

#include "platform/os/NamedEvent.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace VizoRuze;
namespace fs = std::filesystem;

class InterProcessNotificationProcesses : public ::testing::Test, protected CorTest::NotificationFixture
{
protected:
    // Blocks until the helper ends and returns its exit code: 0 for success, 1 for a failure, 2
    // for a bad argument. A helper that does not start, crashes or runs longer than 30 seconds
    // gives -1.
    static int RunHelper(const char *mode)
    {
        QProcess helper;
        helper.start(
            QString::fromStdString(CorTest::FromProgramFolder(NOTIFICATION_HELPER)), {QString::fromLatin1(mode)});
        if (!helper.waitForFinished(30000))
            return -1;
        return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    }

    // Waits until some process waits on the event.
    static bool WaitForAWaiter()
    {
        // A started process need not have reached its wait yet, so the event folder is polled for
        // a waiter instead.
        const fs::path folder = Os::NamedEvent::GetEventFolder(DataSyncNotificationManager::GetEventName());
        return TaskTest::WaitUntil([&] { return CorTest::CountEventWaiters(folder) > 0; });
    }
};

TEST_F(InterProcessNotificationProcesses, AnotherProcessMakesTheClientQuitOncePerSet)
{
    // A long installation path with upper-case letters: the event's file name stays short.
    RegisterAutoStartPath(TString(u"/opt/Corvane/") + TString(300, u'L') + u"/Bin/CorSyncClient");
    // The registered path has 13 + 300 + 18 = 331 characters, more than the 255 bytes a Linux file
    // name commonly may have. Both processes must shorten it to the same name.
    DataSyncNotificationManager manager(nullptr);
    QSignalSpy quit(Hub().get(), &ClientAdmin::OnForceToQuitSyncClient);
    manager.Start();
    for (int set = 1; set <= 2; ++set) {
        // RunHelper does not run this thread's event loop, so the signal is still pending when
        // quit.wait starts to wait for it.
        ASSERT_EQ(RunHelper("send"), 0) << set;
        ASSERT_TRUE(quit.wait(10000)) << set;
        EXPECT_EQ(quit.count(), set);
    }
    manager.Stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(quit.count(), 2);
}

TEST_F(InterProcessNotificationProcesses, CrashedWaiterDoesNotBlockTheNextClient)
{
    QProcess crashed;
    crashed.start(QString::fromStdString(CorTest::FromProgramFolder(NOTIFICATION_HELPER)), {QStringLiteral("wait")});
    ASSERT_TRUE(crashed.waitForStarted(10000));
    ASSERT_TRUE(WaitForAWaiter());
    // A killed process cannot clean up, so its traces as a waiter stay in the event folder for the
    // next client to deal with.
    crashed.kill();
    ASSERT_TRUE(crashed.waitForFinished(10000));

    DataSyncNotificationManager manager(nullptr);
    QSignalSpy quit(Hub().get(), &ClientAdmin::OnForceToQuitSyncClient);
    manager.Start();
    ASSERT_EQ(RunHelper("send"), 0);
    ASSERT_TRUE(quit.wait(10000));
    EXPECT_EQ(quit.count(), 1);
    manager.Stop();
}

TEST_F(InterProcessNotificationProcesses, SenderWithoutAClientLogsAndSucceeds)
{
    // No manager runs here. The helper still exits with 0, because a missing client is no failure
    // for the sender.
    ASSERT_EQ(RunHelper("send"), 0);
    const std::string log = CorTest::ReadFile(Root().StdPath() / "logs" / "CorSyncClient" / "log.txt");
    EXPECT_NE(log.find("The DataSyncNotificationManager::SendInterProcessNotification is not signaling event: " +
                  DataSyncNotificationManager::GetEventName().toUtf8() + " because No such file or directory"),
        std::string::npos)
        << log;
}

} // namespace
