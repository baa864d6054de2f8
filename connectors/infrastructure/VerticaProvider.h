/*
 * Ties Vertica's connection, configuration, protocol and formatter classes into one provider type.
 * Its protocol is chosen per data source by the creator function, which the row passes on.
 */
#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/vertica/VerticaConnection.h"
#include "connectors/vertica/VerticaODBCProtocol.h"
#include "connectors/vertica/VerticaProtocol.h"

namespace Connect {

// The OLE DB protocol when the data source asks for it ("CAP_ODBC_USE_NATIVE_PROTOCOL" no), else
// the ODBC one.
inline constexpr ProtocolCreator kVerticaProtocolCreator =
    &factories::CreateNativeChoiceProtocol<&VerticaProtocol::NewProtocol, &VerticaODBCProtocol::NewProtocol>;

using VerticaProviderBase = ProviderImpl<595633044, DSConnectionConfig::ConnectionTypeServer, VerticaConnection,
    VerticaConnectionConfig, VerticaODBCProtocol, VerticaFormatter, impl::Empty>;

template<>
struct ProviderRowOf<VerticaProviderBase>
{
    // States no sign-in options or integrated sign-in value. ProtocolConstructor wraps the creator
    // as a template argument, so each creator gives a distinct function whose address can sit in a
    // constant row.
    static constexpr ProviderRow kRow =
        ProviderRow(u"VERT")
            .DefaultPort(VerticaConstants::valueDefaultPort)
            .Keychain(&VerticaConnection::ExtractUnknownKeychainAttributes)
            .ProtocolConstructor(&factories::ConstructProtocolWith<kVerticaProtocolCreator>);
};

class VerticaProvider final : public VerticaProviderBase
{ };

} // namespace Connect
