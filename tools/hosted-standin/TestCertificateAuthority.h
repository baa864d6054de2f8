#pragma once

#include <memory>
#include <string>
#include <vector>

namespace CorStandin {

struct IssuedCertificate
{
    std::string certificatePem;
    std::string privateKeyPem;
};

// A certificate authority made in memory when a test runs (EC P-256 keys, SHA-256 signatures), so
// no key or certificate is ever checked in. Tests trust its certificate in place of the public
// authorities that vouch for the hosted service.
class TestCertificateAuthority
{
public:
    // A self-signed root.
    explicit TestCertificateAuthority(const std::string &commonName);
    ~TestCertificateAuthority();
    TestCertificateAuthority(TestCertificateAuthority &&) noexcept;
    TestCertificateAuthority &operator=(TestCertificateAuthority &&) noexcept;

    // An intermediate authority signed by this one, for chains a server may or may not send whole.
    TestCertificateAuthority CreateIntermediate(const std::string &commonName) const;
    // A server certificate for these DNS names and IP address literals (IPv4 or IPv6), signed by
    // this authority. A name with a character outside letters, digits, "-", "." and "*" is refused
    // with std::invalid_argument, as is an address that does not parse.
    IssuedCertificate IssueServerCertificate(
        const std::vector<std::string> &dnsNames, const std::vector<std::string> &ipAddresses) const;

    const std::string &CommonName() const;
    const std::string &CertificatePem() const;
    // Writes the certificate (PEM) to the file, replacing it; std::runtime_error on failure.
    void WriteCertificateFile(const std::string &path) const;

private:
    struct Impl;
    explicit TestCertificateAuthority(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace CorStandin
