/*
 * Describes the Oracle connector as a provider over OCIProtocol, whose row adds sign-in options,
 * an integrated sign-in value and an explicit protocol constructor to the port.
 */
#pragma once

#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/oracle/OCIProtocol.h"
#include "connectors/oracle/OracleConnection.h"

namespace Connect {

using OracleProviderBase = ProviderImpl<1983196528, DSConnectionConfig::ConnectionTypeServer, OracleConnection,
    OracleConnectionConfig, OCIProtocol, OracleFormatter, impl::Empty>;

template<>
struct ProviderRowOf<OracleProviderBase>
{
    // The creator is a template argument of ConstructProtocolWith, so the protocol type is fixed
    // at compile time; a change of protocol has to be made both here and in the alias.
    static constexpr ProviderRow kRow =
        ProviderRow(u"ORCL")
            .DefaultPort(OracleConstants::valueDefaultPort)
            .AuthOptions(&BuildOracleAuthOptions)
            .IntegratedAuth(OracleConstants::valueAuthIntegrated)
            .ProtocolConstructor(&factories::ConstructProtocolWith<&factories::CreateProtocol<OCIProtocol>>);
};

class OracleProvider final : public OracleProviderBase
{ };

} // namespace Connect
