/*
 * Describes the HortonWorks connector to the provider template: the alias picks its connection,
 * configuration, protocol, formatter and HiveParser, and the row supplies the port, sign-in
 * options and Kerberos value.
 */
#pragma once

#include "connectors/hive/HortonWorksConnection.h"
#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ConnectionParsers.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using HortonWorksProviderBase = ProviderImpl<1233173127, DSConnectionConfig::ConnectionTypeServer,
    HortonWorksConnection, HortonWorksConnectionConfig, HortonWorksProtocol, HortonWorksFormatter, HiveParser>;

// The specialisation must be declared before any use that would instantiate the row for this base.
template<>
struct ProviderRowOf<HortonWorksProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"HRTN")
                                            .DefaultPort(HortonWorksConstants::valueDefaultPort)
                                            .AuthOptions(&BuildHortonWorksAuthOptions)
                                            .IntegratedAuth(HiveConstants::valueAuthKerberos);
};

class HortonWorksProvider final : public HortonWorksProviderBase
{ };

} // namespace Connect
