/*
 * Exercises, within one process, the event that asks a running sync client to quit. Start creates
 * a named event and has a thread wait on it; SendInterProcessNotification opens the event by name
 * and sets it; the hub then raises OnForceToQuitSyncClient, which the tests count with a spy. The
 * event name comes from the registered auto-start path, so sender and listener meet only while
 * both see the same registration. The failure tests damage the registry value or the event folder
 * first and compare the resulting message.
 */
#include "sync/notify/DataSyncNotificationManager.h"

#include "tests/sync/notify/NotificationFixture.h"

#include "platform/os/NamedEvent.h"
#include "sync/core/DataSyncException.h"
#include "sync/startup/InstallationPaths.h"
#include "sync/startup/ProcessHelpers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace VizoRuze;

class InterProcessNotification : public ::testing::Test, protected CorTest::NotificationFixture
{
protected:
    // Built after the fixture base and destroyed before it, so capturing starts once the hub
    // exists and ends while the private folders are still there.
    CorTest::LogCapture m_log;
};

TEST_F(InterProcessNotification, EventNameIsTheLowerCasedProgramPath)
{
    // No path is registered at this point; the name is then the prefix plus
    // GetClientExecutablePath(), both in lower case.
    EXPECT_EQ(DataSyncNotificationManager::GetEventName(),
        TString(u"DataSyncInterProcessNotificationsEvent_").toLower() + GetClientExecutablePath().String().toLower());

    RegisterAutoStartPath(TString(u"C:\\Program Files\\Corvane\\Bin/CorSyncClient.EXE"));
    const TString name = DataSyncNotificationManager::GetEventName();
    // Backslashes turn into slashes and capitals into small letters, so differently spelled
    // registrations of one program lead to one event.
    EXPECT_EQ(name, TString(u"datasyncinterprocessnotificationsevent_c:/program files/corvane/bin/corsyncclient.exe"));
    EXPECT_FALSE(name.contains(u'\\'));

    RegisterAutoStartPath(TString(u"/opt/Other Installation/CorSyncClient"));
    EXPECT_NE(DataSyncNotificationManager::GetEventName(), name);
}

TEST_F(InterProcessNotification, EachSetRaisesTheQuitSignalOnceAndStopEndsTheWait)
{
    // Held by pointer so that the test can destroy the manager halfway and look at the event
    // afterwards.
    auto owned = std::make_unique<DataSyncNotificationManager>(nullptr);
    DataSyncNotificationManager &manager = *owned;
    QSignalSpy quit(Hub().get(), &ClientAdmin::OnForceToQuitSyncClient);
    manager.Start();
    for (int set = 1; set <= 3; ++set) {
        DataSyncNotificationManager::SendInterProcessNotification();
        // wait() runs this thread's event loop, which delivers the signal. Waiting after each set
        // ties the count to it: 1, 2, 3.
        ASSERT_TRUE(quit.wait(10000)) << set;
        EXPECT_EQ(quit.count(), set);
    }
    manager.Stop();
    // Delivers whatever is still queued, so an extra signal caused by Stop would show up as a
    // count of 4.
    QCoreApplication::processEvents();
    EXPECT_EQ(quit.count(), 3);
    // Read without a further wait: Stop must not return before the thread function has logged its
    // end.
    const std::vector<std::string> debug = m_log.Lines("debug");
    EXPECT_NE(std::find(debug.begin(), debug.end(),
                  "The DataSyncNotificationManager::InterProcessNotificationConsumerThreadFunction Ended..."),
        debug.end());
    // The event lives as long as the component holds it.
    EXPECT_NE(Os::NamedEvent::Open(DataSyncNotificationManager::GetEventName()), nullptr);
    owned.reset();
    EXPECT_EQ(Os::NamedEvent::Open(DataSyncNotificationManager::GetEventName()), nullptr);
}

TEST_F(InterProcessNotification, WithoutAListenerTheSenderOnlyLogs)
{
    EXPECT_NO_THROW(DataSyncNotificationManager::SendInterProcessNotification());
    const std::vector<std::string> infos = m_log.Lines("info");
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.back(),
        "The DataSyncNotificationManager::SendInterProcessNotification is not signaling event: " +
            DataSyncNotificationManager::GetEventName().toUtf8() + " because No such file or directory");
}

TEST_F(InterProcessNotification, RegistryFailureReachesTheSenderAs127)
{
    Os::HKEY key = nullptr;
    Os::RegCreateKey(Os::HKEY_CURRENT_USER, TString(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), &key);
    const uint32_t number = 7;
    // A number is stored where the path string is expected, so working out the event name fails
    // before anything can be signaled. The sender passes this on as an exception, unlike a missing
    // event, which it just logs.
    Os::RegSetValueEx(key, TString(u"Corvane Online Sync Client"), Os::REG_DWORD,
        reinterpret_cast<const uint8_t *>(&number), sizeof(number));
    Os::RegCloseKey(key);
    try {
        DataSyncNotificationManager::SendInterProcessNotification();
        // Without this line a call that does not throw would let the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetCategory(), 0u);
        EXPECT_EQ(exception.GetMessage(),
            TString(u"Failed to send inter-process notification to the Corvane Online sync client due to the "
                    u"following error: The value of the registry key is not string."));
    }
}

TEST_F(InterProcessNotification, EventThatCannotBeMadeFailsTheStart)
{
    // Made before Start, and with chmod because the umask would otherwise trim the mode. With the
    // folder in this state Start has to fail.
    std::filesystem::create_directories(Os::NamedEvent::GetBaseFolder());
    ::chmod(Os::NamedEvent::GetBaseFolder().c_str(), 0777);
    DataSyncNotificationManager manager(nullptr);
    try {
        manager.Start();
        ADD_FAILURE() << "started";
    } catch (const DataSyncException &exception) {
        EXPECT_EQ(exception.GetMessage(),
            TString(u"Failed to create the inter-process notifications event of the Corvane Online sync client due "
                    u"to the following error: Permission denied"));
    }
    // Stop has to cope with a manager whose Start threw and which has no event to wait on.
    EXPECT_NO_THROW(manager.Stop());
}

TEST_F(InterProcessNotification, RegisteredPathWithoutTerminatorLosesItsLastCharacter)
{
    Os::HKEY key = nullptr;
    Os::RegCreateKey(Os::HKEY_CURRENT_USER, TString(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), &key);
    const TString path(u"/opt/corvane/CorSyncClient");
    // The byte count leaves out the terminator: 26 characters give 52 bytes. The reader takes the
    // last character as the terminator and drops it, so 25 characters come back.
    Os::RegSetValueEx(key, TString(u"Corvane Online Sync Client"), Os::REG_SZ,
        reinterpret_cast<const uint8_t *>(path.c_str()), static_cast<uint32_t>(path.size() * 2));
    Os::RegCloseKey(key);
    EXPECT_EQ(GetAutoStartExecutablePath(), TPath(u"/opt/corvane/CorSyncClien"));
}

} // namespace
