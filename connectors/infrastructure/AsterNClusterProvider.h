#pragma once

#include "connectors/aster/AsterNClusterConnection.h"
#include "connectors/aster/AsterNClusterProtocol.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"

namespace Connect {

// The OLE DB protocol when the data source asks for it ("CAP_ODBC_USE_NATIVE_PROTOCOL" no), else
// the ODBC one; both from the factories that retry without a refused driver.
inline constexpr ProtocolCreator kAsterNClusterProtocolCreator =
    &factories::CreateNativeChoiceProtocol<&AsterNClusterProtocol::NewProtocol,
        &AsterNClusterODBCProtocol::NewProtocol>;

using AsterNClusterProviderBase =
    ProviderImpl<1044683182, DSConnectionConfig::ConnectionTypeServer, AsterNClusterConnection,
        AsterNClusterConnectionConfig, AsterNClusterODBCProtocol, AsterNClusterFormatter, impl::Empty>;

template<>
struct ProviderRowOf<AsterNClusterProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"NCLST")
            .DefaultPort(AsterNClusterConstants::valueDefaultPort)
            .Keychain(&AsterNClusterConnection::ExtractUnknownKeychainAttributes)
            .ProtocolConstructor(&factories::ConstructProtocolWith<kAsterNClusterProtocolCreator>);
};

class AsterNClusterProvider final : public AsterNClusterProviderBase
{ };

} // namespace Connect
