/*
 * Builds the XML document a layered connection uses as its query string, and keeps the
 * connection's database variables. FormatQueryFunction rewrites the query function, copies it,
 * stamps attributes on the copy, then writes it and any session parameters under one root element.
 * GetVariables reads the variables lazily from a connection attribute, and SetVariables writes
 * them back to that attribute and into the relation. EnumerateVariableSelectionValues asks the
 * open protocol for a variable's values and stores the answer through SetVariables, so later
 * formatting picks it up.
 */
#include "dataserver/layered/SQLLayeredConnection.h"

#include "dataserver/layered/QueryFunctionFieldExtractor.h"
#include "dataserver/layered/SQLProxyDialect.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/Tuple.h"
#include "platform/corcore/XMLDomFormatter.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLOutputContext.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFormatter.h"
#include "platform/cordata/ExpressionContext.h"
#include "platform/cordata/FederationEngine.h"
#include "platform/cordata/IProtocol.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolState.h"
#include "platform/cordata/QueryMaterializeTempTables.h"
#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLQuery.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormetrics/MetricsScope.h"
#include "platform/corquery/QueryCachingEncodings.h"
#include "platform/corquery/QueryFunctionXML.h"
#include "platform/corquery/QueryXMLSupport.h"
#include "platform/corworkgroup/WorkgroupConnection.h"

#include <algorithm>
#include <memory>

namespace {

// Capability 14: the connection may make temporary tables of the session.
constexpr int kLayeredCapabilityCreateTempTables = 14;
constexpr int kLayeredRestrictTypeFields = 0;

// A type-0 restriction is read by the far side as "these fields of a projection": unless it sits
// on an aggregation, it is put on a projection that yields every restricted field.
QueryFunctionRef RewriteLayeredRestriction(const QueryFunctionRef &function)
{
    const auto *restrict = dynamic_cast<const RestrictQueryFunction *>(function.get());
    // Only the outermost function is examined. Anything but a type-0 restriction comes back as the
    // same reference, not a copy.
    if (!restrict || restrict->GetRestrictionType() != kLayeredRestrictTypeFields)
        return function;
    const QueryFunctionRef &input = restrict->GetInput();
    if (dynamic_cast<const AggregateQueryFunction *>(input.get()))
        return function;
    QueryBindings bindings;
    QueryFunctionRef source = input;
    // An existing projection is merged rather than wrapped: its bindings are kept and its input
    // becomes the source, so the result holds one projection, not two stacked ones.
    if (const auto *project = dynamic_cast<const ProjectQueryFunction *>(input.get())) {
        bindings = project->GetBindings();
        source = project->GetInput();
    }
    std::set<FieldName> bound;
    for (const QueryBinding &binding : bindings)
        bound.insert(binding.first);
    // The insert fails for a name that is already bound or listed twice, so no field is bound
    // again. With a projection binding A to a formula and a restriction on A and B, A keeps its
    // formula and B is added as a plain reference to itself.
    for (const FieldName &field : restrict->GetFieldNames()) {
        if (bound.insert(field).second)
            bindings.emplace_back(field, QueryExpressionRef(new IdentifierQueryExpression(field)));
    }
    QueryFunctionRef rewritten = new RestrictQueryFunction(
        new ProjectQueryFunction(source, std::move(bindings)), restrict->GetFieldNames(), kLayeredRestrictTypeFields);
    // The attributes sit on the restriction node being replaced, so they have to be carried over
    // to the new one.
    QueryFunctionCloner::AddUserAttributes(*rewritten, restrict->GetUserAttributes());
    return rewritten;
}

// The query function written into the open element of a document kept as a tree: the platform's
// one writer writes text, which is read back into the tree.
void WriteLayeredQueryFunction(XMLFormatter &output, const QueryFunction &function)
{
    XMLStringFormatter text{TString(), TString()};
    QueryFunctionFormatter(text, false, true).Format(function);
    DOM document;
    // Relies on the text holding a root element, which is then put into the output without the
    // temporary document around it.
    QueryXML::ReadDocument(document, text.GetOutput());
    output.OutputDOMElement(*document.GetDocumentElement());
}

} // namespace

