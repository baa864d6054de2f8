/*
 * Checks that the secure storage monitor logs out a token sign-in whose stored tokens have gone,
 * and leaves an intact sign-in or a user name sign-in alone. The helper runs a monitor against the
 * prepared environment and counts the hub's missing-token signal; the tests compare that count and
 * then look at the recorded signals and the stored login.
 */
#include "sync/monitors/SecureStorageMonitor.h"

#include "sync/hub/ClientAdmin.h"
#include "sync/signin/ConnectionHandler.h"
#include "sync/storage/SecureStorage.h"

#include "tests/sync/signin/SignInTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Runs the monitor until it has checked a few times (each check is quick), counting the hub's signal.
int MissingTokenSignalsOverChecks(CorTest::HandlerEnvironment &environment)
{
    int signals = 0;
    const auto hub = VizoRuze::ClientAdmin::GetInstance();
    const QMetaObject::Connection connection =
        QObject::connect(hub.get(), &VizoRuze::ClientAdmin::OnMissingAuthToken, [&] { ++signals; });
    {
        // With an hour between checks, the one made at the start decides the result. The loop ends
        // at the first signal, so a run that expects none takes the full two seconds.
        VizoRuze::SecureStorageMonitor monitor(
            VizoRuze::DataSyncMonitor::Interval(3600 * 1000), environment.handler, nullptr);
        monitor.Start();
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline && signals == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The monitor is gone by now; this handles events still queued, so a late or second signal is
    // counted too.
    QCoreApplication::processEvents();
    // The lambda refers to the local counter, so it must not stay connected after the return.
    QObject::disconnect(connection);
    return signals;
}

} // namespace

TEST(Monitors, SecureStorageMonitorLogsOutATokenSignInThatLostAStoredTokenSet)
{
    CorTest::HandlerEnvironment environment;
    environment.SignInAndFillPool(u"agent-1");
    // Drops the signals of the sign-in itself, so that later searches cover only what the monitor
    // caused.
    environment.TakeSignals();
    EXPECT_EQ(MissingTokenSignalsOverChecks(environment), 0);
    EXPECT_EQ(environment.TakeSignals().find("logged-out"), std::string::npos);

    environment.storage->DeleteConnectionTokens(TString(u"agent-1"));
    EXPECT_EQ(MissingTokenSignalsOverChecks(environment), 1);
    EXPECT_NE(environment.TakeSignals().find("logged-out"), std::string::npos);
    EXPECT_EQ(environment.storage->LoadClientLoginInformation(), nullptr);
}

TEST(Monitors, SecureStorageMonitorLeavesAUserNameSignInAlone)
{
    CorTest::HandlerEnvironment environment;
    environment.storage->SaveClientLoginInformation(CorTest::ServiceEnvironment::DemoCredentialsLogin(u"agent-1"));
    EXPECT_EQ(MissingTokenSignalsOverChecks(environment), 0);
}
