/*
 * Ties VectorWise's connection, configuration, protocol and formatter classes into one provider
 * type. The creator function chooses between the OLE DB and ODBC protocols, and the row carries
 * that choice to the provider.
 */
#pragma once

#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/vectorwise/VectorWiseConnection.h"
#include "connectors/vectorwise/VectorWiseODBCProtocol.h"
#include "connectors/vectorwise/VectorWiseProtocol.h"

namespace Connect {

// The OLE DB protocol when the data source asks for it ("CAP_ODBC_USE_NATIVE_PROTOCOL" no), else
// the ODBC one.
inline constexpr ProtocolCreator kVectorWiseProtocolCreator =
    &factories::CreateNativeChoiceProtocol<&VectorWiseProtocol::NewProtocol, &VectorWiseODBCProtocol::NewProtocol>;

using VectorWiseProviderBase = ProviderImpl<1242141827, DSConnectionConfig::ConnectionTypeServer, VectorWiseConnection,
    VectorWiseConnectionConfig, VectorWiseODBCProtocol, VectorWiseFormatter, impl::Empty>;

// Declared before VectorWiseProvider, whose derivation instantiates the base; a specialisation
// after that point would come too late.
template<>
struct ProviderRowOf<VectorWiseProviderBase>
{
    // No default port is stated here. The protocol type given to ProviderImpl is the ODBC one
    // alone, so dropping ProtocolConstructor would leave the creator above without a use in this
    // row.
    static constexpr ProviderRow kRow =
        ProviderRow(u"VWISE")
            .AuthOptions(&BuildVectorWiseAuthOptions)
            .IntegratedAuth(VectorWiseConstants::valueVNode)
            .Keychain(&VectorWiseConnection::ExtractUnknownKeychainAttributes)
            .ProtocolConstructor(&factories::ConstructProtocolWith<kVectorWiseProtocolCreator>);
};

class VectorWiseProvider final : public VectorWiseProviderBase
{ };

} // namespace Connect
