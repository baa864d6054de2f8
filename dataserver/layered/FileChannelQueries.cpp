/*
 * Runs client queries against the served data source through the federation engine. RunQuery picks
 * a path by the query's XML: a query function is checked against the layered metadata and
 * converted to a logical query, while a logical query is parsed directly. Both paths fill a
 * QueryRun in StartQueryRun and meet in RunExpanded, which binds parameters, expands the relation,
 * applies prompt answers, optimises, federates and evaluates. A connection that reads no SQL gets
 * the query unchanged through its protocol. ExtendedQuery is a separate entry that lists the
 * selectable values of a database variable.
 */
#include "dataserver/layered/FileChannel.h"

#include "dataserver/layered/ChannelSupport.h"
#include "dataserver/layered/LQTempTableReferenceExpander.h"
#include "dataserver/layered/LayeredWrapperTupleSource.h"
#include "dataserver/layered/QFTempTableReferenceExpander.h"
#include "dataserver/layered/VectorTupleSource.h"
#include "platform/corcore/AppOptions.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/DateTime.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BaseDialect.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceParser.h"
#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/FederationEngine.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/NamespaceUtils.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ParameterDataSource.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/SQLConnection.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/ConnectionFullName.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/LogicalQueryXML.h"
#include "platform/corquery/QueryCachingEncodings.h"
#include "platform/corquery/QueryChecker.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "platform/corquery/QueryIdentifierFactory.h"
#include "platform/corquery/QueryTableSpace.h"

namespace LayeredProtocolNs {

namespace {

// Message for a query that brings prompt answers when the connection has no variables to take
// them.
constexpr uint32_t kPromptsWithoutVariablesTextId = 957855994;

// Raises a compile error carrying the query text. The exception is created as general and then
// retyped, so handlers see kQueryCompile; the stacked messages are added in the order given.
[[noreturn]] void ThrowInvalidQuery(const TString &text, const std::vector<TString> &stacked)
{
    DataSourceException failure(TString(u"Invalid Query"), DataSourceExceptionTypes::kGeneral);
    failure.SetType(DataSourceExceptionTypes::kQueryCompile);
    failure.SetQueryString(text);
    for (const TString &message : stacked)
        failure.StackMessage(message);
    throw failure;
}

// Both options must be on. The metadata record needs just the second one to announce temp tables,
// so announcing them does not imply that references are expanded here.
bool TempTableExpansionOn()
{
    return corvane::appoptions::DataserverTempTablesAPIEnabled() && corvane::appoptions::DataserverTempTablesEnabled();
}

// The prompt answers the query carries, a variables collection; empty when none.
TString ExtractLayeredDBVariables(const QueryFunction &function)
{
    return function.GetUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables));
}

TString ExtractLayeredDBVariables(const LogicalQuery::LogicalQuery &query)
{
    return query.GetUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables));
}

// Answers count only for a connection that has a variables collection.
DBVariablesRef ReadPromptAnswers(const SQLConnection &connection, const TString &answers)
{
    // A null result means "no answers" to RunExpanded. A connection without a collection therefore
    // ignores answers quietly, while one with an empty collection passes here and raises the error
    // there.
    if (answers.isEmpty() || !connection.GetVariables())
        return DBVariablesRef();
    return DBVariablesDataModelBuilder::FromXMLString(answers);
}

// The layered table space names the served data source under two tables (the layered class's
// name and the relation's). Once a query function is checked against that space, both mean the
// data source's relation, which the expansion replaces; the connection's own tables know neither.
class LayeredSourceTableResolver final : public QueryFunctionCloner
{
public:
    explicit LayeredSourceTableResolver(const QueryTableSpace &layeredSpace) : m_layeredSpace(layeredSpace) { }

    // A table known to the layered space becomes a RelationQueryFunction, which carries no name,
    // so both spellings end as the same node. Other tables are cloned unchanged.
    void VisitTable(const TableQueryFunction &table) override
    {
        if (!m_layeredSpace.FindTable(table.GetTableName())) {
            QueryFunctionCloner::VisitTable(table);
            return;
        }
        SetResult(table, new RelationQueryFunction());
    }

private:
    // Borrowed, so the table space must outlive the resolver.
    const QueryTableSpace &m_layeredSpace;
};

} // namespace

