/*
 * Runs one start and stop of the start-up component against recorded platform calls. The calls are
 * copied right after Start, then the contexts, the logged pixel ratio and the organization domain
 * are checked while the component is still running. Last, a queued Stop has to end the event loop
 * with exit code 0 and take the thread context away, so the order of the steps matters.
 */
#include "tray/shell/DataSyncClientStartable.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/StandInCallLog.h"
#include "platform/corcore/ThreadContext.h"

#include "tests/sync/core/LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VizoRuze;

namespace {

bool Called(const std::vector<std::string> &calls, const char *routine)
{
    return std::find(calls.begin(), calls.end(), routine) != calls.end();
}

} // namespace

TEST(NotificationHandlerClientStartable, StartsThePlatformForTheGuiProgramAndItsStopEndsTheEventLoop)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's own application object: a GUI one, as the tray program's.
    std::unique_ptr<QApplication> application;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Qt allows one application object per process, so a non-GUI one has to go before the
        // QApplication is made. Deleting null does nothing.
        delete QCoreApplication::instance();
        // QApplication keeps a reference to argc and the argv pointer for its whole life, so they
        // must outlive it.
        static int argc = 1;
        static char name[] = "startable-test";
        static char *argv[] = {name, nullptr};
        application = std::make_unique<QApplication>(argc, argv);
    }
    AppConfig::GetInstance().SetAppOptions(AppOptions::Map());
    FeatureFlags::GetMutable().ResetForTesting();
    CorTest::LogCapture log("info");
    StandInCallLog::Reset();

    DataSyncClientStartable startable(nullptr);
    startable.Start();
    const std::vector<std::string> calls = StandInCallLog::GetCalls();
    // The program's entry owns the static repository and has switched metrics off already.
    EXPECT_FALSE(Called(calls, "InitializeStaticRepository"));
    EXPECT_FALSE(Called(calls, "MetricsManager::Disable"));
    EXPECT_TRUE(Called(calls, "RegisterDesktopDataSources"));
    ASSERT_TRUE(ThreadContext::HasThreadContext());
    ASSERT_TRUE(SessionContext::HasSessionContext());
    EXPECT_EQ(SessionContext::Get().GetDevicePixelRatio(), 1.0);
    EXPECT_NE(log.Text().find("Device Pixel Ratio: 1.0"), std::string::npos) << log.Text();
    // The program's identity is set after the base's.
    EXPECT_EQ(QCoreApplication::organizationDomain().toStdString(), "corvane.example");

    // Stopping the start-up component ends the program's event loop.
    QTimer::singleShot(0, [&startable] { startable.Stop(); });
    // If Stop fails to end the loop, this ends it with 1 after ten seconds, so the check below
    // fails instead of hanging.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(ThreadContext::HasThreadContext());
    StandInCallLog::Reset();
    FeatureFlags::GetMutable().ResetForTesting();
}
