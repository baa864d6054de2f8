/*
 * Describes the ATHENA connector at compile time: one alias ties its connection, configuration,
 * protocol and formatter types together, and a constexpr row adds the default port and the dialect
 * function, which is borrowed from PrestoConnection.
 */
#pragma once

#include "connectors/athena/AthenaConnection.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/presto/PrestoConnection.h"

namespace Connect {

using AthenaProviderBase = ProviderImpl<802192736, DSConnectionConfig::ConnectionTypeServer, AthenaConnection,
    AthenaConnectionConfig, AthenaJDBCProtocol, AthenaFormatter, impl::Empty>;

// Must precede AthenaProvider, because deriving from the alias instantiates ProviderImpl.
template<>
struct ProviderRowOf<AthenaProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"ATHENA")
                                            .DefaultPort(AthenaConstants::valueDefaultPort)
                                            .SimpleDialect(&PrestoConnection::GetDialectForVersion)
                                            .Validator(nullptr);
};

class AthenaProvider final : public AthenaProviderBase
{ };

} // namespace Connect
