#pragma once

#include "sync/hosted/AuthorizationData.h"

namespace VizoRuze {

// The token set the hosted service issues to a registered sync client.
class AuthorizationTokens final : public AuthorizationData
{
public:
    // Takes everything over, then validates: a set without an authorization id (0, 1) or a refresh
    // token (0, 197) is never made. A null access token is an absent one; other null values count
    // as empty.
    AuthorizationTokens(SecureString::Ptr deviceId, SecureString::Ptr authorizationId, SecureString::Ptr serverPod,
        bool useSsl, SecureString::Ptr refreshToken, SecureString::Ptr accessToken);
    ~AuthorizationTokens() override;

    static AuthorizationData::Ptr Create(SecureString::Ptr deviceId, SecureString::Ptr authorizationId,
        SecureString::Ptr serverPod, bool useSsl, SecureString::Ptr refreshToken, SecureString::Ptr accessToken);
    // "deviceId", "authorizationId", "serverPod", "refreshToken" and "useSSL" are required
    // (0, 112); the access token is never stored, so the result has none.
    static std::unique_ptr<AuthorizationTokens> FromJson(const JsonHelper::Object &object);
    // A random (version 4) UUID as text.
    static TString GenerateDeviceId();

    TString GetIdentity() const override;
    TYPE GetType() const override { return AUTHORIZATION_TOKENS; }
    const SecureString *GetField(FIELD field) const override;
    // An empty value raises (0, 1), (0, 76), (0, 197), (0, 0) or, for the server pod, (0, 200).
    void SetField(FIELD field, SecureString::Ptr value) override;
    bool GetUseSsl() const override { return m_useSsl; }
    void SetUseSsl(bool useSsl) override { m_useSsl = useSsl; }
    void ClearSecret() override;
    void Validate() const override;
    // The access token, or the empty text without one.
    TString GetAuthorizationValue() const override;
    AuthorizationData::Ptr Clone() const override;
    JsonHelper::Object ToJson() const override;

private:
    SecureString::Ptr *FieldSlot(FIELD field);

    SecureString::Ptr m_deviceId;
    SecureString::Ptr m_authorizationId;
    SecureString::Ptr m_refreshToken;
    SecureString::Ptr m_accessToken;
    SecureString::Ptr m_serverPod;
    bool m_useSsl = false;
};

} // namespace VizoRuze
