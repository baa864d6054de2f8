#include "fuzz/FuzzTarget.h"

#include "platform/os/CredentialManager.h"

using namespace Os;

namespace {

struct CredentialList
{
    uint32_t count = 0;
    CREDENTIALW **credentials = nullptr;
    ~CredentialList() { CredFree(credentials); }
};

} // namespace

// The store file's bytes (under the fixed key of the fuzz folder): every credential listed reads
// back alone with the same secret, and a store that does not read is never overwritten.
COR_FUZZ_TARGET(credential_store)
{
    const std::string storeFile = CorFuzz::CredentialStoreFolder() + "/credentials.json";
    CorFuzz::WriteFile(storeFile, data, size);

    CredentialList list;
    const bool listed = CredEnumerateW(nullptr, CRED_ENUMERATE_ALL_CREDENTIALS, &list.count, &list.credentials);
    for (uint32_t index = 0; listed && index < list.count; ++index) {
        const CREDENTIALW &listedCredential = *list.credentials[index];
        CREDENTIALW *read = nullptr;
        CorFuzz::Check(CredReadW(listedCredential.TargetName, listedCredential.Type, 0, &read),
            "a listed credential does not read");
        const bool same = read->CredentialBlobSize == listedCredential.CredentialBlobSize &&
            std::equal(
                read->CredentialBlob, read->CredentialBlob + read->CredentialBlobSize, listedCredential.CredentialBlob);
        CredFree(read);
        CorFuzz::Check(same, "a listed credential reads another secret");
    }

    // A write keeps what the store holds: into a store that does not read it fails and changes
    // nothing; otherwise the new credential reads back.
    const std::string before = CorFuzz::ReadFile(storeFile);
    std::u16string target = u"fuzz-new", user = u"user";
    uint8_t secret[] = {1, 2, 3, 4};
    CREDENTIALW credential;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlob = secret;
    credential.CredentialBlobSize = sizeof(secret);
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) {
        CorFuzz::Check(CorFuzz::ReadFile(storeFile) == before, "a failed write changed the store");
        return;
    }
    CREDENTIALW *read = nullptr;
    CorFuzz::Check(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &read), "a written credential does not read");
    const bool same =
        read->CredentialBlobSize == sizeof(secret) && std::equal(secret, secret + sizeof(secret), read->CredentialBlob);
    CredFree(read);
    CorFuzz::Check(same, "a written credential reads another secret");
}
