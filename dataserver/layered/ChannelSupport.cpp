#include "dataserver/layered/ChannelSupport.h"

#include "platform/corcore/AppOptions.h"
#include "platform/corcore/AsyncLogger.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/PackStrings.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DialectPropertiesFormatter.h"
#include "platform/cordata/GenericODBCDialect.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordata/ProtocolBase.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/LogicalQueryXML.h"
#include "platform/corquery/MetadataRecord.h"
#include "platform/corquery/QueryFunction.h"
#include "platform/corworkgroup/WorkgroupConnection.h"

namespace {

// String table rows of the parameter data types, by DataType.
constexpr uint32_t kParameterTypeTextIds[] = {1157632687, 802234693, 1163830906, 908004888, 1782844189, 1318053644};
constexpr uint32_t kParameterTypeChangeFormatId = 1603936238;
// MetadataRecord::GetAggType of a column whose default aggregation is none (a dimension).
constexpr int32_t kAggTypeNone = 40;
constexpr int kAggregationNone = 3;
constexpr int kAggregationSum = 2;

// The relation a query over the connection reads, as the operator that names it.
LogicalQuery::LogicalOpRef RelationAsLogicalOp(const SQLRelation &relation)
{
    if (relation.GetName().isEmpty())
        throw DataSourceException(TString(u"Invalid Query: the data source's relation has no name."),
            DataSourceExceptionTypes::kQueryCompile);
    return std::make_shared<LogicalQuery::RelationLogicalOp>(QualifiedName({relation.GetName()}));
}

} // namespace

HTTPRequestor::RequestInfo MakeWebRequestInfo(TString url, AttributeMap parameters,
    std::map<TString, HTTPRequestor::FileInfo> files, RefCntPtr<TNetworkSession> session)
{
    if (corvane::appoptions::LoggingContextEnable())
        parameters[XMLTokens::attrLoggingContext] = corvane::db::PackStrings(SessionContext::GetCurrentContextInfo());
    HTTPRequestor::RequestInfo info(std::move(url), std::move(parameters), std::move(files), true, -1);
    RefCntPtr<WorkgroupConnection> server = WorkgroupConnection::GetSingleton();
    TString accessToken;
    if (FeatureFlags::Get().IsOn(FeatureIds::kOnlineTokenSignIn) && server)
        accessToken = server->GetAccessToken();
    if (!accessToken.isEmpty())
        info.accessToken = std::move(accessToken);
    else
        info.networkSession = std::move(session);
    info.useSharedCookies = false;
    server.reset();
    return info;
}

GenericODBCDetectedDialect *MakeDetectedDialect(const MetadataRecord &record, const VersionNumber &version)
{
    if (!record.HasAttribute(DialectPropertiesFormatter::tagDialect))
        return nullptr;
    DOM document;
    document.SetFromXMLString(record.GetAttribute(DialectPropertiesFormatter::tagDialect).GetString(), TString());
    const DOMElement *element = document.GetElement(DialectPropertiesFormatter::tagDialect);
    if (!element)
        throw DataSourceException(
            TString(u"The data source's dialect description is not readable."), DataSourceExceptionTypes::kGeneral);
    const DialectPropertiesParser parser(*element);
    return new GenericODBCDetectedDialect(
        GenericODBCConstants::valueClassAttr, version, TString(), parser.GetProperties());
}

void RemoveConnectionPasswords(DOMElement &element)
{
    element.SetAttributes(Protocol::GetConnectionPropertiesWithoutPassword(element.GetAttributes(), nullptr));
    for (DOMElement *child : element.GetChildren())
        RemoveConnectionPasswords(*child);
}

bool IsModifiedSinceCreation(const ProtocolRef &protocol)
{
    const auto *base = dynamic_cast<const ProtocolBase *>(protocol.GetPtr());
    if (!base)
        return false;
    const DateTime creation = base->GetCreationTime();
    const DataValue modified = protocol->GetLastModifiedDateTime();
    return modified.GetDataType() == DT_DATETIME && modified.GetDatetime() > creation;
}

void LogLogicalQueryPhase(const LogicalQuery::LogicalQuery &query, const TString &phase)
{
    if (!IsDetailTagOn(LogDetail::LogicalQueryPhases))
        return;
    XMLStringFormatter formatter{TString(), TString()};
    LogicalQuery::QueryFormatter(formatter).FormatOp(*query.GetQuery());
    const std::map<TString, TString> members{
        {TString(u"phase"), TLog::Literal::String(phase)},
        {TString(u"query"), TLog::Literal::String(formatter.GetOutput())},
    };
    const std::shared_ptr<TLog::Logger> logger = TLog::Logger::Get();
    if (logger && logger->Accepts(TLog::Information))
        logger->Log(TLog::Information, TLog::Event(TString(u"logical-query"), TLog::Object::Make(members)));
}