// One run of a query: the data source and the context it runs in, which prompt answers replace by a
// clone of their own.
struct FileChannel::QueryRun
{
    RefCntPtr<DataSource> dataSource;
    RefCntPtr<QueryContext> context;
    RefCntPtr<ProtocolState> state;
    // Borrowed from the context, which keeps it alive; null when the data connection is not a SQL
    // one.
    SQLConnection *connection = nullptr;
    MinTempNamespaceEditor editor;
    DOM document;
    // The query and the columns belong to the caller and are valid for the duration of the run.
    const RawQuery *query = nullptr;
    const std::vector<MetadataRecord> *columns = nullptr;
    RefCntPtr<DataSource> parameters;
    // Filled when sent parameters are merged and read when the relation is expanded.
    ParameterTypeChanges typeChanges;
    DBVariablesRef promptAnswers;
    bool includeEmpty = false;
    // Stays 0 unless a query function carries the caching attribute; the logical path does not set
    // it.
    uint32_t queryCaching = 0;
};

void FileChannel::ParseQueryDocument(DOM &document, const TString &text)
{
    if (!document.SetFromXMLString(text, TString()))
        ThrowInvalidQuery(text, document.GetErrors());
}

// Accepts the logical query as the document's root or as a child of the root. A document with no
// root is reported as invalid, with the expected tag as the message.
LogicalQuery::LogicalQuery FileChannel::ParseLogicalQuery(DOM &document, const TString &text)
{
    DOMElement *root = document.GetDocumentElement();
    if (!root)
        ThrowInvalidQuery(text, {TString(XMLTokens::tagLQ)});
    const DOMElement &element =
        root->GetName() == XMLTokens::tagLQ ? *root : root->GetRequiredChild(TString(XMLTokens::tagLQ));
    return LogicalQuery::QueryParser::Parse(element);
}

QueryFunctionRef FileChannel::ParseQueryFunction(DOM &document, const TString &text)
{
    const DOMElement *element = document.GetElement(TString(XMLTokens::tagQueryFunction));
    if (!element)
        ThrowInvalidQuery(text, {TString(XMLTokens::tagQueryFunction)});
    return QueryFunctionParser::Parse(*element);
}

// Chooses the path by the presence of a query function element. With the legacy parser flag on,
// query functions take the logical path too. This document serves the choice alone; StartQueryRun
// parses the text again for the run.
RefCntPtr<TupleSource> FileChannel::RunQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    DOM document;
    ParseQueryDocument(document, query.GetQueryString());
    if (!document.GetElement(TString(XMLTokens::tagQueryFunction)) ||
        FeatureFlags::Get().IsOn(FeatureIds::kLegacyQueryFunctionParser))
        return RunLogicalQuery(query, columns);
    return RunQueryFunction(query, columns);
}

namespace {

// A missing layered element, or any value other than true, counts as false.
bool ReadIncludeEmpty(const DOM &document)
{
    const DOMElement *layered = document.GetElement(TString(SQLLayeredConstants::valueClassAttr));
    return layered && layered->GetAttribute(XMLTokens::attrIncludeEmpty) == XMLTokens::valueTrue;
}

// Hands over the query text as received, without parameter binding or expansion, and returns the
// protocol's rows unwrapped. A null protocol means the connection is not open and is reported as
// an error.
RefCntPtr<TupleSource> RunOnProtocol(
    const RefCntPtr<QueryContext> &context, const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    const ProtocolRef &protocol = context->GetProtocol();
    if (!protocol)
        throw DataSourceException(
            TString(u"The data source's connection is not open."), DataSourceExceptionTypes::kGeneral);
    return protocol->RunQuery(query, columns);
}

} // namespace

// The steps both paths begin with; false when the data connection reads no SQL, and the query
// then goes to its protocol as it is.
bool FileChannel::StartQueryRun(QueryRun &run, const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    run.dataSource = LoadDataSource();
    run.query = &query;
    run.columns = &columns;
    run.context = run.dataSource->GetQueryContext();
    // Created by the channel's first query and shared by the later ones, so what it holds carries
    // over between runs.
    if (!m_relationState)
        m_relationState = new ProtocolState();
    run.state = m_relationState;
    run.connection = dynamic_cast<SQLConnection *>(run.context->GetDataConnection().get());
    run.editor.AddDataSource(run.dataSource);
    if (!run.connection)
        return false;
    // Connect only eagerly connects a generic ODBC leaf; any other class connects at its first
    // query here.
    if (!run.connection->IsConnected())
        run.connection->Connect(false);
    ParseQueryDocument(run.document, query.GetQueryString());
    run.includeEmpty = ReadIncludeEmpty(run.document);
    return true;
}

