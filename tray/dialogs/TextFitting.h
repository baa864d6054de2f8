#pragma once

#include "platform/corsys/TString.h"

class QFontMetrics;

// Fitting texts into the windows' labels and tool tips: the list rows and the connection dialogs
// share these.
namespace TextFitting {

// The text fitted into width x height pixels: the lines that fit, each elided on the right,
// joined with blanks; when lines were dropped the last kept line ends in one ellipsis: "..." in
// place of its full stops, none added to a line that ends in one already.
TString ElideToBox(const TString &text, int width, int height, const QFontMetrics &metrics);
// The text broken into lines no wider than maxWidth in the tool tip font, breaking at the last
// blank where there is one and inside a word otherwise; no character is lost.
TString WrapToolTip(TString text, int maxWidth);

} // namespace TextFitting
