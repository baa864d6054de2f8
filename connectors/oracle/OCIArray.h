#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace OCIWrapper {

// The fetch and bind arrays come from one allocator: the size is counted in 64 bits and an array
// above the limit fails as std::bad_alloc, so that a chunk or batch setting beyond what memory
// holds falls back or fails the same way on every machine, never through the system's
// out-of-memory killer.
constexpr std::uint64_t kMaxArrayBytes = std::uint64_t(1) << 30;

using ArrayAllocator = std::function<void *(std::uint64_t elementSize, std::uint64_t count)>;

struct ArrayDeleter
{
    void operator()(unsigned char *bytes) const { ::operator delete(bytes); }
};
using ArrayPtr = std::unique_ptr<unsigned char[], ArrayDeleter>;

// elementSize × count bytes, uninitialised; std::bad_alloc above kMaxArrayBytes or when memory
// runs out.
ArrayPtr AllocateArray(std::uint64_t elementSize, std::uint64_t count);
// The allocator's own way, for a test allocator that fails some sizes and passes the others on.
void *DefaultAllocateArray(std::uint64_t elementSize, std::uint64_t count);
// Test seam: replaces the allocator (its memory is freed with ::operator delete); an empty
// function puts the default back.
void SetArrayAllocatorForTesting(ArrayAllocator allocator);

} // namespace OCIWrapper
