#pragma once

class QWidget;

namespace UnificationStyle {

// The colours a vertical tab bar paints with, in the dialogs' scheme: tabs on the grey surround
// (Base), the selected tab white like the page beside it (Window), which also draws the lines
// between tabs, and the dialogs' dark grey text (Text, WindowText). Set on the bar itself, so that
// its delegate's style options carry them whatever the system palette is.
void ApplyUnificationTabBarPalette(QWidget *tabBar);

} // namespace UnificationStyle
