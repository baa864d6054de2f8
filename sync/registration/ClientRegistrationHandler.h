#pragma once

#include "sync/hub/IClientRegistrationHandler.h"

#include <memory>
#include <mutex>

namespace VizoRuze {

class ConnectionHandler;
class RemoteAgentProxy;
class SecureStorage;

// The engine's registration of this machine as a site's sync client: sign-in through the
// connection handler, the registration calls through the remote agent proxy, and the stored login
// in secure storage (a stored login means a registered client).
class ClientRegistrationHandler : public IClientRegistrationHandler
{
public:
    ClientRegistrationHandler(
        std::shared_ptr<ConnectionHandler> connectionHandler, std::shared_ptr<RemoteAgentProxy> remoteAgentProxy);
    ~ClientRegistrationHandler() override;
    ClientRegistrationHandler(const ClientRegistrationHandler &) = delete;
    ClientRegistrationHandler &operator=(const ClientRegistrationHandler &) = delete;

    void RegisterClient(Connection &connection, bool replace) override;
    void UnregisterClient() override;
    void LogOutAndUnregister() override;
    bool IsClientRegistered() override;
    bool GetClientRegistrationState(int32_t &authorizationType) override;
    void DeleteSavedCookies() override;
    void UpdateClientLoginInformation(std::unique_ptr<AuthorizationData> authorization) override;
    void CheckSignIn(std::unique_ptr<AuthorizationData> authorization, const TString &siteUri) override;
    std::shared_ptr<ClientLoginInformation> GetClientLoginInformation() override;
    std::shared_ptr<SiteCollection> GetSites(std::unique_ptr<AuthorizationData> authorization) override;
    bool QueryServerAuthenticationMode() override;
    std::shared_ptr<SAMLConnection> SignIn(const TString &clientName, const TString &site,
        IWebAuthenticationDialog *dialog, const SiteChooser &siteChooser) override;
    std::shared_ptr<SAMLConnection> SignInWithRefreshToken(const TString &clientName,
        const WorkgroupConnection::OnlineCredential &onlineCredential, const NameChooser &nameChooser) override;

    // The program's display name, whose saved cookies sign-out deletes.
    static const TString kDisplayName;

private:
    [[noreturn]] void RaiseAlreadyRegistered() const;

    std::recursive_mutex m_mutex;
    std::shared_ptr<ConnectionHandler> m_connectionHandler;
    std::shared_ptr<SecureStorage> m_secureStorage;
    std::shared_ptr<RemoteAgentProxy> m_remoteAgentProxy;
};

} // namespace VizoRuze
