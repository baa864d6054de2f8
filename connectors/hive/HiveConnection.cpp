/*
 * Holds the connection logic that Hive-type connectors share: refusing a driver that is too old,
 * fitting dialect and capabilities to the server's version, and reading metadata and the server's
 * time. ValidateServerType runs before the link is opened, while RunConnectSteps and
 * InstallVersionDialect need the server's version. Capabilities live both on the connection and on
 * the protocol; RunConnectSteps carries one over from the protocol and may set another on it,
 * which the metadata reader later consults. Subclasses override the virtual steps and reuse
 * helpers such as ThrowServerTypeRefused and ReadServerTime.
 */
#include "connectors/hive/HiveConnection.h"

#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveProtocol.h"
#include "connectors/hive/HiveVariantDialects.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceCapabilityNames.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corsys/TFormatString.h"

namespace {

namespace Attrs = DataConnectionAttrs;

constexpr int kPrefixedColumnNames = 306;
constexpr int kNoServerTypeCheck = 304;
constexpr int kServerTimeFromClock = 289;
constexpr int kDatabaseScopeNeeded = 62;
// What to do about a driver too old: the second placeholder of the refusals.
constexpr uint32_t kInstallDriverHint = 173353000;

// Holds 304 and 306 too, so the server type check and the dropping of column prefixes are
// themselves open to customization.
constexpr int kCustomizableConnectionCapabilities[] = {0, 5, 14, 149, 150, 157, 158, 159, 160, 161, 169, 164, 168, 213,
    211, 214, 215, 216, 219, 220, 221, 222, 224, 225, 226, 227, 240, 45, 53, 54, 135, 137, 58, 139, 141, 62, 64, 66, 67,
    73, 75, 143, 144, 142, 76, 26, 27, 146, 147, 304, 46, 306};

// Gives null for a null protocol and for one not derived from ProtocolBase, so callers test the
// result before use.
const ProtocolBase *AsProtocolBase(const IProtocol *protocol)
{
    return dynamic_cast<const ProtocolBase *>(protocol);
}

// Reads a query's columns, then drops "<query name>." from their names where the driver
// prefixes them (Hive from 0.13, capability 306 of the protocol).
class HiveMetadataReader final : public SQLConnection::MetadataRelationReader
{
public:
    using MetadataRelationReader::MetadataRelationReader;

    void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) override
    {
        MetadataRelationReader::VisitSQLSubqueryRelation(relation);
        // Without a protocol to ask, the prefixes are dropped as well; only a protocol that lacks
        // the capability stops it.
        const ProtocolBase *protocol = AsProtocolBase(m_connection.GetProtocolIfAvailable());
        if (protocol && !protocol->HasCapability(kPrefixedColumnNames))
            return;
        // The dot is part of the prefix, so a query named "q" turns "Q.id" into "id" but leaves
        // "query.id" alone. Name and alias are tested separately, since either may come without
        // the prefix.
        const TString prefix = relation.GetName() + u".";
        for (MetadataRecord &record : m_records) {
            if (record.GetRemoteName().startsWith(prefix, TString::CaseInsensitive))
                record.SetRemoteName(record.GetRemoteName().mid(prefix.size()));
            if (record.GetRemoteAlias().startsWith(prefix, TString::CaseInsensitive))
                record.SetRemoteAlias(record.GetRemoteAlias().mid(prefix.size()));
        }
    }
};

} // namespace

HiveConnection::HiveConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, HiveDialect::Singleton(), HiveConstants::valueClassAttr,
          {{17, false}, {20, true}, {9, true}, {11, true}, {26, false}, {27, false}, {147, true}, {289, true},
              {51, true}, {55, false}, {304, false}, {14, false}, {60, false}, {28, true}, {34, true}, {45, false},
              {54, false}, {52, true}, {53, false}, {63, true}, {64, false}, {66, true}, {73, true}, {77, false},
              {78, true}, {79, true}, {75, true}, {134, false}, {367, true}, {368, false}, {308, true}})
{
    UseHiveTestSet();
}

// For subclasses with a dialect of their own: neither the class attribute nor the capabilities of
// the constructor above are set here, so the subclass sets them, as ClouderaHiveConnection does.
HiveConnection::HiveConnection(const AttributeMap &attributes, const SQLDialect *dialect)
    : ConnectorConnection(attributes, dialect)
{
    UseHiveTestSet();
}

void HiveConnection::UseHiveTestSet()
{
    UseTestSetRewriting(
        {SQLRelationTestV1Filter::TableTest::PrefixedInSchema, TestSetRewriting::NotFoundLog::None, u"HiveConnection"});
}

RefCntPtr<DataConnection> HiveConnection::CloneImpl() const
{
    // A subclass needs its own override, or its clones would be plain HiveConnection objects.
    return new HiveConnection(*this);
}

