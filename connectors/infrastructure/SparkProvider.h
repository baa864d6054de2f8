/*
 * Ties Spark's connection, configuration, protocol and formatter classes into one provider type,
 * whose row adds a default port, sign-in options and an integrated sign-in value.
 */
#pragma once

#include "connectors/hive/SparkConnection.h"
#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

// Its protocol factory builds with the resolver's current driver; the class registration's tries
// every candidate (SparkDriverResolver::NewProtocol).
using SparkProviderBase = ProviderImpl<400838066, DSConnectionConfig::ConnectionTypeServer, SparkConnection,
    SparkConnectionConfig, SparkProtocol, SparkFormatter, impl::Empty>;

template<>
struct ProviderRowOf<SparkProviderBase>
{
    // The row is built at compile time, so its columns can hold only constants and function
    // addresses; the sign-in options are therefore named by their builder function, not listed.
    static constexpr ProviderRow kRow = ProviderRow(u"SPARK")
                                            .DefaultPort(SparkConstants::valueDefaultPort)
                                            .AuthOptions(&BuildSparkAuthOptions)
                                            .IntegratedAuth(SparkConstants::valueAuthKerberos);
};

class SparkProvider final : public SparkProviderBase
{ };

} // namespace Connect
