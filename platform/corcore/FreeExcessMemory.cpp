/*
 * Asks the C library's allocator to release its free memory, keeping no spare room at the top of
 * the heap.
 */
#include "platform/corcore/FreeExcessMemory.h"

#include <malloc.h>

void FreeExcessMemory()
{
    malloc_trim(0);
}