const BaseDialect *HiveConnection::GetDialectForVersion(const VersionNumber &version)
{
    // The tests run upwards, so each bound belongs to the newer side: a version equal to
    // sVersion00_12_00 gets HivePre11Dialect, one equal to sVersion1_1_Hive gets HiveDialect, and
    // one equal to sVersion01_02_00 gets Hive12Dialect.
    if (version < HiveConstants::sVersion00_12_00)
        return HivePre0_12Dialect::Singleton();
    if (version < HiveConstants::sVersion1_1_Hive)
        return HivePre11Dialect::Singleton();
    if (!(version >= HiveConstants::sVersion01_02_00))
        return HiveDialect::Singleton();
    return Hive12Dialect::Singleton();
}

TString HiveConnection::GetTestV1SchemaName() const
{
    return TString(HiveConstants::sTestV1SchemaName);
}

TString HiveConnection::GetTestV1TablePrefix() const
{
    return TString(HiveConstants::sTestV1TablePrefix);
}

ProtocolRef HiveConnection::ConnectImpl(bool reconnect)
{
    // Outside the connect handler: the refusal reaches the caller as it is.
    if (!HasCapability(kNoServerTypeCheck))
        ValidateServerType(GetConnectionAttribute(Attrs::attrConnectionType));
    return ConnectorConnection::ConnectImpl(reconnect);
}

void HiveConnection::RunConnectSteps(const ProtocolRef &protocol)
{
    const VersionNumber version = GetServerVersion();
    const ProtocolBase *base = AsProtocolBase(protocol.GetPtr());
    // Copied only when the protocol holds a value for it, be it on or off; otherwise the
    // connection keeps its own.
    if (base && base->GetCapability(kDatabaseScopeNeeded))
        SetCapability(kDatabaseScopeNeeded, *base->GetCapability(kDatabaseScopeNeeded));
    if (version < HiveConstants::sVersion00_07_00) {
        SetCapability(58, false);
        SetCapability(137, true);
    } else {
        SetCapability(58, true);
        const TString type = GetConnectionAttribute(Attrs::attrConnectionType);
        // An empty type counts as Hive here. An Impala connection is left out, and
        // ClouderaHiveConnection turns 135 off for it after the connect.
        if (type.empty() || type == HiveConstants::valueTypeHiveServer || type == HiveConstants::valueTypeHiveServer2)
            SetCapability(135, true);
    }
    auto *writable = dynamic_cast<ProtocolBase *>(protocol.GetPtr());
    // Set only where the protocol has no value yet, so an explicit "off" survives and
    // HiveMetadataReader then leaves the names as they are.
    if (writable && version >= HiveConstants::sVersion00_13_00 && !writable->GetCapability(kPrefixedColumnNames))
        writable->SetCapability(kPrefixedColumnNames, true);
    SetCapability(366, IsServerVersionSupported(version));
}

void HiveConnection::ThrowServerTypeRefused(const VersionNumber &needed, std::optional<TLog::Severity> log,
    uint32_t textId, const std::optional<VersionNumber> &installed)
{
    TString message = LookupTStr(textId);
    // The placeholders are filled in order: the needed version, the hint, then the installed
    // version if given. When the text lookup yields nothing, the formatting is skipped and the
    // exception is still thrown, with an empty message.
    if (!message.empty()) {
        TFormatString format(message);
        format.arg(needed.GetNumbersAsString(u'.')).arg(LookupTStr(kInstallDriverHint));
        if (installed)
            format.arg(installed->GetNumbersAsString(u'.'));
        message = format.str();
    }
    // Without a severity nothing is logged here and the exception alone carries the message.
    if (log)
        LogMessage(*log, message);
    throw DataSourceException(message, DataSourceExceptionTypes::kGeneral);
}

void HiveConnection::ValidateServerType(TString type) const
{
    // The capability is tested here as well as in ConnectImpl, so a direct call honours it too.
    // Types other than HiveServer2 pass without a look at the driver.
    if (HasCapability(kNoServerTypeCheck) || type != HiveConstants::valueTypeHiveServer2 || DriverSupportsHiveServer2())
        return;
    ThrowServerTypeRefused(HiveConstants::sDriver1_20, std::nullopt);
}

void HiveConnection::RefuseOldTransportDriver(const TString &type, bool newTransport, const VersionNumber &needed)
{
    // Any one of these lets the driver through: it has the new transport, the feature flag is off,
    // or the server is not HiveServer2.
    if (newTransport || !FeatureFlags::Get().IsOn(FeatureIds::kHiveTransportAndSSL) ||
        type != HiveConstants::valueTypeHiveServer2)
        return;
    ThrowServerTypeRefused(needed, TLog::Warning);
}

void HiveConnection::InstallVersionDialect(const VersionNumber &version)
{
    // The version lookup returns the wider BaseDialect, while SetDialect is given an SQLDialect. A
    // dialect added to GetDialectForVersion must therefore derive from SQLDialect, or the check
    // below fails.
    const auto *dialect = dynamic_cast<const SQLDialect *>(GetDialectForVersion(version));
    COR_CHECK(dialect != nullptr);
    SetDialect(dialect, ReplaceDialect);
}

bool HiveConnection::IsServerVersionSupported(const VersionNumber &version) const
{
    // Impala numbers its releases separately from Hive, so a version means nothing here until the
    // connection type is known.
    if (IsImpalaConnection())
        return version >= HiveConstants::sVersion1_2_2_Impala;
    return version >= HiveConstants::sVersion00_13_00;
}

