/*
 * Binds the shared ProviderImpl to the DataStax connection, configuration, protocol and formatter
 * types; a compile-time row adds the default port and sets MayNeedAuth to false.
 */
#pragma once

#include "connectors/datastax/DataStaxConnection.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using DataStaxProviderBase = ProviderImpl<469226323, DSConnectionConfig::ConnectionTypeServer, DataStaxConnection,
    DataStaxConnectionConfig, DataStaxProtocol, DataStaxFormatter, impl::Empty>;

template<>
struct ProviderRowOf<DataStaxProviderBase>
{
    // Constexpr, so the row needs no start-up code and no initialisation order.
    static constexpr ProviderRow kRow =
        ProviderRow(u"DTSX").DefaultPort(DataStaxConstants::valueDefaultPort).MayNeedAuth(false);
};

class DataStaxProvider final : public DataStaxProviderBase
{ };

} // namespace Connect
