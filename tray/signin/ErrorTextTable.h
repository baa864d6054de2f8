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

struct RefreshErrorRow
{
    uint32_t code;
    uint32_t stringId;
};

constexpr uint32_t kUnknownCategoryText = 1196297478;
// The tray's own category for a refresh that the sync service's end cut short: no engine raises it.
constexpr int32_t kServiceStoppedCategory = 32;
// The text of category 15, the failed refresh.
constexpr uint32_t kUnknownRefreshErrorText = 1323273288;
constexpr uint32_t kUnknownServerErrorText = 57035252;

extern const CategoryRow kCategories[];
extern const std::size_t kCategoryCount;
extern const ServerErrorRow kServerErrors[];
extern const std::size_t kServerErrorCount;
extern const RefreshErrorRow kRefreshErrors[];
extern const std::size_t kRefreshErrorCount;

} // namespace ErrorTextTable