// The steps depend on their order: the restriction is rewritten before temporary tables are
// considered, the copy is taken after both, and attributes are set only on that copy. The result
// is left in the query's string; the caller's function is not stamped.
void SQLLayeredConnection::FormatQueryFunction(SQLQuery &query, RefCntPtr<QueryFunction> function,
    const QueryTableSpace &tableSpace, RefCntPtr<ProtocolState> state, const QualifiedName &) const
{
    Metrics::Scope scope(TString(u"SQLLayeredConnection_FormatQueryFunction"));
    // A copy, because a temporary table rewrite replaces it with a table space made for the same
    // protocol state.
    QueryTableSpace localTableSpace = tableSpace;

    function = RewriteLayeredRestriction(function);
    // The flag works in reverse: switching it on turns the rewrite off, even for a connection with
    // the capability.
    if (!FeatureFlags::Get().IsOn(FeatureIds::kLayeredNoTempTableRewrite) &&
        HasCapability(kLayeredCapabilityCreateTempTables)) {
        // The temporary tables belong to the session the protocol serves, not to this object's
        // state, which formatting leaves as it was.
        QueryMaterializeTempTables materializer(const_cast<SQLLayeredConnection &>(*this), state, false);
        QueryFunctionRef materialized = materializer(*function);
        // With no rewrites the materializer's result is dropped, and both the function and the
        // table space stay as they were.
        if (materializer.GetNumRewrites() > 0) {
            function = materialized;
            localTableSpace = MakeQueryTableSpace(*this, state);
        }
    }
    // The attributes below belong to this document alone: a function the caller formats again
    // must not keep the caching mode or answers of an earlier call.
    function = QueryFunctionCloner()(*function);

    XMLStringFormatter output;
    output.OutputHeader();
    const uint32_t caching = static_cast<uint32_t>(query.GetQueryCaching()) & QueryCachingEncodings::kMaxMode;
    // True only when every bit of the mask is set. A lower caching mode adds no attribute here.
    if (caching == QueryCachingEncodings::kMaxMode)
        function->SetUserAttribute(
            TString(QueryFunctionUserAttributes::attrQueryCaching), QueryCachingEncodings::FormatAttribute(caching));
    const DBVariablesRef variables = GetVariables();
    // The dialect is tested first because GetProxyServerVersion throws a logic exception for a
    // null one. The version bound is inclusive: a 1.2.0 server gets the variables, a 1.1.0 server
    // does not.
    if (GetDialect() && GetProxyServerVersion(GetDialect()) >= VersionNumber(1, 2, 0) && variables &&
        variables->GetVariableCount() > 0) {
        const TString text = DBVariablesDataModelBuilder::ToXMLString(*variables, false);
        if (!text.isEmpty())
            function->SetUserAttribute(TString(QueryFunctionUserAttributes::attrLayeredDBVariables), text);
    }

    XMLFormatter::AttributeList rootAttributes;
    if (query.GetIncludeEmpty())
        rootAttributes.emplace_back(TString(XMLTokens::attrIncludeEmpty), TString(XMLTokens::valueTrue));
    {
        // The braces end the life of this object before GetOutput reads the text below, so both
        // the function and the parameters are written while the root is in scope.
        XMLFormatter::Indenter root(output, TString(SQLLayeredConstants::valueClassAttr), rootAttributes);
        WriteLayeredQueryFunction(output, *function);
        // Outside a session (a connection used by the client itself) there are no parameters.
        const RefCntPtr<DataSource> parameters =
            SessionContext::HasSessionContext() ? SessionContext::Get().GetParameterDS() : RefCntPtr<DataSource>();
        if (parameters) {
            std::unique_ptr<NamespaceEditor> names = NamespaceFactory();
            names->AddDataSource(parameters);
            XMLOutputContext context;
            AttributeMap attributes = GetConnectionInfo();
            // A target version in the connection info wins over the workgroup's. If neither
            // exists, the context keeps the version it was constructed with.
            if (attributes.count(TString(XMLTokens::attrTargetVersion)) == 0) {
                if (const RefCntPtr<WorkgroupConnection> workgroup = WorkgroupConnection::GetSingleton())
                    attributes[TString(XMLTokens::attrTargetVersion)] =
                        workgroup->GetSupportedServerDocVersion().GetAsString();
            }
            const auto targetAttribute = attributes.find(TString(XMLTokens::attrTargetVersion));
            if (targetAttribute != attributes.end()) {
                const VersionNumber minimum(XMLTokens::versionOutputMinimum, u'.', u'-');
                VersionNumber target(targetAttribute->second, u'.', u'-');
                // Field lookup needs a data source to resolve names in. A temporary one is wrapped
                // around a clone, so this connection itself is not placed in it.
                const RefCntPtr<DataSource> home(new DataSource(TString(u"tempds"), Clone()));
                names->AddDataSource(home);
                Expression::GlobalContext fieldContext(*names, home);
                // An older reader gets the parameters at its own version only when the query reads
                // them; otherwise at the lowest version written for remote readers.
                if (!(target < minimum && QueryUsesContextField(localTableSpace, fieldContext, function)))
                    target = std::max(target, minimum);
                context.SetTargetDocumentVersion(target);
            }
            context.SetIncludeBuildInformation(false);
            context.SetIncludeSourcePlatform(false);
            XMLDomFormatter dataSource;
            DataSourceFormatter(*names, dataSource, context).OutputDataSource(*parameters);
            output.OutputDOMElement(*dataSource.GetDOM().GetDocumentElement());
        }
    }
    query.SetQueryString(output.GetOutput(), false);
}

