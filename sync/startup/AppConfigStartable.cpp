/*
 * Sets up the process-wide AppConfig, then the default converter, the persisted settings and the
 * repository. One atomic flag guards the AppConfig part, so code that needs it early can call it
 * ahead of Start, which then passes over it.
 */
#include "sync/startup/AppConfigStartable.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/TSystem.h"
#include "sync/startup/StartupFunctions.h"
#include "sync/startup/TStartup.h"

#include <atomic>

namespace VizoRuze {

namespace {

std::atomic<bool> s_appConfigInitialized{false};

} // namespace

void AppConfigStartable::InitializeAppConfig()
{
    // The exchange sets the flag and returns its old value in one step, so among racing callers
    // just one goes on to the setters.
    if (s_appConfigInitialized.exchange(true))
        return;
    AppConfig &config = AppConfig::GetInstance();
    config.SetBuildType(1);
    config.SetTestMode(false);
    // The support folder lies three levels above the program's folder.
    config.SetCorvaneSupportPath(GetModuleDirectory(nullptr).Append(TPath(u"../../../corvane-support")));
    config.SetUseProxyCredential(true);
    config.SetIsInteractive(false);
    // The start-up arguments replace them later.
    config.SetAppOptions(AppOptions::Map());
}

void AppConfigStartable::ResetForTesting()
{
    s_appConfigInitialized = false;
}

void AppConfigStartable::Start()
{
    // InitializeRepository reads both AppConfig and the persisted settings, so it has to come
    // after the steps that configure them.
    InitializeAppConfig();
    TStartup::FixDefaultConverter();
    ConfigureCoreSettings();
    TStartup::InitializeRepository();
}

} // namespace VizoRuze
