/*
 * Describes the Informatica connector as a provider whose row sets just a short code and a default
 * port, with impl::Empty in the parser slot.
 */
#pragma once

#include "connectors/informatica/InformaticaConnection.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using InformaticaProviderBase = ProviderImpl<1037735182, DSConnectionConfig::ConnectionTypeServer,
    InformaticaConnection, InformaticaConnectionConfig, InformaticaProtocol, InformaticaFormatter, impl::Empty>;

template<>
struct ProviderRowOf<InformaticaProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"INFDS").DefaultPort(InformaticaConstants::valueDefaultPort);
};

// Adds no members, so a change of behaviour belongs in the row or the alias.
class InformaticaProvider final : public InformaticaProviderBase
{ };

} // namespace Connect
