#include "platform/corcore/LookupDefaultQtCorRes.h"
#include "platform/corcore/TResource.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <mutex>

// The embedded pictures of platform/corcore/resources/corres.qrc; a static library's resources
// are registered only when named.
static void InitializeCorResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(corres); });
}

namespace {

struct PictureRow
{
    uint32_t id;
    const char *path;
};

// Sorted by identifier; the pictures are this platform's own.
const PictureRow kPictures[] = {
    {81971517, ":/corres/pictures/tray-warning.svg"},
    {547466197, ":/corres/pictures/header-menu.svg"},
    {646275932, ":/corres/pictures/warning.svg"},
    {968909019, ":/corres/pictures/tray-error.svg"},
    {1159854371, ":/corres/pictures/tray-busy.svg"},
    {1418920816, ":/corres/pictures/tray-normal.svg"},
    {1507853290, ":/corres/pictures/dialog-close.svg"},
    {1688513418, ":/corres/pictures/header-menu-hover.svg"},
};

} // namespace

TString LookupDefaultQtCorRes(QtCorResourceId resourceId)
{
    InitializeCorResources();
    const uint32_t id = static_cast<uint32_t>(resourceId);
    const PictureRow *end = std::end(kPictures);
    const PictureRow *found = std::lower_bound(
        std::begin(kPictures), end, id, [](const PictureRow &row, uint32_t wanted) { return row.id < wanted; });
    if (found == end || found->id != id)
        return TString();
    return TString::fromQString(QString::fromLatin1(found->path));
}

TResource::TResource(const TString &name, const LanguageCode &language)
{
    InitializeCorResources();
    const QString base = QStringLiteral(":/corres/named/") + name.toQString();
    const QString iso = language.GetISOString().toQString();
    QStringList candidates{base + QLatin1Char('_') + iso};
    const int separator = iso.indexOf(QLatin1Char('_'));
    if (separator > 0)
        candidates << base + QLatin1Char('_') + iso.left(separator);
    candidates << base;
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        m_bytes = file.readAll();
        m_valid = true;
        return;
    }
}
