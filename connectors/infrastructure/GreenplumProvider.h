/*
 * Binds the Greenplum connection, configuration, protocol and formatter into one provider, with
 * impl::Empty in the place where a connector with its own parser names it.
 */
#pragma once

#include "connectors/greenplum/GreenplumConnection.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using GreenplumProviderBase = ProviderImpl<1840725206, DSConnectionConfig::ConnectionTypeServer, GreenplumConnection,
    GreenplumConnectionConfig, GreenplumODBCProtocol, GreenplumFormatter, impl::Empty>;

// Must stay above GreenplumProvider: deriving from the base instantiates it, and a specialization
// has to be declared before its first use.
template<>
struct ProviderRowOf<GreenplumProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"GRPLM")
                                            .DefaultPort(GreenplumConstants::valueDefaultPort)
                                            .Keychain(&GreenplumConnection::ExtractUnknownKeychainAttributes);
};

class GreenplumProvider final : public GreenplumProviderBase
{ };

} // namespace Connect
