/*
 * Defines the storage of the process-wide session counters, both starting at zero.
 */
#include "platform/corcore/CorvaneCounters.h"

std::atomic<std::int64_t> CorvaneCounters::ActiveSessions{0};
std::atomic<std::int64_t> CorvaneCounters::SessionsInFlight{0};
