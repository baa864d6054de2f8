#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Symmetric sealing of the secrets a data-server request carries: AES-256-GCM, written as Base64
// of nonce (12 bytes), ciphertext and tag (16 bytes). The random nonce makes every sealing of one
// text differ; a changed text or another key does not open.
namespace CryptUtil {

constexpr size_t kSymmetricKeyBytes = 32;

// Under this user's data-server key, kept in the credential store (made from the system's random
// source on first use), never in the source. False when no key can be had or sealing fails.
bool encryptSymmetricInternal(const std::string &plainText, std::string &sealedText);
bool decryptSymmetricInternal(const std::string &sealedText, std::string &plainText);

// Under a key of kSymmetricKeyBytes; another size, or a sealed text that does not open, is false.
bool SealWithKey(const std::vector<uint8_t> &key, const std::string &plainText, std::string &sealedText);
bool OpenWithKey(const std::vector<uint8_t> &key, const std::string &sealedText, std::string &plainText);
// A fresh key from the system's random source.
std::vector<uint8_t> MakeSymmetricKey();

} // namespace CryptUtil
