/*
 * Keeps a user name and a password in two SecureString objects that the methods dereference
 * without a null check, so the constructors put an empty string where none is given. Construction
 * accepts empty values, while the setters refuse them; Validate applies the same rule, with the
 * same codes, to an object already built. A caller that needs complete credentials therefore
 * validates after constructing or reading them from JSON. For a request, HttpRequestHeader takes
 * the pair from GetAuthorizationValue as the text behind "Basic".
 */
#include "sync/hosted/UserCredentials.h"

#include "sync/core/ExceptionFactory.h"

#include <boost/json.hpp>

namespace VizoRuze {

namespace {

const TString kUserNameKey(u"userName");
const TString kUserPasswordKey(u"userPassword");

constexpr int kUserNameMissing = 202;
constexpr int kPasswordMissing = 203;

// The field becomes a copy of the value; the given one is destroyed, and so wiped, on return.
void Replace(SecureString::Ptr &field, SecureString::Ptr value, int code)
{
    // Checked before the assignment, so a refused value leaves the field untouched.
    AuthorizationDetail::RequireValue(value, code);
    field = SecureString::MakeFromCopy(value->Get());
}

} // namespace

UserCredentials::UserCredentials() : m_userName(SecureString::MakeEmpty()), m_password(SecureString::MakeEmpty())
{ }

UserCredentials::UserCredentials(SecureString::Ptr userName, SecureString::Ptr password)
    : m_userName(SecureString::OrEmpty(std::move(userName))), m_password(SecureString::OrEmpty(std::move(password)))
{ }

UserCredentials::~UserCredentials() = default;

std::unique_ptr<UserCredentials> UserCredentials::MakeEmpty()
{
    return std::make_unique<UserCredentials>();
}

std::unique_ptr<UserCredentials> UserCredentials::MakeUnique(SecureString::Ptr userName, SecureString::Ptr password)
{
    return std::make_unique<UserCredentials>(std::move(userName), std::move(password));
}

AuthorizationData::Ptr UserCredentials::Create(SecureString::Ptr userName, SecureString::Ptr password)
{
    return MakeUnique(std::move(userName), std::move(password));
}

std::unique_ptr<UserCredentials> UserCredentials::FromJson(const JsonHelper::Object &object)
{
    // Separate statements fix the order, which C++ leaves open for call arguments: with both keys
    // absent, the user name is the one that fails.
    SecureString::Ptr userName = AuthorizationDetail::ReadSecret(object, kUserNameKey);
    SecureString::Ptr password = AuthorizationDetail::ReadSecret(object, kUserPasswordKey);
    return MakeUnique(std::move(userName), std::move(password));
}

void UserCredentials::SetUserName(SecureString::Ptr userName)
{
    Replace(m_userName, std::move(userName), kUserNameMissing);
}

void UserCredentials::SetPassword(SecureString::Ptr password)
{
    Replace(m_password, std::move(password), kPasswordMissing);
}

TString UserCredentials::GetIdentity() const
{
    return m_userName->Get();
}

// The object keeps ownership of the string. A later setter call replaces it, so the pointer must
// not be held across one.
const SecureString *UserCredentials::GetField(FIELD field) const
{
    if (field == USER_NAME)
        return m_userName.get();
    if (field == USER_PASSWORD)
        return m_password.get();
    AuthorizationDetail::ThrowUnsupportedField();
}

void UserCredentials::SetField(FIELD field, SecureString::Ptr value)
{
    // Goes through the setter, so an empty value raises 202 here too, and 203 for the password.
    if (field == USER_NAME)
        return SetUserName(std::move(value));
    if (field == USER_PASSWORD)
        return SetPassword(std::move(value));
    AuthorizationDetail::ThrowUnsupportedField();
}

void UserCredentials::ClearSecret()
{
    // The user name stays, so GetIdentity answers as before.
    m_password->Clear();
}

void UserCredentials::Validate() const
{
    // The user name comes first: with both fields empty, 202 is raised and not 203.
    if (m_userName->isEmpty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, kUserNameMissing);
    if (m_password->isEmpty())
        throw DataSyncExceptionFactorySingleton::GetInstance()->CreateException(0, kPasswordMissing);
}

TString UserCredentials::GetAuthorizationValue() const
{
    // Built in one buffer, so no unwiped partial copy is left behind.
    TString plain;
    // The 1 is for the colon: "ann" and "pass" need 3 + 1 + 4 = 8 characters. With less room an
    // append could move the text to another buffer.
    plain.reserve(m_userName->Get().size() + 1 + m_password->Get().size());
    plain += m_userName->Get();
    plain += u':';
    plain += m_password->Get();
    TString encoded = ToBase64(plain);
    // The encoded text is as secret as the plain one, since Base64 can be reversed;
    // SetAuthorization wipes its copy after use.
    WipeText(plain);
    return encoded;
}

AuthorizationData::Ptr UserCredentials::Clone() const
{
    return Create(AuthorizationDetail::CopyOf(m_userName.get()), AuthorizationDetail::CopyOf(m_password.get()));
}

JsonHelper::Object UserCredentials::ToJson() const
{
    JsonHelper::Object object;
    // Writes the keys FromJson reads, so the object can be read back. Both values go in as plain
    // text.
    JsonHelper::AddString(object, kUserNameKey, m_userName->Get());
    JsonHelper::AddString(object, kUserPasswordKey, m_password->Get());
    return object;
}

} // namespace VizoRuze
