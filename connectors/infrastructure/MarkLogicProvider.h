/*
 * Describes the MarkLogic connector as a server-type provider over ODBC, with no integrated
 * sign-in value or protocol constructor set in its row.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/marklogic/MarkLogicConnection.h"

namespace Connect {

using MarkLogicProviderBase = ProviderImpl<1612327718, DSConnectionConfig::ConnectionTypeServer, MarkLogicConnection,
    MarkLogicConnectionConfig, MarkLogicODBCProtocol, MarkLogicFormatter, impl::Empty>;

template<>
struct ProviderRowOf<MarkLogicProviderBase>
{
    // The extractor is a static function of the connection class, so its address can be held
    // without a connection object.
    static constexpr ProviderRow kRow = ProviderRow(u"MARKLG")
                                            .DefaultPort(MarkLogicConstants::valueDefaultPort)
                                            .Keychain(&MarkLogicConnection::ExtractUnknownKeychainAttributes);
};

class MarkLogicProvider final : public MarkLogicProviderBase
{ };

} // namespace Connect
