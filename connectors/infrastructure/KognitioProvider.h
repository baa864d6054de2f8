/*
 * Describes the Kognitio connector as a server-type provider over ODBC, with impl::Empty as its
 * parser and a row that adds a keychain extractor to the port.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/kognitio/KognitioConnection.h"

namespace Connect {

using KognitioProviderBase = ProviderImpl<1703872503, DSConnectionConfig::ConnectionTypeServer, KognitioConnection,
    KognitioConnectionConfig, KognitioODBCProtocol, KognitioFormatter, impl::Empty>;

template<>
struct ProviderRowOf<KognitioProviderBase>
{
    // Being constexpr, the row stores the extractor's address at compile time; nothing is
    // extracted here.
    static constexpr ProviderRow kRow = ProviderRow(u"KOGN")
                                            .DefaultPort(KognitioConstants::valueDefaultPort)
                                            .Keychain(&KognitioConnection::ExtractUnknownKeychainAttributes);
};

class KognitioProvider final : public KognitioProviderBase
{ };

} // namespace Connect
