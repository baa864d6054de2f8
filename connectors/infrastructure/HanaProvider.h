/*
 * Binds the HANA connection, configuration, protocol dispatcher, formatter and parser into one
 * provider, and gives the row of settings that belongs to it.
 */
#pragma once

#include "connectors/hana/HanaConnection.h"
#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionParsers.h"
#include "connectors/infrastructure/CubeFormatters.h"
#include "connectors/infrastructure/HanaConnectionConfig.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using HanaProviderBase = ProviderImpl<1889960138, DSConnectionConfig::ConnectionTypeServer, HanaConnection,
    HanaConnectionConfig, HanaProtocolDispatcher, HanaFormatter, HanaParser>;

// Keyed by the exact base type, so a change to the alias's arguments carries over here by itself.
// It must precede HanaProvider, whose derivation instantiates the base. Protocols are constructed
// through the dispatcher's NewProtocol.
template<>
struct ProviderRowOf<HanaProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"HANA")
            .DefaultPort(HanaConstants::valueDefaultPort)
            .AuthOptions(&BuildHanaAuthOptions)
            .IntegratedAuth(HanaConstants::valueAuthIntegrated)
            .Keychain(&HanaConnection::ExtractUnknownKeychainAttributes)
            .DatabaseOperation(nullptr)
            .ProtocolConstructor(&factories::ConstructProtocolWith<&HanaProtocolDispatcher::NewProtocol>);
};

class HanaProvider final : public HanaProviderBase
{ };

} // namespace Connect
