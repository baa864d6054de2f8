#pragma once

#include "connectors/infrastructure/ConnectionConfigTable.h"
#include "connectors/infrastructure/TableConnectionConfig.h"

#include <vector>

// The Snowflake account's warehouses: asked of the connection's protocol with an extended query
// and kept once there are any.
class SnowflakeConnectionConfig final : public Connect::TableConnectionConfig<Connect::configrows::kSnowflake>
{
public:
    using TableConnectionConfig::TableConnectionConfig;

    // Not connected: an empty list and 1. An empty answer keeps nothing, so the next call asks
    // again; the protocol's failures pass on and keep nothing.
    ErrorCode EnumerateWarehouses(std::vector<TString> &names) override;

private:
    std::vector<TString> m_warehouses;
};
