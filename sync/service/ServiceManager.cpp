/*
 * Changes the configuration of sync service instances and runs operations over all that are
 * installed or active. The single-instance functions supply a lambda to ChangeConfiguration, which
 * opens the handles, runs it and logs a failure. The functions for several instances supply a
 * callback to EnumerateServiceInstances, which picks the instances by name prefix; those that stop
 * or uninstall do so through a DataSyncSvcController made for each name.
 */
#include "sync/service/ServiceManager.h"

#include "platform/corcore/TSystem.h"
#include "platform/corsys/TFormatString.h"
#include "platform/os/ProcessApi.h"
#include "platform/os/ServiceControl.h"
#include "sync/core/Logger.h"
#include "sync/service/DataSyncSvcController.h"

#include <atomic>
#include <thread>

namespace VizoRuze {

namespace {

// The program carries no ".exe" suffix on this system.
const char16_t kServiceProgramName[] = u"CorSyncSvc";
const char16_t kContextPrefix[] = u"`anonymous-namespace'::";
// Reset period of the failure count: one hour. The restarts themselves each wait 5 seconds.
constexpr uint32_t kResetPeriodSeconds = 3600;
constexpr uint32_t kRestartDelayMilliseconds = 5000;
constexpr int kRestartCount = 3;
// Wait between stopping and uninstalling an instance. It is atomic because
// SetUninstallPauseForTesting may change it while another thread reads it.
std::atomic<long long> g_uninstallPauseMilliseconds{500};

TString ErrorText(const TString &context, const char16_t *call)
{
    // Reads the last error itself, so it has to be called before any other system call can replace
    // the value. A result looks like "`anonymous-namespace'::ChangeServicePathName failed in
    // OpenService(): error=5".
    return TFormatString(TString(u"%1 failed in %2: error=%3")).arg(context).arg(call).arg(Os::GetLastError());
}

// Opens the manager and the instance for a change and runs it; a failure is logged with the call
// that failed.
bool ChangeConfiguration(const char16_t *function, const TString &instanceName,
    const std::function<bool(Os::SC_HANDLE service)> &change, uint32_t serviceAccess = Os::SERVICE_CHANGE_CONFIG,
    const char16_t *changeCall = u"ChangeServiceConfig()")
{
    const TString context = TString(kContextPrefix) + function;
    TString errorText;
    bool result = false;
    {
        // Each step runs only if the one before succeeded, and the text names the first that
        // failed. It is built while the handles are still open, as closing them could replace the
        // last error; logging waits until both are closed.
        Os::SmartSvcHandle manager(Os::OpenSCManager(nullptr, nullptr, Os::SC_MANAGER_ALL_ACCESS));
        if (!manager) {
            errorText = ErrorText(context, u"OpenSCManager()");
        } else if (Os::SmartSvcHandle service(Os::OpenService(manager.Get(), instanceName, serviceAccess)); !service) {
            errorText = ErrorText(context, u"OpenService()");
        } else if (!change(service.Get())) {
            errorText = ErrorText(context, changeCall);
        } else {
            result = true;
        }
    }
    if (!result)
        Logger::LogError(errorText);
    return result;
}

} // namespace

TString GetServiceBinaryPath()
{
    // The quotes keep a path with spaces together as one program name when the service manager
    // reads it as a command line.
    return TString(u"\"") + (ExecutablePath() / TPath(kServiceProgramName)).String() + u"\"";
}

bool ChangeServiceStartupMode(const TString &instanceName, uint32_t startType)
{
    return ChangeConfiguration(u"ChangeServiceStartupMode", instanceName, [startType](Os::SC_HANDLE service) {
        // SERVICE_NO_CHANGE and the null pointers leave the other settings as they are, so only
        // the start type changes.
        return Os::ChangeServiceConfig(
            service, Os::SERVICE_NO_CHANGE, startType, Os::SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, nullptr);
    });
}

bool ChangeServicePathName(const TString &instanceName, const TString &binaryPath)
{
    // Capturing by reference is fine here because ChangeConfiguration runs the lambda before it
    // returns.
    return ChangeConfiguration(u"ChangeServicePathName", instanceName, [&binaryPath](Os::SC_HANDLE service) {
        return Os::ChangeServiceConfig(service, Os::SERVICE_NO_CHANGE, Os::SERVICE_NO_CHANGE, Os::SERVICE_NO_CHANGE,
            &binaryPath, nullptr, nullptr, nullptr);
    });
}

bool ChangeServiceCredential(const TString &instanceName, const TString &account, const TString &password)
{
    return ChangeConfiguration(u"ChangeServiceCredential", instanceName, [&](Os::SC_HANDLE service) {
        // Account and password are handed over in one call, so the service is not left with the
        // new account and the old password between two changes.
        return Os::ChangeServiceConfig(service, Os::SERVICE_NO_CHANGE, Os::SERVICE_NO_CHANGE, Os::SERVICE_NO_CHANGE,
            nullptr, &account, &password, nullptr);
    });
}

bool ChangeServiceFailActions(const TString &instanceName)
{
    return ChangeConfiguration(
        u"ChangeServiceFailActions", instanceName,
        [](Os::SC_HANDLE service) {
            // kRestartCount sizes the array and is also passed as actionCount; the two must agree,
            // or the call would read past the array or miss entries. The array is local and has to
            // live until ChangeServiceConfig2 returns.
            Os::SC_ACTION actions[kRestartCount];
            for (Os::SC_ACTION &action : actions)
                action = Os::SC_ACTION{Os::SC_ACTION_RESTART, kRestartDelayMilliseconds};
            Os::SERVICE_FAILURE_ACTIONS failureActions;
            failureActions.resetPeriod = kResetPeriodSeconds;
            failureActions.actionCount = kRestartCount;
            failureActions.actions = actions;
            return Os::ChangeServiceConfig2(service, Os::SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions);
        },
        // The service is opened with the value of the manager's full access, as the installer always has.
        Os::SC_MANAGER_ALL_ACCESS, u"ChangeServiceConfig2()");
}

bool EnumerateServiceInstances(const ServiceInstanceCallback &callback, uint32_t serviceState)
{
    // The list is fetched in full and the manager closed before the first callback runs. Callbacks
    // can therefore open the manager themselves and stop or remove services without disturbing the
    // loop.
    std::vector<Os::ENUM_SERVICE_STATUS_PROCESS> services;
    {
        Os::SmartSvcHandle manager(
            Os::OpenSCManager(nullptr, nullptr, Os::SC_MANAGER_CONNECT | Os::SC_MANAGER_ENUMERATE_SERVICE));
        if (!manager) {
            Logger::LogError(ErrorText(TString(kContextPrefix) + u"EnumerateServiceInstances", u"OpenSCManager()"));
            return false;
        }
        if (!Os::EnumServicesStatusEx(manager.Get(), Os::SERVICE_WIN32, serviceState, &services)) {
            Logger::LogError(
                ErrorText(TString(kContextPrefix) + u"EnumerateServiceInstances", u"EnumServicesStatusEx()"));
            return false;
        }
    }
    const TString prefix(kServiceDisplayName);
    for (const Os::ENUM_SERVICE_STATUS_PROCESS &service : services) {
        // Compares the start of the service name, ignoring case, so every service whose name
        // begins with this text is taken for an instance.
        if (!service.serviceName.startsWith(prefix, TString::CaseInsensitive))
            continue;
        // A callback ends the loop by returning false; that is not counted as a failure.
        if (!callback(service.serviceName, service.processId))
            break;
    }
    // True says that the services could be listed, not that the callbacks' work succeeded.
    return true;
}

bool GetRunningServiceInstances(ServiceInstanceList &instances)
{
    // Emptied first, so after a failed listing the caller finds no instances rather than those of
    // an earlier call.
    instances.clear();
    return EnumerateServiceInstances(
        [&instances](const TString &instanceName, uint32_t processId) {
            instances.push_back(std::make_shared<ServiceInstance>(processId, instanceName));
            return true;
        },
        Os::SERVICE_ACTIVE);
}

bool StopAllServiceInstances()
{
    return EnumerateServiceInstances(
        [](const TString &instanceName, uint32_t) {
            Logger::LogInfo(TFormatString(TString(u"Stopping service instance: %1")).arg(instanceName));
            // Stop reports no result, so an instance that did not stop shows neither here nor in
            // the return value, and the loop goes on to the next.
            DataSyncSvcController(instanceName).Stop();
            return true;
        },
        Os::SERVICE_ACTIVE);
}

bool UninstallAllServiceInstances()
{
    return EnumerateServiceInstances(
        [](const TString &instanceName, uint32_t) {
            Logger::LogInfo(TFormatString(TString(u"Uninstalling service instance: %1")).arg(instanceName));
            DataSyncSvcController controller(instanceName);
            // The state is asked for each instance because the listing below includes stopped
            // ones. Only an instance that was running is stopped and given the pause before it is
            // removed.
            if (controller.IsRunning()) {
                controller.Stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(g_uninstallPauseMilliseconds.load()));
            }
            controller.Uninstall();
            return true;
        },
        Os::SERVICE_STATE_ALL);
}

bool UpdateAllServiceInstancesBinaryPath()
{
    // Worked out once, as every instance is pointed at the same program.
    const TString binaryPath = GetServiceBinaryPath();
    return EnumerateServiceInstances(
        [&binaryPath](const TString &instanceName, uint32_t) {
            // A failure is logged and the loop goes on, so one instance that cannot be changed
            // does not keep the others on their old path.
            if (ChangeServicePathName(instanceName, binaryPath)) {
                Logger::LogInfo(
                    TFormatString(TString(u"Updated service instance binary pathname: %1")).arg(instanceName));
            } else {
                Logger::LogInfo(
                    TFormatString(TString(u"Failed to update service instance binary pathname: %1, error=%2"))
                        .arg(instanceName)
                        .arg(Os::GetLastError()));
            }
            return true;
        },
        Os::SERVICE_STATE_ALL);
}

void SetUninstallPauseForTesting(std::chrono::milliseconds pause)
{
    // Holds for the whole process and stays in force until it is set again; the default is 500 ms.
    g_uninstallPauseMilliseconds = pause.count();
}

} // namespace VizoRuze
