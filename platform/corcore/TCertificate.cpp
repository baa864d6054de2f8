/*
 * Finds PEM certificate stores on disk, keeps their certificates as DER bytes and feeds them to an
 * OpenSSL trust store. LoadCertificateStores resolves each name to a folder and reads its files;
 * AddCertificateStoresToX509Store later parses the bytes again and filters by store name. The X509
 * objects parsed on the way are freed where they are used, except the one AsX509 hands to its
 * caller. The folder override for tests is shared by all threads under one mutex.
 */
#include "platform/corcore/TCertificate.h"

#include <QStandardPaths>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

namespace {

// A PEM file of a store is small; a larger one is no certificate file.
constexpr std::uintmax_t kMaxCertificateFileBytes = 4u * 1024u * 1024u;
const TString kRootStore(u"Root");

std::mutex &FolderMutex()
{
    static std::mutex mutex;
    return mutex;
}

TPath &TestFolder()
{
    static TPath folder;
    return folder;
}

// With no separator allowed and "." and ".." refused, an accepted name can only match an entry
// directly in the stores' folder.
bool IsPlainName(const TString &name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    return std::all_of(name.begin(), name.end(), [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
            c == u'-' || c == u'.' || c == u' ';
    });
}

// The store's folder, found without regard to case; empty when there is none.
std::filesystem::path FindStoreFolder(const TString &storeName)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(TCertificate::GetStoresFolder().StdPath(), error);
    if (error)
        return {};
    for (const auto &entry : entries) {
        if (entry.is_directory(error) && TString::fromUtf8(entry.path().filename().string()).EqualsNoCase(storeName))
            return entry.path();
    }
    return {};
}

bool ReadPemFile(const std::filesystem::path &file, std::vector<TCertificate> &certificates)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxCertificateFileBytes)
        return false;
    std::ifstream input(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // A file that could not be opened has failbit without eofbit and is caught here.
    if (!input && !input.eof())
        return false;
    // The BIO reads straight from text without copying it, so text must outlive it.
    BIO *bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (!bio)
        return false;
    size_t found = 0;
    // The loop ends at the first null, which stands for the end of the data as well as for a block
    // that does not parse; certificates found before it are kept.
    while (X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        unsigned char *der = nullptr;
        const int length = i2d_X509(certificate, &der);
        if (length > 0) {
            certificates.emplace_back(std::vector<uint8_t>(der, der + length));
            ++found;
        }
        OPENSSL_free(der);
        X509_free(certificate);
    }
    BIO_free(bio);
    return found > 0;
}

} // namespace

TCertificate::TCertificate(std::vector<uint8_t> derBytes) : m_derBytes(std::move(derBytes))
{ }

TPath TCertificate::GetStoresFolder()
{
    {
        std::lock_guard<std::mutex> lock(FolderMutex());
        if (!TestFolder().IsEmpty())
            return TestFolder();
    }
    // A variable that is set but empty counts as unset.
    if (const char *folder = std::getenv("CORSYNC_CERTSTORE_DIR"); folder && *folder)
        return TPath(TString::fromUtf8(folder));
    return TPath(TString::fromQString(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)))
        .Append(TPath(u"Corvane/certstores"));
}

void TCertificate::SetStoresFolderForTesting(const TPath &folder)
{
    std::lock_guard<std::mutex> lock(FolderMutex());
    TestFolder() = folder;
}

bool TCertificate::TryLoadCertificates(const TString &storeName, std::vector<TCertificate> &certificates)
{
    if (!IsPlainName(storeName))
        return false;
    const std::filesystem::path folder = FindStoreFolder(storeName);
    if (folder.empty())
        return false;
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    }
    if (error)
        return false;
    std::sort(files.begin(), files.end());
    bool complete = true;
    // ReadPemFile stands left of && so that a failed file does not stop the later ones from being
    // read.
    for (const std::filesystem::path &file : files)
        complete = ReadPemFile(file, certificates) && complete;
    return complete;
}

X509 *TCertificate::AsX509() const
{
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a local one.
    const unsigned char *der = m_derBytes.data();
    return d2i_X509(nullptr, &der, static_cast<long>(m_derBytes.size()));
}

bool TCertificate::IsSelfSigned() const
{
    X509 *certificate = AsX509();
    if (!certificate)
        return false;
    const bool selfSigned = X509_self_signed(certificate, 0) == 1;
    X509_free(certificate);
    return selfSigned;
}

TCertificateStores LoadCertificateStores(const std::vector<TString> &storeNames)
{
    TCertificateStores stores;
    for (const TString &name : storeNames) {
        // operator[] makes an entry even for a store that fails to load. A name listed twice is
        // not appended twice, because its list is no longer empty.
        std::vector<TCertificate> &certificates = stores[name];
        if (certificates.empty())
            TCertificate::TryLoadCertificates(name, certificates);
    }
    return stores;
}

void AddCertificateStoresToX509Store(const TCertificateStores &stores, X509_STORE *store)
{
    for (const auto &[name, certificates] : stores) {
        const bool trusted = name.EqualsNoCase(kRootStore);
        for (const TCertificate &certificate : certificates) {
            // Bytes that do not parse also give false here; the null check below drops them.
            if (!trusted && certificate.IsSelfSigned())
                continue;
            X509 *x509 = certificate.AsX509();
            if (!x509)
                continue;
            // A refused addition (a duplicate) must not leave its error for the handshake's report.
            if (X509_STORE_add_cert(store, x509) != 1)
                ERR_clear_error();
            // X509_STORE_add_cert takes its own reference, so this one is released whether or not
            // the addition succeeded.
            X509_free(x509);
        }
    }
}
