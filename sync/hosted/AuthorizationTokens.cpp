/*
 * Keeps one token set in secure strings, checks it, copies it and converts it to and from JSON.
 * Creation, loading and cloning all end in the constructor, whose validation they therefore share.
 * Reading and replacing a field both go through FieldSlot, which maps the field number to its
 * member. The access token is the one member that may be null, and code touching it has to allow
 * for that.
 */
#include "sync/hosted/AuthorizationTokens.h"

#include "sync/core/ExceptionFactory.h"
#include "sync/core/TextHelpers.h"

#include <boost/json.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

namespace VizoRuze {

namespace {

// ToJson writes these keys and FromJson requires them, so changing one makes sets that were stored
// earlier fail to load.
const TString kDeviceIdKey(u"deviceId");
const TString kAuthorizationIdKey(u"authorizationId");
const TString kServerPodKey(u"serverPod");
const TString kRefreshTokenKey(u"refreshToken");
const TString kUseSslKey(u"useSSL");

constexpr int kAccessTokenMissing = 0;
constexpr int kAuthorizationIdMissing = 1;
constexpr int kDeviceIdMissing = 76;
constexpr int kRefreshTokenMissing = 197;
// The catalogue has no text for a missing server pod; the site's is the nearest.
constexpr int kServerPodMissing = 200;

// Gives the second number of the exception for an empty value. SetField resolves the slot first,
// which rejects unsupported fields, so the default case is reached there only for the server pod.
int MissingValueCode(AuthorizationData::FIELD field)
{
    switch (field) {
    case AuthorizationData::AUTHORIZATION_ID:
        return kAuthorizationIdMissing;
    case AuthorizationData::DEVICE_ID:
        return kDeviceIdMissing;
    case AuthorizationData::REFRESH_TOKEN:
        return kRefreshTokenMissing;
    case AuthorizationData::ACCESS_TOKEN:
        return kAccessTokenMissing;
    default:
        return kServerPodMissing;
    }
}

} // namespace

// OrEmpty lets the other methods dereference these members without a null test. The access token
// is moved as it is, because null there means that none has been obtained.
AuthorizationTokens::AuthorizationTokens(SecureString::Ptr deviceId, SecureString::Ptr authorizationId,
    SecureString::Ptr serverPod, bool useSsl, SecureString::Ptr refreshToken, SecureString::Ptr accessToken)
    : m_deviceId(SecureString::OrEmpty(std::move(deviceId)))
    , m_authorizationId(SecureString::OrEmpty(std::move(authorizationId)))
    , m_refreshToken(SecureString::OrEmpty(std::move(refreshToken)))
    , m_accessToken(std::move(accessToken))
    , m_serverPod(SecureString::OrEmpty(std::move(serverPod)))
    , m_useSsl(useSsl)
{
    // Runs after the members are set, since it reads them; a throw here means no object comes into
    // being.
    Validate();
}

AuthorizationTokens::~AuthorizationTokens() = default;

AuthorizationData::Ptr AuthorizationTokens::Create(SecureString::Ptr deviceId, SecureString::Ptr authorizationId,
    SecureString::Ptr serverPod, bool useSsl, SecureString::Ptr refreshToken, SecureString::Ptr accessToken)
{
    return std::make_unique<AuthorizationTokens>(std::move(deviceId), std::move(authorizationId), std::move(serverPod),
        useSsl, std::move(refreshToken), std::move(accessToken));
}

// The members are read in turn, so when several are missing the first one read decides the
// exception. The null passed last marks the access token as absent.
std::unique_ptr<AuthorizationTokens> AuthorizationTokens::FromJson(const JsonHelper::Object &object)
{
    SecureString::Ptr deviceId = AuthorizationDetail::ReadSecret(object, kDeviceIdKey);
    SecureString::Ptr authorizationId = AuthorizationDetail::ReadSecret(object, kAuthorizationIdKey);
    SecureString::Ptr serverPod = AuthorizationDetail::ReadSecret(object, kServerPodKey);
    SecureString::Ptr refreshToken = AuthorizationDetail::ReadSecret(object, kRefreshTokenKey);
    const bool useSsl = JsonHelper::GetBool(object, kUseSslKey);
    return std::make_unique<AuthorizationTokens>(std::move(deviceId), std::move(authorizationId), std::move(serverPod),
        useSsl, std::move(refreshToken), nullptr);
}

TString AuthorizationTokens::GenerateDeviceId()
{
    // Drawn from the operating system's random source on every call: the id also names a token
    // set, so it must not be predictable from earlier ones.
    boost::uuids::random_generator generator;
    return UuidToTString(generator());
}

TString AuthorizationTokens::GetIdentity() const
{
    return m_authorizationId->Get();
}

// Returns the address of the owning pointer rather than the string, so that SetField can replace
// the string and can also fill an access token that was null.
SecureString::Ptr *AuthorizationTokens::FieldSlot(FIELD field)
{
    switch (field) {
    case AUTHORIZATION_ID:
        return &m_authorizationId;
    case DEVICE_ID:
        return &m_deviceId;
    case REFRESH_TOKEN:
        return &m_refreshToken;
    case ACCESS_TOKEN:
        return &m_accessToken;
    case SERVER_POD:
        return &m_serverPod;
    default:
        AuthorizationDetail::ThrowUnsupportedField();
    }
}

// The cast only lets the const method share FieldSlot's switch; nothing is changed through it. The
// pointer returned stops being valid once SetField replaces that field.
const SecureString *AuthorizationTokens::GetField(FIELD field) const
{
    return const_cast<AuthorizationTokens *>(this)->FieldSlot(field)->get();
}

// The order matters: an unsupported field raises before the value is looked at, and an empty value
// raises before the slot is touched. The slot receives its own copy, and the string passed in is
// released on return.
void AuthorizationTokens::SetField(FIELD field, SecureString::Ptr value)
{
    SecureString::Ptr *slot = FieldSlot(field);
    AuthorizationDetail::RequireValue(value, MissingValueCode(field));
    *slot = SecureString::MakeFromCopy(value->Get());
}

// The string is emptied but the pointer stays, so a cleared token is present and empty, not
// absent. GetAuthorizationValue gives empty text in both cases.
void AuthorizationTokens::ClearSecret()
{
    if (m_accessToken)
        m_accessToken->Clear();
}

// The device id and the server pod may be empty here, although SetField refuses to make them so.
void AuthorizationTokens::Validate() const
{
    if (m_authorizationId->isEmpty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, kAuthorizationIdMissing);
    if (m_refreshToken->isEmpty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, kRefreshTokenMissing);
}

TString AuthorizationTokens::GetAuthorizationValue() const
{
    return m_accessToken ? m_accessToken->Get() : TString();
}

// An absent access token is passed on as null because CopyOf would turn it into an empty one. The
// copy is validated again by the constructor.
AuthorizationData::Ptr AuthorizationTokens::Clone() const
{
    return Create(AuthorizationDetail::CopyOf(m_deviceId.get()), AuthorizationDetail::CopyOf(m_authorizationId.get()),
        AuthorizationDetail::CopyOf(m_serverPod.get()), m_useSsl, AuthorizationDetail::CopyOf(m_refreshToken.get()),
        m_accessToken ? AuthorizationDetail::CopyOf(m_accessToken.get()) : nullptr);
}

JsonHelper::Object AuthorizationTokens::ToJson() const
{
    JsonHelper::Object object;
    JsonHelper::AddString(object, kDeviceIdKey, m_deviceId->Get());
    JsonHelper::AddString(object, kAuthorizationIdKey, m_authorizationId->Get());
    JsonHelper::AddString(object, kServerPodKey, m_serverPod->Get());
    JsonHelper::AddString(object, kRefreshTokenKey, m_refreshToken->Get());
    JsonHelper::AddBool(object, kUseSslKey, m_useSsl);
    return object;
}

} // namespace VizoRuze
