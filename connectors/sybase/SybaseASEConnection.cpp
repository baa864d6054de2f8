/*
 * Connects to Sybase ASE and makes a stored procedure readable as a table. After the connect-time
 * capability checks, the relation is prepared; for a procedure this creates a proxy table with the
 * result columns and input parameters, then writes a SELECT over it whose conditions carry the
 * argument values. That SELECT becomes the delegated relation of a new stored procedure relation,
 * which takes the place of the old one. The connection remembers the proxy table's name and a key
 * of server, database and procedure, so a later preparation can use the table again.
 */
#include "connectors/sybase/SybaseASEConnection.h"

#include "connectors/sybase/SybaseASEDialect.h"
#include "connectors/sybase/SybaseASEProtocol.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/ColumnDefinition.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordata/SQLStoredProcRelation.h"
#include "platform/cordata/SelectTop.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/MetadataRecordAttributes.h"

#include <map>

namespace {

constexpr int kImpersonationCapability = 0;
constexpr int kPlatformStoredProcs = 336;
constexpr uint32_t kSybaseConnectFailureText = 869862986;
constexpr uint32_t kProcedureColumnsText = 1244373793;
constexpr const char16_t *kPrepareFunction = u"SybaseASEConnection::PrepareStoredProcRelationImpl";

// Null when the protocol is not a ProtocolBase. RunConnectSteps goes on without it, while the
// stored procedure path requires it.
ProtocolBase *SybaseProtocolBase(const ProtocolRef &protocol)
{
    return dynamic_cast<ProtocolBase *>(protocol.GetPtr());
}

void LogProcInfo(const TString &message)
{
    LogMessage(TLog::Information, TString(kPrepareFunction) + u": " + message);
}

// The procedure's input parameters, named for the proxy table; output ones are logged and left.
std::vector<MetadataRecord> InputParameters(const std::vector<MetadataRecord> &records)
{
    using namespace SQLStoredProcedureConstants;
    std::vector<MetadataRecord> inputs;
    for (const MetadataRecord &record : records) {
        // Records without a column type cannot be told apart as input or output, so they are
        // dropped before the attribute is read.
        if (!record.HasAttribute(MetadataRecordAttributes::attrColumnType))
            continue;
        const TString type = record.GetAttribute(MetadataRecordAttributes::attrColumnType).GetString();
        // The return value is no parameter, so it is passed over without the log entry that output
        // parameters get.
        if (type == sReturnValue)
            continue;
        if (type != sParamTypeInput) {
            LogMessage(TLog::Information,
                TString(kPrepareFunction) + u": Discarding parameter: " + type + u" " + record.GetRemoteName());
            continue;
        }
        inputs.push_back(record);
    }
    return inputs;
}

// Puts the proxy table's base name in front of the column. The FROM clause gives the table that
// same name as its alias, so the two must change together.
TString ProxyColumn(const TString &name)
{
    QualifiedName column = QualifiedName::ParseUnquoted(name);
    column.PushRoot(SQLStoredProcedureConstants::sProxyTableBaseName);
    return column.GetFullValue();
}

} // namespace

// The pairs give capability numbers and their starting values. The number tested for the
// platform's own stored procedure route, 336, is not among them.
SybaseASEConnection::SybaseASEConnection(const AttributeMap &attributes)
    : ConnectorConnection(attributes, SybaseASEDialect::Singleton(), SybaseASEConstants::valueClassAttr,
          {{58, true}, {53, false}, {54, false}, {135, false}, {45, true}, {46, true}, {34, true}, {66, true},
              {14, true}, {26, true}, {27, true}, {67, false}, {68, true}, {71, true}, {73, true}, {142, true},
              {213, false}, {145, true}, {146, false}, {218, true}, {217, true}, {63, true}, {334, true}})
{ }

RefCntPtr<DataConnection> SybaseASEConnection::CloneImpl() const
{
    return new SybaseASEConnection(*this);
}

const BaseDialect *SybaseASEConnection::GetDialectForVersion(const VersionNumber &)
{
    // One dialect serves whatever version the server reports.
    return SybaseASEDialect::Singleton();
}

void SybaseASEConnection::GetAllowableProtocolCustomizations(std::set<TString> &names) const
{
    // The assignment replaces what the caller's set held before; nothing is merged.
    names = SybaseASEProtocol::ListAllowableCustomizations();
}

void SybaseASEConnection::SetAllowableCustomizations()
{
    ConnectorConnection::SetAllowableCustomizations();
    // Added to those the base class allows, so the base call has to stay.
    for (const int capability : {46, 218, 217})
        AddCustomizableCapability(capability);
}

