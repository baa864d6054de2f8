#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <vector>

// An object of the server (a data source, a project, a user) by name and identifier.
class WorkgroupObject : public RefCntObject
{
public:
    ~WorkgroupObject() override = default;

    const TString &GetName() const { return m_name; }
    void SetName(const TString &name) { m_name = name; }
    // The server's identifier; empty for objects it names none for.
    const TString &GetID() const { return m_id; }
    void SetID(const TString &id) { m_id = id; }

private:
    TString m_name;
    TString m_id;
};

// The signed-in user and the site the session is on.
class WorkgroupUser : public WorkgroupObject
{
public:
    const TString &GetEmail() const { return m_email; }
    const TString &GetSiteNamespace() const { return m_siteNamespace; }
    const TString &GetSiteDisplayName() const { return m_siteDisplayName; }
    void SetEmail(const TString &email) { m_email = email; }
    void SetSite(const TString &siteNamespace, const TString &siteDisplayName)
    {
        m_siteNamespace = siteNamespace;
        m_siteDisplayName = siteDisplayName;
    }

private:
    TString m_email;
    TString m_siteNamespace;
    TString m_siteDisplayName;
};

// What the server says about signing in: the authentication types it offers and the one asked for.
class WorkgroupAuthInfo
{
public:
    int getCurrAuth() const { return m_currentAuthentication; }
    void setCurrAuth(int type) { m_currentAuthentication = type; }
    const std::vector<int> &getAuthTypes() const { return m_authenticationTypes; }
    void setAuthTypes(std::vector<int> types) { m_authenticationTypes = std::move(types); }
    bool IsRefreshTokenEnabled() const { return m_refreshTokensEnabled; }
    void SetRefreshTokenEnabled(bool enabled) { m_refreshTokensEnabled = enabled; }
    bool IsSiteListAvailable() const { return m_siteListAvailable; }
    void SetSiteListAvailable(bool available) { m_siteListAvailable = available; }

private:
    int m_currentAuthentication = 0;
    std::vector<int> m_authenticationTypes;
    bool m_refreshTokensEnabled = false;
    bool m_siteListAvailable = false;
};

// A user name, a password and the site to sign in to. The password is wiped with the object.
class WorkgroupCredentials
{
public:
    WorkgroupCredentials() = default;
    WorkgroupCredentials(const TString &userName, const TString &password, const TString &site = TString());
    WorkgroupCredentials(const WorkgroupCredentials &other) = default;
    WorkgroupCredentials &operator=(const WorkgroupCredentials &other) = default;
    ~WorkgroupCredentials();

    const TString &getUserName() const { return m_userName; }
    const TString &getPassword() const { return m_password; }
    const TString &getSite() const { return m_site; }
    void setSite(const TString &site) { m_site = site; }

private:
    TString m_userName;
    TString m_password;
    TString m_site;
};

// The platform's URL numbers.
enum class WorkgroupURL { SiteList = 54 };

struct WorkgroupUrlSpec
{
    TString url; // empty when the server offers nothing at that address
};

// Who a token is for, and whether the server is reached over TLS; the values are the platform's.
enum class AuthTarget { Default = 0, SyncClient = 1 };
enum class UseSSL { No = 0, Yes = 1 };

// Shows no dialog: a connection with this authenticator signs in with what it is given only.
class WorkgroupAuthenticator
{
public:
    virtual ~WorkgroupAuthenticator() = default;
    virtual bool CanShowDialog() const = 0;
};

class NoDlgWorkgroupAuthenticator : public WorkgroupAuthenticator
{
public:
    bool CanShowDialog() const override { return false; }
};
