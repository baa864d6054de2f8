#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"
#include "sync/hosted/AuthorizationData.h"

#include <memory>

namespace VizoRuze {

// What the client knows of its sign-in: its registered name, the site it serves, the user's e-mail
// and the authorization it signs in with, which it owns.
class ClientLoginInformation
{
public:
    using Ptr = std::shared_ptr<ClientLoginInformation>;

    // The site of a user who has not chosen one.
    static const TString kDefaultSite;

    ClientLoginInformation();
    ClientLoginInformation(const ClientLoginInformation &) = delete;
    ClientLoginInformation &operator=(const ClientLoginInformation &) = delete;
    ~ClientLoginInformation();

    // Text that is not a JSON object raises (0, 105), naming only the text's length: it holds the
    // secrets. What the text parses into is wiped after reading.
    static Ptr FromJsonText(const TString &text);
    // "clientName" and "siteUri" are required (0, 112); the authorization is "authorization"
    // (tokens, preferred) or "userCredentials", else (0, 155). The record is validated.
    static Ptr FromJson(const JsonHelper::Object &object);
    // Holds the authorization's secrets (never the access token): for secure storage only.
    TString ToJsonText() const;
    JsonHelper::Object ToJson() const;

    const TString &GetClientName() const { return m_clientName; }
    const TString &GetSiteUri() const { return m_siteUri; }
    const TString &GetSiteDisplayName() const { return m_siteDisplayName; }
    const TString &GetUserEmail() const { return m_userEmail; }
    AuthorizationData *GetAuthorization() const { return m_authorization.get(); }
    // A pooled token set whose last rotation was begun and never answered whole: the service may
    // have spent its refresh token without the client seeing the successor. Stored with the set
    // ("rotationUnfinished", only when true), so that every engine of the user reads it.
    bool IsRotationUnfinished() const { return m_rotationUnfinished; }
    void SetRotationUnfinished(bool unfinished) { m_rotationUnfinished = unfinished; }

    // An empty name raises (0, 8).
    void SetClientName(const TString &clientName);
    // An empty URI sets URI and display name to "default"; otherwise the display name follows the
    // URI while it is still "default".
    void SetSiteUri(const TString &siteUri);
    // An empty name takes the site URI.
    void SetSiteDisplayName(const TString &siteDisplayName);
    // An empty address raises (0, 201).
    void SetUserEmail(const TString &userEmail);
    // An empty one raises (0, 155); the old one is destroyed, and so wiped.
    void SetAuthorization(AuthorizationData::Ptr authorization);

    // The site URI is "default" in any letter case.
    bool IsDefaultSite() const;
    // (0, 8) client name, (0, 200) site URI, (0, 201) e-mail, (0, 155) authorization, then the
    // authorization's own validation.
    void Validate() const;

private:
    TString m_clientName;
    TString m_siteUri;
    TString m_siteDisplayName;
    TString m_userEmail;
    AuthorizationData::Ptr m_authorization;
    bool m_rotationUnfinished = false;
};

} // namespace VizoRuze
