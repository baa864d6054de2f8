/*
 * Describes the BIGSQL connector: the alias joins its own connection, configuration and protocol
 * types with the DB2 formatter, and the row takes its keychain function from DB2Connection as
 * well.
 */
#pragma once

#include "connectors/db2/BigSQLConnection.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using BigSQLProviderBase = ProviderImpl<1072129900, DSConnectionConfig::ConnectionTypeServer, BigSQLConnection,
    BigSQLConnectionConfig, BigSQLProtocol, DB2Formatter, impl::Empty>;

// Specialized ahead of BigSQLProvider, whose base class instantiates ProviderImpl.
template<>
struct ProviderRowOf<BigSQLProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"BIGSQL")
                                            .DefaultPort(BigSQLConstants::valueDefaultPort)
                                            .Keychain(&DB2Connection::ExtractUnknownKeychainAttributes);
};

class BigSQLProvider final : public BigSQLProviderBase
{ };

} // namespace Connect