bool HiveConnection::IsImpalaType(const TString &connectionType)
{
    return connectionType == HiveConstants::valueImpala;
}

bool HiveConnection::IsImpalaConnection() const
{
    return IsImpalaType(GetConnectionAttribute(Attrs::attrConnectionType));
}

DataValue HiveConnection::ComputeServerTime(const char16_t *) const
{
    // The qualified call skips the virtual override, so no query is sent by this class. Without
    // the capability, the virtual GetServerTime runs, which in ClouderaHiveConnection may ask an
    // Impala server.
    if (HasCapability(kServerTimeFromClock))
        return DataConnection::GetServerTime();
    return GetServerTime();
}

DataValue HiveConnection::GetServerTime() const
{
    // The statement needs a table to select from, so any other relation gives the special value
    // without a query. An empty table returns no row and ends in the same special value.
    const auto *table = dynamic_cast<const SQLTableRelation *>(GetRelation().get());
    if (!table)
        return DataValue::MakeSpecial(1, DT_DATETIME);
    // The server's clock, asked in a query of the table; its name, quoted, stays one identifier.
    return ReadServerTime(
        TString(u"SELECT CURRENT_TIMESTAMP AS COL FROM ") + QuoteQualifiedName(table->GetTableName()), TString(u"COL"));
}

DataValue HiveConnection::ReadServerTime(const TString &statement, const TString &column) const
{
    const ProtocolRef &protocol = GetProtocol();
    if (!protocol)
        return DataValue::MakeSpecial(1, DT_DATETIME);
    // Describes the one expected column; its name must match the alias in the statement, which is
    // why callers pass both.
    MetadataRecord record(MetadataRecordClass::Column, column, 0, DT_DATETIME);
    record.SetRemoteAlias(column);
    record.SetOrdinal(0);
    const RefCntPtr<TupleSource> rows = protocol->RunQuery(RawQuery(statement, false, false, false, true), {record});
    // Only the first value of the first row is used, so a query that yields a row for each row of
    // a table still gives one time.
    if (rows && rows->HasMoreTuples()) {
        const RefCntPtr<Tuple> tuple = rows->NextTuple();
        if (tuple && tuple->GetValueCount() > 0)
            return ParsedServerTime(tuple->GetDataValue(0));
    }
    return DataValue::MakeSpecial(1, DT_DATETIME);
}

DataValue HiveConnection::ParsedServerTime(const DataValue &value)
{
    // A driver may deliver the time as a date-time or as text: the first is returned unchanged,
    // the second is parsed. A special date-time, other types and text that does not parse end in
    // the special value.
    if (value.GetDataType() == DT_DATETIME && !value.IsSpecial())
        return value;
    const TString *text = value.GetStringIfText();
    DateTime parsed;
    if (text && DateTime::ParseDateTime(*text, LookupDateTimeParsingFormatString(10), parsed))
        return DataValue(parsed, DT_DATETIME);
    return DataValue::MakeSpecial(1, DT_DATETIME);
}

void HiveConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    // The protocol is not asked: the default is binary whatever the server.
    collation = GetBinaryCollation();
}

void HiveConnection::SetAllowableCustomizations()
{
    ConnectorConnection::SetAllowableCustomizations();
    for (int capability : kCustomizableConnectionCapabilities)
        AddCustomizableCapability(capability);
    AddAllowableCustomizationName(Attrs::attrConnectionType);
    AddAllowableCustomizationName(Attrs::attrAuthType);
}

void HiveConnection::SetCustomizationsWithOrderByLimit()
{
    // The class name is needed: ClouderaHiveConnection's override calls this method, so a virtual
    // call here would come back to that override and never end.
    HiveConnection::SetAllowableCustomizations();
    AddAllowableCustomizationName(Attrs::attrOrderByLimit);
}

void HiveConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    // Replaces whatever the caller's set held.
    names = HiveProtocol::ListAllowableCustomizations();
}

void HiveConnection::PopulateCustomizations()
{
    const DataSourceCapabilityNames *capabilityNames = DataSourceCapabilityNames::Singleton();
    const ProtocolBase *protocol = AsProtocolBase(GetProtocolIfAvailable());
    for (int capability : GetCustomizableCapabilities()) {
        if (!capabilityNames->HasName(capability))
            continue;
        // A capability counts as on when either the connection or the protocol has it, so "no"
        // means that neither does. Before a protocol exists, the connection alone decides.
        const bool on = HasCapability(capability) || (protocol && protocol->HasCapability(capability));
        GetCustomizations()[capabilityNames->GetName(capability)] = on ? Attrs::valueYesAttr : Attrs::valueNoAttr;
    }
}

void HiveConnection::ReadMetadata(std::vector<MetadataRecord> &records) const
{
    HiveMetadataReader reader(*this, records);
    // The reader fills the caller's records and strips the prefixes during this call, so the
    // post-processing already sees the shortened names.
    ReadMetadataImpl(records, reader);
    PostProcessMetadata(records);
}
