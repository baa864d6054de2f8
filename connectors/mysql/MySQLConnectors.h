#pragma once

#include "connectors/mysql/MySQLBaseConnection.h"
#include "connectors/mysql/MySQLBaseODBCProtocol.h"
#include "connectors/mysql/MySQLLeafDialects.h"
#include "platform/cordata/DataConnectionDiagnostics.h"
#include "platform/cordatamodel/ConnectorConstants.h"

#include <functional>
#include <set>
#include <vector>

class BaseDialect;

// The five connectors of the MySQL family over the shared connection and protocol. MySQL picks
// its dialect by the driver and retries with the next-best driver when the server calls one
// incompatible; the others have one dialect and connect once.

class MySQLConnection : public MySQLBaseConnection
{
public:
    explicit MySQLConnection(const AttributeMap &attributes);
    MySQLConnection(const MySQLConnection &other) = default;

    // MySQL4Dialect up to server 4.1, MySQL41Dialect above it.
    static const BaseDialect *GetDialectForVersion(const VersionNumber &version);
    // MySQL41UnicodeDriverDialect behind a 5.1 or later driver on a server above 4.1.
    static const BaseDialect *GetFullDialect(
        const AttributeMap &attributes, const VersionNumber &version, const VersionNumber *driverVersion);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
    TString GetConnectDisplayName() const override { return TString(u"MySQL"); }
    // By the driver alone: the Unicode dialect behind 5.1 or later, else MySQL41Dialect.
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override;
};

class MySQLODBCProtocol : public MySQLBaseODBCProtocol
{
public:
    explicit MySQLODBCProtocol(const AttributeMap &attributes);

    // Connects, excluding for the next attempt a driver the server refused as incompatible, up
    // to the attempt budget. A driver named by the attributes is tried once.
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes);

    static void AddToIncompatibleDriversMap(const TString &server, const VersionNumber &version);
    static std::vector<VersionNumber> GetIncompatibleDrivers(const TString &server);
    static void RemoveFromIncompatibleDriversMap(const TString &server);

    static ODBCProtocol::DriverMatch LocateDriver(
        VersionNumber &version, const std::vector<VersionNumber> &excluded, const AttributeMap &attributes);
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes);
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);
    static void NormalizeConnectionInfo(AttributeMap &attributes);
    static void CreateDatabase(const AttributeMap &attributes);
    static void DropDatabase(const AttributeMap &attributes);

    // How many attempts NewProtocol makes; a negative count restores the process's budget.
    static void SetAttemptBudgetForTesting(int attempts);
    // What NewProtocol's attempts construct in place of a connected protocol (so that a test can
    // play a server's refusals); null restores the real construction.
    using Constructor = std::function<RefCntPtr<IProtocol>(const AttributeMap &attributes)>;
    static void SetConstructorForTesting(Constructor constructor);

private:
    // The driver choice excluding the versions recorded for the attributes' server.
    static ODBCProtocol::DriverMatch LocateUsableDriver(VersionNumber &version, const AttributeMap &attributes);
};

// The connections of one dialect each, told apart by their class, dialect and display name.
template<class Dialect, const char16_t *const *classValue, const char16_t *const *displayName>
class MySQLFamilyConnection : public MySQLBaseConnection
{
public:
    explicit MySQLFamilyConnection(const AttributeMap &attributes) : MySQLBaseConnection(attributes, *classValue) { }
    MySQLFamilyConnection(const MySQLFamilyConnection &other) = default;

    static const BaseDialect *GetDialectForVersion(const VersionNumber &) { return Dialect::Singleton(); }
    // The same dialect whatever the attributes and versions.
    static const BaseDialect *GetFullDialect(const AttributeMap &, const VersionNumber &, const VersionNumber *)
    {
        return Dialect::Singleton();
    }

protected:
    RefCntPtr<DataConnection> CloneImpl() const override { return new MySQLFamilyConnection(*this); }
    TString GetConnectDisplayName() const override { return TString(*displayName); }
    const BaseDialect *GetDialectForServer(const VersionNumber &version) const override
    {
        return GetDialectForVersion(version);
    }
};

// The protocols of the connectors that connect once through their own driver choice (the class
// value only tells the classes apart).
template<ODBCProtocol::DriverMatch (*locate)(VersionNumber &, const AttributeMap &), const char16_t *const *classValue>
class MySQLFamilyODBCProtocol : public MySQLBaseODBCProtocol
{
public:
    explicit MySQLFamilyODBCProtocol(const AttributeMap &attributes)
        : MySQLBaseODBCProtocol(attributes, [](AttributeMap &working, std::vector<TString> &parts, TPath *certificate) {
            MySQLDSBuilder(working, parts, certificate, locate);
        })
    { }

    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes)
    {
        return new MySQLFamilyODBCProtocol(attributes);
    }
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes)
    {
        VersionNumber version;
        return locate(version, attributes).second;
    }
    static void NormalizeConnectionInfo(AttributeMap &attributes)
    {
        std::vector<TString> parts;
        MySQLDSBuilder(attributes, parts, nullptr, locate);
    }
};

namespace MySQLFamily {

// The driver choices: none excluded (MariaDB) or 3.51.0 excluded (the others).
ODBCProtocol::DriverMatch LocateAnyDriver(VersionNumber &version, const AttributeMap &attributes);
ODBCProtocol::DriverMatch LocateDriverAfter351(VersionNumber &version, const AttributeMap &attributes);
// 5.1, 5.2w and 5.3 Unicode: the drivers of the connectors other than MySQL.
std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap attributes);

inline constexpr const char16_t *kAuroraName = u"Aurora";
inline constexpr const char16_t *kMariaDBName = u"MariaDB";
inline constexpr const char16_t *kMemSQLName = u"MemSQL";
inline constexpr const char16_t *kGoogleCloudSQLName = u"GoogleCloudSQL";

} // namespace MySQLFamily

using AuroraConnection =
    MySQLFamilyConnection<AuroraDialect, &AuroraConstants::valueClassAttr, &MySQLFamily::kAuroraName>;
using AuroraODBCProtocol =
    MySQLFamilyODBCProtocol<&MySQLFamily::LocateDriverAfter351, &AuroraConstants::valueClassAttr>;
using MariaDBConnection =
    MySQLFamilyConnection<MariaDBDialect, &MariaDBConstants::valueClassAttr, &MySQLFamily::kMariaDBName>;
using MariaDBProtocol = MySQLFamilyODBCProtocol<&MySQLFamily::LocateAnyDriver, &MariaDBConstants::valueClassAttr>;
using MemSQLConnection =
    MySQLFamilyConnection<MemSQLDialect, &MemSQLConstants::valueClassAttr, &MySQLFamily::kMemSQLName>;
using MemSQLODBCProtocol =
    MySQLFamilyODBCProtocol<&MySQLFamily::LocateDriverAfter351, &MemSQLConstants::valueClassAttr>;
using GoogleCloudSQLConnection = MySQLFamilyConnection<GoogleCloudSQLDialect, &GoogleCloudSQLConstants::valueClassAttr,
    &MySQLFamily::kGoogleCloudSQLName>;
using GoogleCloudSQLODBCProtocol =
    MySQLFamilyODBCProtocol<&MySQLFamily::LocateDriverAfter351, &GoogleCloudSQLConstants::valueClassAttr>;
