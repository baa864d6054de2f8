#pragma once

#include "platform/corsys/TString.h"

#include <cstdint>

// How a query's caching mode travels as a query function's user attribute: its two low bits as a
// decimal number.
namespace QueryCachingEncodings {
// The highest mode the attribute carries (both low bits).
inline constexpr uint32_t kMaxMode = 3;

TString FormatAttribute(uint32_t mode);
// The mode the text holds; text that is not a number from 0 to kMaxMode is a DataSourceException
// of type 14, as the query carrying it cannot be run as asked.
uint32_t ParseAttribute(const TString &text);
} // namespace QueryCachingEncodings
