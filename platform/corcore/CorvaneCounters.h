#pragma once

#include <atomic>
#include <cstdint>

// Process-wide counters of the platform, changed only by atomic increment and decrement, read from
// any thread.
struct CorvaneCounters
{
    // Data-server sessions that exist.
    static std::atomic<std::int64_t> ActiveSessions;
    // Data-server sessions serving a request right now.
    static std::atomic<std::int64_t> SessionsInFlight;
};
