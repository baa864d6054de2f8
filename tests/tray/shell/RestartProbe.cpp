// The tray program with the seams its restart tests need: an idle engine in place of the real one
// (no sign-in, no traffic) and, once the event loop runs, one restart asked of the application:
//   CORSYNC_PROBE_RESTART            "plain" (Restart), "elevated-start" or "elevated-stop"
//                                    (RestartElevated with true or false);
//   CORSYNC_PROBE_HANG_AFTER_RESTART "1": the main thread then blocks, so the child's hello is
//                                    never read (a parent that does not quit);
//   CORSYNC_PROBE_DECLINE_ELEVATION  "1": the elevated start fails as a declined prompt does;
//   CORSYNC_PROBE_PARENT_WAIT_MS     each of the restart child's ten waits for its parent.
// The first three are removed before anything starts, so that the restarted child runs without
// them; the last one is meant for the child.
#include "platform/os/ProcessApi.h"
#include "tray/shell/DataSyncApplication.h"
#include "tray/shell/TrayProgram.h"

#include "tests/support/IdleEngine.h"

#include <QTimer>

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string TakeProbeVariable(const char *name)
{
    const char *value = std::getenv(name);
    std::string text = value ? value : "";
    ::unsetenv(name);
    return text;
}

void AskForRestart(const std::string &restart, bool hang)
{
    VizoRuze::DataSyncApplication *application = VizoRuze::DataSyncApplication::GetExistingInstance();
    if (!application)
        return;
    if (restart == "plain")
        application->Restart();
    else if (restart == "elevated-start")
        application->RestartElevated(true);
    else if (restart == "elevated-stop")
        application->RestartElevated(false);
    while (hang)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    const std::string restart = TakeProbeVariable("CORSYNC_PROBE_RESTART");
    const bool hang = TakeProbeVariable("CORSYNC_PROBE_HANG_AFTER_RESTART") == "1";
    if (TakeProbeVariable("CORSYNC_PROBE_DECLINE_ELEVATION") == "1")
        Os::SetElevationDeclinedForTesting(true);
    if (const char *wait = std::getenv("CORSYNC_PROBE_PARENT_WAIT_MS")) {
        int milliseconds = 0;
        std::from_chars(wait, wait + std::strlen(wait), milliseconds);
        VizoRuze::TSingleApplication::SetParentWaitForTesting(milliseconds);
    }
    VizoRuze::DataSyncApplication::SetClientFactoryForTesting(
        [restart, hang](auto, auto, auto) -> std::shared_ptr<VizoRuze::IDataSyncClient> {
            // Made while the application object is built: the timer fires once its first event loop
            // runs (without a system tray, that of the critical box).
            if (!restart.empty())
                QTimer::singleShot(0, [restart, hang] { AskForRestart(restart, hang); });
            return std::make_shared<CorTest::IdleEngine>();
        });
    return VizoRuze::RunTrayProgram(argc, argv);
}
