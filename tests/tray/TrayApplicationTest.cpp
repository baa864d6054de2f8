/*
 * Drives the tray application object against an engine facade that only counts calls, and checks
 * UI states, quitting, stored sign-ins, an interval option, accessibility naming and a duplicate
 * start. SetUp points the event folder and the repository at a temporary directory, renews the
 * configuration and hub singletons and installs a client factory; Make() then has the application
 * built with the client the fixture holds at that moment. Tests act on the application or on the
 * shared hub and read the results from the counters, the hub and the configuration. These objects
 * are process-wide, so TearDown destroys the application first and resets what it worked with
 * afterwards.
 */
#include "tray/shell/DataSyncApplication.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/PrivateSockets.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/core/Logger.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/IDataSyncClient.h"

#include "tests/support/IdleEngine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMetaType>
#include <QWidget>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace VizoRuze;

namespace {

// Counts what the application object asks of its engine facade.
class CountingClient : public CorTest::IdleEngine
{
public:
    void Start() override { ++starts; }
    void Stop() override { ++stops; }
    void Logout() override { ++logouts; }
    // Answers from the two fields a test fills in. The kind is written even when the answer is
    // false, which is how the "nothing stored" row offers kind 1 without a registration.
    bool GetClientRegistrationState(int32_t &kind) override
    {
        kind = storedKind;
        return stored;
    }

    int starts = 0;
    int stops = 0;
    int logouts = 0;
    bool stored = false;
    // In the sign-in table below, 1 marks a password sign-in and 0 a token sign-in.
    int32_t storedKind = 0;
};

// A running instance as far as a start can tell: something listening on the server's socket.
class QLocalServerStandIn
{
public:
    explicit QLocalServerStandIn(const QString &serverName)
    {
        // bind() creates the socket file but no directories, so the folder is made first.
        Os::PrivateSockets::EnsurePrivateFolder(Os::NamedEvent::GetBaseFolder());
        const std::string path = TSingleApplication::GetServerSocketPath(serverName).toStdString();
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zero-initialised and at most size - 1 bytes are copied, so the path stays
        // terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        ::unlink(path.c_str());
        // bind() fails with EADDRINUSE if the path already exists, hence the unlink just before
        // it.
        EXPECT_EQ(0, ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)));
        // The kernel completes connections up to the backlog, so a starting instance can connect
        // although nothing here calls accept().
        EXPECT_EQ(0, ::listen(m_listener, 4));
    }
    // Closing the descriptor leaves the socket file on disk; the unlink in the constructor copes
    // with such a leftover.
    ~QLocalServerStandIn() { ::close(m_listener); }

private:
    int m_listener = -1;
};

class TrayApplication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Held by a member rather than a local, so that the override also covers the test body and
        // TearDown.
        eventFolder =
            std::make_unique<CorTest::ScopedEnv>("CORSYNC_EVENT_DIR", (folders.Path().StdPath() / "events").c_str());
        // An empty map drops options set by an earlier test, such as WorkflowMaxInterval.
        AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
        AppConfig::GetInstance().SetUserRepositoryDir(TPath(folders.Path().StdPath() / "repository"));
        DataSyncConfiguration::ResetInstanceForTesting();
        ClientAdmin::ResetInstanceForTesting();
        hub = ClientAdmin::CreateInstance(nullptr);
        // The lambda reads the member when it is called, not when it is installed, so a test may
        // swap the client before Make(). It also captures the fixture itself, which is why
        // TearDown has to remove it.
        DataSyncApplication::SetClientFactoryForTesting([this](auto, auto, auto) { return client; });
    }

    void TearDown() override
    {
        // There may be no application here: the interval test never makes one, and the sign-in
        // test destroys its own after each row.
        if (DataSyncApplication::GetExistingInstance())
            DataSyncApplication::DestroyInstance();
        DataSyncApplication::SetClientFactoryForTesting({});
        FeatureFlags::GetMutable().ResetForTesting();
        // The fixture gives up its own reference first, so that it does not keep the old hub alive
        // past the reset.
        hub.reset();
        ClientAdmin::ResetInstanceForTesting();
        DataSyncConfiguration::ResetInstanceForTesting();
    }

    // Relies on SetUp having installed the factory, because the application asks for its client
    // while it is created.
    DataSyncApplication &Make()
    {
        DataSyncApplication *application = DataSyncApplication::GetInstance();
        // A fatal assertion would not compile here, since gtest allows those only in functions
        // returning void.
        EXPECT_FALSE(application->IsDoNotRun());
        return *application;
    }

    CorTest::TempDir folders;
    std::unique_ptr<CorTest::ScopedEnv> eventFolder;
    std::shared_ptr<ClientAdmin> hub;
    // gtest builds a new fixture object for each test, so the counters start at zero. The test's
    // own reference keeps them readable after the application has released the client.
    std::shared_ptr<CountingClient> client = std::make_shared<CountingClient>();
};

} // namespace

