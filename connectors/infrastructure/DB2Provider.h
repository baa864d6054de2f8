/*
 * Binds the shared ProviderImpl to DB2's connection, configuration, protocol and formatter types,
 * and supplies the default port and keychain hook through a compile-time row.
 */
#pragma once

#include "connectors/db2/DB2Connection.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using DB2ProviderBase = ProviderImpl<770432746, DSConnectionConfig::ConnectionTypeServer, DB2Connection,
    DB2ConnectionConfig, DB2ODBCProtocol, DB2Formatter, impl::Empty>;

// Must be declared before first use of the row, hence its place above the class.
template<>
struct ProviderRowOf<DB2ProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"DB2")
                                            .DefaultPort(DB2Constants::valueDefaultPort)
                                            .Keychain(&DB2Connection::ExtractUnknownKeychainAttributes);
};

class DB2Provider final : public DB2ProviderBase
{ };

} // namespace Connect
