#pragma once

namespace VizoRuze {

// What the installer and the engine ask of the installed product: the steps around an
// installation, an upgrade and an uninstallation, and the client's automatic start.
class IInstallationHandler
{
public:
    // Runs PreUpgrade.
    virtual bool PreInstall() = 0;
    // Runs PostUpgrade.
    virtual void PostInstall() = 0;
    virtual bool Install() = 0;
    virtual void Uninstall() = 0;
    virtual bool PreUpgrade() = 0;
    virtual void PostUpgrade() = 0;
    virtual void EnableAutoStart() = 0;
    virtual void DisableAutoStart() = 0;
    virtual ~IInstallationHandler() = default;
};

} // namespace VizoRuze
