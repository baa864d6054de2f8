#pragma once

#include "platform/cordata/DataConnectionOption.h"
#include "platform/cormixins/RegisterDataSources.h"

// The registrar of the connectors compiled into the program: installed once as the platform's
// extra data sources, so that every platform registration that runs after it registers them too.
class RegisterProDataServer : public RegisterDataSources
{
public:
    // The first call installs the registrar; every call registers the drivers' capability options.
    // Returns its argument.
    static int Install(int value);
    // The connectors' named options: what their drivers can do and their process-wide switches.
    static void RegisterDriverOptions();
    // Enters one option (a null setter makes it read-only). A name entered before is replaced and a
    // warning logged, as for every option on a second Install.
    static void RegisterOption(
        const TString &name, DataConnectionOption::Setter setter, DataConnectionOption::Getter getter);
    // How often the program's connectors have been registered with the platform (diagnostics).
    static int GetRegistrationCount();

protected:
    void RegisterAll() override;
};
