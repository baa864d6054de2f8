#pragma once

#include "platform/corsys/TString.h"

#include <array>
#include <cstdint>
#include <string>

namespace boost::uuids {
struct uuid;
} // namespace boost::uuids

namespace VizoRuze {

TString RangeToTString(const char *begin, const char *end);
TString IntToTString(int32_t value);
// Text that is no number gives 0.
int32_t TStringToInt(const TString &text);
std::string ToUtf8(const TString &text);

// A text from outside (the service, the network) as a log line or a message quotes it: at most
// 300 characters, a longer one followed by "… (N characters)", and every control character
// (line breaks and NUL among them, U+2028 and U+2029 too) written as \n, \r, \t or \uXXXX, so
// that it can neither forge a line nor make one of unbounded length.
TString QuotedForLog(const TString &text);

// The one text form of a UUID in the sync core: the 16 bytes in stored order as lower-case
// hexadecimal, grouped 8-4-4-4-12.
TString UuidToTString(const boost::uuids::uuid &uuid);
TString UuidBytesToTString(const std::array<uint8_t, 16> &bytes);

} // namespace VizoRuze
