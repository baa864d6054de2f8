/*
 * Compares the host with the name first, then parses it as a numeric address, without a name
 * lookup.
 */
#include "platform/corcore/LoopbackHost.h"

#include <QHostAddress>
#include <QString>

bool IsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
