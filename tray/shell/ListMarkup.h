#pragma once

#include "platform/corsys/TString.h"

#include <QString>

namespace VizoRuze {

// The markup the list window and its rows build around texts. Every text is escaped first: names,
// error texts and site titles come from the service and from databases, and a label or tool tip
// must show them as they are, never read them as markup.
namespace ListMarkup {

// The text, escaped, as a link label's anchor in the link colour; the row's fix links end the
// dummy target with a slash.
QString Link(const QString &text, bool trailingSlash = false);
// A tool tip for a plain text: escaped, its line feeds kept as line breaks.
QString ToolTip(const TString &plainText);

} // namespace ListMarkup

} // namespace VizoRuze
