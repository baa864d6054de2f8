#pragma once

// Gives the memory that the allocator holds free, in every thread's pool, back to the system: after
// an allocation failed, or once a data server session has ended.
void FreeExcessMemory();
