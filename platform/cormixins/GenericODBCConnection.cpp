/*
 * Opens a link through whichever installed ODBC driver the attributes name and derives a SQL
 * dialect from what that driver reports. Build checks the driver and assembles the connection
 * string; the protocol's constructor then reads the driver's properties into a detected dialect.
 * GenericODBCConnection::ConnectImpl copies that dialect from the protocol and installs the copy
 * as its own. Dialects are passed on as raw pointers, so each object keeps an owning member beside
 * the pointer it sets.
 */
#include "platform/cormixins/GenericODBCConnection.h"

#include "platform/cordata/ConstructProtocol.h"
#include "platform/cordata/GenericODBCDetection.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corsys/TFormatString.h"

#include <sqlext.h>

#include <algorithm>
#include <map>

namespace {

// The scalar functions a driver may report (SQLGetInfo bit masks), under the names queries use.
struct ReportedFunction
{
    SQLUSMALLINT infoType;
    // Tested with & against the driver's mask for infoType.
    SQLUINTEGER bit;
    const char16_t *name;
};

// The names differ from ODBC's in places: LENGTH becomes LEN, SUBSTRING becomes MID, DAYOFMONTH
// becomes DAY. A new function needs only a row here, provided its infoType answers with a 32-bit
// mask.
const ReportedFunction kReportedFunctions[] = {
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_UCASE, u"UPPER"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LCASE, u"LOWER"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LTRIM, u"LTRIM"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_RTRIM, u"RTRIM"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_LENGTH, u"LEN"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_SUBSTRING, u"MID"},
    {SQL_STRING_FUNCTIONS, SQL_FN_STR_REPLACE, u"REPLACE"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ABS, u"ABS"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_CEILING, u"CEILING"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_FLOOR, u"FLOOR"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ROUND, u"ROUND"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_SQRT, u"SQRT"},
    {SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_POWER, u"POWER"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_YEAR, u"YEAR"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_MONTH, u"MONTH"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_DAYOFMONTH, u"DAY"},
    {SQL_TIMEDATE_FUNCTIONS, SQL_FN_TD_NOW, u"NOW"},
};

} // namespace

GenericODBCConnection::GenericODBCConnection(const AttributeMap &attributes) : SQLConnection(attributes, nullptr, false)
{ }

// Before a connection exists there is no protocol and the cast gives null, so the base class's
// quote is used; the same happens when the driver reports an empty quote.
TString GenericODBCConnection::GetIdentifierQuote() const
{
    const auto *protocol = dynamic_cast<const ODBCProtocol *>(GetProtocolIfAvailable());
    if (!protocol || protocol->GetIdentifierQuote().isEmpty())
        return SQLConnection::GetIdentifierQuote();
    return protocol->GetIdentifierQuote();
}

RefCntPtr<DataConnection> GenericODBCConnection::Create(const AttributeMap &attributes)
{
    return new GenericODBCConnection(attributes);
}

// Copying shares m_detectedDialect through its shared_ptr, so a dialect pointer the clone takes
// over stays valid after the source connection is gone.
RefCntPtr<DataConnection> GenericODBCConnection::CloneImpl() const
{
    return new GenericODBCConnection(*this);
}

// A null protocol is passed back before its dialect is touched. A base dialect of another type
// leaves the connection's dialects as they were. KeepCustomizedDialect goes only with SetDialect,
// not with SetBaseDialect.
ProtocolRef GenericODBCConnection::ConnectImpl(bool reconnect)
{
    ProtocolRef protocol = SQLConnection::ConnectImpl(reconnect);
    if (!protocol)
        return protocol;
    if (const auto *detected = dynamic_cast<const GenericODBCDetectedDialect *>(protocol->GetBaseDialect())) {
        m_detectedDialect = std::make_shared<const GenericODBCDetectedDialect>(*detected);
        SetBaseDialect(m_detectedDialect.get());
        SetDialect(m_detectedDialect.get(), KeepCustomizedDialect);
    }
    return protocol;
}

// The base class gets Build to make the connection string. The steps then depend on their order:
// the version details are loaded before ReadDialectProperties and the dialect use them, and the
// dialect is stored in its owning member before its raw pointer is set as base dialect.
GenericODBCProtocol::GenericODBCProtocol(const AttributeMap &attributes) : SQLODBCProtocol(attributes, &Build)
{
    LoadVersionDetails();
    const GenericODBC::DialectProperties properties = ReadDialectProperties();
    m_detectedDialect =
        std::make_unique<const GenericODBCDetectedDialect>(TString(GenericODBCConstants::valueClassAttr),
            GetImpl().GetConnection().GetVersionDetails().dbmsVersion, TString(), properties);
    SetBaseDialect(m_detectedDialect.get());
    LogConnection();
}

