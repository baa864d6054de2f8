#pragma once

#include "platform/corsys/TString.h"

// The text as an SQL hexadecimal string literal of its UTF-8 bytes: X'C3A9' for "é", X'' for the
// empty text. A lone surrogate is written as U+FFFD, as every conversion to UTF-8 writes it.
TString HexEncode(const TString &text);