// Brings the query to a state RunExpanded can take: parsed, current time fixed, prompt answers
// read and temp tables expanded.
RefCntPtr<TupleSource> FileChannel::RunLogicalQuery(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    QueryRun run;
    if (!StartQueryRun(run, query, columns))
        return RunOnProtocol(run.context, query, columns);
    const bool includeEmpty = run.includeEmpty;

    // The legacy parser starts from the query function element and needs the connection's table
    // space to resolve its tables; the regular parser reads the logical query element.
    LogicalQuery::LogicalQuery logical = FeatureFlags::Get().IsOn(FeatureIds::kLegacyQueryFunctionParser)
        ? LogicalQuery::LogicalQuery(LogicalQuery::LegacyDataServerQueryParser(MakeQueryTableSpace(*run.connection,
                                         run.state))(run.document.GetElement(TString(XMLTokens::tagQueryFunction))),
              {}, includeEmpty)
        : ParseLogicalQuery(run.document, query.GetQueryString());
    // The local time is read once and put in place of each "now", so the whole query works with a
    // single moment however long it runs.
    logical = logical.WithQuery(LogicalQuery::LogicalOpReplaceNow(DateTime::GetLocalTime())(*logical.GetQuery()));
    // Operators read from a query function carry none of its user attributes: the answers are the
    // function's then.
    const DOMElement *function = run.document.GetElement(TString(XMLTokens::tagQueryFunction));
    run.promptAnswers = ReadPromptAnswers(*run.connection,
        function ? ExtractLayeredDBVariables(*QueryFunctionParser::Parse(*function))
                 : ExtractLayeredDBVariables(logical));
    // Expansion goes by the current session's id, so a reference is resolved among that session's
    // temp tables.
    if (TempTableExpansionOn())
        logical =
            logical.WithQuery(LQTempTableReferenceExpander(SessionContext::Get().GetSessionId())(*logical.GetQuery()));
    return RunExpanded(run, std::move(logical), includeEmpty);
}

// Does the work on the query function before converting it, in a fixed order: user attributes
// first, then temp tables, then the check, then the table names. The conversion comes last because
// the logical operators do not carry the user attributes.
RefCntPtr<TupleSource> FileChannel::RunQueryFunction(const RawQuery &query, const std::vector<MetadataRecord> &columns)
{
    QueryRun run;
    if (!StartQueryRun(run, query, columns))
        return RunOnProtocol(run.context, query, columns);
    const bool includeEmpty = run.includeEmpty;

    QueryFunctionRef function = ParseQueryFunction(run.document, query.GetQueryString());
    if (const TString caching(QueryFunctionUserAttributes::attrQueryCaching); function->HasUserAttribute(caching))
        run.queryCaching = QueryCachingEncodings::ParseAttribute(function->GetUserAttribute(caching));
    function = QueryFunctionReplaceNow(DateTime::GetLocalTime())(*function);
    run.promptAnswers = ReadPromptAnswers(*run.connection, ExtractLayeredDBVariables(*function));
    if (TempTableExpansionOn())
        function = QFTempTableReferenceExpander(SessionContext::Get().GetSessionId())(*function);
    // The layered table space is built from the cached records, so they must exist before it is
    // made.
    ReadMetadataImpl();
    const auto m = m_metadata.find(SQLLayeredConstants::valueClassAttr);
    COR_CHECK(m != m_metadata.end());
    // The federation engine runs the query: its own functions, and the connection's function table
    // in the parts it pushes to the connection's leaves.
    const QueryTableSpace layeredSpace = MakeLayeredQueryTableSpace(m->second);
    const Expression::FunctionSet callable = FederationEngine::GetQueryFunctions(*run.connection);
    // Table and column names are judged as the client knows them, from the metadata, while
    // functions are judged by what the federation engine can run for this connection.
    QueryChecker checker(layeredSpace, callable);
    // The session's parameters travel with the query and are bound when it is expanded.
    checker.AllowParameterReferences(Parameter::GetDataSourceName());
    // Must stay between the temp table expansion and the resolver: it has to see the expanded
    // references, and it knows the layered table names that the resolver then removes.
    checker.Check(*function);
    // A temporary table's top-0 names the layered source as a table (the only create accepted), and
    // so may the query itself.
    function = LayeredSourceTableResolver(layeredSpace)(*function);
    // From here the connection's own table space applies, in which the layered names do not exist.
    LogicalQuery::LogicalQuery logical(*function, MakeQueryTableSpace(*run.connection, run.state), includeEmpty);
    LogLogicalQueryPhase(logical, TString(u"from-qf"));
    return RunExpanded(run, std::move(logical), includeEmpty);
}

