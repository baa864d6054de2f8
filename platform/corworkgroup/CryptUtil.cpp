/*
 * Seals and opens short secrets with AES-256-GCM, either under a key the caller gives or under one
 * kept in the credential store. The symmetric pair loads the stored key, hands it to SealWithKey
 * or OpenWithKey and wipes its copy afterwards. Both sides depend on the same byte layout, and
 * outputs are written only on success.
 */
#include "platform/corworkgroup/CryptUtil.h"

#include "platform/corcore/Base64.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/os/CredentialManager.h"
#include "platform/os/ProcessApi.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kSealNonceBytes = 12;
constexpr size_t kSealTagBytes = 16;
constexpr const char16_t *kDataServerKeyTarget = u"Corvane/DataServerSymmetricKey";

struct SealCipherDeleter
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};

void WipeBytes(std::vector<uint8_t> &bytes)
{
    // OPENSSL_cleanse is not optimised away, as a plain fill of memory that is about to be freed
    // could be.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

// The user's key, read from the credential store or made and stored there once.
bool LoadDataServerKey(std::vector<uint8_t> &key)
{
    // Keeps two threads from both finding no key and each storing one; the later key would replace
    // the earlier, and texts sealed under that would no longer open.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    Os::CREDENTIALW *read = nullptr;
    if (Os::CredReadW(kDataServerKeyTarget, Os::CRED_TYPE_GENERIC, 0, &read)) {
        // A stored key of another size is reported as a failure and left in place, not replaced.
        const bool usable = read->CredentialBlobSize == CryptUtil::kSymmetricKeyBytes;
        if (usable)
            key.assign(read->CredentialBlob, read->CredentialBlob + read->CredentialBlobSize);
        // The blob belongs to the credential, so the key is copied out before this call.
        Os::CredFree(read);
        return usable;
    }
    // Only a missing credential leads to a new key. After another error a key may still exist, and
    // overwriting it would make earlier sealed texts unreadable.
    if (Os::GetLastError() != Os::ERROR_NOT_FOUND)
        return false;
    key = CryptUtil::MakeSymmetricKey();
    Os::CREDENTIALW credential;
    credential.Type = Os::CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<char16_t *>(kDataServerKeyTarget);
    credential.CredentialBlobSize = static_cast<uint32_t>(key.size());
    credential.CredentialBlob = key.data();
    credential.Persist = Os::CRED_PERSIST_LOCAL_MACHINE;
    if (Os::CredWriteW(&credential, 0))
        return true;
    // A key that could not be stored is not handed out, since nothing sealed under it could be
    // opened later.
    WipeBytes(key);
    return false;
}

} // namespace

namespace CryptUtil {

std::vector<uint8_t> MakeSymmetricKey()
{
    std::vector<uint8_t> key(kSymmetricKeyBytes);
    // Any result but 1 means the buffer was not filled with random bytes, so it throws instead of
    // returning a key.
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        throw CorvaneException(TString(u"The system's random source gave no key."));
    return key;
}

bool SealWithKey(const std::vector<uint8_t> &key, const std::string &plainText, std::string &sealedText)
{
    if (key.size() != kSymmetricKeyBytes)
        return false;
    // One buffer holds all three parts: a text of 5 bytes takes 12 + 5 + 16 = 33 bytes before
    // Base64.
    std::vector<uint8_t> sealed(kSealNonceBytes + plainText.size() + kSealTagBytes);
    if (RAND_bytes(sealed.data(), static_cast<int>(kSealNonceBytes)) != 1)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, SealCipherDeleter> cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    uint8_t *out = sealed.data() + kSealNonceBytes;
    // The order matters: the tag exists only after the final step. An empty text skips the update
    // and still gets a tag.
    const bool done = cipher &&
        EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
        (plainText.empty() ||
            EVP_EncryptUpdate(cipher.get(), out, &length, reinterpret_cast<const uint8_t *>(plainText.data()),
                static_cast<int>(plainText.size())) == 1) &&
        EVP_EncryptFinal_ex(cipher.get(), out + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(
            cipher.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kSealTagBytes), out + plainText.size()) == 1;
    if (!done)
        return false;
    sealedText = Base64Encode(sealed).front().toUtf8();
    return true;
}

bool OpenWithKey(const std::vector<uint8_t> &key, const std::string &sealedText, std::string &plainText)
{
    if (key.size() != kSymmetricKeyBytes)
        return false;
    std::vector<uint8_t> sealed;
    try {
        sealed = Base64Decode(TString::fromUtf8(sealedText));
    } catch (const CorvaneException &) {
        return false;
    }
    // Keeps the subtraction below from wrapping around. Exactly 28 bytes is valid and holds an
    // empty text.
    if (sealed.size() < kSealNonceBytes + kSealTagBytes)
        return false;
    const size_t textBytes = sealed.size() - kSealNonceBytes - kSealTagBytes;
    std::vector<uint8_t> plain(textBytes);
    std::unique_ptr<EVP_CIPHER_CTX, SealCipherDeleter> cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    const uint8_t *in = sealed.data() + kSealNonceBytes;
    // The final step compares the tag, so the tag is set before it. Until then the decrypted bytes
    // are unverified.
    const bool opened = cipher &&
        EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
        (textBytes == 0 ||
            EVP_DecryptUpdate(cipher.get(), plain.data(), &length, in, static_cast<int>(textBytes)) == 1) &&
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kSealTagBytes),
            const_cast<uint8_t *>(in + textBytes)) == 1 &&
        EVP_DecryptFinal_ex(cipher.get(), plain.data() + length, &finalLength) == 1;
    if (opened)
        plainText.assign(plain.begin(), plain.end());
    // Wiped on failure too, because the update may already have written unverified text here.
    WipeBytes(plain);
    return opened;
}

bool encryptSymmetricInternal(const std::string &plainText, std::string &sealedText)
{
    std::vector<uint8_t> key;
    const bool sealed = LoadDataServerKey(key) && SealWithKey(key, plainText, sealedText);
    WipeBytes(key);
    return sealed;
}

bool decryptSymmetricInternal(const std::string &sealedText, std::string &plainText)
{
    std::vector<uint8_t> key;
    // Loading makes and stores a key when there is none, so opening can also create one; an older
    // sealed text then fails to open.
    const bool opened = LoadDataServerKey(key) && OpenWithKey(key, sealedText, plainText);
    WipeBytes(key);
    return opened;
}

} // namespace CryptUtil
