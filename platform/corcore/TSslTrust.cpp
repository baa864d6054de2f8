/*
 * Builds a TLS configuration by starting from Qt's default one, demanding peer verification and
 * adding the certificates of the "Root" store as further anchors.
 */
#include "platform/corcore/TSslTrust.h"

#include "platform/corcore/TCertificate.h"

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

QSslConfiguration MakeTrustedSslConfiguration(const std::vector<TString> &certificateStoreNames)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const TCertificateStores stores = LoadCertificateStores(certificateStoreNames);
    // Without a "Root" store the result still verifies peers, against the default anchors alone.
    const auto root = stores.find(TString(u"Root"));
    if (root == stores.end())
        return configuration;
    QList<QSslCertificate> anchors;
    for (const TCertificate &certificate : root->second) {
        const std::vector<uint8_t> &der = certificate.GetDerBytes();
        anchors.append(QSslCertificate(
            QByteArray(reinterpret_cast<const char *>(der.data()), static_cast<int>(der.size())), QSsl::Der));
    }
    // Adds to the default configuration's CA list, where setCaCertificates would replace it.
    configuration.addCaCertificates(anchors);
    return configuration;
}
