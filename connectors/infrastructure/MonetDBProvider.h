/*
 * Describes the MonetDB connector as a server-type provider over ODBC, with a port and a keychain
 * extractor in its row.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/monetdb/MonetDBConnection.h"

namespace Connect {

using MonetDBProviderBase = ProviderImpl<1070720588, DSConnectionConfig::ConnectionTypeServer, MonetDBConnection,
    MonetDBConnectionConfig, MonetDBODBCProtocol, MonetDBFormatter, impl::Empty>;

template<>
struct ProviderRowOf<MonetDBProviderBase>
{
    // The port is text, not a number, and is written out here, so a new default is set in this
    // row.
    static constexpr ProviderRow kRow =
        ProviderRow(u"MONET").DefaultPort(u"50000").Keychain(&MonetDBConnection::ExtractUnknownKeychainAttributes);
};

class MonetDBProvider final : public MonetDBProviderBase
{ };

} // namespace Connect
