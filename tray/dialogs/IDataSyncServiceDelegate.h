#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/SecureString.h"

// How the install-service dialog reaches the user's actions: the account the service runs under,
// and the installation or password update with the typed password, which travels only inside a
// SecureString. Each operation checks the account, shows its own boxes and answers false only when
// the check refused the account (the dialog then stays open for another try).
class IDataSyncServiceDelegate
{
public:
    // The user's name in SAM-compatible form ("domain\user").
    virtual TString GetServiceAccountName() = 0;
    virtual bool InstallService(const VizoRuze::SecureString &password) = 0;
    virtual bool UpdateServicePassword(const VizoRuze::SecureString &password) = 0;

protected:
    ~IDataSyncServiceDelegate() = default;
};
