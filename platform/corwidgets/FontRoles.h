#pragma once

#include <QFont>

class LanguageCode;
class QPaintDevice;

// The platform's fonts by numeric role, as the programs' windows ask for them. Sizes are in points;
// for a paint device the font is made for that device's resolution. The families follow the
// user-interface language set with CorWidgetUtil::SetLanguage.
namespace CorWidgetUtil {

// Font numbers: 0 the application (GUI) font, 10 the content font, 30 a content caption. An
// unknown number gives font 0. With inPixels the size is given in pixels for the device (the
// device's vertical resolution, or 96 dots per inch without a device), so that a caption keeps its
// height on a screen of any scale.
QFont GetFont(int fontNumber, bool inPixels = false, const QPaintDevice *device = nullptr);

// The point size of content text that looks as large as the given GUI font: GUI fonts are sized for
// a 96-dpi screen, content for 72 points per inch.
qreal ContentPointSizeFromGuiQFont(const QFont &guiFont);

void SetLanguage(const LanguageCode &language);

} // namespace CorWidgetUtil

namespace UnificationFontUtil {

// Roles: 1 heading, 2 subheading, 3 title, 4 subtitle, 5 body, 6 small print; an unknown role gives
// the body font. Weight identifiers: 0 the role's own weight, 1 semi-bold, 2 bold.
QFont GetFont(int role, int weightId = 0, const QPaintDevice *device = nullptr);

} // namespace UnificationFontUtil
