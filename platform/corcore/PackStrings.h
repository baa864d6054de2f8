#pragma once

#include "platform/corsys/TString.h"

#include <vector>

namespace corvane::db {

// A list of texts as one text that travels as a single attribute value: each text as its length
// in UTF-16 units (base 10), ":" and the text itself. Any text may hold any character, ":" too.
TString PackStrings(const std::vector<TString> &texts);
// The list PackStrings packed. A text that PackStrings cannot have written (a missing or
// non-numeric length, a length past the end) raises std::invalid_argument naming the position.
std::vector<TString> UnpackStrings(const TString &packed);

} // namespace corvane::db
