/*
 * Holds what both kinds of authorization share: the kind tests, the Base64 step for secrets, and
 * small helpers for checking, copying and reading secure strings. The concrete kinds call the
 * helpers so that missing values and unsupported fields raise the same way in each.
 */
#include "sync/hosted/AuthorizationData.h"

#include "platform/corcore/Base64.h"
#include "sync/core/ExceptionFactory.h"

#include <boost/json.hpp>

#include <string>

namespace VizoRuze {

AuthorizationData::~AuthorizationData() = default;

// A null authorization answers false here and in IsUserCredentials, so false from one does not
// imply the other.
bool AuthorizationData::IsAuthorizationTokens(const AuthorizationData *authorization)
{
    return authorization && IsAuthorizationTokensType(authorization->GetType());
}

bool AuthorizationData::IsUserCredentials(const AuthorizationData *authorization)
{
    return authorization && IsUserCredentialsType(authorization->GetType());
}

TString ToBase64(const TString &text)
{
    std::string bytes = text.toUtf8();
    std::vector<TString> encoded = Base64Encode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    WipeText(bytes);
    TString value = encoded.front();
    for (TString &line : encoded)
        WipeText(line);
    return value;
}

namespace AuthorizationDetail {

void RequireValue(const SecureString::Ptr &value, int code)
{
    if (!value || value->isEmpty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, code);
}

// The result is never null. A caller that must keep an absent value apart from an empty one tests
// the pointer first, as AuthorizationTokens::Clone does.
SecureString::Ptr CopyOf(const SecureString *value)
{
    return value ? SecureString::MakeFromCopy(value->Get()) : SecureString::MakeEmpty();
}

SecureString::Ptr ReadSecret(const JsonHelper::Object &object, const TString &key)
{
    TString text = JsonHelper::GetString(object, key);
    return SecureString::Make(text);
}

void ThrowUnsupportedField()
{
    throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, 204);
}

} // namespace AuthorizationDetail

} // namespace VizoRuze
