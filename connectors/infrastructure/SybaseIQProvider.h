/*
 * Ties Sybase IQ's connection, configuration, protocol and formatter classes into one provider
 * type. Two protocols serve it, and the creator function picks one for each data source and
 * reaches the provider through the row.
 */
#pragma once

#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/sybaseiq/SybaseIQConnection.h"
#include "connectors/sybaseiq/SybaseIQODBCProtocol.h"
#include "connectors/sybaseiq/SybaseIQSQLOLEDBProtocol.h"

namespace Connect {

// The OLE DB protocol when the data source asks for it ("CAP_ODBC_USE_NATIVE_PROTOCOL" no), else
// the ODBC one.
inline constexpr ProtocolCreator kSybaseIQProtocolCreator =
    &factories::CreateNativeChoiceProtocol<&SybaseIQSQLOLEDBProtocol::NewProtocol, &SybaseIQODBCProtocol::NewProtocol>;

using SybaseIQProviderBase = ProviderImpl<1366093691, DSConnectionConfig::ConnectionTypeServer, SybaseIQConnection,
    SybaseIQConnectionConfig, SybaseIQODBCProtocol, SybaseIQFormatter, impl::Empty>;

template<>
struct ProviderRowOf<SybaseIQProviderBase>
{
    // The template above is given only the ODBC protocol type, so ProtocolConstructor is what
    // brings the OLE DB one into play. The creator is a template argument here, which is why it
    // has to be a constexpr pointer declared earlier.
    static constexpr ProviderRow kRow =
        ProviderRow(u"SYBIQ")
            .DefaultPort(SybaseIQConstants::valueDefaultPort)
            .AuthOptions(&BuildSybaseIQAuthOptions)
            .IntegratedAuth(SybaseIQConstants::valueIntegratedAuth)
            .Keychain(&SybaseIQConnection::ExtractUnknownKeychainAttributes)
            .ProtocolConstructor(&factories::ConstructProtocolWith<kSybaseIQProtocolCreator>);
};

class SybaseIQProvider final : public SybaseIQProviderBase
{ };

} // namespace Connect
