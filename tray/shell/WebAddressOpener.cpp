/*
 * Decides whether a web address may be opened and hands an accepted one to the desktop's browser.
 * OpenWebAddress asks IsOpenableWebAddress first and parses the string again in the same tolerant
 * mode, so that the address checked and the address opened are read alike.
 */
#include "tray/shell/WebAddressOpener.h"

#include "platform/corcore/LoopbackHost.h"
#include "sync/core/Logger.h"

#include <QDesktopServices>
#include <QUrl>

namespace VizoRuze {

bool IsOpenableWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && IsLoopbackHost(url.host()));
}

bool OpenWebAddress(const QString &address)
{
    if (!IsOpenableWebAddress(address)) {
        // The scheme alone: the rest of the address may carry a ticket.
        const QString scheme = QUrl(address, QUrl::TolerantMode).scheme();
        Logger::LogError(TString(u"Not opening a web address with the scheme \"") +
            TString::fromQString(scheme.left(32)) + u"\": only https (http for this computer) is opened.");
        return false;
    }
    return QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

} // namespace VizoRuze
