#include "connectors/infrastructure/DriverOptionSwitches.h"

#include <atomic>

namespace {

// Each switch stands alone: no other memory is published with it, so relaxed order suffices.
std::atomic<bool> s_postgreSQLAnsi{false};
std::atomic<bool> s_verticaLogProjectionQueries{false};

} // namespace

bool GetPostgreSQLAnsiOption()
{
    return s_postgreSQLAnsi.load(std::memory_order_relaxed);
}

void SetPostgreSQLAnsiOption(bool value)
{
    s_postgreSQLAnsi.store(value, std::memory_order_relaxed);
}

bool GetVerticaLogProjectionQueriesOption()
{
    return s_verticaLogProjectionQueries.load(std::memory_order_relaxed);
}

void SetVerticaLogProjectionQueriesOption(bool value)
{
    s_verticaLogProjectionQueries.store(value, std::memory_order_relaxed);
}
