// The saved sign-ins of WorkgroupConnection, kept in the user's credential store.

#include "platform/corcore/LogImpl.h"
#include "platform/corworkgroup/OnlineCredentialRecord.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "platform/os/CredentialManager.h"
#include "platform/os/ProcessApi.h"

#include <openssl/crypto.h>

#include <cstring>
#include <string>

namespace {

// The user's other saved credentials share the same store, so this text is what sets the sign-ins
// apart from them.
const TString kTargetPrefix(u"Corvane Online saved sign-in|");

// One server's records share a prefix; a trailing "/" does not make another server.
TString ServerPrefix(const TString &serverUrl)
{
    TString server = serverUrl;
    // Every trailing slash goes, so "srv", "srv/" and "srv//" all give the same prefix.
    while (server.endsWith(u"/"))
        server.pop_back();
    // The closing bar ends the server's part; without it the filter for "srv" would also find the
    // records of "srv2".
    return kTargetPrefix + server + u"|";
}

// Owns the array the enumeration hands out, so that it is released on each way out, a throwing
// callback included.
struct EnumeratedCredentials
{
    uint32_t count = 0;
    Os::CREDENTIALW **credentials = nullptr;
    ~EnumeratedCredentials()
    {
        if (credentials)
            Os::CredFree(credentials);
    }
};

} // namespace

WorkgroupConnection::OnlineCredential::~OnlineCredential()
{
    // Overwritten before clear, which alone would leave the characters in memory; the token sets
    // wipe themselves in their own destructor.
    std::fill(m_password.begin(), m_password.end(), u'\0');
    m_password.clear();
}

bool WorkgroupConnection::ReadOnlineCredentialInfo(const TString &serverUrl, const OnlineCredentialCallback &callback)
{
    const TString prefix = ServerPrefix(serverUrl);
    const TString filter = prefix + u"*";
    EnumeratedCredentials found;
    // A server without saved sign-ins is an empty result, not a failure: the callback is not
    // called and the answer is true.
    if (!Os::CredEnumerateW(filter.c_str(), 0, &found.count, &found.credentials))
        return Os::GetLastError() == Os::ERROR_NOT_FOUND;
    for (uint32_t index = 0; index < found.count; ++index) {
        const Os::CREDENTIALW &credential = *found.credentials[index];
        const TString target(credential.TargetName);
        // The filter matches without regard to case; the key is what follows the prefix.
        const TString key = target.mid(prefix.size());
        auto record = std::make_shared<OnlineCredential>();
        // A view into the enumerated array, not a copy of the secrets; it must not outlive found.
        const std::string_view text(
            reinterpret_cast<const char *>(credential.CredentialBlob), credential.CredentialBlobSize);
        // An empty key is skipped as well: saving and removing both refuse one.
        if (key.isEmpty() || !OnlineCredentialRecord::TryRead(text, *record)) {
            // Only the size is told: the text holds secrets.
            LogMessage(TLog::Warning,
                TString(u"A saved sign-in does not read back and is skipped (") +
                    TString::number(credential.CredentialBlobSize) + u" bytes).");
            continue;
        }
        if (callback)
            callback(record, key);
    }
    return true;
}

bool WorkgroupConnection::RemoveOnlineCredentialInfo(const TString &serverUrl, const TString &key)
{
    if (key.isEmpty())
        return false;
    const TString target = ServerPrefix(serverUrl) + key;
    return Os::CredDeleteW(target.c_str(), Os::CRED_TYPE_GENERIC, 0);
}

bool WorkgroupConnection::SaveOnlineCredentialInfo(
    const TString &serverUrl, const TString &key, const OnlineCredential &record)
{
    if (key.isEmpty())
        return false;
    const TString target = ServerPrefix(serverUrl) + key;
    std::string text = OnlineCredentialRecord::Write(record);
    Os::CREDENTIALW credential;
    credential.Type = Os::CRED_TYPE_GENERIC;
    // The structure takes pointers that are not const; target, text and record must stay alive
    // until the write returns.
    credential.TargetName = const_cast<char16_t *>(target.c_str());
    credential.CredentialBlobSize = static_cast<uint32_t>(text.size());
    credential.CredentialBlob = reinterpret_cast<uint8_t *>(text.data());
    credential.Persist = Os::CRED_PERSIST_LOCAL_MACHINE;
    credential.UserName = const_cast<char16_t *>(record.m_userName.c_str());
    // The full length is compared, not the 32-bit cast above. A text too large skips the write but
    // still reaches the wipe below.
    const bool written = text.size() <= Os::CRED_MAX_CREDENTIAL_BLOB_SIZE && Os::CredWriteW(&credential, 0);
    OPENSSL_cleanse(text.data(), text.size());
    return written;
}
