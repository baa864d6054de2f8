/*
 * Carries out service operations on one named instance, partly through the kit's controller and
 * partly through the service manager functions, which take m_instanceName. Start,
 * ChangeCredentials and UpdateBinaryPath clear m_lastErrorCode first and, on failure, set it from
 * the system's last error through ErrorCodeOf; the other operations leave it alone.
 */
#include "sync/service/DataSyncSvcController.h"

#include "platform/os/ProcessApi.h"
#include "platform/os/ServiceControl.h"
#include "sync/service/ServiceManager.h"

namespace VizoRuze {

namespace {

struct ErrorMapping
{
    int systemError;
    uint32_t code;
};

constexpr ErrorMapping kErrorMappings[] = {
    {0, DataSyncSvcController::NoError},
    {Os::ERROR_SERVICE_LOGON_FAILED, DataSyncSvcController::LogonFailed},
    {Os::ERROR_SERVICE_ACCESS_DENIED, DataSyncSvcController::AccessDenied},
    {Os::ERROR_SERVICE_PATH_NOT_FOUND, DataSyncSvcController::PathNotFound},
    {Os::ERROR_SERVICE_ALREADY_RUNNING, DataSyncSvcController::AlreadyRunning},
    {Os::ERROR_SERVICE_DISABLED, DataSyncSvcController::ServiceDisabled},
    {Os::ERROR_SERVICE_MARKED_FOR_DELETE, DataSyncSvcController::MarkedForDelete},
};

} // namespace

DataSyncSvcController::DataSyncSvcController(const TString &instanceName)
    : QtServiceBasePrivate(instanceName.toQString()), m_instanceName(instanceName)
{ }

DataSyncSvcController::~DataSyncSvcController() = default;

uint32_t DataSyncSvcController::ErrorCodeOf(int systemError)
{
    // The first matching row decides, and a system error without a row becomes OtherError.
    for (const ErrorMapping &mapping : kErrorMappings) {
        if (mapping.systemError == systemError)
            return mapping.code;
    }
    return OtherError;
}

bool DataSyncSvcController::Install(const TString &account, const TString &password, bool startAutomatically)
{
    // Has to be set before install(), which takes the startup type from this member. Automatic
    // start is applied afterwards as a separate change.
    startupType = QtServiceController::ManualStartup;
    if (!install(GetServiceBinaryPath().toQString(), account.toQString(), password))
        return false;
    if (startAutomatically)
        ChangeServiceStartupMode(m_instanceName, Os::SERVICE_AUTO_START);
    // The instance exists by now, so the result stays true whatever becomes of the startup mode
    // and failure action changes.
    ChangeServiceFailActions(m_instanceName);
    return true;
}

bool DataSyncSvcController::Uninstall()
{
    return controller.uninstall();
}

bool DataSyncSvcController::IsInstalled()
{
    return controller.isInstalled();
}

bool DataSyncSvcController::IsRunning()
{
    return controller.isRunning();
}

bool DataSyncSvcController::Start()
{
    // Cleared first so that a successful call does not leave the code of an earlier failure
    // behind.
    m_lastErrorCode = NoError;
    if (!controller.start()) {
        // Read straight after the failed call, since a later system call may replace the last
        // error.
        m_lastErrorCode = ErrorCodeOf(Os::GetLastError());
        return false;
    }
    // Reached only after a successful start, so a failed one leaves the startup mode as it was.
    // The result of the change does not affect the return value.
    ChangeServiceStartupMode(m_instanceName, Os::SERVICE_AUTO_START);
    return true;
}

void DataSyncSvcController::Stop()
{
    controller.stop();
    ChangeServiceStartupMode(m_instanceName, Os::SERVICE_DEMAND_START);
}

bool DataSyncSvcController::Pause()
{
    return controller.pause();
}

bool DataSyncSvcController::Resume()
{
    return controller.resume();
}

bool DataSyncSvcController::ChangeCredentials(const TString &account, const TString &password)
{
    m_lastErrorCode = NoError;
    if (ChangeServiceCredential(m_instanceName, account, password))
        return true;
    m_lastErrorCode = ErrorCodeOf(Os::GetLastError());
    return false;
}

bool DataSyncSvcController::UpdateBinaryPath()
{
    m_lastErrorCode = NoError;
    if (ChangeServicePathName(m_instanceName, GetServiceBinaryPath()))
        return true;
    m_lastErrorCode = ErrorCodeOf(Os::GetLastError());
    return false;
}

} // namespace VizoRuze
