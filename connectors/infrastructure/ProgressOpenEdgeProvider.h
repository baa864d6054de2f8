#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "platform/cormixins/ProgressOpenEdgeODBCProtocol.h"

namespace Connect {

// The platform's connection and protocol, the catalogue's configuration and formatter. Its driver
// list and keychain extractor are the classes' own statics.
using ProgressOpenEdgeProviderBase =
    ProviderImpl<1142413802, DSConnectionConfig::ConnectionTypeServer, ProgressOpenEdgeConnection,
        ProgressOpenEdgeConnectionConfig, ProgressOpenEdgeODBCProtocol, ProgressOpenEdgeFormatter, impl::Empty>;

template<>
struct ProviderRowOf<ProgressOpenEdgeProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"PGOE")
            .DefaultPort(ProgressOpenEdgeConstants::valueDefaultPort)
            .SimpleDialect(&ProgressOpenEdgeConnection::GetBaseDialect)
            .ProtocolConstructor(&factories::ConstructProtocolWith<&ProgressOpenEdgeODBCProtocol::NewProtocol>);
};

class ProgressOpenEdgeProvider final : public ProgressOpenEdgeProviderBase
{ };

} // namespace Connect
