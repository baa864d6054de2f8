#pragma once

#include <functional>

namespace Os {

// True when an interface other than loopback is up with an address. flags, when given, is set to
// 0 (the connection kind's flags have no meaning here); reserved must be 0.
bool InternetGetConnectedState(unsigned long *flags, unsigned long reserved);

// Test seam: a probe that replaces the interface check; an empty one restores it.
void SetInternetConnectedProbeForTesting(std::function<bool()> probe);

} // namespace Os
