/*
 * Describes the ParAccel connector as a server-type provider over ODBC, whose row adds a keychain
 * extractor and a protocol constructor to the port.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/paraccel/ParAccelConnection.h"

namespace Connect {

using ParAccelProviderBase = ProviderImpl<494625337, DSConnectionConfig::ConnectionTypeServer, ParAccelConnection,
    ParAccelConnectionConfig, ParAccelODBCProtocol, ParAccelFormatter, impl::Empty>;

template<>
struct ProviderRowOf<ParAccelProviderBase>
{
    // The protocol constructor wraps the protocol class's own NewProtocol, where the Oracle row
    // wraps the general CreateProtocol template.
    static constexpr ProviderRow kRow =
        ProviderRow(u"PADB")
            .DefaultPort(ParAccelConstants::valueDefaultPort)
            .Keychain(&ParAccelConnection::ExtractUnknownKeychainAttributes)
            .ProtocolConstructor(&factories::ConstructProtocolWith<&ParAccelODBCProtocol::NewProtocol>);
};

class ParAccelProvider final : public ParAccelProviderBase
{ };

} // namespace Connect