// Tells whether the query reads a context field, directly or through materialised calculations.
// Fields found in the function seed a work list, and each calculation adds the columns of its
// formula. If the query reads A and A's formula uses the context field B, A is popped first, B is
// pushed, and the next round returns true.
bool SQLLayeredConnection::QueryUsesContextField(
    const QueryTableSpace &, Expression::Context &context, RefCntPtr<QueryFunction> function) const
{
    std::set<FieldName> fields;
    QueryFunctionFieldExtractor extractor(context, &fields);
    function->Accept(extractor);

    std::vector<FieldName> work(fields.begin(), fields.end());
    std::set<FieldName> visited;
    while (!work.empty()) {
        const FieldName field = work.back();
        work.pop_back();
        if (context.IsContextField(field))
            return true;
        visited.insert(field);
        // Calculations are looked up by local name, while the visited set holds the names as
        // found.
        const FieldName local = Expression::MakeLocalName(field);
        if (!HasMaterialisedCalc(local))
            continue;
        for (const FieldName &column :
            Expression::GetColumnsUsedInFormula(context, local, GetMaterialisedCalc(local))) {
            // Skipping visited columns is what ends the walk when formulas refer to each other.
            if (!visited.count(column))
                work.push_back(column);
        }
    }
    return false;
}

// The expression goes out as XML, not as SQL text, so neither the flag nor the protocol state has
// a say in the result.
TString SQLLayeredConnection::FormatQueryExpression(
    RefCntPtr<const QueryExpression> expression, bool, RefCntPtr<ProtocolState>) const
{
    XMLStringFormatter output{TString(), TString()};
    QueryXML::WriteExpression(output, *expression);
    return output.GetOutput();
}

// Parses the attribute on first use and keeps the result. While the attribute is empty the member
// stays null and each call looks again. The reference is to the member itself, so a later
// SetVariables changes what a caller holding it sees.
const DBVariablesRef &SQLLayeredConnection::GetVariables() const
{
    if (!m_variables) {
        const TString text = GetConnectionAttribute(DataConnectionAttrs::attrDatabaseVariables);
        if (!text.isEmpty())
            m_variables = DBVariablesDataModelBuilder::FromXMLString(text);
    }
    return m_variables;
}

