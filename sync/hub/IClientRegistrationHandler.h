#pragma once

#include "platform/corsys/TString.h"
#include "platform/corworkgroup/WorkgroupConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class IWebAuthenticationDialog;

namespace VizoRuze {

class AuthorizationData;
class ClientLoginInformation;
class Connection;
class SAMLConnection;
class SiteCollection;

// Everything the tray does to sign a user in, register this machine as the site's sync client, ask
// who is registered, change the stored login, and sign out again. The engine forwards these to its
// registration handler.
class IClientRegistrationHandler
{
public:
    // The sites as the platform lists them (id, display name), the chosen id and display name (in
    // and out), and a string table id naming a problem to show (0 for none); false when cancelled.
    using SiteChooser = std::function<bool(const std::vector<std::pair<TString, TString>> &sites, TString &siteId,
        TString &siteDisplayName, uint32_t messageId)>;
    // Given an empty text, may write a new client name into it; true to try again with it.
    using NameChooser = std::function<bool(TString &clientName)>;
    virtual void RegisterClient(Connection &connection, bool replace) = 0;
    virtual void UnregisterClient() = 0;
    virtual void LogOutAndUnregister() = 0;
    virtual bool IsClientRegistered() = 0;
    virtual bool GetClientRegistrationState(int32_t &authorizationType) = 0;
    virtual void DeleteSavedCookies() = 0;
    virtual void UpdateClientLoginInformation(std::unique_ptr<AuthorizationData> authorization) = 0;
    virtual void CheckSignIn(std::unique_ptr<AuthorizationData> authorization, const TString &siteUri) = 0;
    virtual std::shared_ptr<ClientLoginInformation> GetClientLoginInformation() = 0;
    virtual std::shared_ptr<SiteCollection> GetSites(std::unique_ptr<AuthorizationData> authorization) = 0;
    virtual bool QueryServerAuthenticationMode() = 0;
    virtual std::shared_ptr<SAMLConnection> SignIn(const TString &clientName, const TString &site,
        IWebAuthenticationDialog *dialog, const SiteChooser &siteChooser) = 0;
    virtual std::shared_ptr<SAMLConnection> SignInWithRefreshToken(const TString &clientName,
        const WorkgroupConnection::OnlineCredential &onlineCredential, const NameChooser &nameChooser) = 0;
    virtual ~IClientRegistrationHandler() = default;
};

} // namespace VizoRuze
