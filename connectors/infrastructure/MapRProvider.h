/*
 * Describes the MapR connector with the same parser and Kerberos value as HortonWorks, but with
 * its own connection, protocol, port and sign-in options.
 */
#pragma once

#include "connectors/hive/MapRConnection.h"
#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ConnectionParsers.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using MapRProviderBase = ProviderImpl<1991513701, DSConnectionConfig::ConnectionTypeServer, MapRConnection,
    MapRConnectionConfig, MapRProtocol, MapRFormatter, HiveParser>;

// The row is found by the exact base type, so changing an argument of the alias changes the key as
// well; naming the alias here keeps the two in step.
template<>
struct ProviderRowOf<MapRProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"MAPR")
                                            .DefaultPort(MapRConstants::valueDefaultPort)
                                            .AuthOptions(&BuildMapRAuthOptions)
                                            .IntegratedAuth(HiveConstants::valueAuthKerberos);
};

class MapRProvider final : public MapRProviderBase
{ };

} // namespace Connect
