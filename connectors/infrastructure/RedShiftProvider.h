/*
 * Defines the Redshift connector's provider: one ProviderImpl instance, the row of columns it
 * states, and a final class that adds nothing of its own.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/redshift/RedShiftConnection.h"
#include "connectors/redshift/RedShiftProtocol.h"

namespace Connect {

// The protocol factory probes the node layout; the keychain never holds what it records.
using RedShiftProviderBase = ProviderImpl<735624517, DSConnectionConfig::ConnectionTypeServer, RedShiftConnection,
    RedShiftConnectionConfig, RedShiftProtocol, RedShiftFormatter, impl::Empty>;

template<>
struct ProviderRowOf<RedShiftProviderBase>
{
    // Stands above RedShiftProvider because deriving from the base instantiates ProviderImpl, and
    // C++ allows no specialisation after its first implicit instantiation.
    static constexpr ProviderRow kRow =
        ProviderRow(u"AMZNR")
            .DefaultPort(RedShiftConstants::valueDefaultPort)
            .Keychain(&RedShiftConnection::ExtractUnknownKeychainAttributes)
            .ProtocolConstructor(&factories::ConstructProtocolWith<&RedShiftProtocol::NewProtocol>);
};

class RedShiftProvider final : public RedShiftProviderBase
{ };

} // namespace Connect
