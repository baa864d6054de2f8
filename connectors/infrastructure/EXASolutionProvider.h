/*
 * Binds the shared ProviderImpl to EXASolution's connection, configuration, protocol and formatter
 * types; its compile-time row sets nothing beyond the name and the default port.
 */
#pragma once

#include "connectors/exasolution/EXASolutionConnection.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

using EXASolutionProviderBase = ProviderImpl<839011219, DSConnectionConfig::ConnectionTypeServer, EXASolutionConnection,
    EXASolutionConnectionConfig, EXASolutionProtocol, EXASolutionFormatter, impl::Empty>;

// Keyed on the base alias, not on the final class below.
template<>
struct ProviderRowOf<EXASolutionProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"EXASOL").DefaultPort(EXASolutionConstants::valueDefaultPort);
};

class EXASolutionProvider final : public EXASolutionProviderBase
{ };

} // namespace Connect
