/*
 * Connects to SQL Server and picks the SQL dialect that fits the server. The constructor sets
 * starting capabilities and a start dialect; RunConnectSteps then corrects both from the protocol,
 * the column metadata, the server version and the engine edition. The edition is kept per protocol
 * group, so connections of one group share a single answer. Customizations and bulk inserts depend
 * on whether the native ODBC protocol is switched off, and the dispatcher at the end decides
 * between JDBC and ODBC.
 */
#include "connectors/sqlserver/SQLServerConnection.h"

#include "connectors/frame/JDBCChoice.h"
#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/sqlserver/SQLServerDialect.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/OLEDBProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

#include <typeinfo>

namespace {

// Copied from the protocol when it has them; a capability the protocol lacks keeps its present
// value.
constexpr int kCapabilityCopied[] = {0, 86};
constexpr int kNativeTypes = 354;
constexpr int kTempTableNoSchema = 26;
// Set on the protocol's group, while 26 above is set on the connection itself.
constexpr int kGroupTempTables = 22;
constexpr int kMagicRowLimit = 5;
constexpr const char16_t *kEditionKey = u"SQL Server Edition";
// RunConnectSteps and RaiseMinimumDriverVersion log under this label, not under their own names.
constexpr const char16_t *kConnectFunction = u"SQLServerConnection::ConnectImpl";

bool IsNativeODBCOff(const TString &value)
{
    // Only the value no switches the native protocol off; an empty or other text leaves it on.
    return value == DataConnectionAttrs::valueNoAttr;
}

bool IsProvider10Or11(const TString &expected)
{
    return expected == SQLServerConstants::sProvider11 || expected == SQLServerConstants::sProvider10;
}

// Whether any record of the metadata carries the attribute as true.
bool AnyRecordWith(const std::shared_ptr<const DataConnection::MetadataList> &metadata, const char16_t *attribute)
{
    // Without metadata the columns count as lacking the attribute, so the connect steps take the
    // dialects without datetime2.
    if (!metadata)
        return false;
    for (const MetadataRecord &record : *metadata) {
        if (record.HasAttribute(attribute) && record.GetAttribute(attribute).GetBool())
            return true;
    }
    return false;
}

// Tests the newest version first, since a later server passes the older threshold too: a 2012
// server stops at the first test, a 2005 one at the second, and a 2000 one reaches the last
// return.
const SQLDialect *ByVersion(const VersionNumber &version)
{
    if (version >= SQLServerConstants::sVersion2008)
        return SQLServer10Dialect::Singleton();
    if (version >= SQLServerConstants::sVersion2005)
        return SQLServer9Dialect::Singleton();
    return SQLServerDialect::Singleton();
}

} // namespace

// Some start values are provisional: RunConnectSteps turns 0 on if the protocol has it, turns 354
// on from 2008 unless it is customized, and turns 0, 26 and 354 off for PDW. Capability 374
// follows a feature flag read at construction.
SQLServerConnection::SQLServerConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, SQLServerDialect::Singleton(), SQLServerConstants::valueClassAttr,
          {{0, false}, {26, true}, {27, true}, {14, true}, {33, false}, {34, true}, {45, true}, {52, true}, {63, true},
              {66, true}, {67, true}, {73, true}, {77, true}, {78, true}, {79, true}, {88, false}, {90, false},
              {92, false}, {354, false}, {334, true}, {336, true}, {337, true}, {340, false}, {341, true}, {339, true},
              {313, true}, {5, true}, {374, FeatureFlags::Get().IsOn(FeatureIds::kSQLServerCapability374)}, {38, true}})
{
    // Set between 354 and 334; no other setting touches it.
    if (IsNativeODBCOff(LookupString(attributes, DataConnectionAttrs::attrNativeODBCProtocol)))
        SetCapability(49, true);
}

RefCntPtr<DataConnection> SQLServerConnection::CloneImpl() const
{
    return new SQLServerConnection(*this);
}

const BaseDialect *SQLServerConnection::GetSQLDialect(const VersionNumber &version)
{
    const SQLDialect *dialect = ByVersion(version);
    // typeid on the dereferenced pointer names the concrete dialect class, not SQLDialect.
    LogMessage(TLog::Information,
        TString(u"GetSQLDialect: ") + version.GetAsString() + u" " + version.GetNumbersAsString() + u" " +
            ReadableTypeName(typeid(*dialect)));
    return dialect;
}

const BaseDialect *SQLServerConnection::GetDialectForVersion(const VersionNumber &version)
{
    return GetSQLDialect(version);
}

const BaseDialect *SQLServerConnection::GetDialectForServer(const VersionNumber &version) const
{
    // The start dialect until the edition is known; the connect steps choose the final one.
    return ByVersion(version);
}

AttributeMap SQLServerConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes,
        {DataConnectionAttrs::attrExpectedDriverVersion, DataConnectionAttrs::attrMinimumDriverVersion,
            DataConnectionAttrs::attrIsolationLevel, DataConnectionAttrs::attrNativeODBCProtocol,
            DataConnectionAttrs::attrSSLMode});
}