LogicalQuery::LogicalQuery ExpandLogicalQueryRelation(RefCntPtr<DataSource> dataSource, RefCntPtr<ProtocolState> state,
    RefCntPtr<QueryContext> context, LogicalQuery::LogicalQuery query, RefCntPtr<DataSource> parameters,
    ParameterTypeChanges typeChanges)
{
    (void)dataSource;
    (void)state;
    const auto *connection = dynamic_cast<const SQLConnection *>(context->GetDataConnection().get());
    if (!connection)
        return query;
    const auto *parameterSource = dynamic_cast<const ParameterDataSource *>(parameters.get());
    const Expression::ParameterContext parameterContext =
        parameterSource ? parameterSource->MakeParameterContext() : Expression::ParameterContext();
    try {
        const RefCntPtr<SQLRelation> relation = context->GetRelation();
        if (!relation)
            throw DataSourceException(
                TString(u"Invalid Query: the data source reads no relation."), DataSourceExceptionTypes::kQueryCompile);
        return query.ExpandRelation(RelationAsLogicalOp(*relation), parameterContext);
    } catch (DataSourceException &failure) {
        if (failure.GetType() != DataSourceExceptionTypes::kQueryCompile)
            throw;
        const TFormatString format = LookupTFmtStr(kParameterTypeChangeFormatId);
        for (const auto &[caption, type] : typeChanges) {
            TFormatString message = format;
            failure.StackMessage(message.arg(caption).arg(ParameterTypeText(type)).str());
        }
        throw;
    }
}

QueryTableSpace MakeLayeredQueryTableSpace(const std::vector<MetadataRecord> &metadata)
{
    QueryTableSpace space{TString()};
    QueryTable layeredTable(QualifiedName::ParseUnquoted(SQLLayeredConstants::valueClassAttr));
    QueryTable relationTable(QualifiedName::ParseUnquoted(RelationQueryFunction::defaultRelationName));
    for (const MetadataRecord &record : metadata) {
        if (record.GetClass() != MetadataRecordClass::Column && record.GetClass() != MetadataRecordClass::Measure)
            continue;
        const FieldName name = FieldName::ParseUnquoted(record.GetRemoteName());
        const Expression::Type type = ExpressionEnumResolver::DataTypeToExprType(record.GetLocalType());
        const Collation collation =
            type == Expression::Type::Str && record.HasCollation() ? record.GetCollation() : GetUnknownCollation();
        const int aggregation = record.GetAggType() == kAggTypeNone ? kAggregationNone : kAggregationSum;
        layeredTable.AddColumn(QueryColumn(name, type, aggregation, collation, false, false));
        relationTable.AddColumn(QueryColumn(name, type, aggregation, collation, false, false));
    }
    space.AddTable(layeredTable);
    space.AddTable(relationTable);
    return space;
}

RefCntPtr<DataSource> MergeParameterDataSources(
    RefCntPtr<DataSource> first, RefCntPtr<DataSource> second, ParameterTypeChanges &typeChanges)
{
    if (!second)
        return first;
    if (!first)
        return second;
    RefCntPtr<ParameterDataSource> merged(new ParameterDataSource(Parameter::GetDataSourceName()));
    std::map<TString, RefCntPtr<Column>> secondByCaption;
    for (const RefCntPtr<Column> &column : second->GetColumns())
        if (column->IsParameter())
            secondByCaption.emplace(column->GetCaption(), column);
    for (const RefCntPtr<Column> &column : first->GetColumns()) {
        if (!column->IsParameter())
            continue;
        const auto match = secondByCaption.find(column->GetCaption());
        if (match != secondByCaption.end()) {
            merged->AddParameter(new Parameter(*merged, *match->second, column->GetName()));
            if (match->second->GetDataType() != column->GetDataType())
                typeChanges[column->GetCaption()] = column->GetDataType();
            continue;
        }
        const auto *parameter = dynamic_cast<const Parameter *>(column.get());
        merged->AddParameter(
            parameter ? parameter->Clone(*merged) : new Parameter(*merged, *column, column->GetName()));
    }
    return merged;
}

TString ParameterTypeText(DataType type)
{
    const auto index = static_cast<std::size_t>(type);
    if (index >= sizeof(kParameterTypeTextIds) / sizeof(kParameterTypeTextIds[0]))
        return TString();
    return LookupTStr(kParameterTypeTextIds[index]);
}
