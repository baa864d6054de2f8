/*
 * Builds X.509 certificates in memory with OpenSSL: a self-signed root, intermediates below it,
 * and server certificates with their private keys. Each one takes the same path: a fresh key, an
 * unsigned certificate from NewCertificate, the extensions, then Sign, which must come last
 * because the signature covers everything before it. An authority keeps its key and certificate in
 * Impl and signs with them later. Failed OpenSSL calls become exceptions through Check, and
 * results leave as PEM text.
 */
#include "tools/hosted-standin/TestCertificateAuthority.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace CorStandin {
namespace {

// Long enough for a demo that runs for days, short enough that a leaked file soon means nothing.
constexpr long kValiditySeconds = 30L * 24 * 60 * 60;
// Allows for a client clock a little behind the server's.
constexpr long kBackdateSeconds = 60L * 60;

// This deleter and the three after it let unique_ptr own OpenSSL objects, so what was already
// built is released when a later Check throws.
struct KeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter
{
    void operator()(X509 *certificate) const { X509_free(certificate); }
};
struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct GeneralNamesDeleter
{
    void operator()(GENERAL_NAMES *names) const { GENERAL_NAMES_free(names); }
};

using KeyPointer = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertificatePointer = std::unique_ptr<X509, CertificateDeleter>;
using BioPointer = std::unique_ptr<BIO, BioDeleter>;

// Turns an OpenSSL status into an exception; the text names the failed step, as in "test
// certificate authority: signing failed".
void Check(bool succeeded, const char *what)
{
    if (!succeeded)
        throw std::runtime_error(std::string("test certificate authority: ") + what + " failed");
}

KeyPointer NewKey()
{
    KeyPointer key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

BioPointer NewMemoryBio()
{
    BioPointer bio(BIO_new(BIO_s_mem()));
    Check(bio != nullptr, "memory BIO");
    return bio;
}

// The pointer from BIO_get_mem_data belongs to the BIO, so the text is copied into the string
// before the caller's BIO is freed.
std::string BioText(BIO *bio)
{
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string CertificateToPem(X509 *certificate)
{
    BioPointer bio = NewMemoryBio();
    Check(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
    return BioText(bio.get());
}

// The null cipher and passphrase arguments mean the key is written unencrypted, so a server can
// load it without a prompt.
std::string KeyToPem(EVP_PKEY *key)
{
    BioPointer bio = NewMemoryBio();
    Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    return BioText(bio.get());
}

// The value uses OpenSSL's configuration syntax, where a leading "critical," marks the extension
// critical. "hash" and "keyid" values are worked out from the certificates in the context, so the
// subject's public key must already be set.
void AddExtension(X509 *certificate, X509V3_CTX &context, int nid, const char *value)
{
    X509_EXTENSION *extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "extension");
    const int added = X509_add_ext(certificate, extension, -1);
    // X509_add_ext stores a copy, so ours is freed whether or not the call succeeded, before Check
    // can throw.
    X509_EXTENSION_free(extension);
    Check(added == 1, "adding an extension");
}

// An unsigned certificate for subjectKey, named commonName, issued in the name of issuer (the
// certificate itself when issuer is null).
CertificatePointer NewCertificate(const std::string &commonName, EVP_PKEY *subjectKey, X509 *issuer)
{
    CertificatePointer certificate(X509_new());
    Check(certificate != nullptr, "certificate allocation");
    // Extensions are allowed only in version 3 certificates.
    Check(X509_set_version(certificate.get(), X509_VERSION_3) == 1, "version");

    // A random serial of at most 63 bits is never negative, fits in 8 octets and keeps
    // certificates of one issuer apart. It is written straight into the certificate's own serial
    // field.
    BIGNUM *serial = BN_new();
    Check(serial != nullptr && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial number");
    ASN1_INTEGER *serialNumber = BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate.get()));
    BN_free(serial);
    Check(serialNumber != nullptr, "serial number");

    // Both times count from now: the start lies 3,600 seconds back and the end 2,592,000 seconds
    // ahead, so the whole span is 30 days and one hour.
    Check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kBackdateSeconds) != nullptr, "validity");
    Check(X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds) != nullptr, "validity");
    Check(X509_set_pubkey(certificate.get(), subjectKey) == 1, "public key");

    // This is the certificate's own name object, so the entries added below change the certificate
    // directly. OpenSSL limits a common name to 64 characters; a longer one fails the check.
    X509_NAME *subject = X509_get_subject_name(certificate.get());
    Check(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
              reinterpret_cast<const unsigned char *>("CorSyncClient tests"), -1, -1, 0) == 1,
        "subject");
    Check(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
              reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0) == 1,
        "subject");
    // A root copies its own subject as issuer, so the subject entries must be complete by this
    // point.
    X509 *issuerCertificate = issuer ? issuer : certificate.get();
    Check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuerCertificate)) == 1, "issuer");
    return certificate;
}

