#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <map>
#include <vector>

typedef struct x509_st X509;
typedef struct x509_store_st X509_STORE;

// One certificate of a certificate store, as the platform reads Windows' stores. Here a store is a
// folder of PEM files named after the store ("Root", "CA", "My", …) under the stores' folder:
// $CORSYNC_CERTSTORE_DIR, else <user configuration folder>/Corvane/certstores. Store names match
// folder names without regard to case, as Windows' store names do.
class TCertificate
{
public:
    explicit TCertificate(std::vector<uint8_t> derBytes);

    // Appends every certificate of the store's files (in file name order, then in file order).
    // False when the store cannot be read in full: a missing folder, a file that cannot be read or
    // holds no readable certificate, or a name that is not a plain folder name (a name from the
    // settings never leaves the stores' folder); what was read is kept.
    static bool TryLoadCertificates(const TString &storeName, std::vector<TCertificate> &certificates);

    // A new OpenSSL reference that the caller frees with X509_free; null when the bytes do not
    // parse.
    X509 *AsX509() const;
    // Issued by itself (subject and issuer alike), whether or not its signature verifies: such a
    // certificate ends a chain, so only a trusted store may hand it to OpenSSL.
    bool IsSelfSigned() const;
    const std::vector<uint8_t> &GetDerBytes() const { return m_derBytes; }

    static TPath GetStoresFolder();
    // Test seam: the stores' folder (an empty path puts the default back).
    static void SetStoresFolderForTesting(const TPath &folder);

private:
    std::vector<uint8_t> m_derBytes;
};

using TCertificateStores = std::map<TString, std::vector<TCertificate>>;

// Each named store loaded; one that fails contributes what it read.
TCertificateStores LoadCertificateStores(const std::vector<TString> &storeNames);
// Adds the stores' certificates to the trusted store of a TLS context, store by store in the map's
// order, ignoring the result of each addition (duplicates are harmless). Every certificate of
// "Root" is added; from the other stores only certificates that are not self-signed, which OpenSSL
// then uses to complete a chain but never as its anchor (partial chains stay off), so that a
// customer's intermediates keep working while only "Root" decides trust.
void AddCertificateStoresToX509Store(const TCertificateStores &stores, X509_STORE *store);
