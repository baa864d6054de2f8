/*
 * Ties Sybase ASE's connection, configuration, protocol and formatter classes into one provider
 * type, with a row for its default port and its impersonation test.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/sybase/SybaseASEConnection.h"
#include "connectors/sybase/SybaseASEProtocol.h"

namespace Connect {

// The protocol decides whether a connection must act for the viewing user.
using SybaseASEProviderBase = ProviderImpl<402984835, DSConnectionConfig::ConnectionTypeServer, SybaseASEConnection,
    SybaseASEConnectionConfig, SybaseASEProtocol, SybaseASEFormatter, impl::Empty>;

template<>
struct ProviderRowOf<SybaseASEProviderBase>
{
    // Impersonation holds the address of the protocol's function, not a yes or no, because a
    // compile-time row cannot know the connection being asked about.
    static constexpr ProviderRow kRow = ProviderRow(u"SYBADP")
                                            .DefaultPort(SybaseASEConstants::valueDefaultPort)
                                            .Impersonation(&SybaseASEProtocol::MustImpersonate);
};

class SybaseASEProvider final : public SybaseASEProviderBase
{ };

} // namespace Connect