void Sign(X509 *certificate, EVP_PKEY *issuerKey)
{
    // X509_sign returns the signature's size, or 0 on failure, hence the test for more than zero.
    Check(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "signing");
}

// Looks at characters only, not at how the labels are arranged: "*.test" passes, while "a b",
// "a_b" and an empty name do not.
bool IsPlainHostName(const std::string &name)
{
    if (name.empty())
        return false;
    for (char character : name) {
        const bool allowed = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
            (character >= '0' && character <= '9') || character == '-' || character == '.' || character == '*';
        if (!allowed)
            return false;
    }
    return true;
}

// Built as a structure, not as a configuration text, so no name can smuggle in another entry.
std::unique_ptr<GENERAL_NAMES, GeneralNamesDeleter> SubjectAltNames(
    const std::vector<std::string> &dnsNames, const std::vector<std::string> &ipAddresses)
{
    std::unique_ptr<GENERAL_NAMES, GeneralNamesDeleter> names(sk_GENERAL_NAME_new_null());
    Check(names != nullptr, "subject alternative names");
    for (const std::string &dnsName : dnsNames) {
        if (!IsPlainHostName(dnsName))
            throw std::invalid_argument("not a plain host name: " + dnsName);
        ASN1_IA5STRING *text = ASN1_IA5STRING_new();
        Check(text != nullptr && ASN1_STRING_set(text, dnsName.data(), static_cast<int>(dnsName.size())) == 1,
            "DNS name");
        GENERAL_NAME *name = GENERAL_NAME_new();
        Check(name != nullptr, "DNS name");
        // The set0 call hands the string over to the name, and the push hands the name to the
        // list, whose deleter frees them all together.
        GENERAL_NAME_set0_value(name, GEN_DNS, text);
        sk_GENERAL_NAME_push(names.get(), name);
    }
    for (const std::string &address : ipAddresses) {
        ASN1_OCTET_STRING *octets = a2i_IPADDRESS(address.c_str());
        if (!octets)
            throw std::invalid_argument("not an IP address: " + address);
        GENERAL_NAME *name = GENERAL_NAME_new();
        Check(name != nullptr, "IP address");
        GENERAL_NAME_set0_value(name, GEN_IPADD, octets);
        sk_GENERAL_NAME_push(names.get(), name);
    }
    return names;
}

} // namespace

struct TestCertificateAuthority::Impl
{
    std::string commonName;
    KeyPointer key;
    CertificatePointer certificate;
    // Encoded once after signing, so CertificatePem can return a reference and the file writer
    // needs no OpenSSL call.
    std::string certificatePem;
};

// Takes over an Impl that is already filled in; CreateIntermediate uses it to avoid making a
// self-signed root first.
TestCertificateAuthority::TestCertificateAuthority(std::unique_ptr<Impl> impl) : m_impl(std::move(impl))
{ }

TestCertificateAuthority::TestCertificateAuthority(const std::string &commonName) : m_impl(std::make_unique<Impl>())
{
    m_impl->commonName = commonName;
    m_impl->key = NewKey();
    m_impl->certificate = NewCertificate(commonName, m_impl->key.get(), nullptr);
    X509 *certificate = m_impl->certificate.get();
    X509V3_CTX context;
    // Issuer and subject are the same certificate here because the root vouches for itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    AddExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Certificates issued later copy this identifier into their authority key identifier, so each
    // authority must carry one.
    AddExtension(certificate, context, NID_subject_key_identifier, "hash");
    Sign(certificate, m_impl->key.get());
    m_impl->certificatePem = CertificateToPem(certificate);
}