void SybaseASEConnection::RunConnectSteps(const ProtocolRef &protocol)
{
    const ProtocolBase *base = SybaseProtocolBase(protocol);
    // The capability is only ever switched on here; a protocol without it leaves the connection's
    // value as it was.
    if (base && base->HasCapability(kImpersonationCapability))
        SetCapability(kImpersonationCapability, true);
    // Selects from a one-row derived table, so the check needs no table in the database.
    CheckSelectIntoCapability({}, TString(u"(SELECT 1 AS COL) AS CHECKTEMP"));
    CheckCreateTempTableCapability();
    // Comes last, so that the relation is prepared with both checks already done.
    PrepareRelation();
}

void SybaseASEConnection::PrepareStoredProcRelationImpl()
{
    if (HasCapability(kPlatformStoredProcs)) {
        ConnectorConnection::PrepareStoredProcRelationImpl();
        return;
    }
    LogProcInfo(TString(u"Attempting to create a temporary table for stored procedure results."));

    // Set inside the try so that only the opening of the protocol is reported as a connect failure
    // with the server's name. The pointer is used without a test further down, so control must not
    // pass the handler.
    IProtocol *protocol = nullptr;
    try {
        protocol = &GetOpenProtocol();
    } catch (const CorvaneException &) {
        RethrowConnectException(LookupTFmtStr(kSybaseConnectFailureText).arg(GetServerName()));
    }
    ProtocolBase *base = SybaseProtocolBase(GetProtocol());
    COR_CHECK(base != nullptr);
    const AttributeMap info = GetConnectionInfo();

    TString linkedServer;
    try {
        std::vector<TString> servers;
        protocol->EnumerateLinkedServers(info, servers);
        // Only the first linked server is used; the others play no part in the key or the proxy
        // table.
        if (!servers.empty())
            linkedServer = servers.front();
    } catch (const DataSourceException &) {
        // The location then has an empty server part, which the dialect refuses.
    }

    const TString database = LookupString(info, DataConnectionAttrs::attrDatabase);
    // A missing database is logged but does not stop the work; the key and the CREATE statement
    // then get an empty name.
    if (database.empty())
        LogProcInfo(TString(u"Database name not found while assembling full linked server name."));

    RefCntPtr<SQLStoredProcRelation> relation(dynamic_cast<SQLStoredProcRelation *>(GetRelation().get()));
    COR_CHECK(relation);
    const QualifiedName procName = relation->GetStoredProcName();
    // For server S and database D the key is "S:D:" and the procedure's full name. Argument values
    // are left out on purpose of reuse: they appear in the SELECT, not in the proxy table.
    const TString key = linkedServer + u":" + database + u":" + procName.GetFullValue();

    // A new table is needed when the key has changed or the protocol does not know the table named
    // by the relation. Otherwise the remembered name is taken and no CREATE is sent.
    const bool needed = key != m_storedProcKey || !base->HasTempTable(relation->GetTempTableName().GetFullValue());
    QualifiedName proxyName = m_proxyTableName;
    if (needed) {
        proxyName = GenerateTempTableName(TString(SQLStoredProcedureConstants::sProxyTableBaseName), false, nullptr);
        m_proxyTableName = proxyName;
        m_storedProcKey = key;
    }

    std::vector<MetadataRecord> results;
    // The kept columns feed both the proxy table's definition and the select list, so a column of
    // unknown type is absent from both.
    if (const auto &metadata = GetConnectionMetadata()) {
        for (const MetadataRecord &record : *metadata) {
            if (record.GetLocalType() == DT_UNKNOWN) {
                LogProcInfo(TString(u"Discarding DT_UNKNOWN result set column ") + record.GetRemoteName());
                continue;
            }
            results.push_back(record);
        }
    }

    std::vector<MetadataRecord> records;
    try {
        // Runs even when the proxy table is reused, because the conditions below need the input
        // parameters each time.
        protocol->EnumerateStoredProcColumns(info, procName, records);
    } catch (DataSourceException &failure) {
        // A lost link keeps its type and message, so callers can still tell it from a failure to
        // read the procedure's columns.
        if (failure.GetType() == DataSourceExceptionTypes::kLinkFailure)
            throw;
        failure.StackMessage(
            LookupTFmtStr(kProcedureColumnsText)
                .arg(procName.GetComponents().size() == 1 ? procName.GetLeafValue() : procName.GetFullValue()));
        failure.SetType(DataSourceExceptionTypes::kConnectFailure);
        // The bare throw passes on the same exception object. It was caught by non-const
        // reference, so the added message and the new type go with it.
        throw;
    }
    const std::vector<MetadataRecord> inputs = InputParameters(records);

    if (needed) {
        // A copy, because the proxy table names its parameter columns by alias, while the
        // arguments further down are looked up by the remote name that inputs must keep.
        std::vector<MetadataRecord> proxyParameters = inputs;
        for (MetadataRecord &parameter : proxyParameters)
            parameter.SetRemoteName(parameter.GetRemoteAlias());
        const auto *dialect = dynamic_cast<const SybaseASEDialect *>(GetDialect());
        if (!dialect)
            ThrowLogicException(TString(u"SybaseASEConnection"), 350, TString(u"dialect"));
        const TString sql = dialect->FormatCreateProxyTable(proxyName, AsSQLColumnDefinitions(results),
            AsSQLColumnDefinitions(proxyParameters), linkedServer, database, procName);
        base->ExecuteSQLImmediate(sql);
        // Registered only after the CREATE has succeeded; this is the entry HasTempTable looks for
        // in a later preparation.
        base->AddTempTable(proxyName.GetFullValue());
        // The relation is rebuilt to carry the new table's name, which the final relation and the
        // next reuse test read from it.
        relation = new SQLStoredProcRelation(relation->GetConnectionName(), relation->GetName(), procName,
            relation->GetAttributes(), relation->GetColumns(), relation->GetFormalParameters(),
            relation->GetActualParameters(), relation->GetDelegatedRelation(), relation->GetDelegatedRelationKey(),
            proxyName);
    }

    // Taken after the relation may have been replaced: a reference into the former one could
    // outlive it. The local pointer keeps this one alive to the end.
    const SQLStoredProcRelation::ActualParameters &arguments = relation->GetActualParameters();
    std::map<TString, DataValue> literals;
    // An argument that names no input parameter is ignored, and a parameter without an argument
    // gets no literal. Validation covers the arguments bound to a parameter too.
    for (const MetadataRecord &parameter : inputs) {
        const auto argument = arguments.find(parameter.GetRemoteName());
        if (argument != arguments.end())
            literals[parameter.GetRemoteName()] =
                SQLStoredProcedureMetadataHelpers::ValidateActualArgument(parameter, argument->second.GetDataValue());
    }
    std::map<TString, TString> bound;
    for (const auto &[name, argument] : arguments) {
        if (!argument.GetParameter().IsEmpty())
            bound[argument.GetName()] = argument.GetParameter().GetFullValue();
    }

    TString selectList;
    for (const MetadataRecord &column : results)
        selectList += (selectList.empty() ? TString() : TString(u",\n")) + ProxyColumn(column.GetRemoteName());

    TString conditions;
    // A bound parameter wins over a literal: bound to P it gives "column = <P>", otherwise the
    // value 5 gives "column = 5". An input with neither adds no condition, and two conditions are
    // joined by AND.
    for (const MetadataRecord &parameter : inputs) {
        const TString column = ProxyColumn(parameter.GetRemoteAlias());
        TString condition;
        if (const auto reference = bound.find(parameter.GetRemoteName()); reference != bound.end())
            condition = column + u" = <" + reference->second + u">";
        else if (const auto literal = literals.find(parameter.GetRemoteName()); literal != literals.end())
            condition = column + u" = " + GetDialect()->FormatDataValue(literal->second);
        if (!condition.empty())
            conditions += (conditions.empty() ? TString() : TString(u" AND\n")) + condition;
    }

    TString from;
    // Joins the name's components with dots, so a and b become "a.b", and then adds the alias that
    // ProxyColumn uses.
    for (const TString &component : proxyName.GetComponents())
        from += (from.empty() ? TString() : TString(u".")) + component;
    from += u" " + QualifiedName::ParseUnquoted(SQLStoredProcedureConstants::sProxyTableBaseName).GetFullValue();

    // With no conditions a null pointer is passed rather than an empty string, so no WHERE text is
    // handed over.
    const TString select = FormatSelect(
        selectList, &from, conditions.empty() ? nullptr : &conditions, nullptr, nullptr, nullptr, -1.0f, ST_RECORDS);
    LogMessage(
        TLog::Information, TString(kPrepareFunction) + u": Setting delegated relation SQL to:\n\"" + select + u"\"");

    AttributeMap textAttributes;
    if (!relation->GetName().empty())
        textAttributes[DataConnectionAttrs::attrName] = relation->GetName();
    RefCntPtr<SQLRelation> text(new SQLSubqueryRelation(relation->GetConnectionName(), select, textAttributes, {}));
    // The parameter values in force now are stored in the place of the delegated relation's key,
    // next to the SELECT they belong to.
    const TString resolved = SQLStoredProcRelationHelper::ResolveParameterValues(GetParamDS(), arguments);
    RefCntPtr<SQLRelation> prepared(new SQLStoredProcRelation(relation->GetConnectionName(), relation->GetName(),
        procName, relation->GetAttributes(), relation->GetColumns(), relation->GetFormalParameters(), arguments, text,
        resolved, relation->GetTempTableName()));

    // Copied before SetRelation and put back after it, so the names survive whatever that call
    // does to them.
    RelationNames names = GetRelationNames();
    SetRelation(prepared);
    SetRelationNames(std::move(names));
    LogMessage(
        TLog::Information, TString(kPrepareFunction) + u": Done creating a proxy table for stored procedure queries.");
}
