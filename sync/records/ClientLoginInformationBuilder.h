#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/SecureString.h"

#include <memory>

namespace VizoRuze {

class ClientLoginInformation;

// Assembles a login record from separately supplied values and decides which kind of
// authorization they make. Secrets not handed on are wiped when the builder goes.
class ClientLoginInformationBuilder
{
public:
    ClientLoginInformationBuilder();
    ClientLoginInformationBuilder(const ClientLoginInformationBuilder &) = delete;
    ClientLoginInformationBuilder &operator=(const ClientLoginInformationBuilder &) = delete;
    ~ClientLoginInformationBuilder();

    // Each raises (0, code) on an empty value: client name 8, site display name 200, e-mail 201.
    ClientLoginInformationBuilder &SetClientName(const TString &clientName);
    ClientLoginInformationBuilder &SetSiteUri(const TString &siteUri);
    ClientLoginInformationBuilder &SetSiteDisplayName(const TString &siteDisplayName);
    ClientLoginInformationBuilder &SetUserEmail(const TString &userEmail);
    // Secrets are taken over, replacing (and so wiping) an earlier one; an empty or missing one
    // raises (0, code): access token 0, authorization id 1, device id 76, refresh token 197, server
    // pod 200, user name 202, password 203.
    ClientLoginInformationBuilder &SetAccessToken(SecureString::Ptr accessToken);
    ClientLoginInformationBuilder &SetAuthorizationId(SecureString::Ptr authorizationId);
    ClientLoginInformationBuilder &SetDeviceId(SecureString::Ptr deviceId);
    ClientLoginInformationBuilder &SetRefreshToken(SecureString::Ptr refreshToken);
    ClientLoginInformationBuilder &SetServerPod(SecureString::Ptr serverPod);
    ClientLoginInformationBuilder &SetUserName(SecureString::Ptr userName);
    ClientLoginInformationBuilder &SetUserPassword(SecureString::Ptr userPassword);
    ClientLoginInformationBuilder &SetUseSSL(bool useSsl);

    // Tokens when device id, authorization id, server pod and refresh token are set and no user
    // name or password; user credentials when both of those are set and no token value; otherwise
    // (20, 155). The secrets used are handed over to the record.
    std::shared_ptr<ClientLoginInformation> Build();

private:
    TString m_clientName;
    TString m_siteUri;
    TString m_siteDisplayName;
    TString m_userEmail;
    SecureString::Ptr m_deviceId;
    SecureString::Ptr m_authorizationId;
    SecureString::Ptr m_refreshToken;
    SecureString::Ptr m_accessToken;
    SecureString::Ptr m_userName;
    SecureString::Ptr m_userPassword;
    SecureString::Ptr m_serverPod;
    bool m_useSsl = false;
};

} // namespace VizoRuze
