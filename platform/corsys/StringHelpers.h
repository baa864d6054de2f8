#pragma once

#include "platform/corsys/TString.h"

#include <vector>

// The platform's text list helpers. SplitString and JoinString are inverses: joining the pieces of
// a split with the same separator gives the text back, empty pieces included.

// The pieces of the text between occurrences of the separator, in order; an empty text is one
// empty piece. With an escape text, an escape before the separator keeps that separator inside the
// piece and an escape before the escape keeps one escape; the escapes themselves are dropped. An
// empty separator is a logic exception.
std::vector<TString> SplitString(const TString &text, const TString &separator, const TString &escape = TString());

// The pieces joined by the separator; no pieces give an empty text.
TString JoinString(const std::vector<TString> &pieces, const TString &separator);
