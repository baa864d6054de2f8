/*
 * Keeps the connection's service key, password and session values under m_mutex and encrypts
 * secrets for the data server. Both encrypting methods end in SealUnderKey: EncryptDBPassword
 * seals under m_serviceKey, while EncryptKeychain seals under a key made for that one call. It
 * hands that key back as Base64 text sealed under m_serviceKey, so the key has to be opened before
 * the keychain can be.
 */
#include "platform/corworkgroup/WorkgroupConnection.h"

#include "platform/corcore/Base64.h"
#include "platform/corworkgroup/CryptUtil.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace {

void WipeUtf8(std::string &text)
{
    // Cleansed while size() still counts the text: clear() alone sets the length to zero and can
    // leave the bytes in the buffer.
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

TString SealUnderKey(const std::vector<uint8_t> &key, const TString &text)
{
    std::string plain = text.toUtf8();
    std::string sealed;
    const bool done = CryptUtil::SealWithKey(key, plain, sealed);
    // Comes before the check of done, so that the throw for a failed seal finds the UTF-8 copy
    // already wiped.
    WipeUtf8(plain);
    if (!done)
        throw CorvaneException(TString(u"The secret for the data server could not be encrypted."));
    return TString::fromUtf8(sealed);
}

} // namespace

bool WorkgroupConnection::IsConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_sessionToken.isEmpty();
}

TString WorkgroupConnection::EncryptDBPassword(const TString &password) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Made on first use and then kept, unless SetServiceKey has already supplied one.
    if (m_serviceKey.empty())
        m_serviceKey = CryptUtil::MakeSymmetricKey();
    return SealUnderKey(m_serviceKey, password);
}

TString WorkgroupConnection::EncryptKeychain(const TString &keychain, TString &key) const
{
    std::vector<uint8_t> keychainKey = CryptUtil::MakeSymmetricKey();
    const TString sealed = SealUnderKey(keychainKey, keychain);
    const std::vector<TString> keyText = Base64Encode(keychainKey);
    OPENSSL_cleanse(keychainKey.data(), keychainKey.size());
    TString plainKey = keyText.front();
    // m_mutex must not be held here: EncryptDBPassword locks it, and a std::mutex cannot be locked
    // twice by one thread.
    key = EncryptDBPassword(plainKey);
    std::fill(plainKey.begin(), plainKey.end(), u'\0');
    return sealed;
}

TString WorkgroupConnection::GetDBPassword() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dbPassword;
}

void WorkgroupConnection::SetDBPassword(const TString &password)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fill(m_dbPassword.begin(), m_dbPassword.end(), u'\0');
    m_dbPassword = password;
}

void WorkgroupConnection::SetServiceKey(std::vector<uint8_t> key)
{
    // A wrong size throws before the current key is touched.
    if (key.size() != CryptUtil::kSymmetricKeyBytes)
        throw CorvaneException(TString(u"The service key has the wrong size."));
    std::lock_guard<std::mutex> lock(m_mutex);
    OPENSSL_cleanse(m_serviceKey.data(), m_serviceKey.size());
    m_serviceKey = std::move(key);
}

TString WorkgroupConnection::GetServerPod() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverPod;
}

void WorkgroupConnection::SetServerPod(const TString &serverPod)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_serverPod = serverPod;
}

void WorkgroupConnection::SetSignedInForTesting(std::shared_ptr<WorkgroupUser> user, const TString &sessionToken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_user = std::move(user);
    m_sessionToken = sessionToken;
}
