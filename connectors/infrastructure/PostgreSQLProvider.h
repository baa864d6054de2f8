#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/ProtocolDispatcher.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/postgresql/PostgreSQLConnection.h"

// Each of its statics takes the JDBC or the ODBC road as the options stand at the call.
class PostgresProtocolDispatcher
    : public Connect::ProtocolDispatcher<PostgresProtocolDispatcher, PostgreSQLJDBCProtocol, PostgreSQLODBCProtocol>
{
public:
    static bool UseJDBC(const AttributeMap &) { return PostgreSQLConnection::UseJDBC(); }
};

namespace Connect {

// Native choice (only "native-odbc-protocol" = no asks for OLE DB, which refuses), then the
// dispatcher; the link opens on the connecting thread.
inline constexpr Provider::ProtocolConstructor kPostgreSQLProtocolConstructor =
    &factories::ConstructProtocolWith<factories::CreateNativeChoiceProtocol<&factories::CreateGenericOLEDBProtocol,
                                          &PostgresProtocolDispatcher::NewProtocol>,
        factories::AlwaysConnectOnThread>;

using PostgreSQLProviderBase = ProviderImpl<507705223, DSConnectionConfig::ConnectionTypeServer, PostgreSQLConnection,
    PostgreSQLConnectionConfig, PostgresProtocolDispatcher, PostgreSQLFormatter, impl::Empty>;

template<>
struct ProviderRowOf<PostgreSQLProviderBase>
{
    static constexpr ProviderRow kRow = ProviderRow(u"POSTG")
                                            .DefaultPort(PostgreSQLConstants::valueDefaultPort)
                                            .Keychain(&PostgreSQLConnection::ExtractUnknownKeychainAttributes)
                                            .DatabaseOperation(&ProtocolBase::ConfigureDatabase)
                                            .ProtocolConstructor(kPostgreSQLProtocolConstructor);
};

class PostgreSQLProvider final : public PostgreSQLProviderBase
{ };

} // namespace Connect
