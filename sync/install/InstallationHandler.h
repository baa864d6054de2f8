#pragma once

#include "platform/corsys/TPath.h"
#include "sync/install/IInstallationHandler.h"

#include <memory>

namespace VizoRuze {

class IClientRegistrationHandler;
class RegistryKey;

// Writes the product's registry keys, the automatic-start value and the installation file, and
// stops, starts, uninstalls and re-points the service instances. Every step goes to the log and to
// the standard output, so that an installer running the program sees the progress.
class InstallationHandler : public IInstallationHandler
{
public:
    // The registration handler forces the log-out of an uninstallation.
    explicit InstallationHandler(std::shared_ptr<IClientRegistrationHandler> registrationHandler);
    ~InstallationHandler() override;
    InstallationHandler(const InstallationHandler &) = delete;
    InstallationHandler &operator=(const InstallationHandler &) = delete;

    bool PreInstall() override;
    void PostInstall() override;
    // Not elevated: (0, 74); registry failures raise RegistryException.
    bool Install() override;
    // Runs every step; when any failed, (19, 148) with all their texts.
    void Uninstall() override;
    bool PreUpgrade() override;
    void PostUpgrade() override;
    // Registers the client's program in the current user's Run key, creating the key when missing.
    void EnableAutoStart() override;
    // Removes the Run value when the key and the value exist.
    void DisableAutoStart() override;

    // Whether the Run value exists; the opened Run key is handed out. With log set, says why not.
    bool IsAutoStartEnabled(std::shared_ptr<RegistryKey> &key, bool log) const;

private:
    // Automatic start is registered with the path of this client's program.
    bool IsAutoStartRegisteredForThisClient() const;

    std::shared_ptr<IClientRegistrationHandler> m_registrationHandler;
    TPath m_clientExecutablePath;
};

} // namespace VizoRuze
