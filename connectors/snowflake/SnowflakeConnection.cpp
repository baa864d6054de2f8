/*
 * Connects to Snowflake over ODBC and prepares each session with SQL statements.
 * SnowflakeDSBuilder writes server, credentials and role into the connection string but leaves out
 * warehouse and database, which InitSession later selects with USE statements, so those two
 * attributes must survive the builder. The connection class supplies the dialect, capabilities,
 * collation and server variables, and marks a half-finished protocol disconnected when connecting
 * fails. Metadata goes from the ODBC base through a numeric type adjustment to an optional
 * rewriter. Names placed into statements are quoted first, by one helper for identifiers and
 * another for literals.
 */
#include "connectors/snowflake/SnowflakeConnection.h"

#include "connectors/frame/ProviderCallbacks.h"
#include "connectors/postgresql/PostgreSQLShared.h"
#include "connectors/snowflake/SnowflakeDialect.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/SQLMetadataRewriterPool.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/corquery/MetadataRecord.h"

namespace {

constexpr const char16_t *kSnowflakeDriver = u"SnowflakeDSIIDriver";
constexpr int kSelectIntoOnServer = 368;
constexpr int32_t kRemoteNumber = 131;

// The name between double quotes, inner quotes doubled: one identifier whatever it holds.
TString QuotedIdentifier(const TString &name)
{
    // Works on a copy, so the caller's name is unchanged. For example, a"b becomes "a""b".
    TString quoted = name;
    quoted.replace(u"\"", u"\"\"");
    return TString(u"\"") + quoted + u"\"";
}

// The text between single quotes, quotes doubled and backslashes (escapes in the server's
// literals) doubled: one literal whatever it holds.
TString QuotedLiteral(const TString &text)
{
    TString quoted;
    for (char16_t ch : text) {
        // Pushes the character once here and once below, which doubles it. For example, it's
        // becomes 'it''s', and a\b becomes 'a\\b'. Doubling only the quotes would let a backslash
        // before one change where the literal ends.
        if (ch == u'\'' || ch == u'\\')
            quoted.push_back(ch);
        quoted.push_back(ch);
    }
    return TString(u"'") + quoted + u"'";
}

} // namespace

// The server-side select-into capability starts as false and is switched on in RunConnectSteps, so
// its value depends on whether the connect steps have run.
SnowflakeConnection::SnowflakeConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, SnowflakeDialect::Singleton(), SnowflakeConstants::valueClassAttr,
          {{11, true}, {14, true}, {45, true}, {52, true}, {54, false}, {53, true}, {58, true}, {63, true}, {64, true},
              {66, true}, {67, true}, {73, true}, {78, true}, {79, true}, {143, true}, {142, false}, {76, false},
              {26, false}, {27, false}, {33, false}, {34, true}, {367, true}, {kSelectIntoOnServer, false}})
{ }

RefCntPtr<DataConnection> SnowflakeConnection::CloneImpl() const
{
    return new SnowflakeConnection(*this);
}

const BaseDialect *SnowflakeConnection::GetDialectForVersion(const VersionNumber &)
{
    return SnowflakeDialect::Singleton();
}

AttributeMap SnowflakeConnection::ExtractUnknownKeychainAttributes(AttributeMap &attributes)
{
    return ProviderCallbacks::ExtractUnknownKeychainAttributes(attributes, {});
}

TString SnowflakeConnection::ShowParameterStatement(const TString &name)
{
    // For example, TIMEZONE gives: show parameters like 'TIMEZONE'.
    return TString(u"show parameters like ") + QuotedLiteral(name);
}

void SnowflakeConnection::RunConnectSteps(const ProtocolRef &)
{
    SetCapability(kSelectIntoOnServer, true);
}

void SnowflakeConnection::OnConnectFailure()
{
    // A failure can arrive before there is a protocol, hence the null test. One that is not
    // connected is left as it is.
    if (const ProtocolRef &protocol = GetProtocol(); protocol && protocol->IsConnected())
        protocol->SetDisconnected(true);
}

DataValue SnowflakeConnection::GetServerVariableImpl(const TString &name, DataType type) const
{
    // The last argument picks the value column, counted from zero: in the parameter listing the
    // key comes first and the value second.
    return PostgreSQLShared::ReadServerVariable(
        *this, ShowParameterStatement(name), name, type, GetBinaryCollation(), 1);
}

void SnowflakeConnection::LoadDefaultCollation(const ProtocolRef &, Collation &collation)
{
    // The same collation that GetServerVariableImpl passes along for its values.
    collation = GetBinaryCollation();
}

SnowflakeProtocol::SnowflakeProtocol(const AttributeMap &attributes)
    : ConnectorProtocol(attributes, &SnowflakeDSBuilder)
{
    UseGuardedDestructor(u"SnowflakeProtocol::~SnowflakeProtocol");
    LogConnection();
}

RefCntPtr<IProtocol> SnowflakeProtocol::NewProtocol(const AttributeMap &attributes)
{
    return new SnowflakeProtocol(attributes);
}

