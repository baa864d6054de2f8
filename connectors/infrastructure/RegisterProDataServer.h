#pragma once

#include "platform/cormixins/RegisterDataSources.h"

// The registrar of the connectors compiled into the program: installed once as the platform's
// extra data sources, so that every platform registration that runs after it registers them too.
class RegisterProDataServer : public RegisterDataSources
{
public:
    // The first call installs the registrar; every call registers the drivers' capability options.
    // Returns its argument.
    static int Install(int value);
    // The capability options of the drivers the program's connectors use.
    static void RegisterDriverOptions();
    // How often the program's connectors have been registered with the platform (diagnostics).
    static int GetRegistrationCount();

protected:
    void RegisterAll() override;
};
