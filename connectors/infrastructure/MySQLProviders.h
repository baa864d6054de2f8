#pragma once

#include "connectors/infrastructure/ConnectionFormatters.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "connectors/infrastructure/ProviderImpl.h"
#include "connectors/mysql/MySQLConnectors.h"

class Collation;

namespace Connect {

namespace mysqlfamily {

// The catalogue's database constructor: the server's default collation holds, the database is
// created as the dialect writes it.
inline void CreateDatabase(const AttributeMap &attributes, const Collation &)
{
    MySQLBaseODBCProtocol::CreateDatabase(attributes);
}

inline constexpr const char16_t *kDefaultPort = u"3306";

} // namespace mysqlfamily

using MySQLProviderBase = ProviderImpl<1317404441, DSConnectionConfig::ConnectionTypeServer, MySQLConnection,
    impl::Empty, MySQLODBCProtocol, MySQLFormatter, impl::Empty>;

template<>
struct ProviderRowOf<MySQLProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"MYSQL")
            .DefaultPort(mysqlfamily::kDefaultPort)
            .FullDialect(&MySQLConnection::GetFullDialect)
            .Keychain(&MySQLBaseConnection::ExtractUnknownKeychainAttributes)
            .Database(&mysqlfamily::CreateDatabase, &MySQLODBCProtocol::DropDatabase)
            .ProtocolConstructor(&factories::ConstructProtocolWith<&MySQLODBCProtocol::NewProtocol>);
};

class MySQLProvider final : public MySQLProviderBase
{ };

using MariaDBProviderBase = ProviderImpl<1891007968, DSConnectionConfig::ConnectionTypeServer, MariaDBConnection,
    impl::Empty, MariaDBProtocol, MariaDBFormatter, impl::Empty>;

template<>
struct ProviderRowOf<MariaDBProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"MARIA")
            .DefaultPort(mysqlfamily::kDefaultPort)
            .DriverList(&MySQLFamily::EnumerateSupportedDrivers)
            .Keychain(&MySQLBaseConnection::ExtractUnknownKeychainAttributes)
            .Database(&mysqlfamily::CreateDatabase, &MySQLBaseODBCProtocol::DropDatabase)
            .ProtocolConstructor(&factories::ConstructProtocolWith<&MariaDBProtocol::NewProtocol>);
};

class MariaDBProvider final : public MariaDBProviderBase
{ };

} // namespace Connect