std::vector<TString> SnowflakeProtocol::SessionStatements(const TString &warehouse, const TString &database)
{
    // The warehouse comes before the database, and an empty name adds no statement: warehouse WH
    // with no database gives just USE WAREHOUSE "WH". Snowflake by default treats quoted
    // identifiers as case-sensitive, so the attributes must hold the names as the server stores
    // them.
    std::vector<TString> statements;
    if (!warehouse.empty())
        statements.push_back(TString(u"USE WAREHOUSE ") + QuotedIdentifier(warehouse));
    if (!database.empty())
        statements.push_back(TString(u"USE DATABASE ") + QuotedIdentifier(database));
    return statements;
}

void SnowflakeProtocol::InitSession()
{
    // The base goes first, so that the capabilities set next have the last word over any it sets.
    ConnectorProtocol::InitSession();
    SetCapabilities({{221, true}, {243, true}, {244, false}, {246, true}, {245, true}, {248, true}, {249, true},
        {183, true}, {184, true}});
    // The statements run one by one and their results are dropped. If one raises, the loop ends
    // and the rest are not sent.
    for (const TString &statement : SessionStatements(GetConnectionAttribute(DataConnectionAttrs::attrWarehouse),
             GetConnectionAttribute(DataConnectionAttrs::attrDatabase)))
        RunQuery(RawQuery(statement, true, false, false, true), {});
}

RefCntPtr<TupleSource> SnowflakeProtocol::ExtendedQuery(const AttributeMap &arguments)
{
    // A request for any other query type takes the base's path; only the warehouse listing is
    // answered here.
    if (LookupString(arguments, ProtocolQueryAttributes::attrQueryType) !=
        ProtocolQueryAttributes::valueQT_EnumerateWarehouses)
        return ConnectorProtocol::ExtendedQuery(arguments);
    const TString statement(u"SHOW WAREHOUSES");
    LogMessage(TLog::Information,
        TString(u"SnowflakeProtocol::ExtendedQuery: running command ") + statement + u" to enumerate warehouses");
    return RunQuery(RawQuery(statement, false, false, false, true), {});
}

void SnowflakeProtocol::AdjustNumericTypes(std::vector<MetadataRecord> &records)
{
    for (MetadataRecord &record : records) {
        // The scale is read only when the record has one. Type 131 with scale 0, or with no scale,
        // becomes an integer; with scale 2 it keeps its local type, as do records of other remote
        // types.
        if (record.GetRemoteType() == kRemoteNumber && (!record.HasScale() || record.GetScale() == 0))
            record.SetLocalType(DT_INTEGER);
    }
}

void SnowflakeProtocol::ReadMetadataImpl(const AttributeMap &attributes, std::vector<MetadataRecord> &records)
{
    SQLODBCProtocol::ReadMetadataImpl(attributes, records);
    // Runs before the rewriter, so the rewriter receives the adjusted types and its changes are
    // not overwritten here.
    AdjustNumericTypes(records);
    // Without a rewriter for this protocol the records stay as adjusted.
    if (const RefCntPtr<SQLMetadataRewriter> rewriter = SQLMetadataRewriterPool::Get(*this, TString(), TString())) {
        TString table = LookupString(attributes, DataConnectionAttrs::attrTablename);
        table.MakeLower();
        rewriter->RewriteMetadata(table, records);
    }
}

TString SnowflakeProtocol::MatchDriver(std::set<TString> installed, TString)
{
    // The set is sorted, so with several matches the shortest form wins: SnowflakeDSIIDriver comes
    // before SnowflakeDSIIDriver64. With no match the result is an empty string.
    for (const TString &name : installed) {
        if (name.Find(kSnowflakeDriver) == 0)
            return name;
    }
    return TString();
}

void SnowflakeProtocol::SnowflakeDSBuilder(AttributeMap &attributes, std::vector<TString> &parts)
{
    // Database and warehouse are listed although no key below is set from them: listing them keeps
    // them available to InitSession. Dropping either would lose its USE statement.
    ODBCDSBuilder builder(attributes,
        {DataConnectionAttrs::attrServer, DataConnectionAttrs::attrDatabase, DataConnectionAttrs::attrUsername,
            DataConnectionAttrs::attrPassword, DataConnectionAttrs::attrWarehouse, DataConnectionAttrs::attrService});
    builder.SetDriver(BraceDriverName(kSnowflakeDriver));
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_SERVER, DataConnectionAttrs::attrServer);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_UID, DataConnectionAttrs::attrUsername);
    builder.SetFromAttribute(ODBCConnectStringConstants::KEY_PWD, DataConnectionAttrs::attrPassword);
    builder.SetFromAttribute(TString(u"ROLE"), DataConnectionAttrs::attrService);
    builder.Set(TString(u"TRACING"), TString(u"0"));
    // Comes after all the keys are set, as it is the step that fills the caller's parts.
    builder.Build(parts);
}

void SnowflakeProtocol::NormalizeConnectionInfo(AttributeMap &attributes)
{
    // The parts are discarded; the builder is run for its effect on the attributes, which it takes
    // by reference.
    std::vector<TString> parts;
    SnowflakeDSBuilder(attributes, parts);
}

DriverBitness SnowflakeProtocol::DetectDriverBitness(const AttributeMap &)
{
    // Searches with the same driver name that MatchDriver and the connection string use; the
    // bitness is the second half of the returned pair.
    return ODBCProtocol::MatchDriverForBitness<SnowflakeProtocol>(TString(kSnowflakeDriver)).second;
}
