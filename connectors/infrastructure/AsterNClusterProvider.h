#pragma once

#include "connectors/aster/AsterNClusterConnection.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using AsterNClusterProviderBase =
    ProviderImpl<1044683182, DSConnectionConfig::ConnectionTypeServer, AsterNClusterConnection,
        AsterNClusterConnectionConfig, AsterNClusterODBCProtocol, AsterNClusterFormatter, impl::Empty>;

// Protocols come only from the factory that retries without a refused driver.
template<>
struct ProviderRowOf<AsterNClusterProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"NCLST")
            .DefaultPort(AsterNClusterConstants::valueDefaultPort)
            .Keychain(&AsterNClusterConnection::ExtractUnknownKeychainAttributes)
            .ProtocolConstructor(&factories::ConstructProtocolWith<&AsterNClusterODBCProtocol::NewProtocol>);
};

class AsterNClusterProvider final : public AsterNClusterProviderBase
{ };

} // namespace Connect
