/*
 * Loads a resource's picture into a QIcon and keeps its own size for later requests.
 */
#include "platform/corwidgets/TIcon.h"

#include "platform/corcore/LookupDefaultQtCorRes.h"

#include <QPaintDevice>

TIcon::TIcon(QtCorResourceId resourceId)
{
    const TString path = LookupDefaultQtCorRes(resourceId);
    // Leaving early adds no picture, so the icon stays null.
    if (path.isEmpty())
        return;
    const QPixmap picture(path.toQString());
    if (picture.isNull())
        return;
    addPixmap(picture);
    m_size = picture.size();
}

QSize TIcon::Size() const
{
    return isNull() ? QSize(0, 0) : m_size;
}

QPixmap TIcon::Pixmap(QIcon::Mode mode, QIcon::State state) const
{
    return pixmap(Size(), mode, state);
}

QPixmap TIcon::Pixmap(const QPaintDevice *device, const QSize &size, QIcon::Mode mode, QIcon::State state) const
{
    const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
    // At ratio 2 a size of 16 x 16 asks for 32 x 32 pixels; setting the ratio afterwards makes the
    // picture draw at 16 x 16 again.
    QPixmap picture = pixmap(size * ratio, mode, state);
    picture.setDevicePixelRatio(ratio);
    return picture;
}