// State 2 puts the hub in client mode 1 and state 1 puts it back in mode 0. ShowTrayIcon() called
// in state 2 ends in state 1, so the mode falls to 0 with it, and the first show is used up.
TEST_F(TrayApplication, TheUiStateSetsTheClientModeAndShowingTheIconLeavesTheSilentState)
{
    DataSyncApplication &application = Make();
    EXPECT_EQ(0, application.GetUIState());
    EXPECT_TRUE(application.IsFirstShow());
    application.SetUIState(2);
    EXPECT_EQ(1u, hub->GetClientMode());
    application.SetUIState(1);
    EXPECT_EQ(0u, hub->GetClientMode());
    application.SetUIState(2);
    application.ShowTrayIcon();
    EXPECT_EQ(1, application.GetUIState());
    EXPECT_EQ(0u, hub->GetClientMode());
    EXPECT_FALSE(application.IsFirstShow());
    // Neither state 1 nor state 2 produces mode 2, so finding it again after state 7 shows that
    // the hub was not written.
    hub->SetClientMode(2);
    application.SetUIState(7);
    EXPECT_EQ(7, application.GetUIState()) << "any other state is only stored";
    EXPECT_EQ(2u, hub->GetClientMode());
    hub->SetClientMode(0);
}

TEST_F(TrayApplication, QuitTwiceStopsTheEngineOnce)
{
    DataSyncApplication &application = Make();
    application.Quit();
    // The second call goes by name through Qt's meta-object system. Caller and object share a
    // thread, so it runs directly and is finished before the checks.
    QMetaObject::invokeMethod(&application, "Quit");
    EXPECT_EQ(1, client->stops);
    EXPECT_TRUE(application.IsQuitting());
    EXPECT_EQ(nullptr, application.GetDataSyncClient()) << "the facade is released";
}

TEST_F(TrayApplication, AnIdleNoticeInTheSilentStateQuitsOnlyMoreThanSixtySecondsAfterTheStart)
{
    DataSyncApplication &application = Make();
    application.SetUIState(2);
    // The start time is moved back instead of waiting: 30 seconds lies below the limit, 61 just
    // above it.
    application.SetCreatedAtForTesting(GetUtcNow() - boost::posix_time::seconds(30));
    application.OnIdleInSilentUI();
    EXPECT_FALSE(application.IsQuitting());
    // State 1 gives client mode 0, so the notice is ignored although the 61 seconds are over.
    application.SetUIState(1);
    application.SetCreatedAtForTesting(GetUtcNow() - boost::posix_time::seconds(61));
    application.OnIdleInSilentUI();
    EXPECT_FALSE(application.IsQuitting()) << "only in client mode 1";
    application.SetUIState(2);
    // Emitting the hub's signal instead of calling the slot also checks that the two are
    // connected.
    Q_EMIT hub->OnIdleInSilentUI();
    EXPECT_TRUE(application.IsQuitting());
    EXPECT_EQ(1, client->stops);
}

// A logout needs three things together: the live query flag, a stored registration and kind 1. The
// first row has them all, and each other row takes exactly one away.
TEST_F(TrayApplication, WithLiveQueryOnAStoredPasswordSignInIsDiscardedAndATokenSignInKept)
{
    struct Case
    {
        const char *name;
        bool liveQuery;
        bool stored;
        int32_t kind;
        int logouts;
    };
    const Case cases[] = {
        {"password, live query", true, true, 1, 1},
        {"token, live query", true, true, 0, 0},
        {"password, no live query", false, true, 1, 0},
        {"nothing stored", true, false, 1, 0},
    };
    for (const Case &testCase : cases) {
        // Replaced before Make(), whose factory hands out this member; the new object also starts
        // with zero logouts.
        client = std::make_shared<CountingClient>();
        client->stored = testCase.stored;
        client->storedKind = testCase.kind;
        // Flags outlive the application, and the third row needs the one switched off that the
        // rows before it enabled.
        FeatureFlags::GetMutable().ResetForTesting();
        if (testCase.liveQuery)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLiveQuery);
        Make();
        EXPECT_EQ(testCase.logouts, client->logouts) << testCase.name;
        // The sign-in is examined during creation, so each row needs an application of its own.
        DataSyncApplication::DestroyInstance();
    }
}

