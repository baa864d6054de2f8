#pragma once

#include "platform/os/TaskBar.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace VizoRuze {

// Where a popup of the size goes next to the tray icon, given the task bar and the icon's geometry.
// Alignment 0 anchors at the task bar's far corner, 1 and 2 at the icon (2 centred on it), 3 makes
// the popup's far edge meet the icon's; a popup never passes the task bar's far end.
QPoint ComputeTrayPopupPosition(
    const QSize &popupSize, int alignment, const Os::AppBarData &taskBar, const QRect &iconGeometry);

// The task bar as the system reports it (Os::SHAppBarMessage). Where it reports none (the desktop's
// panel is no Windows task bar), TaskBarOfScreen on the screen of the icon (else the primary one).
Os::AppBarData GetTaskBar(const QRect &iconGeometry = QRect());

// The panel a tray icon sits in, from the screen and its work area: the strip the work area leaves
// out (the panel's strut) when it leaves one; else, with the icon's geometry known, the strip from
// the screen edge nearest the icon to the icon's far side; else none of any thickness along the
// screen's bottom.
Os::AppBarData TaskBarOfScreen(const QRect &screen, const QRect &workArea, const QRect &iconGeometry);

} // namespace VizoRuze
