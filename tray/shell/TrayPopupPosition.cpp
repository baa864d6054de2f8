/*
 * Finds the place for a popup beside the task bar, and finds the bar itself when the system does
 * not report one. GetTaskBar asks the system first and otherwise lets TaskBarOfScreen derive an
 * edge and a strip from the screen, its work area and the icon. ComputeTrayPopupPosition then uses
 * that edge to decide which axis follows the icon and which one keeps clear of the bar.
 */
#include "tray/shell/TrayPopupPosition.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

namespace VizoRuze {

QPoint ComputeTrayPopupPosition(
    const QSize &popupSize, int alignment, const Os::AppBarData &taskBar, const QRect &iconGeometry)
{
    const Os::Rect &bar = taskBar.rect;
    const int width = popupSize.width();
    const int height = popupSize.height();
    QPoint anchor(bar.right - 10, bar.bottom - 10);
    if (alignment != 0)
        anchor = iconGeometry.topLeft();
    // QRect's right and bottom are the last pixel inside; the task bar's are the first outside.
    const int iconRightEnd = iconGeometry.right() + 1;
    const int iconBottomEnd = iconGeometry.bottom() + 1;

    if (taskBar.edge == Os::kAbeLeft || taskBar.edge == Os::kAbeRight) {
        // Beside a vertical bar, y follows the anchor and x keeps a gap of 10 pixels to the bar.
        const int thickness = std::abs(bar.right - bar.left);
        int y = anchor.y() - height;
        if (alignment == 2)
            y = anchor.y() - height / 2;
        else if (alignment == 3)
            y = iconBottomEnd - height;
        if (y + height > bar.bottom)
            y = bar.bottom - height;
        const int x = taskBar.edge == Os::kAbeLeft ? bar.left + thickness + 10 : bar.right - width - thickness - 10;
        return QPoint(x, y);
    }

    // For a bar {0, 1040, 1920, 1080} at the bottom, a 300x400 popup and alignment 0, x is 1910 -
    // 300 = 1610 and y is 1080 - 400 - 40 - 10 = 630, so the popup ends 10 pixels above the bar.
    const int thickness = std::abs(bar.bottom - bar.top);
    int x = anchor.x() - width;
    if (alignment == 2)
        x = anchor.x() - width / 2;
    else if (alignment == 3)
        x = iconRightEnd - width;
    // With that bar and popup, an icon at x 1900 and alignment 2 give 1750, which would end at
    // 2050, so x is pulled back to 1620.
    if (x + width > bar.right)
        x = bar.right - width;
    const int y = taskBar.edge == Os::kAbeTop ? bar.top + thickness + 10 : bar.bottom - height - thickness - 10;
    return QPoint(x, y);
}

Os::AppBarData GetTaskBar(const QRect &iconGeometry)
{
    Os::AppBarData taskBar;
    if (Os::SHAppBarMessage(Os::kAbmGetTaskbarPos, &taskBar) != 0)
        return taskBar;
    // No screen is found when the icon's centre lies outside all of them; the primary screen then
    // stands in.
    const QScreen *screen = iconGeometry.isValid() ? QGuiApplication::screenAt(iconGeometry.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Invalid rectangles skip both derivations, leaving a bottom bar with an all-zero rectangle.
    if (!screen)
        return TaskBarOfScreen(QRect(), QRect(), iconGeometry);
    return TaskBarOfScreen(screen->geometry(), screen->availableGeometry(), iconGeometry);
}

Os::AppBarData TaskBarOfScreen(const QRect &screen, const QRect &workArea, const QRect &iconGeometry)
{
    Os::AppBarData taskBar;
    // Os::Rect's right and bottom are the first pixel outside, QRect's the last inside.
    const int left = screen.left();
    const int top = screen.top();
    const int right = screen.right() + 1;
    const int bottom = screen.bottom() + 1;
    const auto strip = [&taskBar](Os::AppBarEdge edge, Os::Rect rect) {
        taskBar.edge = edge;
        taskBar.rect = rect;
        return taskBar;
    };
    // A work area equal to the screen reserves nothing and says nothing about a panel. The bottom
    // is tested first, so it wins when several edges are reserved. A 1920x1080 screen at the
    // origin with a work area 1040 high gives {0, 1040, 1920, 1080}.
    if (screen.isValid() && workArea.isValid() && workArea != screen && screen.contains(workArea)) {
        if (workArea.bottom() + 1 < bottom)
            return strip(Os::kAbeBottom, {left, workArea.bottom() + 1, right, bottom});
        if (workArea.top() > top)
            return strip(Os::kAbeTop, {left, top, right, workArea.top()});
        if (workArea.left() > left)
            return strip(Os::kAbeLeft, {left, top, workArea.left(), bottom});
        if (workArea.right() + 1 < right)
            return strip(Os::kAbeRight, {workArea.right() + 1, top, right, bottom});
    }
    // A 24x24 icon at (1880, 5) on a 1920x1080 screen is 5 pixels from the top and 16 from the
    // right, so the strip is {0, 0, 1920, 29}. Equal distances resolve in the order bottom, top,
    // left, right.
    if (screen.isValid() && iconGeometry.isValid()) {
        const int toBottom = bottom - (iconGeometry.bottom() + 1);
        const int toTop = iconGeometry.top() - top;
        const int toLeft = iconGeometry.left() - left;
        const int toRight = right - (iconGeometry.right() + 1);
        const int nearest = std::min({toBottom, toTop, toLeft, toRight});
        if (nearest == toBottom)
            return strip(Os::kAbeBottom, {left, iconGeometry.top(), right, bottom});
        if (nearest == toTop)
            return strip(Os::kAbeTop, {left, top, right, iconGeometry.bottom() + 1});
        if (nearest == toLeft)
            return strip(Os::kAbeLeft, {left, top, iconGeometry.right() + 1, bottom});
        return strip(Os::kAbeRight, {iconGeometry.left(), top, right, bottom});
    }
    // The zero thickness makes ComputeTrayPopupPosition leave just its 10 pixel gap above the
    // screen's bottom.
    return strip(Os::kAbeBottom, {left, bottom, right, bottom});
}

} // namespace VizoRuze
