/*
 * Gathers small start-up steps, each a single call into the platform libraries, so that components
 * need not include the platform headers themselves.
 */
#include "sync/startup/StartupFunctions.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/PlatformStartup.h"
#include "platform/corcore/ProcessContext.h"
#include "platform/corcore/TApplication.h"
#include "platform/corcore/TSettings.h"
#include "platform/cordata/DataConnectionCustomization.h"
#include "platform/cordoc/ExtSvcConfig.h"

namespace VizoRuze {

// The leading :: in the body selects the platform's global function. Without it the name would
// resolve to this function, which would call itself without end. The same holds for
// DeinitializeAssertHooks.
void InitializeAssertHooks(bool interactive)
{
    ::InitializeAssertHooks(interactive);
}

void DeinitializeAssertHooks()
{
    ::DeinitializeAssertHooks();
}

void LoadDataConnectionCustomizations()
{
    DataConnectionCustomization::LoadCustomizationFiles();
}

void SetDefaultExtSvcConfig()
{
    ProcessContext::GetMutable().SetExtSvcConfig(RefCntPtr<ExtSvcConfig>(new ExtSvcConfig()));
}

void ConfigureCoreSettings()
{
    TSettings::Configure(TString(TApplication::ORGANIZATION), AppConfig::GetAppTitle(0), GetAppProductVersion(false));
}

} // namespace VizoRuze
