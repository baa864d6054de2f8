/*
 * Defines the SQL Server connector's provider: a ProviderImpl instance, its row and a final class
 * that adds nothing. The protocol constructor is put together at compile time from factory
 * templates into one plain function pointer, and reaches the provider through the row like the
 * other columns.
 */
#pragma once

#include "connectors/infrastructure/AuthOptions.h"
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/sqlserver/SQLServerConnection.h"
#include "platform/cormixins/OLEDBProtocol.h"

namespace Connect {

// Native choice ("native-odbc-protocol" = no asks for OLE DB, which refuses), then, without JDBC,
// the dispatcher asked for the native ODBC protocol; the link opens on the connecting thread.
inline constexpr Provider::ProtocolConstructor kSQLServerProtocolConstructor =
    &factories::CreateNativeChoiceProtocol<&SQLServerOLEDBProtocol::NewProtocol,
        &factories::ConstructNativeODBCProtocol<SQLServerConnection, &SQLServerProtocolDispatcher::NewProtocol>>;

using SQLServerProviderBase = ProviderImpl<635764906, DSConnectionConfig::ConnectionTypeServer, SQLServerConnection,
    SQLServerConnectionConfig, SQLServerProtocolDispatcher, SQLServerFormatter, impl::Empty>;

template<>
struct ProviderRowOf<SQLServerProviderBase>
{
    // DatabaseOperation(nullptr) differs from leaving the call out: the builder wraps the null
    // with State, so the row says "none" and the template's operation is not used. Each builder
    // returns a changed copy and sets its own column, so the order of the calls does not matter.
    static constexpr ProviderRow kRow = ProviderRow(u"MSSQL")
                                            .DefaultPort(SQLServerConstants::valueDefaultPort)
                                            .AuthOptions(&BuildSQLServerAuthOptions)
                                            .IntegratedAuth(SQLServerConstants::valueSSPIAttr)
                                            .Keychain(&SQLServerConnection::ExtractUnknownKeychainAttributes)
                                            .DatabaseOperation(nullptr)
                                            .ExtractValidation(&SQLServerFormatter::ValidateExtractFile)
                                            .ProtocolConstructor(kSQLServerProtocolConstructor);
};

class SQLServerProvider final : public SQLServerProviderBase
{ };

} // namespace Connect