bool SQLServerConnection::UseJDBC()
{
    return ShouldUseJDBC(TString(SQLServerConstants::valueClassAttr));
}

ProtocolRef SQLServerConnection::ConnectImpl(bool reconnect)
{
    // An exact provider name is replaced by a minimum version; a minimum that is already set
    // stays. This happens before the base class connects, so the base no longer meets the provider
    // name.
    if (IsProvider10Or11(GetConnectionAttribute(DataConnectionAttrs::attrExpectedDriverVersion))) {
        SetConnectionAttribute(DataConnectionAttrs::attrExpectedDriverVersion, TString());
        if (GetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion).IsEmpty())
            SetConnectionAttribute(
                DataConnectionAttrs::attrMinimumDriverVersion, SQLServerConstants::sMinimumProviderDateTime2orDate);
    }
    return ConnectorConnection::ConnectImpl(reconnect);
}

// The order matters. RaiseMinimumDriverVersion may replace the held protocol, so later steps ask
// GetProtocol() or GetOpenProtocol() instead of using the parameter. The native-type capability is
// raised by version first and then taken back for PDW. The temporary table check runs last, for
// both kinds of engine.
void SQLServerConnection::RunConnectSteps(const ProtocolRef &protocol)
{
    for (int capability : kCapabilityCopied) {
        if (ProtocolHasCapability(*protocol, capability))
            SetCapability(capability, true);
    }
    if (HasDateTime2OrDateColumns())
        RaiseMinimumDriverVersion();

    const bool from2008 = GetServerVersion() >= SQLServerConstants::sVersion2008;
    // A customized value is left as it is here, but the PDW branch below still overrides it.
    if (from2008 && !IsCapabilityCustomized(kNativeTypes))
        SetCapability(kNativeTypes, true);

    if (EstablishEngineEdition() == static_cast<unsigned>(SQLServerConstants::engineEditionPDW)) {
        LogMessage(TLog::Information, TFormatString(u"%1: Engine detected as SQL Server PDW").arg(kConnectFunction));
        // The two singletons have different classes; the cast gives both branches of the
        // conditional one type.
        SetDialect(HasDateTime2Columns() ? static_cast<const SQLDialect *>(SQLServerPDWDialect_Datetime2::Singleton())
                                         : SQLServerPDWDialect::Singleton(),
            ReplaceDialect);
        SetCapability(kNativeTypes, false);
        SetCapability(0, false);
        SetCapability(kTempTableNoSchema, false);
        SetProtocolGroupCapability(*GetProtocol(), kGroupTempTables, false);
    } else {
        // datetime2 columns decide before the version does. GetSQLDialect returns a BaseDialect
        // pointer, so the SQLDialect that ByVersion chose has to be cast back; going through it
        // also logs the choice.
        const SQLDialect *dialect = HasDateTime2Columns()
            ? SQLServer10Dialect_Datetime2::Singleton()
            : dynamic_cast<const SQLDialect *>(GetSQLDialect(GetServerVersion()));
        SetDialect(dialect, ReplaceDialect);
        CheckSelectIntoCapability({}, TString(u"(SELECT 1 AS COL) AS CHECKTEMP"));
        if (from2008) {
            SetCapability(367, true);
            SetCapability(368, true);
        }
    }
    CheckCreateTempTableCapability();
}

// Raises the minimum driver version for datetime2 or date columns and, if the open protocol was
// made with a different minimum, opens another. It starts from the connection's attribute,
// compares the protocol's attribute with the new minimum, and ends by copying the protocol's value
// back.
void SQLServerConnection::RaiseMinimumDriverVersion()
{
    const TString current = GetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion);
    // ConnectImpl has already put this value in if it cleared a provider name and found no
    // minimum.
    if (current == SQLServerConstants::sMinimumProviderDateTime2orDate) {
        LogMessage(TLog::Information,
            TFormatString(u"%1: Minimum driver version is already set to %2").arg(kConnectFunction).arg(current));
        return;
    }
    const TString minimum = IsNativeODBCOff(GetConnectionAttribute(DataConnectionAttrs::attrNativeODBCProtocol))
        ? TString(SQLServerConstants::sMinimumProviderDateTime2orDate)
        : TString(SQLServerConstants::sMinimumDriverDateTime2orDate);
    LogMessage(TLog::Information,
        TFormatString(u"%1: Setting the minimum driver version to %2").arg(kConnectFunction).arg(minimum));
    SetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion, minimum);
    // A protocol opened without the minimum has not checked its driver against it: one of the
    // new attributes does.
    if (GetProtocol()->GetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion) != minimum)
        HoldProtocol(SQLConnection::ConnectImpl(true));
    // Read from the protocol now held, which is the new one after a reconnect, so that connection
    // and protocol agree.
    SetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion,
        GetProtocol()->GetConnectionAttribute(DataConnectionAttrs::attrMinimumDriverVersion));
}

