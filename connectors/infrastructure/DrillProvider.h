/*
 * Binds the shared ProviderImpl to Drill's connection, configuration, protocol and formatter
 * types. The row carries what differs from a plain provider: a default port, callbacks for
 * authentication options, keychain and validation, and InitialSQL set to false.
 */
#pragma once

#include "connectors/drill/DrillConnection.h"
#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using DrillProviderBase = ProviderImpl<922922914, DSConnectionConfig::ConnectionTypeServer, DrillConnection,
    DrillConnectionConfig, DrillProtocol, DrillFormatter, impl::Empty>;

template<>
struct ProviderRowOf<DrillProviderBase>
{
    // Function addresses are constant expressions, so the row can be constexpr even with its
    // callbacks.
    static constexpr ProviderRow kRow = ProviderRow(u"DRILL")
                                            .DefaultPort(DrillConstants::valueDefaultPort)
                                            .AuthOptions(&BuildDrillAuthOptions)
                                            .Keychain(&DrillConnection::ExtractUnknownKeychainAttributes)
                                            .Validator(&DrillConnection::ValidateConnection)
                                            .InitialSQL(false);
};

class DrillProvider final : public DrillProviderBase
{ };

} // namespace Connect
