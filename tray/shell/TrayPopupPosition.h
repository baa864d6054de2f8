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

// The task bar as the system reports it (Os::SHAppBarMessage). Where it reports none, a task bar of
// no thickness along the bottom of the primary screen.
Os::AppBarData GetTaskBar();

} // namespace VizoRuze
