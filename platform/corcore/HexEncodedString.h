#pragma once

#include "platform/corsys/TString.h"

// Names a server cannot hold as they are (some column-store servers refuse characters in table
// names) are stored hex-encoded: "0x" and two hex digits per byte of the name's UTF-8 form.
//
// The decoded name when the text is such a form (an even number of digits, either case, whose
// bytes are UTF-8 without control characters); false, and decoded untouched, otherwise.
bool DecodeHexEncodedString(const TString &text, TString &decoded);
