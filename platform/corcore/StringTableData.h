#pragma once

#include <cstddef>
#include <cstdint>

namespace StringTableData {

struct Row
{
    uint32_t id;
    const char16_t *text;
};

// Sorted by identifier.
extern const Row kRows[];
extern const std::size_t kRowCount;

} // namespace StringTableData
