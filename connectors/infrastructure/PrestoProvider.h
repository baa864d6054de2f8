#pragma once

#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/presto/PrestoConnection.h"

namespace Connect {

// Its protocol factory builds with the resolver's current driver; the class registration's tries
// every candidate (PrestoDriverResolver::NewProtocol).
using PrestoProviderBase = ProviderImpl<1713691641, DSConnectionConfig::ConnectionTypeServer, PrestoConnection,
    PrestoConnectionConfig, PrestoProtocol, PrestoFormatter, impl::Empty>;

template<>
struct ProviderRowOf<PrestoProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"PRESTO").DefaultPort(PrestoConstants::valueDefaultPort).AuthOptions(&BuildPrestoAuthOptions);
};

class PrestoProvider final : public PrestoProviderBase
{ };

} // namespace Connect