GenericODBCProtocol::~GenericODBCProtocol() = default;

// A number the driver does not report counts as 0, so missing schema or catalog usage reads as
// unsupported. The flag is true for the two values ODBC returns as 16-bit integers and false for
// the 32-bit masks. Clamping the identifier length before the cast matters: 70000 becomes 65535,
// where the bare cast would wrap to 4464.
GenericODBC::DialectProperties GenericODBCProtocol::ReadDialectProperties()
{
    OdbcConnection &connection = GetImpl().GetConnection();
    const OdbcVersionDetails &details = connection.GetVersionDetails();
    GenericODBC::DialectProperties properties;
    properties.identifierQuote = details.identifierQuote;
    properties.dbmsName = details.dbmsName;
    properties.dbmsVersion = details.dbmsVersionString;
    properties.driverName = details.driverName;
    properties.driverVersion = details.driverVersionString;
    // The record holds 16 bits; a longer limit is as good as none.
    properties.maxIdentifierLength = static_cast<uint16_t>(
        std::min<std::uint64_t>(connection.TryGetInfoNumber(SQL_MAX_IDENTIFIER_LEN, true).value_or(0), 65535));
    properties.supportsSchemas = connection.TryGetInfoNumber(SQL_SCHEMA_USAGE, false).value_or(0) != 0;
    properties.supportsCatalogs = connection.TryGetInfoNumber(SQL_CATALOG_USAGE, false).value_or(0) != 0;
    // Caches each mask, so the driver is asked once per information type and not once per row. A
    // string mask of 0x1040 has the UCASE and LCASE bits set and adds UPPER and LOWER.
    std::map<SQLUSMALLINT, std::uint32_t> masks;
    for (const ReportedFunction &function : kReportedFunctions) {
        if (!masks.count(function.infoType))
            masks[function.infoType] = connection.TryGetInfoNumber(function.infoType, false).value_or(0);
        if (masks[function.infoType] & function.bit)
            properties.functions.insert(TString(function.name));
    }
    // Here 0 is a real answer (SQL_NC_HIGH), so a missing value must leave the field alone and not
    // be turned into 0.
    if (const std::optional<std::uint32_t> nulls = connection.TryGetInfoNumber(SQL_NULL_COLLATION, true))
        properties.nullCollation = static_cast<int32_t>(*nulls);
    // Runs last, when all the reported properties are in place.
    GenericODBCDetection::ApplyKnownServer(properties);
    return properties;
}

// The driver is settled first, so a missing one stops the connection before any part is built. The
// exception names the requested text, because the matched name is empty by then.
void GenericODBCProtocol::Build(AttributeMap &attributes, std::vector<TString> &parts)
{
    const TString requested = LookupString(attributes, ODBCConstants::attrODBCDriver);
    const TString driver = MatchDriverForBitness<GenericODBCProtocol>(requested).first;
    if (driver.isEmpty()) {
        throw DataSourceException(TFormatString(u"The ODBC driver \"%1\" is not installed.").arg(requested),
            DataSourceExceptionTypes::kGeneral);
    }
    BuildODBCConnectString(attributes, parts, driver, StandardServerKeys(),
        {ODBCConstants::attrODBCDriver, ODBCConstants::attrLoginTimeout});
}

// Runs Build for its effect on the attributes and discards the parts. It therefore also throws
// when the driver is not installed.
void GenericODBCProtocol::Normalize(AttributeMap &attributes)
{
    std::vector<TString> parts;
    Build(attributes, parts);
}

TString GenericODBCProtocol::MatchDriver(std::set<TString> installed, TString requested)
{
    return SQLODBCProtocol::MatchDriver(std::move(installed), std::move(requested));
}

// The lambda defers the constructor, which opens the link, to ConstructProtocol;
// CheckConnectOnThread derives that call's last argument from the attributes.
RefCntPtr<IProtocol> GenericODBCProtocol::Construct(const AttributeMap &attributes)
{
    return ConstructProtocol(
        [](const AttributeMap &values) -> RefCntPtr<IProtocol> { return new GenericODBCProtocol(values); }, attributes,
        ProtocolBase::CheckConnectOnThread(attributes));
}

std::map<TString, TString> GenericODBCProtocol::GetDSNDriverMap()
{
    return OdbcDrivers::EnumerateDataSourceDrivers(OdbcEnvironment::Process());
}
