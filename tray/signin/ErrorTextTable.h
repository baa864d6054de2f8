#pragma once

#include <cstddef>
#include <cstdint>

// Which string table text serves which error: the data the error texts are read from.
namespace ErrorTextTable {

struct CategoryRow
{
    int32_t category;
    uint32_t stringId;
};

struct ServerErrorRow
{
    const char16_t *errorId;
    uint32_t stringId;
};

constexpr uint32_t kUnknownCategoryText = 1196297478;
constexpr uint32_t kUnknownServerErrorText = 57035252;

extern const CategoryRow kCategories[];
extern const std::size_t kCategoryCount;
extern const ServerErrorRow kServerErrors[];
extern const std::size_t kServerErrorCount;

} // namespace ErrorTextTable
