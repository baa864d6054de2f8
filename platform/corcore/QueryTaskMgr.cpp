/*
 * Keeps one atomic process-wide count, so threads need no lock; each increment needs one matching
 * decrement, as nothing here pairs them.
 */
#include "platform/corcore/QueryTaskMgr.h"

#include <atomic>

namespace {

std::atomic<std::int64_t> g_orphanedConnections{0};

} // namespace

void QueryTaskMgr::IncrementOrphanedConnections()
{
    ++g_orphanedConnections;
}

void QueryTaskMgr::DecrementOrphanedConnections()
{
    --g_orphanedConnections;
}

std::int64_t QueryTaskMgr::GetOrphanedConnections()
{
    return g_orphanedConnections.load();
}
