#pragma once

#include "sync/hosted/AuthorizationData.h"

namespace VizoRuze {

// A user name and a password: the sign-in of a user's own account, or a database's credentials.
class UserCredentials final : public AuthorizationData
{
public:
    UserCredentials();
    // Takes both over without validating them; a null one counts as empty.
    UserCredentials(SecureString::Ptr userName, SecureString::Ptr password);
    ~UserCredentials() override;

    static std::unique_ptr<UserCredentials> MakeEmpty();
    static std::unique_ptr<UserCredentials> MakeUnique(SecureString::Ptr userName, SecureString::Ptr password);
    static AuthorizationData::Ptr Create(SecureString::Ptr userName, SecureString::Ptr password);
    // "userName" and "userPassword" are required (0, 112); the result is not validated.
    static std::unique_ptr<UserCredentials> FromJson(const JsonHelper::Object &object);

    const SecureString &GetUserName() const { return *m_userName; }
    const SecureString &GetPassword() const { return *m_password; }
    // An empty value raises (0, 202) or (0, 203); the field keeps its value then.
    void SetUserName(SecureString::Ptr userName);
    void SetPassword(SecureString::Ptr password);

    TString GetIdentity() const override;
    TYPE GetType() const override { return USER_CREDENTIALS; }
    const SecureString *GetField(FIELD field) const override;
    void SetField(FIELD field, SecureString::Ptr value) override;
    bool GetUseSsl() const override { return false; }
    void SetUseSsl(bool) override { }
    void ClearSecret() override;
    void Validate() const override;
    // Base64 of user name, ":" and password.
    TString GetAuthorizationValue() const override;
    AuthorizationData::Ptr Clone() const override;
    JsonHelper::Object ToJson() const override;

private:
    SecureString::Ptr m_userName;
    SecureString::Ptr m_password;
};

} // namespace VizoRuze
