#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The service control manager the client expects of Windows: a table of installed services in one
// private file (mode 0600) beside the machine's registry file, shared by every process of the user
// under its file lock. A started service is a real child process, spawned from the argument vector
// of its binary path (never through a shell) as the current user: an account is only recorded and
// a password is never kept. Stop sends SIGTERM, pause SIGSTOP, continue SIGCONT, each only to the
// process the manager started (its start time is checked, so a reused process id is never hit).
// Failures answer false (or null) with the Windows code as the calling thread's last error.
namespace Os {

using SC_HANDLE = void *;

constexpr uint32_t SC_MANAGER_CONNECT = 0x1;
constexpr uint32_t SC_MANAGER_CREATE_SERVICE = 0x2;
constexpr uint32_t SC_MANAGER_ENUMERATE_SERVICE = 0x4;
constexpr uint32_t SC_MANAGER_ALL_ACCESS = 0xF003F;

constexpr uint32_t SERVICE_QUERY_CONFIG = 0x1;
constexpr uint32_t SERVICE_CHANGE_CONFIG = 0x2;
constexpr uint32_t SERVICE_QUERY_STATUS = 0x4;
constexpr uint32_t SERVICE_START = 0x10;
constexpr uint32_t SERVICE_STOP = 0x20;
constexpr uint32_t SERVICE_PAUSE_CONTINUE = 0x40;
constexpr uint32_t SERVICE_DELETE = 0x10000;
constexpr uint32_t SERVICE_ALL_ACCESS = 0xF01FF;

constexpr uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr uint32_t SERVICE_INTERACTIVE_PROCESS = 0x100;
constexpr uint32_t SERVICE_WIN32 = 0x30;
constexpr uint32_t SERVICE_AUTO_START = 2;
constexpr uint32_t SERVICE_DEMAND_START = 3;
constexpr uint32_t SERVICE_DISABLED = 4;
constexpr uint32_t SERVICE_ERROR_NORMAL = 1;
constexpr uint32_t SERVICE_NO_CHANGE = 0xFFFFFFFF;

constexpr uint32_t SERVICE_STOPPED = 1;
constexpr uint32_t SERVICE_STOP_PENDING = 3;
constexpr uint32_t SERVICE_RUNNING = 4;
constexpr uint32_t SERVICE_PAUSED = 7;

constexpr uint32_t SERVICE_CONTROL_STOP = 1;
constexpr uint32_t SERVICE_CONTROL_PAUSE = 2;
constexpr uint32_t SERVICE_CONTROL_CONTINUE = 3;

constexpr uint32_t SERVICE_ACTIVE = 1;
constexpr uint32_t SERVICE_INACTIVE = 2;
constexpr uint32_t SERVICE_STATE_ALL = 3;

constexpr uint32_t SERVICE_CONFIG_FAILURE_ACTIONS = 2;
constexpr uint32_t SC_ACTION_NONE = 0;
constexpr uint32_t SC_ACTION_RESTART = 1;

constexpr int ERROR_SERVICE_FILE_NOT_FOUND = 2;
constexpr int ERROR_SERVICE_PATH_NOT_FOUND = 3;
constexpr int ERROR_SERVICE_ACCESS_DENIED = 5;
constexpr int ERROR_SERVICE_INVALID_HANDLE = 6;
constexpr int ERROR_SERVICE_INVALID_PARAMETER = 87;
constexpr int ERROR_SERVICE_INVALID_NAME = 123;
constexpr int ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr int ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr int ERROR_SERVICE_DISABLED = 1058;
constexpr int ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr int ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr int ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr int ERROR_SERVICE_LOGON_FAILED = 1069;
constexpr int ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr int ERROR_SERVICE_EXISTS = 1073;
constexpr int ERROR_SERVICE_DATABASE_DAMAGED = 1009;
// A change that would grow the table's file past what is read back.
constexpr int ERROR_SERVICE_NOT_ENOUGH_QUOTA = 1816;

struct SERVICE_STATUS
{
    uint32_t serviceType = 0;
    uint32_t currentState = 0;
    uint32_t controlsAccepted = 0;
    uint32_t win32ExitCode = 0;
    uint32_t serviceSpecificExitCode = 0;
    uint32_t checkPoint = 0;
    uint32_t waitHint = 0;
};

struct SC_ACTION
{
    uint32_t type = SC_ACTION_NONE;
    uint32_t delay = 0;
};

// ChangeServiceConfig2's failure actions; rebootMessage and command are kept as given.
struct SERVICE_FAILURE_ACTIONS
{
    uint32_t resetPeriod = 0;
    const char16_t *rebootMessage = nullptr;
    const char16_t *command = nullptr;
    uint32_t actionCount = 0;
    const SC_ACTION *actions = nullptr;
};

// What QueryServiceConfig answers: the recorded configuration, failure actions included.
struct ServiceConfiguration
{
    uint32_t serviceType = 0;
    uint32_t startType = 0;
    uint32_t errorControl = 0;
    TString binaryPath;
    TString account;
    TString displayName;
    uint32_t resetPeriod = 0;
    std::vector<SC_ACTION> failureActions;
};

// One record of EnumServicesStatusEx: names, status and the process id (0 when stopped). The buffer
// sizing of the Windows call has no use here: the records come in a vector.
struct ENUM_SERVICE_STATUS_PROCESS
{
    TString serviceName;
    TString displayName;
    SERVICE_STATUS status;
    uint32_t processId = 0;
};

// The machine name and database must be null (the local, active one).
SC_HANDLE OpenSCManager(const char16_t *machineName, const char16_t *databaseName, uint32_t access);
SC_HANDLE OpenService(SC_HANDLE manager, const TString &serviceName, uint32_t access);
// The password is accepted as the call takes one and then dropped: the child runs as the current
// user, so nothing needs it, and a table file is no place for it.
SC_HANDLE CreateService(SC_HANDLE manager, const TString &serviceName, const TString &displayName, uint32_t access,
    uint32_t serviceType, uint32_t startType, uint32_t errorControl, const TString &binaryPath, const TString *account,
    const TString *password);
bool CloseServiceHandle(SC_HANDLE handle);

// Closes a manager or service handle at the end of the scope, keeping the last error that a failing
// call left for the caller to read.
class SmartSvcHandle
{
public:
    explicit SmartSvcHandle(SC_HANDLE handle) : m_handle(handle) { }
    ~SmartSvcHandle();
    SmartSvcHandle(const SmartSvcHandle &) = delete;
    SmartSvcHandle &operator=(const SmartSvcHandle &) = delete;

