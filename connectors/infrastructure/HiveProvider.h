/*
 * Binds Cloudera's Hive connection, configuration and protocol to the Hive formatter and parser as
 * one provider, with its row of settings beside it.
 */
#pragma once

#include "connectors/hive/ClouderaHiveConnection.h"
#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ConnectionParsers.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "platform/cordatamodel/ConnectorConstants.h"

namespace Connect {

// The Hive class's provider is Cloudera's connector. Its configuration joins when the Hive
// family's configurations land.
using HiveProviderBase = ProviderImpl<785740815, DSConnectionConfig::ConnectionTypeServer, ClouderaHiveConnection,
    ClouderaConnectionConfig, ClouderaHiveProtocol, HiveFormatter, HiveParser>;

// The row is constexpr, so whatever is added to the chain has to be a constant expression, as the
// address of BuildHiveAuthOptions is. The specialization has to stay above HiveProvider, which
// instantiates the base.
template<>
struct ProviderRowOf<HiveProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"HIVE")
                                            .DefaultPort(HiveConstants::valueDefaultPort)
                                            .AuthOptions(&BuildHiveAuthOptions)
                                            .IntegratedAuth(HiveConstants::valueAuthKerberos);
};

class HiveProvider final : public HiveProviderBase
{ };

} // namespace Connect
