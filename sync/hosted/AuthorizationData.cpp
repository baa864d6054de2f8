#include "sync/hosted/AuthorizationData.h"

#include "sync/core/ExceptionFactory.h"

#include <openssl/evp.h>

#include <boost/json.hpp>

#include <string>

namespace VizoRuze {

AuthorizationData::~AuthorizationData() = default;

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
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(encoded.data()),
        reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    encoded.resize(static_cast<size_t>(length));
    TString result = TString::fromUtf8(encoded);
    WipeText(bytes);
    WipeText(encoded);
    return result;
}

namespace AuthorizationDetail {

void RequireValue(const SecureString::Ptr &value, int code)
{
    if (!value || value->isEmpty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, code);
}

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
