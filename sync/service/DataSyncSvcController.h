#pragma once

#include "platform/corsys/TString.h"
#include "platform/qtservice/QtService.h"

#include <cstdint>

namespace VizoRuze {

// Controls one named instance of the sync service through the service kit and the service manager.
// No operation throws; those that can fail keep a code of why (GetLastErrorCode).
class DataSyncSvcController : public QtServiceBasePrivate
{
public:
    enum ErrorCode : uint32_t {
        NoError = 0,
        LogonFailed = 1,
        AccessDenied = 2,
        PathNotFound = 3,
        AlreadyRunning = 4,
        ServiceDisabled = 5,
        MarkedForDelete = 6,
        OtherError = 7,
    };

    explicit DataSyncSvcController(const TString &instanceName);
    ~DataSyncSvcController() override;

    // Installs the service program under the account (LocalSystem when empty), at demand start or,
    // with the flag, automatic start, and with its restart-on-failure actions. The password goes to
    // the service manager only.
    virtual bool Install(const TString &account, const TString &password, bool startAutomatically);
    virtual bool Uninstall();
    virtual bool IsInstalled();
    virtual bool IsRunning();
    // A started service starts automatically from then on.
    virtual bool Start();
    // Gives up after the kit's bounded wait; the service is at demand start afterwards either way.
    virtual void Stop();
    virtual bool Pause();
    virtual bool Resume();
    virtual bool ChangeCredentials(const TString &account, const TString &password);
    // Points the instance at the service program of this installation.
    virtual bool UpdateBinaryPath();
    virtual uint32_t GetLastErrorCode() const { return m_lastErrorCode; }

    // The code for a service manager error.
    static uint32_t ErrorCodeOf(int systemError);

private:
    TString m_instanceName;
    uint32_t m_lastErrorCode = NoError;
};

} // namespace VizoRuze
