/*
 * Connects to SQL Server through ODBC, builds the equivalent JDBC URL, and translates the server's
 * type names to the platform's types. On the ODBC side the attributes are turned into driver
 * "key=value" parts, the base class opens the link with them, and only then is the connected
 * driver held against the minimum version the attributes ask for. The normalising functions run
 * the same builders without connecting and keep just the changed attributes. One list of driver
 * names, newest first, serves both the choice of a driver and the report of supported ones.
 */
#include "platform/cormixins/SQLServerProtocols.h"

#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcTypeMap.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corsys/TFormatString.h"

namespace {

// Newest first; the first one installed serves a connection that requests none.
const char16_t *const kSQLServerDrivers[] = {u"ODBC Driver 18 for SQL Server", u"ODBC Driver 17 for SQL Server",
    u"ODBC Driver 13 for SQL Server", u"SQL Server Native Client 11.0", u"SQL Server Native Client 10.0", u"FreeTDS",
    u"SQL Server"};

// The ODBC type a SQL Server driver reports for each type name.
const std::pair<const char16_t *, SQLSMALLINT> kSQLServerTypes[] = {
    {u"bigint", SQL_BIGINT},
    {u"binary", SQL_BINARY},
    {u"bit", SQL_BIT},
    {u"char", SQL_CHAR},
    {u"date", SQL_TYPE_DATE},
    {u"datetime", SQL_TYPE_TIMESTAMP},
    {u"datetime2", SQL_TYPE_TIMESTAMP},
    {u"datetimeoffset", SQL_WVARCHAR},
    {u"decimal", SQL_DECIMAL},
    {u"float", SQL_DOUBLE},
    {u"image", SQL_LONGVARBINARY},
    {u"int", SQL_INTEGER},
    {u"money", SQL_DECIMAL},
    {u"nchar", SQL_WCHAR},
    {u"ntext", SQL_WLONGVARCHAR},
    {u"numeric", SQL_NUMERIC},
    {u"nvarchar", SQL_WVARCHAR},
    {u"real", SQL_REAL},
    {u"smalldatetime", SQL_TYPE_TIMESTAMP},
    {u"smallint", SQL_SMALLINT},
    {u"smallmoney", SQL_DECIMAL},
    {u"sysname", SQL_WVARCHAR},
    {u"text", SQL_LONGVARCHAR},
    {u"time", SQL_TYPE_TIME},
    {u"tinyint", SQL_TINYINT},
    {u"uniqueidentifier", SQL_GUID},
    {u"varbinary", SQL_VARBINARY},
    {u"varchar", SQL_VARCHAR},
    {u"xml", SQL_WLONGVARCHAR},
};

} // namespace

// The base constructor has opened the link before this body runs, because the version check needs
// a connected driver. If the check throws, the base part is already built, so its destructor runs
// and no protocol object reaches the caller.
SQLServerODBCProtocol::SQLServerODBCProtocol(const AttributeMap &attributes)
    : SQLODBCProtocol(attributes, &SQLServerDSBuilder)
{
    // Comes before the check, which reads the version details of the connection.
    LoadVersionDetails();
    CheckMinimumDriverVersion();
    LogConnection();
}

SQLServerODBCProtocol::~SQLServerODBCProtocol() = default;

void SQLServerODBCProtocol::CheckMinimumDriverVersion()
{
    // Trimmed first, so a value of blanks alone counts as no minimum and the check is skipped.
    const TString minimum = GetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion).trimmed();
    if (minimum.empty())
        return;
    const OdbcVersionDetails &details = GetImpl().GetConnection().GetVersionDetails();
    // A driver at exactly the minimum passes. Both sides are compared as version numbers and not
    // as text, where "9" would sort after "17".
    if (details.driverVersion >= VersionNumber(minimum, u'.', u'-'))
        return;
    throw DataSourceException(
        TFormatString(u"The ODBC driver %1 has version %2; this connection needs version %3 or later.")
            .arg(details.driverName)
            .arg(details.driverVersionString)
            .arg(minimum),
        DataSourceExceptionTypes::kGeneral);
}

RefCntPtr<IProtocol> SQLServerODBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    // The constructor connects, so a failed connection leaves here as an exception and not as a
    // null pointer.
    return new SQLServerODBCProtocol(attributes);
}

void SQLServerODBCProtocol::SQLServerDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // The pair holds the driver's name and its bitness; DetectDriverBitness makes the same call
    // and takes the second half, so both answers rest on the same choice.
    const TString driver = MatchDriverForBitness<SQLServerODBCProtocol>(
        LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion))
                               .first;
    // Three attributes that steer the choice of driver or protocol join the standard server keys
    // in the list the builder receives.
    std::vector<const char16_t *> keys{DataConnectionAttrs::attrExpectedDriverVersion,
        DataConnectionAttrs::attrMinimumDriverVersion, DataConnectionAttrs::attrNativeODBCProtocol};
    for (const ODBCDSKey &key : StandardServerKeys())
        keys.push_back(key.attribute);
    // The builder works on the caller's attributes and nothing reaches the parts until Build, so
    // each setting has to be made before that call.
    ODBCDSBuilder builder(attributes, keys);
    builder.SetDriver(BraceDriverName(driver));
    builder.SetFromAttributes(StandardServerKeys());
    // Left to choose, the TDS driver answers a dropped login by trying again with the old
    // protocol, whose login carries the password in the clear. The extras may name another.
    if (driver.contains(u"FreeTDS", TString::CaseInsensitive))
        builder.Set(TString(u"TDS_Version"), TString(u"7.4"));
    builder.Build(parts);
}