// 600 and 1800 are taken as they are, while 1 is raised to the monitor interval of 2. Too large a
// number (3600), zero, a negative number and a word leave the interval as it was.
TEST_F(TrayApplication, WorkflowMaxIntervalIsNeverBelowTheMonitorIntervalAndBadValuesChangeNothing)
{
    struct Case
    {
        const char16_t *option;
        long long seconds; // -1: unchanged
    };
    const Case cases[] = {
        {u"1", 2},
        {u"600", 600},
        {u"1800", 1800},
        {u"3600", -1},
        {u"0", -1},
        {u"-5", -1},
        {u"soon", -1},
    };
    for (const Case &testCase : cases) {
        // Starting each row from a new configuration keeps an interval set by the previous row
        // from passing as the unchanged one.
        DataSyncConfiguration::ResetInstanceForTesting();
        const std::shared_ptr<DataSyncConfiguration> configuration = DataSyncConfiguration::GetInstance();
        // The first row's expected 2 rests on this value.
        ASSERT_EQ(2, configuration->GetWorkflowMonitorInterval().total_seconds());
        const Duration before = configuration->GetWorkflowMaxInterval();
        AppOptions::Map options;
        options.SetOptionValue(TString(u"WorkflowMaxInterval"), TString(testCase.option));
        AppConfig::GetInstance().SetAppOptions(options);
        DataSyncApplication::ApplyWorkflowMaxIntervalOption();
        const Duration after = DataSyncConfiguration::GetInstance()->GetWorkflowMaxInterval();
        if (testCase.seconds < 0)
            EXPECT_EQ(before, after) << TString(testCase.option).toUtf8();
        else
            EXPECT_EQ(testCase.seconds, after.total_seconds()) << TString(testCase.option).toUtf8();
    }
}

// Each block sets the variable before SetAccessibilityNames(), which chooses the naming from it,
// and then feeds events to the handler by hand.
TEST_F(TrayApplication, AccessibilityNamesFollowTheVariableInAnyCase)
{
    Make();
    QWidget first;
    first.setObjectName(QStringLiteral("item"));
    QWidget second;
    second.setObjectName(QStringLiteral("item"));
    QWidget nameless;
    const auto update = [](QWidget &widget) {
        // Only a platform with accessibility delivers updates (the offscreen one has none): the
        // installed handler is given the event directly.
        QAccessibleEvent event(&widget, QAccessible::ObjectShow);
        DataSyncApplication::OnAccessibilityUpdate(&event);
    };
    {
        CorTest::ScopedEnv variable("CORVANE_ACCESSIBILITY_IDNAME", "no such naming");
        DataSyncApplication::SetAccessibilityNames();
        update(first);
        EXPECT_TRUE(first.accessibleName().isEmpty()) << "an unknown value installs nothing";
    }
    {
        CorTest::ScopedEnv variable("CORVANE_ACCESSIBILITY_IDNAME", "unique_object_name");
        DataSyncApplication::SetAccessibilityNames();
        update(first);
        update(second);
        // A second event for the same widget must not count as another user of the name: it stays
        // "item" and does not become "item_2".
        update(first);
        EXPECT_EQ(QStringLiteral("item"), first.accessibleName());
        EXPECT_EQ(QStringLiteral("item_1"), second.accessibleName());
    }
    {
        // This value falls back to the class name for a widget without an object name, and leaves
        // the object name itself empty.
        CorTest::ScopedEnv variable("CORVANE_ACCESSIBILITY_IDNAME", "1");
        DataSyncApplication::SetAccessibilityNames();
        update(nameless);
        EXPECT_EQ(QStringLiteral("QWidget"), nameless.accessibleName());
        EXPECT_TRUE(nameless.objectName().isEmpty());
    }
    {
        CorTest::ScopedEnv variable("CORVANE_ACCESSIBILITY_IDNAME", "Default_Name");
        DataSyncApplication::SetAccessibilityNames();
        // A new widget is needed, because the previous block already gave the other unnamed one an
        // accessible name.
        QWidget unnamed;
        update(unnamed);
        EXPECT_EQ(QStringLiteral("QWidget"), unnamed.objectName());
    }
}

TEST_F(TrayApplication, ADuplicateInstanceIsInitialisedButRegistersNoMetaTypesAndIsNeverRun)
{
    // The threadsafe style starts the test binary anew for the child. A plain fork would inherit
    // the Qt meta types registered by earlier tests, and the UnknownType check could then fail.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child folds its conditions into one printed flag, since a failed expectation there would
    // not reach the parent. It leaves through _Exit, so the duplicate is not torn down by
    // destructors or exit handlers.
    EXPECT_EXIT(
        {
            // The first instance: a listener on the name the program builds.
            QLocalServerStandIn first(
                DataSyncApplication::GetSingleInstanceName(QStringLiteral("Corvane Online sync client")));
            DataSyncApplication *application = DataSyncApplication::GetInstance();
            const bool ok = application->IsRunning() && application->IsDoNotRun() &&
                QMetaType::type("DataSyncServerState") == QMetaType::UnknownType && application->GetDataSyncClient() &&
                client->starts == 0;
            std::fprintf(stderr, "duplicate=%d\n", ok ? 1 : 0);
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "duplicate=1");
}
