/*
 * Gives test doubles neutral answers for the registration calls of an engine interface: actions do
 * nothing, queries say false or return null. The interface is a template parameter so that the
 * same bodies serve the base handler interface and a wider one derived from it, whose added
 * operations the deriving class still has to supply. No state is kept, so RegisterClient does not
 * change what IsClientRegistered answers.
 */
#pragma once

#include "sync/hub/IClientRegistrationHandler.h"

#include <memory>

namespace CorTest {

// The registration operations of an engine interface (IClientRegistrationHandler or one derived
// from it), each doing nothing: a test overrides only those it watches.
template<typename Interface>
class IdleRegistration : public Interface
{
public:
    using SiteChooser = VizoRuze::IClientRegistrationHandler::SiteChooser;
    using NameChooser = VizoRuze::IClientRegistrationHandler::NameChooser;

    void RegisterClient(VizoRuze::Connection &, bool) override { }
    void UnregisterClient() override { }
    void LogOutAndUnregister() override { }
    bool IsClientRegistered() override { return false; }
    // The out parameter is left unwritten.
    bool GetClientRegistrationState(int32_t &) override { return false; }
    void DeleteSavedCookies() override { }
    // The data arrives in a unique_ptr by value, so it is destroyed with the call although nothing
    // reads it.
    void UpdateClientLoginInformation(std::unique_ptr<VizoRuze::AuthorizationData>) override { }
    void CheckSignIn(std::unique_ptr<VizoRuze::AuthorizationData>, const TString &) override { }
    std::shared_ptr<VizoRuze::ClientLoginInformation> GetClientLoginInformation() override { return nullptr; }
    std::shared_ptr<VizoRuze::SiteCollection> GetSites(std::unique_ptr<VizoRuze::AuthorizationData>) override
    {
        return nullptr;
    }
    bool QueryServerAuthenticationMode() override { return false; }
    std::shared_ptr<VizoRuze::SAMLConnection> SignIn(
        const TString &, const TString &, IWebAuthenticationDialog *, const SiteChooser &) override
    {
        return nullptr;
    }
    std::shared_ptr<VizoRuze::SAMLConnection> SignInWithRefreshToken(
        const TString &, const WorkgroupConnection::OnlineCredential &, const NameChooser &) override
    {
        return nullptr;
    }
};

} // namespace CorTest
