#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"
#include "sync/core/SecureString.h"

#include <memory>

namespace VizoRuze {

// How the client signs in to the hosted service or a database: user credentials or the token set
// the service issued. Every secret lives in an owned SecureString.
class AuthorizationData
{
public:
    using Ptr = std::unique_ptr<AuthorizationData>;

    enum TYPE { AUTHORIZATION_TOKENS = 0, USER_CREDENTIALS = 1 };
    // One numbering for both kinds.
    enum FIELD {
        USER_NAME = 0,
        USER_PASSWORD = 1,
        AUTHORIZATION_ID = 2,
        DEVICE_ID = 3,
        REFRESH_TOKEN = 4,
        ACCESS_TOKEN = 5,
        SERVER_POD = 6,
    };

    AuthorizationData() = default;
    AuthorizationData(const AuthorizationData &) = delete;
    AuthorizationData &operator=(const AuthorizationData &) = delete;
    virtual ~AuthorizationData();

    // Who the authorization is: the user name, or the authorization id.
    virtual TString GetIdentity() const = 0;
    virtual TYPE GetType() const = 0;
    // The held field, not owned; null for an absent access token. A field the kind does not have
    // raises (0, 204).
    virtual const SecureString *GetField(FIELD field) const = 0;
    // A missing or empty value raises the field's code and leaves the field as it was.
    virtual void SetField(FIELD field, SecureString::Ptr value) = 0;
    virtual bool GetUseSsl() const = 0;
    virtual void SetUseSsl(bool useSsl) = 0;
    // Wipes the password or the access token and leaves it empty.
    virtual void ClearSecret() = 0;
    // Raises when a required field is empty.
    virtual void Validate() const = 0;
    // What follows the scheme word in the "Authorization" header.
    virtual TString GetAuthorizationValue() const = 0;
    virtual Ptr Clone() const = 0;
    // Holds the secrets (for secure storage), never the access token.
    virtual JsonHelper::Object ToJson() const = 0;

    static bool IsAuthorizationTokens(const AuthorizationData *authorization);
    static bool IsUserCredentials(const AuthorizationData *authorization);
    static bool IsAuthorizationTokensType(TYPE type) { return type == AUTHORIZATION_TOKENS; }
    static bool IsUserCredentialsType(TYPE type) { return type == USER_CREDENTIALS; }
};

// The standard Base64 encoding (with padding) of the text's UTF-8 bytes. The intermediate bytes are
// wiped: the text is often a secret.
TString ToBase64(const TString &text);

namespace AuthorizationDetail {
// Raises (0, code) when the value is missing or empty.
void RequireValue(const SecureString::Ptr &value, int code);
// A new secure string holding a copy of the held text; an absent one gives an empty one.
SecureString::Ptr CopyOf(const SecureString *value);
// A required string member moved into a secure string; the temporary text is wiped.
SecureString::Ptr ReadSecret(const JsonHelper::Object &object, const TString &key);
[[noreturn]] void ThrowUnsupportedField();
} // namespace AuthorizationDetail

} // namespace VizoRuze
