#pragma once

#include "platform/corcore/QtCorResourceId.h"

#include <QIcon>
#include <QMetaType>
#include <QPixmap>
#include <QSize>

class QPaintDevice;

// The icon of one of the platform's pictures by resource identifier, usable wherever a QIcon is.
// An identifier without a picture gives a null icon.
class TIcon : public QIcon
{
public:
    TIcon() = default;
    explicit TIcon(QtCorResourceId resourceId);

    // The picture's own size; 0 x 0 for a null icon.
    QSize Size() const;
    // The picture at its own size, or at the given size for a device's pixel ratio.
    QPixmap Pixmap(QIcon::Mode mode = QIcon::Normal, QIcon::State state = QIcon::Off) const;
    QPixmap Pixmap(const QPaintDevice *device, const QSize &size, QIcon::Mode mode = QIcon::Normal,
        QIcon::State state = QIcon::Off) const;

private:
    QSize m_size;
};

Q_DECLARE_METATYPE(TIcon)