// Null removes the attribute and leaves the relation alone. An empty collection is still written
// to the attribute, but the relation is rebuilt only when there is at least one variable.
void SQLLayeredConnection::SetVariables(DBVariablesRef variables)
{
    m_variables = variables;
    if (!variables) {
        RemoveConnectionAttribute(DataConnectionAttrs::attrDatabaseVariables);
        return;
    }
    SetConnectionAttribute(
        DataConnectionAttrs::attrDatabaseVariables, DBVariablesDataModelBuilder::ToXMLString(*variables, false));
    if (variables->GetVariableCount() == 0)
        return;
    // Taken before the relation is replaced and put back afterwards, so the names outlast the
    // swap.
    RelationNames names = GetRelationNames();
    SetRelation(
        DBVariableRelationCloner::Clone(TString(SQLLayeredConstants::valueClassAttr), *variables, GetRelation()));
    SetRelationNames(std::move(names));
}

// The variable must not be null and is both input and output. It is replaced only when a usable
// answer arrives; on every early return the caller keeps the one it passed.
void SQLLayeredConnection::EnumerateVariableSelectionValues(DBVariableRef &variable)
{
    COR_CHECK(variable);
    // A static list that already has its items needs no round trip.
    if (DatabaseVariableHelpers::IsValueTypeStaticList(*variable) && variable->GetSelectionItemCount() != 0)
        return;
    const DBVariablesRef &held = GetVariables();
    DBVariablesRef collection = MakeNewVariablesCollection();
    // The values added for the request go on a copy, so they do not show up on the caller's
    // variable.
    DBVariableRef copy = DBVariablesDataModelBuilder::CopyVariableDataModel(*variable);
    DatabaseVariableHelpers::AddModifiedVariableValuesAttr(
        *copy, held.get(), true, !held || !DatabaseVariableHelpers::HasUnrespondedPrompt(*held));
    collection->AddVariable(copy);

    AttributeMap attributes;
    attributes[TString(ProtocolQueryAttributes::attrQueryType)] =
        TString(ProtocolQueryAttributes::valueQT_VariableValues);
    attributes[TString(ProtocolQueryAttributes::attrVariable)] =
        DBVariablesDataModelBuilder::ToXMLString(*collection, false);
    const RefCntPtr<TupleSource> rows = GetOpenProtocol().ExtendedQuery(attributes);
    if (!rows || !rows->HasMoreTuples())
        return;
    const RefCntPtr<Tuple> first = rows->NextTuple();
    if (!first || first->GetValueCount() == 0)
        return;
    const DataValue &value = first->GetDataValue(0);
    // A value of another type is an error, whereas a missing row or an empty text just means there
    // is no answer.
    if (value.GetDataType() != DT_STRING)
        throw DataSourceException(TString(u"Unexpected data type"), DataSourceExceptionTypes::kGeneral);
    const TString *text = value.GetStringIfText();
    if (!text || text->isEmpty())
        return;
    const DBVariablesRef answered = DBVariablesDataModelBuilder::FromXMLString(*text);
    if (!answered || answered->GetVariableCount() == 0)
        return;
    // Only the first variable of the answer counts, and it is copied out of the answered
    // collection.
    variable = DBVariablesDataModelBuilder::CopyVariableDataModel(*answered->GetVariable(0));
    // With no variables held, only the caller's variable changes. Otherwise the updated collection
    // is built before SetVariables reassigns the member that this reference points to.
    if (const DBVariablesRef &current = GetVariables())
        SetVariables(DBVariablesDataModelBuilder::UpdateVariable(*current, *variable));
}

DBVariablesRef MakeNewVariablesCollection()
{
    return DBVariablesRef(new Database_VariablesCollection_DataModel());
}
