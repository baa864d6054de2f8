#pragma once

#include "connectors/infrastructure/ConnectionConfigs.h"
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

inline constexpr const char16_t *kDefaultPort = MySQLConstants::valueDefaultPort;

} // namespace mysqlfamily

using MySQLProviderBase = ProviderImpl<110913119, DSConnectionConfig::ConnectionTypeServer, MySQLConnection,
    MySQLConnectionConfig, MySQLODBCProtocol, MySQLFormatter, impl::Empty>;

template<>
struct ProviderRowOf<MySQLProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"MYSQL")
            .DefaultPort(mysqlfamily::kDefaultPort)
            .FullDialect(&MySQLConnection::GetFullDialect)
            .DriverList(&MySQLODBCProtocol::EnumerateSupportedDrivers)
            .Keychain(&MySQLBaseConnection::ExtractUnknownKeychainAttributes)
            .Database(&mysqlfamily::CreateDatabase, &MySQLODBCProtocol::DropDatabase)
            .ProtocolConstructor(&factories::ConstructProtocolWith<&MySQLODBCProtocol::NewProtocol>)
            .ExtractValidation(&MySQLFormatter::ValidateExtractFile);
};

class MySQLProvider final : public MySQLProviderBase
{ };

using MariaDBProviderBase = ProviderImpl<1313690876, DSConnectionConfig::ConnectionTypeServer, MariaDBConnection,
    MariaDBConnectionConfig, MariaDBProtocol, MariaDBFormatter, impl::Empty>;

template<>
struct ProviderRowOf<MariaDBProviderBase>
{
    static constexpr ProviderRow kRow =
        ProviderRow(u"MARIADB")
            .DefaultPort(mysqlfamily::kDefaultPort)
            .DriverList(&MySQLFamily::EnumerateSupportedDrivers)
            .Keychain(&MySQLBaseConnection::ExtractUnknownKeychainAttributes)
            .Database(&mysqlfamily::CreateDatabase, &MySQLBaseODBCProtocol::DropDatabase);
};

class MariaDBProvider final : public MariaDBProviderBase
{ };

// The three connectors of one dialect that connect once, with the drivers after 3.51.
template<uint32_t nameId, typename Connection, typename Config, typename Protocol, typename Formatter>
using MySQLFamilyProviderBase = ProviderImpl<nameId, DSConnectionConfig::ConnectionTypeServer, Connection, Config,
    Protocol, Formatter, impl::Empty>;

namespace mysqlfamily {

// The row of a connector that connects once (its protocol made by the template's factory): its
// port, the drivers after 3.51, the family's keychain extractor, and the family's database
// functions unless it has none.
constexpr ProviderRow FamilyRow(const char16_t *shortCode, bool withDatabase)
{
    const ProviderRow row = ProviderRow(shortCode)
                                .DefaultPort(kDefaultPort)
                                .DriverList(&MySQLFamily::EnumerateSupportedDrivers)
                                .Keychain(&MySQLBaseConnection::ExtractUnknownKeychainAttributes);
    return withDatabase ? row.Database(&CreateDatabase, &MySQLBaseODBCProtocol::DropDatabase) : row;
}

} // namespace mysqlfamily

using AuroraProviderBase =
    MySQLFamilyProviderBase<2027567753, AuroraConnection, AuroraConnectionConfig, AuroraODBCProtocol, AuroraFormatter>;
template<>
struct ProviderRowOf<AuroraProviderBase>
{
    static constexpr ProviderRow kRow = mysqlfamily::FamilyRow(u"AURORA", true);
};
class AuroraProvider final : public AuroraProviderBase
{ };

using MemSQLProviderBase =
    MySQLFamilyProviderBase<1864691109, MemSQLConnection, MemSQLConnectionConfig, MemSQLODBCProtocol, MemSQLFormatter>;
template<>
struct ProviderRowOf<MemSQLProviderBase>
{
    static constexpr ProviderRow kRow = mysqlfamily::FamilyRow(u"MEMSQL", true);
};
class MemSQLProvider final : public MemSQLProviderBase
{ };

// A cloud connection without database functions (Google's instances are made in its console),
// one dialect whatever the version, and no tabbed sign-in.
using GoogleCloudSQLProviderBase =
    ProviderImpl<1620046050, DSConnectionConfig::ConnectionTypeWeb, GoogleCloudSQLConnection,
        GoogleCloudSQLConnectionConfig, GoogleCloudSQLODBCProtocol, GoogleCloudSQLFormatter, impl::Empty>;
template<>
struct ProviderRowOf<GoogleCloudSQLProviderBase>
{
    static constexpr ProviderRow kRow = mysqlfamily::FamilyRow(u"GOOGCS", false)
                                            .FullDialect(&GoogleCloudSQLConnection::GetFullDialect)
                                            .DatabaseOperation(nullptr)
                                            .TabbedAuthDialog(false);
};
class GoogleCloudSQLProvider final : public GoogleCloudSQLProviderBase
{ };

} // namespace Connect
