/*
 * Takes a claim address apart with plain string splitting and writes the results only once every
 * check has passed.
 */
#include "tray/core/CustomUrl.h"

#include <QString>
#include <QStringList>

namespace VizoRuze {

bool SplitClaimScheduleUrl(const TString &url, TString &site, TString &identifier)
{
    if (url.empty() || !url.startsWith(kCustomUrlScheme))
        return false;
    const QStringList halves = url.toQString().split(QStringLiteral("///"));
    if (halves.size() != 2)
        return false;
    const QStringList segments = halves[1].split(QLatin1Char('/'));
    if (segments.size() != 3 || segments[1] != QString::fromUtf16(kClaimScheduleAction))
        return false;
    const QString &id = segments[2];
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    site = TString::fromQString(segments[0]);
    identifier = TString::fromQString(id);
    return true;
}

} // namespace VizoRuze