// Takes either path's query to rows. Parameters are bound before the relation is expanded, and
// prompt answers are applied before the optimiser and the federation engine look at the
// connection.
RefCntPtr<TupleSource> FileChannel::RunExpanded(QueryRun &run, LogicalQuery::LogicalQuery query, bool includeEmpty)
{
    (void)includeEmpty;
    // The query's own parameters take the place of the data source's of the same caption.
    run.parameters = m_paramDS;
    if (const DOMElement *element = run.document.GetElement(TString(XMLTokens::tagDatasource))) {
        const RefCntPtr<DataSource> sent = DataSourceParser::SetFromDOMElement(
            *element, run.editor, ValidatingConnector::GetAuthenticator(), DataSourceParser::kValidateClasses);
        // A data source sent with the query counts just when it is the parameter data source under
        // its reserved name; anything else that parses is ignored.
        if (dynamic_cast<const ParameterDataSource *>(sent.get()) && sent->GetName() == Parameter::GetDataSourceName())
            run.parameters = MergeParameterDataSources(m_paramDS, sent, run.typeChanges);
    }
    // The same parameters go to the data connection, to the root connection if it is a SQL one,
    // and to the session. Each run sets them afresh, so a query that sends none puts m_paramDS
    // back in place of an earlier query's values.
    run.connection->SetParamDS(run.parameters);
    if (auto *root = dynamic_cast<SQLConnection *>(run.dataSource->GetMutableRootConnection().get()))
        root->SetParamDS(run.parameters);
    SessionContext::GetMutable().SetParameterDS<DataSource>(run.parameters);

    // Returns at once after the query function path, which has built the records already; on the
    // logical path this may be the first build.
    ReadMetadataImpl();
    COR_CHECK(m_metadata.find(SQLLayeredConstants::valueClassAttr) != m_metadata.end());
    LogicalQuery::LogicalQuery expanded = ExpandLogicalQueryRelation(
        run.dataSource, run.state, run.context, std::move(query), run.parameters, run.typeChanges);
    LogLogicalQueryPhase(expanded, TString(u"expanded"));

    // The local reference keeps a clone alive for as long as the raw connection pointer is in use,
    // up to the evaluation below.
    RefCntPtr<QueryContext> context = run.context;
    SQLConnection *connection = run.connection;
    if (run.promptAnswers && run.promptAnswers->GetVariableCount() > 0) {
        const DBVariablesRef &variables = connection->GetVariables();
        // Answers for one variable sent to a connection whose collection has a count of 0 end here
        // with an error instead of running with the answers lost.
        if (!variables || variables->GetVariableCount() == 0)
            throw DataSourceException(LookupTStr(kPromptsWithoutVariablesTextId), DataSourceExceptionTypes::kGeneral);
        const DBVariablesRef updated =
            DBVariablesDataModelBuilder::UpdateVariableValues(*variables, *run.promptAnswers);
        // The answers belong to this query alone: the data source's own connection keeps its values.
        context = context->Clone();
        connection = dynamic_cast<SQLConnection *>(context->GetDataConnection().get());
        // The pointer now refers to the clone's connection, so the cast has to be checked again
        // although the original passed.
        if (!connection)
            throw DataSourceException(
                TString(u"Processing of prompt response failed."), DataSourceExceptionTypes::kGeneral);
        // Set before connecting, so a clone that is not yet open connects with the answered
        // values.
        connection->SetVariables(updated);
        if (!connection->IsConnected())
            connection->Connect(false);
    }

    // Columns the caller expects but the data source lacks are added from their records. The
    // HasField test keeps fields that are already defined from being interpreted over.
    for (const MetadataRecord &record : *run.columns)
        if (!run.dataSource->HasField(FieldName(record.GetLocalName())))
            run.dataSource->InterpretMetadata(record);

    expanded.Rewrite();
    LogLogicalQueryPhase(expanded, TString(u"after-rewrite"));
    QueryIdentifierFactory identifiers(std::set<FieldName>(), 500);
    // What the optimiser reads of the connection: the tables and columns its relation offers.
    expanded.Optimize(identifiers, MakeQueryTableSpace(*connection, run.state));
    LogLogicalQueryPhase(expanded, TString(u"after-optimize"));

    // Built after the prompt step so that planning and evaluation use the same connection,
    // together with the caching setting read from the query function.
    const RunQueryState state(*connection, run.state, nullptr, run.queryCaching);
    FederationPlan plan = FederationEngine::Federate(expanded, state);
    // Internal connections in the plan have to be resolved before Eval runs it; the plan is moved
    // through, so the old value is not used again.
    plan = FederationEngine::ResolveInternalConnections(std::move(plan), *connection);
    RefCntPtr<TupleSource> rows = FederationEngine::Eval(plan, run.query->GetNameBindings());
    // No rows object is passed on as null and not wrapped, so callers must be ready for a null
    // result.
    if (!rows)
        return RefCntPtr<TupleSource>();
    return new LayeredWrapperTupleSource(*run.columns, rows);
}