// A requested name has no fallback: when it is not installed the result is empty, even if another
// known driver is there. Only an empty request goes through the list.
TString SQLServerODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    if (!requested.empty())
        return SQLODBCProtocol::MatchDriver(std::move(installed), std::move(requested));
    // The order of the list decides, not that of the installed set: with "FreeTDS" and "ODBC
    // Driver 17 for SQL Server" installed, the latter is returned.
    for (const char16_t *name : kSQLServerDrivers) {
        if (installed.count(TString(name)) > 0)
            return TString(name);
    }
    return TString();
}

// Runs the builder for what it does to the attributes and drops the parts, so normalising and
// connecting cannot drift apart.
void SQLServerODBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    std::vector<TString> parts;
    SQLServerDSBuilder(attributes, parts);
}

DriverBitness SQLServerODBCProtocol::DetectDriverBitness(const AttributeMap &attributes)
{
    return MatchDriverForBitness<SQLServerODBCProtocol>(
        LookupString(attributes, DataConnectionAttrs::attrExpectedDriverVersion))
        .second;
}

// Reports each known driver name whether or not it is installed, all with the same minimum
// version; the attributes play no part.
std::set<DataConnectionDiagnostics::DriverDetails> SQLServerODBCProtocol::EnumerateSupportedDrivers(AttributeMap)
{
    const VersionNumber minimum(TString(SQLServerConstants::sMinimumDriverDateTime2orDate), u'.', u'-');
    std::set<DataConnectionDiagnostics::DriverDetails> drivers;
    for (const char16_t *name : kSQLServerDrivers)
        drivers.insert({minimum, TString(name), 2});
    return drivers;
}

SQLServerJDBCProtocol::SQLServerJDBCProtocol(const AttributeMap &attributes)
    : JDBCProtocol(attributes, &SQLServerJDBCURLBuilder)
{ }

RefCntPtr<IProtocol> SQLServerJDBCProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new SQLServerJDBCProtocol(attributes);
}

TString SQLServerJDBCProtocol::SQLServerJDBCURLBuilder(AttributeMap &attributes)
{
    // Every value braced, '}' doubled, as the driver reads a property: none can add another.
    TString url(u"jdbc:sqlserver://");
    const std::pair<const char16_t *, const char16_t *> properties[] = {
        {u"serverName", DataConnectionAttrs::attrServer},
        {u"portNumber", DataConnectionAttrs::attrPort},
        {u"databaseName", DataConnectionAttrs::attrDatabase},
        {u"user", DataConnectionAttrs::attrUsername},
        {u"password", DataConnectionAttrs::attrPassword},
    };
    for (const auto &[property, attribute] : properties) {
        const TString value = LookupString(attributes, attribute);
        if (!value.empty())
            url += TString(u";") + ODBCProtocol::FormatKeyValuePair(TString(property), value, TString(), true);
    }
    // The list holds the five attributes the URL is made from and three that never enter it. An
    // attribute added to the table above belongs here too.
    ODBCProtocol::RestrictConnectionInfo(attributes,
        {DataConnectionAttrs::attrClass, DataConnectionAttrs::attrServer, DataConnectionAttrs::attrPort,
            DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername, DataConnectionAttrs::attrPassword,
            DataConnectionAttrs::attrRequireJDBC, DataConnectionAttrs::attrProtocolCustomizations});
    return url;
}

void SQLServerJDBCProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The URL is discarded; the call is made for its effect on the attributes.
    SQLServerJDBCURLBuilder(attributes);
}

const SQLServerIdentifier &SQLServerIdentifier::GetInstance()
{
    // A function-local static is built on first use, and the language makes that safe when several
    // threads arrive together.
    static const SQLServerIdentifier instance;
    return instance;
}

std::pair<std::int32_t, DataType> SQLServerIdentifier::ColumnTypeToEquivalentCorvaneTypes(const TString &typeName) const
{
    // Only the ODBC type is filled in, so the mapping sees no length, precision or scale from the
    // type name.
    OdbcColumnDescription column;
    for (const auto &[name, sqlType] : kSQLServerTypes) {
        // Whole names are compared: "INT" finds SQL_INTEGER, while "varchar(20)" matches no row
        // and leaves the description's default type. The names in the table are distinct, so
        // running on after a match changes nothing.
        if (typeName.EqualsNoCase(name))
            column.sqlType = sqlType;
    }
    const OdbcColumnType type = OdbcTypeMap::Map(column);
    return {type.remoteType, type.localType};
}
