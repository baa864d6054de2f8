#pragma once

#include "platform/corsys/TString.h"
#include "sync/service/ServiceInstance.h"

#include <chrono>
#include <cstdint>
#include <functional>

// The service control manager calls the service controller makes directly, and those that act on
// every installed instance of the sync service at once. None throws: each answers whether it
// succeeded and logs its failure.
namespace VizoRuze {

// Every instance's name begins with this; the tray program appends "-" and a per-user identifier.
inline constexpr char16_t kServiceDisplayName[] = u"Corvane Online sync service";

// The service program in the running program's folder, in double quotes.
TString GetServiceBinaryPath();

bool ChangeServiceStartupMode(const TString &instanceName, uint32_t startType);
bool ChangeServicePathName(const TString &instanceName, const TString &binaryPath);
// The password goes to the service manager only; it is never logged.
bool ChangeServiceCredential(const TString &instanceName, const TString &account, const TString &password);
// Three restarts 5000 ms apart, the failure count reset after an hour.
bool ChangeServiceFailActions(const TString &instanceName);

// Called with each instance's name and process id (0 when stopped); answers whether to go on.
using ServiceInstanceCallback = std::function<bool(const TString &instanceName, uint32_t processId)>;
// The services in the state (SERVICE_ACTIVE, SERVICE_INACTIVE, SERVICE_STATE_ALL) whose names begin
// with the service display name in any letter case; false when the manager cannot be asked.
bool EnumerateServiceInstances(const ServiceInstanceCallback &callback, uint32_t serviceState);
// Clears the list, then adds each running instance.
bool GetRunningServiceInstances(ServiceInstanceList &instances);
bool StopAllServiceInstances();
// Stops each running instance, waits a moment for it to go, and uninstalls every instance.
bool UninstallAllServiceInstances();
// Points every instance at the service program of this installation.
bool UpdateAllServiceInstancesBinaryPath();

// Test seam: the wait after stopping an instance before it is uninstalled (500 ms).
void SetUninstallPauseForTesting(std::chrono::milliseconds pause);

} // namespace VizoRuze
