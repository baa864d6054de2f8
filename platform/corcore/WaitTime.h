#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>

// Durations of the platform's waits: signed 64-bit counts of milliseconds, a negative one counting
// as 0 and kForever meaning no limit.
namespace WaitTime {

constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();

// Waits at least this long count as unlimited: a deadline that far ahead would overflow the clock.
constexpr std::int64_t kUnlimitedFrom = std::int64_t(1) << 50;

inline bool IsUnlimited(std::int64_t milliseconds)
{
    return milliseconds >= kUnlimitedFrom;
}

// Waits on a condition until the predicate holds, at most the given time; returns the predicate.
template<typename Lock, typename Predicate>
bool WaitOn(std::condition_variable &condition, Lock &lock, std::int64_t milliseconds, Predicate predicate)
{
    if (IsUnlimited(milliseconds)) {
        condition.wait(lock, predicate);
        return true;
    }
    return condition.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds), predicate);
}

} // namespace WaitTime
