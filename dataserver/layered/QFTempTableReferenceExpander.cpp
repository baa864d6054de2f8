#include "dataserver/layered/QFTempTableReferenceExpander.h"

#include "dataserver/layered/DataServerQFTempTableState.h"
#include "platform/corcore/LogImpl.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

#include <unordered_map>

namespace {

// The fold takes only the renames the layered formatter writes: identifiers of its "X_" columns.
bool IsFoldableRename(const QueryExpressionRef &expression)
{
    const auto *identifier = dynamic_cast<const IdentifierQueryExpression *>(expression.get());
    if (!identifier)
        return false;
    const TString leaf = identifier->GetName().GetLeafValue();
    return leaf.size() >= 2 && leaf[0] == u'X' && leaf[1] == u'_';
}

} // namespace

QFTempTableReferenceExpander::QFTempTableReferenceExpander(TString sessionId)
    : m_state(DataServerQFTempTableState::GetInstance()), m_sessionId(std::move(sessionId))
{ }

void QFTempTableReferenceExpander::VisitTable(const TableQueryFunction &table)
{
    const RefCntPtr<TuplesQueryFunction> definition = m_state->GetTempTable(m_sessionId, table.GetTableName());
    if (!definition) {
        QueryFunctionCloner::VisitTable(table);
        return;
    }
    const auto *top = dynamic_cast<const TopNQueryFunction *>(definition->GetTop0Query().get());
    if (!top || !top->GetOrderBys().empty()) {
        const TString text = u"Temp table " + table.GetTableName().GetLeafValue() +
            u" must be defined with unordered top0 query functions";
        LogMessage(TLog::Error, text);
        throw DataSourceException(text, DataSourceExceptionTypes::kGeneral);
    }

    QueryColumns columns;
    QueryBindings bindings;
    std::vector<FieldName> aliases;
    for (const MetadataRecord &column : definition->GetColumns()) {
        const FieldName local(column.GetLocalName());
        const FieldName alias = FieldName::ParseUnquoted(column.GetRemoteAlias());
        bindings.emplace_back(alias, QueryExpressionRef(new IdentifierQueryExpression(local)));
        aliases.push_back(alias);
        MetadataRecord renamed = column;
        renamed.SetLocalName(alias);
        columns.push_back(std::move(renamed));
    }
    RefCntPtr<TuplesQueryFunction> expanded(new TuplesQueryFunction(std::move(columns), definition->GetTuples(),
        new RestrictQueryFunction(new ProjectQueryFunction(top->GetInput(), std::move(bindings)), aliases, 0)));
    AddUserAttributes(*expanded, definition->GetUserAttributes());
    QueryFunctionCloner::VisitTuples(*expanded);
}

void QFTempTableReferenceExpander::VisitProject(const ProjectQueryFunction &project)
{
    const auto *table = dynamic_cast<const TableQueryFunction *>(project.GetInput().get());
    if (!table) {
        QueryFunctionCloner::VisitProject(project);
        return;
    }
    const QueryFunctionRef expandedRef = CloneQuery(*table);
    const auto *expanded = dynamic_cast<const TuplesQueryFunction *>(expandedRef.get());
    const QueryBindings &bindings = project.GetBindings();
    if (!expanded || expanded->GetColumns().size() != bindings.size()) {
        QueryFunctionCloner::VisitProject(project);
        return;
    }
    std::unordered_map<FieldName, FieldName> renames;
    for (const QueryBinding &binding : bindings) {
        if (!IsFoldableRename(binding.second)) {
            QueryFunctionCloner::VisitProject(project);
            return;
        }
        renames.emplace(static_cast<const IdentifierQueryExpression &>(*binding.second).GetName(), binding.first);
    }

    QueryColumns columns;
    QueryBindings folded;
    for (const MetadataRecord &column : expanded->GetColumns()) {
        const FieldName local(column.GetLocalName());
        const auto rename = renames.find(local);
        const FieldName name = rename == renames.end() ? local : rename->second;
        folded.emplace_back(name, QueryExpressionRef(new IdentifierQueryExpression(local)));
        MetadataRecord renamed = column;
        renamed.SetLocalName(name);
        columns.push_back(std::move(renamed));
    }
    RefCntPtr<TuplesQueryFunction> result(new TuplesQueryFunction(std::move(columns), expanded->GetTuples(),
        new ProjectQueryFunction(expanded->GetTop0Query(), std::move(folded))));
    AddUserAttributes(*result, expanded->GetUserAttributes());
    QueryFunctionCloner::VisitTuples(*result);
}

void QFTempTableReferenceExpander::VisitRestrict(const RestrictQueryFunction &restrict)
{
    const QueryFunction *input = restrict.GetInput().get();
    if (!dynamic_cast<const TableQueryFunction *>(input) && !dynamic_cast<const ProjectQueryFunction *>(input)) {
        QueryFunctionCloner::VisitRestrict(restrict);
        return;
    }
    const QueryFunctionRef expandedRef = CloneQuery(*input);
    const auto *expanded = dynamic_cast<const TuplesQueryFunction *>(expandedRef.get());
    if (!expanded) {
        QueryFunctionCloner::VisitRestrict(restrict);
        return;
    }
    RefCntPtr<TuplesQueryFunction> result(new TuplesQueryFunction(expanded->GetColumns(), expanded->GetTuples(),
        new RestrictQueryFunction(expanded->GetTop0Query(), restrict.GetFieldNames(), restrict.GetRestrictionType())));
    AddUserAttributes(*result, expanded->GetUserAttributes());
    QueryFunctionCloner::VisitTuples(*result);
}

void QFTempTableReferenceExpander::VisitWith(const WithQueryFunction &)
{
    throw DataSourceException(
        TString(u"Unsupported WithQueryFunction on DataServer."), DataSourceExceptionTypes::kGeneral);
}
