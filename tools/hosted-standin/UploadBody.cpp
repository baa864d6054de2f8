#include "tools/hosted-standin/UploadBody.h"

#include <sys/mman.h>

#include <cstdint>

namespace CorStandin {
namespace {

constexpr std::uintptr_t kHugePageBytes = 2u * 1024u * 1024u;
// Below this a body keeps the allocator's pages: too few faults to matter.
constexpr std::size_t kAdviseFromBytes = 4u * 1024u * 1024u;

} // namespace

void ReserveUpload(std::string &body, std::size_t bytes)
{
    body.reserve(bytes);
    if (body.capacity() < kAdviseFromBytes)
        return;
    // Only the whole huge pages inside the string's room; the advice is a hint, and a system
    // without transparent huge pages refuses it harmlessly.
    const auto start = reinterpret_cast<std::uintptr_t>(body.data());
    const std::uintptr_t first = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t end = (start + body.capacity()) & ~(kHugePageBytes - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

} // namespace CorStandin
