/*
 * Prepares TLS for the process: it optionally selects and activates an OpenSSL engine, then
 * removes the RC4 ciphers from Qt's default configuration. A failed engine is logged and the
 * cipher step still runs.
 */
#include "sync/startup/TStartup.h"

#include "platform/corcore/AppConfig.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/TSystem.h"
#include "platform/corcore/TlsEngine.h"
#include "platform/corsys/TFormatString.h"
#include "sync/core/Logger.h"
#include "sync/startup/OpenSslEngine.h"

#include <QList>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>

#include <set>

namespace VizoRuze {

void TStartup::StartOpenSSL()
{
    // Called for its effect, not its answer: asking makes Qt load the SSL library before the
    // engine is set up.
    QSslSocket::supportsSsl();
    if (!AppConfig::GetInstance().IsServer() && FeatureFlags::Get().IsOn(FeatureIds::kOpenSslCapiEngine)) {
        TlsEngine::SetDefaultSslEngine(TString(u"capi"));
        const TString engineFolder = ExecutablePath().NativeString();
        Logger::LogInfo(TFormatString(TString(u"%1: path is %2")).arg(u"TStartup::StartOpenSSL").arg(engineFolder));
        // OpenSSL looks for engine libraries in the folder this variable names, so it must be set
        // before the activation below.
        TSystem::SetEnvironmentString(TString(u"OPENSSL_ENGINES"), engineFolder);
        if (!ActivateOpenSslEngine("capi"))
            Logger::LogWarning(TString(u"TStartup::StartOpenSSL: failed to load engine."));
    }

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCipher> ciphers = configuration.ciphers();
    std::vector<TString> names;
    for (const QSslCipher &cipher : ciphers)
        names.push_back(TString::fromQString(cipher.name()));
    const std::vector<TString> keptNames = WithoutRc4Ciphers(names);
    const std::set<TString> kept(keptNames.begin(), keptNames.end());
    QList<QSslCipher> filtered;
    // Walking the original list keeps the order of preference, which the sorted set of names would
    // lose.
    for (const QSslCipher &cipher : ciphers) {
        if (kept.count(TString::fromQString(cipher.name())) != 0)
            filtered.append(cipher);
    }
    configuration.setCiphers(filtered);
    // Connections made from here on use the filtered list; existing ones keep theirs.
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace VizoRuze
