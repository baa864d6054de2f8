#pragma once

#include "sync/core/Time.h"

#include <cstdint>

namespace VizoRuze {

// Whether the duration's whole seconds (truncated toward zero) lie within [lowest, highest]. A
// special value is outside every range, and so is a negative duration whenever lowest is not
// negative. Compared in 64 bits: a huge duration must not wrap into range.
bool IsWithinSeconds(const Duration &duration, int64_t lowest, int64_t highest);
// The whole seconds of a duration, truncated toward zero.
int64_t WholeSeconds(const Duration &duration);

} // namespace VizoRuze
