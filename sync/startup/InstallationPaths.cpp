/*
 * Works out where the client's program lies: beside the running program, or at the path registered
 * for automatic start. The key and then the value are probed first, because OpenKey and
 * GetStringValue raise an exception when their target is missing.
 */
#include "sync/startup/InstallationPaths.h"

#include "sync/startup/ProcessHelpers.h"
#include "sync/startup/RegistryKey.h"

namespace VizoRuze {

namespace {

// The program carries no ".exe" suffix on this system.
const char16_t kClientExecutableName[] = u"CorSyncClient";

} // namespace

TPath GetClientExecutablePath()
{
    return GetExecutableDirectory().Append(TPath(TString(kClientExecutableName)));
}

TPath GetAutoStartExecutablePath()
{
    const RegistryKey user(Os::HKEY_CURRENT_USER);
    if (!user.KeyExists(TString(kAutoStartKey)))
        return GetClientExecutablePath();
    const std::shared_ptr<RegistryKey> key = user.OpenKey(TString(kAutoStartKey));
    // A value of a type other than string passes this test too; GetStringValue then raises
    // RegistryException instead of falling back to the client's program.
    if (!key->ValueExists(TString(kAutoStartValueName)))
        return GetClientExecutablePath();
    TString path;
    key->GetStringValue(TString(kAutoStartValueName), path);
    return TPath(path);
}

} // namespace VizoRuze
