#pragma once

namespace boost {
class any;
} // namespace boost

// The platform's call-once helper for process-wide objects kept in a static slot.
//
// On the first call for a slot, create(context) runs once, also when several threads arrive
// together; extract is applied to its result and what extract returns is stored in the slot.
// Every caller returns only once the slot is filled, so a caller may read the slot right after.
// The boost::any that create returns is kept until the process ends (the object it owns is never
// destroyed, so it stays valid during static destruction).
//
// A creator that throws leaves the slot empty and the exception reaches the caller whose call ran
// it; threads that were waiting run the creator again, as does any later call. A creator that
// calls InitOnce for its own slot raises the logic exception.
void InitOnce(void **slot, boost::any *(*create)(void *context), void *context, void *(*extract)(boost::any *));

// Reads a slot that InitOnce may be filling on another thread.
void *InitOnceLoad(void *const *slot);