    SC_HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    SC_HANDLE m_handle;
};
// A running service is marked for delete and goes once it has stopped.
bool DeleteService(SC_HANDLE service);
// The binary path is a program (in double quotes when it holds blanks) and blank-separated
// arguments; the given arguments follow those.
bool StartService(SC_HANDLE service, const std::vector<TString> &arguments);
bool ControlService(SC_HANDLE service, uint32_t control, SERVICE_STATUS *status);
bool QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS *status);
// SERVICE_NO_CHANGE and null pointers leave a field as it is; the password is dropped as in
// CreateService.
bool ChangeServiceConfig(SC_HANDLE service, uint32_t serviceType, uint32_t startType, uint32_t errorControl,
    const TString *binaryPath, const TString *account, const TString *password, const TString *displayName);
// Only SERVICE_CONFIG_FAILURE_ACTIONS.
bool ChangeServiceConfig2(SC_HANDLE service, uint32_t infoLevel, const void *info);
bool QueryServiceConfig(SC_HANDLE service, ServiceConfiguration *configuration);
// The services of the type and state, in the order they were created.
bool EnumServicesStatusEx(
    SC_HANDLE manager, uint32_t serviceType, uint32_t serviceState, std::vector<ENUM_SERVICE_STATUS_PROCESS> *services);

// The file that holds the table.
std::string GetServiceTableFile();

// Test seam: asked before each call on a named service (the call's name such as "StartService" and
// the service's name); a code other than 0 makes the call fail with it. An empty hook removes it.
using ServiceFailureHook = std::function<int(const char *call, const TString &serviceName)>;
void SetServiceFailureForTesting(ServiceFailureHook hook);

} // namespace Os