// The destructor and moves are defined here because unique_ptr needs the complete Impl to delete
// it. A moved-from authority holds no Impl and may only be destroyed or assigned to.
TestCertificateAuthority::~TestCertificateAuthority() = default;
TestCertificateAuthority::TestCertificateAuthority(TestCertificateAuthority &&) noexcept = default;
TestCertificateAuthority &TestCertificateAuthority::operator=(TestCertificateAuthority &&) noexcept = default;

// The result has its own key and copies the issuer's name, so it does not depend on this object's
// lifetime. Its PEM holds its own certificate only, not the chain.
TestCertificateAuthority TestCertificateAuthority::CreateIntermediate(const std::string &commonName) const
{
    auto impl = std::make_unique<Impl>();
    impl->commonName = commonName;
    impl->key = NewKey();
    impl->certificate = NewCertificate(commonName, impl->key.get(), m_impl->certificate.get());
    X509 *certificate = impl->certificate.get();
    X509V3_CTX context;
    X509V3_set_ctx(&context, m_impl->certificate.get(), certificate, nullptr, nullptr, 0);
    // With pathlen:0 this authority can issue server certificates, but verifiers reject a chain
    // with a further authority below it.
    AddExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(certificate, context, NID_subject_key_identifier, "hash");
    AddExtension(certificate, context, NID_authority_key_identifier, "keyid:always");
    // The parent's key signs, while the certificate carries the new key's public half.
    Sign(certificate, m_impl->key.get());
    impl->certificatePem = CertificateToPem(certificate);
    return TestCertificateAuthority(std::move(impl));
}

IssuedCertificate TestCertificateAuthority::IssueServerCertificate(
    const std::vector<std::string> &dnsNames, const std::vector<std::string> &ipAddresses) const
{
    // Names are checked first, so a bad one is refused before a key is generated.
    auto names = SubjectAltNames(dnsNames, ipAddresses);
    KeyPointer key = NewKey();
    // The first DNS name becomes the common name, else the first address, else "server". All names
    // given still go into the alternative names.
    const std::string commonName =
        dnsNames.empty() ? (ipAddresses.empty() ? "server" : ipAddresses.front()) : dnsNames.front();
    CertificatePointer certificate = NewCertificate(commonName, key.get(), m_impl->certificate.get());
    X509V3_CTX context;
    X509V3_set_ctx(&context, m_impl->certificate.get(), certificate.get(), nullptr, nullptr, 0);
    AddExtension(certificate.get(), context, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(certificate.get(), context, NID_key_usage, "critical,digitalSignature");
    AddExtension(certificate.get(), context, NID_ext_key_usage, "serverAuth");
    AddExtension(certificate.get(), context, NID_subject_key_identifier, "hash");
    AddExtension(certificate.get(), context, NID_authority_key_identifier, "keyid:always");
    // Adds the list in encoded form as a non-critical extension; the list itself stays ours and is
    // freed on return.
    Check(X509_add1_ext_i2d(certificate.get(), NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1,
        "subject alternative names");
    Sign(certificate.get(), m_impl->key.get());
    // The server's key is not kept here, so the returned PEM is its only copy.
    return IssuedCertificate{CertificateToPem(certificate.get()), KeyToPem(key.get())};
}

const std::string &TestCertificateAuthority::CommonName() const
{
    return m_impl->commonName;
}

const std::string &TestCertificateAuthority::CertificatePem() const
{
    return m_impl->certificatePem;
}

void TestCertificateAuthority::WriteCertificateFile(const std::string &path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << m_impl->certificatePem;
    // Closing flushes the buffered text, so a write error that shows up only then, such as a full
    // disk, is caught by the test below.
    file.close();
    if (!file)
        throw std::runtime_error("could not write the CA certificate to " + path);
}

} // namespace CorStandin
