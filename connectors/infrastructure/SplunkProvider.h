/*
 * Ties Splunk's connection, configuration, protocol and formatter classes into one provider type,
 * whose row states a default port.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/infrastructure/SplunkConnectionConfig.h"
#include "connectors/splunk/SplunkConnection.h"

namespace Connect {

using SplunkProviderBase = ProviderImpl<828397259, DSConnectionConfig::ConnectionTypeServer, SplunkConnection,
    SplunkConnectionConfig, SplunkProtocol, SplunkFormatter, impl::Empty>;

// Has to precede SplunkProvider, since deriving from the base instantiates it and the row must be
// declared by then.
template<>
struct ProviderRowOf<SplunkProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"SPLNK").DefaultPort(SplunkConstants::valueDefaultPort);
};

class SplunkProvider final : public SplunkProviderBase
{ };

} // namespace Connect