unsigned SQLServerConnection::EstablishEngineEdition()
{
    const AttributeMap &attributes = GetConnectionAttributes();
    if (IsProtocolGroupCapabilityDefined(attributes, kEditionKey))
        return static_cast<unsigned>(GetProtocolGroupCapability(attributes, kEditionKey).GetInt());

    MetadataRecord column(MetadataRecordClass::Column, TString(u"EngineEdition"), 20, DT_INTEGER);
    RefCntPtr<TupleSource> rows;
    try {
        rows = GetOpenProtocol().RunQuery(
            RawQuery(TString(u"SELECT CAST(SERVERPROPERTY('EngineEdition') AS int) AS [EngineEdition]"), QC_PROBE,
                false, false, false, true),
            {column});
    } catch (const DataSourceException &failure) {
        LogMessage(TLog::Warning,
            TString(u"SQLServerConnection::EstablishEngineEdition: Unable to establish the SQL Server engine "
                    u"edition. Error:") +
                failure.GetConcatenatedMessages());
        return 0;
    }
    // NULL or anything but an integer leaves the edition unknown, and unknown is not stored: the
    // next connection of the group asks again.
    std::optional<DataValue> edition;
    // A null source skips the loop. With several usable rows the last one counts.
    while (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> row = rows->NextTuple();
        if (row->GetValueCount() == 0)
            continue;
        const DataValue &value = row->GetDataValue(0);
        if (!value.IsSpecial() && value.GetDataType() == DT_INTEGER)
            edition = value;
    }
    if (!edition)
        return 0;
    SetProtocolGroupCapability(attributes, kEditionKey, *edition);
    return static_cast<unsigned>(edition->GetInt());
}

bool SQLServerConnection::ProtocolHasCapability(const IProtocol &protocol, int capability)
{
    // The cast yields null for a protocol that is not a ProtocolBase, and the answer is then false
    // whatever the capability.
    const auto *base = dynamic_cast<const ProtocolBase *>(&protocol);
    return base && base->HasCapability(capability);
}

bool SQLServerConnection::HasDateTime2OrDateColumns() const
{
    return AnyRecordWith(GetConnectionMetadata(), SQLServerConstants::attrIsDateTime2orDate);
}

bool SQLServerConnection::HasDateTime2Columns() const
{
    return AnyRecordWith(GetConnectionMetadata(), SQLServerConstants::attrIsDateTime2);
}

int SQLServerConnection::GetMagicNumber(int magicNumber) const
{
    if (magicNumber == kMagicRowLimit)
        return 250000;
    return DataConnection::GetMagicNumber(magicNumber);
}

void SQLServerConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    // names is replaced, not added to: what the caller passed in is lost.
    if (IsNativeODBCOff(GetConnectionAttribute(DataConnectionAttrs::attrNativeODBCProtocol)))
        names = SQLOLEDBProtocol::ListAllowableCustomizations();
    else
        names = SQLServerProtocolDispatcher::ListAllowableCustomizations(GetConnectionAttributes());
}

DataValue SQLServerConnection::GetServerTime() const
{
    return ComputeServerTime(u"(SELECT 1 AS COL) AS SERVERTIME");
}

void SQLServerConnection::SetAllowableCustomizations()
{
    SQLConnection::SetAllowableCustomizations();
    for (int capability : {14, 22, 26, 27, 69, 309, 310, 311, 312, 313, 314, 340})
        AddCustomizableCapability(capability);
}

void SQLServerConnection::InsertDataImpl(const QualifiedName &name, const std::vector<MetadataRecord> &columns,
    RefCntPtr<TupleSource> rows, const AttributeMap &attributes)
{
    // Only the OLE DB protocol has a bulk inserter of its own.
    const ProtocolRef &protocol = GetProtocol();
    // Asks the open protocol's attribute, not the connection's, since the protocol in use does the
    // inserting.
    if (protocol && IsNativeODBCOff(protocol->GetConnectionAttribute(DataConnectionAttrs::attrNativeODBCProtocol))) {
        // rows is not moved yet: when no sink comes back, the base class below still needs it.
        if (const RefCntPtr<TupleSink> sink = protocol->MakeDataInserter(name, columns, rows)) {
            sink->Pull(std::move(rows));
            return;
        }
    }
    SQLConnection::InsertDataImpl(name, columns, std::move(rows), attributes);
}

bool SQLServerProtocolDispatcher::UseJDBC(const AttributeMap &attributes)
{
    // The process's choice is asked first; the data source can add JDBC but cannot turn it off.
    return SQLServerConnection::UseJDBC() ||
        LookupString(attributes, DataConnectionAttrs::attrRequireJDBC) == DataConnectionAttrs::valueYesAttr;
}

std::set<TString> SQLServerProtocolDispatcher::ListAllowableCustomizations(const AttributeMap &attributes)
{
    if (UseJDBC(attributes))
        return JDBCProtocol::ListAllowableCustomizations();
    return SQLODBCProtocol::ListAllowableCustomizations();
}
