#pragma once

#include <cstdint>

// Counts the queries whose cancel could not stop them: their connection was given up and they run
// on unobserved until their task is released.
class QueryTaskMgr
{
public:
    static void IncrementOrphanedConnections();
    static void DecrementOrphanedConnections();
    static std::int64_t GetOrphanedConnections();
};
