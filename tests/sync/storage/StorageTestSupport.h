/*
 * Sets up credential storage and login data for tests. CredentialFolder points the process-wide
 * credential store at a folder under its own temporary directory and undoes that when it goes out
 * of scope. Because that store setting is shared, two overlapping instances would redirect each
 * other. TestProxy and MakeLogin build fixed sample values in which just the arguments differ.
 */
#pragma once

#include "platform/os/CredentialManager.h"
#include "sync/hosted/AuthorizationTokens.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/storage/SecureStorage.h"

#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>

namespace CorTest {

// The credential store of one test in a folder of its own; no injected failure outlives it.
class CredentialFolder
{
public:
    // m_root is already constructed when this body runs, so Path() can use it.
    CredentialFolder() { Os::SetCredentialStoreFolder(Path()); }
    ~CredentialFolder()
    {
        for (auto call : {Os::CredentialCall::kRead, Os::CredentialCall::kWrite, Os::CredentialCall::kDelete,
                 Os::CredentialCall::kEnumerate})
            Os::SetCredentialFailureForTesting(call, 0);
        // Runs before m_root is destroyed, so the store no longer points into the folder by then.
        Os::SetCredentialStoreFolder(TPath());
    }
    CredentialFolder(const CredentialFolder &) = delete;
    CredentialFolder &operator=(const CredentialFolder &) = delete;

    std::filesystem::path Folder() const { return m_root / "credentials"; }
    TPath Path() const { return TPath(Folder()); }
    std::filesystem::path StoreFile() const { return Folder() / "credentials.json"; }
    std::filesystem::path KeyFile() const { return Folder() / "credentials.key"; }

private:
    TempDir m_root;
};

// A proxy account of the tests: one host and port, the given user.
inline VizoRuze::SecureStorage::ProxyAccount TestProxy(const char16_t *userName)
{
    return VizoRuze::SecureStorage::ProxyAccount{TString(u"proxy.example.com"), 3128, TString(userName)};
}

// A signed-in client with a token set.
inline VizoRuze::ClientLoginInformation::Ptr MakeLogin(
    const char16_t *clientName, const char16_t *authorizationId, const char16_t *refreshToken)
{
    using VizoRuze::SecureString;
    auto login = std::make_shared<VizoRuze::ClientLoginInformation>();
    login->SetClientName(TString(clientName));
    login->SetSiteUri(TString(u"marketing"));
    login->SetUserEmail(TString(u"ann@example.com"));
    // Device and pod are the same for each login, so tests tell logins apart by client name,
    // authorization id and refresh token.
    login->SetAuthorization(VizoRuze::AuthorizationTokens::Create(SecureString::MakeFromCopy(TString(u"device-1")),
        SecureString::MakeFromCopy(TString(authorizationId)), SecureString::MakeFromCopy(TString(u"pod-1")), true,
        SecureString::MakeFromCopy(TString(refreshToken)), nullptr));
    return login;
}

} // namespace CorTest
