#pragma once

#include "platform/corsys/TPath.h"

#include <cerrno>
#include <cstdint>

// The credential manager the client expects of Windows: generic credentials in a store of the user,
// shared by the tray and the service process of that user. The store is a file of mode 0600 in a
// folder of mode 0700 ($CORSYNC_CREDENTIAL_DIR, else <user configuration folder>/Corvane/credentials);
// each secret is encrypted at rest with AES-256-GCM under a key of the user kept in a file of its own
// (0600, 32 bytes from the system's random source), bound to its target and user name. Every change
// is a read-modify-write under an exclusive file lock, the file replaced in one step.
//
// The calls keep Windows' contract: false on failure with the calling thread's last error (errno
// here; Os::GetLastError) set, ERROR_NOT_FOUND for a missing credential; whatever they hand out is
// one allocation given back with CredFree, which zeros it first.
namespace Os {

constexpr uint32_t CRED_TYPE_GENERIC = 1;
constexpr uint32_t CRED_PERSIST_LOCAL_MACHINE = 2;
constexpr uint32_t CRED_ENUMERATE_ALL_CREDENTIALS = 1;
// Windows' limit of a credential's secret.
constexpr uint32_t CRED_MAX_CREDENTIAL_BLOB_SIZE = 5 * 512;
// No such credential (Windows' ERROR_NOT_FOUND).
constexpr int ERROR_NOT_FOUND = ENOENT;
// A store or a record that does not read back (changed outside, or written under another key).
constexpr int ERROR_CORRUPT_CREDENTIAL = EBADMSG;

struct CREDENTIALW
{
    uint32_t Flags = 0;
    uint32_t Type = 0;
    char16_t *TargetName = nullptr;
    char16_t *Comment = nullptr;
    uint64_t LastWritten = 0; // 100 ns units since 1601-01-01, as FILETIME
    uint32_t CredentialBlobSize = 0;
    uint8_t *CredentialBlob = nullptr;
    uint32_t Persist = 0;
    uint32_t AttributeCount = 0;
    void *Attributes = nullptr;
    char16_t *TargetAlias = nullptr;
    char16_t *UserName = nullptr;
};

// Target names compare without regard to case, as Windows compares them. Only generic credentials
// without attributes exist here.
bool CredReadW(const char16_t *targetName, uint32_t type, uint32_t flags, CREDENTIALW **credential);
// Adds the credential or replaces the one of the same target.
bool CredWriteW(const CREDENTIALW *credential, uint32_t flags);
bool CredDeleteW(const char16_t *targetName, uint32_t type, uint32_t flags);
// The filter is a target name, or a prefix and "*"; null (with CRED_ENUMERATE_ALL_CREDENTIALS) for
// all. No match is ERROR_NOT_FOUND.
bool CredEnumerateW(const char16_t *filter, uint32_t flags, uint32_t *count, CREDENTIALW ***credentials);
void CredFree(void *buffer);

TPath GetCredentialStoreFolder();
// Test seam: the store's folder for this process (an empty path puts the default back).
void SetCredentialStoreFolder(const TPath &folder);

// Test seam: the next calls of that kind fail with the error (0 ends it), as a broken store would.
enum class CredentialCall { kRead, kWrite, kDelete, kEnumerate };
void SetCredentialFailureForTesting(CredentialCall call, int error);

} // namespace Os
