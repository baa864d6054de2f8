#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>
#include <vector>

namespace VizoRuze {

// Base64 texts for the request capture, by the platform's encoder.
TString EncodeBytesBase64(const std::vector<uint8_t> &bytes);
// Of the text's 8-bit form (UTF-8).
TString EncodeTextBase64(const TString &text);

} // namespace VizoRuze
