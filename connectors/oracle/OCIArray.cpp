/*
 * Hands out raw byte arrays through a replaceable allocator, with DefaultAllocateArray used while
 * none is set. The mutex guards the replacement, which any thread may read while a test swaps it.
 */
#include "connectors/oracle/OCIArray.h"

#include <mutex>
#include <new>

namespace {

std::mutex s_allocatorMutex;
OCIWrapper::ArrayAllocator s_allocator;

} // namespace

namespace OCIWrapper {

void *DefaultAllocateArray(std::uint64_t elementSize, std::uint64_t count)
{
    // Dividing avoids a product that could wrap around: 8-byte elements pass up to a count of
    // 134217728.
    if (elementSize != 0 && count > kMaxArrayBytes / elementSize)
        throw std::bad_alloc();
    const std::uint64_t bytes = elementSize * count;
    return ::operator new(static_cast<std::size_t>(bytes == 0 ? 1 : bytes));
}

ArrayPtr AllocateArray(std::uint64_t elementSize, std::uint64_t count)
{
    // Copied under the lock and called outside it, so an allocator may itself call
    // SetArrayAllocatorForTesting without a deadlock.
    ArrayAllocator allocator;
    {
        std::lock_guard<std::mutex> lock(s_allocatorMutex);
        allocator = s_allocator;
    }
    void *bytes = allocator ? allocator(elementSize, count) : DefaultAllocateArray(elementSize, count);
    return ArrayPtr(static_cast<unsigned char *>(bytes));
}

void SetArrayAllocatorForTesting(ArrayAllocator allocator)
{
    std::lock_guard<std::mutex> lock(s_allocatorMutex);
    s_allocator = std::move(allocator);
}

} // namespace OCIWrapper
