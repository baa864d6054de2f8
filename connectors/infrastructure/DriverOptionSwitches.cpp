#include "connectors/infrastructure/DriverOptionSwitches.h"

#include "connectors/vertica/VerticaConnection.h"

#include <atomic>

namespace {

// Each switch stands alone: no other memory is published with it, so relaxed order suffices.
std::atomic<bool> s_postgreSQLAnsi{false};

} // namespace

bool GetPostgreSQLAnsiOption()
{
    return s_postgreSQLAnsi.load(std::memory_order_relaxed);
}

void SetPostgreSQLAnsiOption(bool value)
{
    s_postgreSQLAnsi.store(value, std::memory_order_relaxed);
}

// The connector's own flag, which its OLE DB protocol reads.
bool GetVerticaLogProjectionQueriesOption()
{
    return VerticaConnection::GetLogProjectionQueries();
}

void SetVerticaLogProjectionQueriesOption(bool value)
{
    VerticaConnection::SetLogProjectionQueries(value);
}
