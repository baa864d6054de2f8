#pragma once

#include <filesystem>

namespace CorTest {

// How many waiters listen in a named event's folder (each has its socket there).
inline size_t CountEventWaiters(const std::filesystem::path &eventFolder)
{
    size_t waiters = 0;
    std::error_code error;
    for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(eventFolder, error))
        waiters += entry.path().filename().string().rfind("w-", 0) == 0 ? 1 : 0;
    return waiters;
}

} // namespace CorTest