// Supports the variable-values query type and throws for others. Text that is empty, does not
// parse or holds no variable is not an error: the result is then null.
RefCntPtr<TupleSource> FileChannel::ExtendedQuery(const AttributeMap &attributes)
{
    const TString queryType = LookupString(attributes, ProtocolQueryAttributes::attrQueryType);
    if (queryType != ProtocolQueryAttributes::valueQT_VariableValues)
        throw DataSourceException(
            TFormatString(TString(u"Extended query not supported for query type '%1'")).arg(queryType).str(),
            DataSourceExceptionTypes::kGeneral);
    const TString text = LookupString(attributes, ProtocolQueryAttributes::attrVariable);
    if (text.isEmpty())
        return RefCntPtr<TupleSource>();
    DBVariablesRef variables;
    try {
        variables = DBVariablesDataModelBuilder::FromXMLString(text);
    } catch (const DataSourceException &) {
        return RefCntPtr<TupleSource>();
    }
    if (!variables || variables->GetVariableCount() == 0)
        return RefCntPtr<TupleSource>();
    // Just the first variable is answered: a text with two variables yields values for the one at
    // index 0. A copy is used because the enumeration writes the values into it.
    RefCntPtr<Database_Variable_DataModel> copy =
        DBVariablesDataModelBuilder::CopyVariableDataModel(*variables->GetVariable(0));
    return MakeVariableValuesSource(copy);
}

// Looks up the selectable values on the connection that owns the variable, writes them into the
// given object and returns them as XML.
RefCntPtr<TupleSource> FileChannel::MakeVariableValuesSource(RefCntPtr<Database_Variable_DataModel> &variable)
{
    const RefCntPtr<DataSource> dataSource = LoadDataSource();
    RefCntPtr<DataConnection> connection = dataSource->GetQueryContext()->GetDataConnection();
    // In a federated connection the variable belongs to one leaf. It is found by GUID among the
    // connection's own variables, and the leaf's name is taken from that entry, not from what the
    // client sent. An unknown GUID fails the check.
    if (dynamic_cast<const FederatedSQLConnection *>(connection.get())) {
        const DBVariablesRef &known = connection->GetVariables();
        const DBVariableRef variableFromDC =
            known ? DBVariablesDataModelBuilder::FindVariable(variable->GetVariableGUID(), *known) : DBVariableRef();
        COR_CHECK(variableFromDC);
        connection = NamespaceUtils::GetConnection(dataSource,
            ConnectionFullName::LeafConnection(dataSource->GetName(), variableFromDC->GetConnectionName(), TString()));
        // The named leaf may not exist in the data source; the result is then null, as for
        // unusable input.
        if (!connection)
            return RefCntPtr<TupleSource>();
    }
    EnumerateVariableSelectionValues(*connection, *variable);
    RefCntPtr<Database_VariablesCollection_DataModel> collection(new Database_VariablesCollection_DataModel());
    collection->AddVariable(variable);
    const TString text = DBVariablesDataModelBuilder::ToXMLString(*collection, true);
    const MetadataRecord column(MetadataRecordClass::Column, TString(), 0, DT_STRING);
    // The answer is one row with one string column holding the whole collection as XML, so a
    // variable with three choices still gives a single row.
    const std::vector<RefCntPtr<Tuple>> rows{RefCntPtr<Tuple>(new Tuple({DataValue(GetUnknownCollation(), text)}))};
    return new VectorTupleSource({column}, rows);
}

} // namespace LayeredProtocolNs
