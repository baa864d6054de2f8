#pragma once

// Gives the memory that the allocator holds free back to the system, after an allocation failed.
void FreeExcessMemory();
