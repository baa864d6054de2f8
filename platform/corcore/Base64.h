#pragma once

#include "platform/corsys/TString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The standard Base64 alphabet with "=" padding and no line breaks. The platform hands an encoding
// back as a list of texts; this one always holds exactly one text (empty for no bytes). The
// intermediate 8-bit text is wiped: callers encode secrets with it (Basic authorization).
std::vector<TString> Base64Encode(const uint8_t *bytes, size_t byteCount);
std::vector<TString> Base64Encode(const std::vector<uint8_t> &bytes);

// The bytes of a Base64 text in the same alphabet, padded to whole groups of four; whitespace,
// other characters, misplaced padding or unused bits that are not zero raise CorvaneException
// naming the position, so every accepted text is the one Base64Encode writes for its bytes.
std::vector<uint8_t> Base64Decode(const TString &text);
