/*
 * Clones a query function and swaps references to a session's temporary tables for tuples
 * functions on the way. VisitTable makes the swap. VisitProject and VisitRestrict clone their
 * input first and, if a tuples function comes back, move their own work into its top-0 query, so
 * that a restriction over a projection over a table ends as one tuples function. Whatever does not
 * fit this pattern is cloned by the base class.
 */
#include "dataserver/layered/QFTempTableReferenceExpander.h"

#include "dataserver/layered/DataServerQFTempTableState.h"
#include "dataserver/layered/TempTableColumns.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"

QFTempTableReferenceExpander::QFTempTableReferenceExpander(TString sessionId)
    : m_state(DataServerQFTempTableState::GetInstance()), m_sessionId(std::move(sessionId))
{ }

void QFTempTableReferenceExpander::VisitTable(const TableQueryFunction &table)
{
    // Table names are looked up per session; one that is not found is an ordinary table and is
    // copied as it is.
    const RefCntPtr<TuplesQueryFunction> definition = m_state->GetTempTable(m_sessionId, table.GetTableName());
    if (!definition) {
        QueryFunctionCloner::VisitTable(table);
        return;
    }
    // Only a top-N without sort keys is accepted. The refusal has to end the visit, because top is
    // dereferenced below.
    const auto *top = dynamic_cast<const TopNQueryFunction *>(definition->GetTop0Query().get());
    if (!top || !top->GetOrderBys().empty())
        RefuseOrderedTempTable(table.GetTableName(), u"top0 query functions");

    TempTableColumns aliased = AliasTempTableColumns(definition->GetColumns());
    // The projection is built on the input of the top-N, so the top-N itself is dropped. The names
    // are a member apart from the moved columns and bindings, so the moves leave them intact.
    RefCntPtr<TuplesQueryFunction> expanded(new TuplesQueryFunction(std::move(aliased.columns), definition->GetTuples(),
        new RestrictQueryFunction(
            new ProjectQueryFunction(top->GetInput(), std::move(aliased.bindings)), aliased.names, 0)));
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
    // The reference keeps the clone alive for as long as the raw pointer taken from it is in use.
    const QueryFunctionRef expandedRef = CloneQuery(*table);
    const auto *expanded = dynamic_cast<const TuplesQueryFunction *>(expandedRef.get());
    std::optional<TempTableColumns> folded =
        expanded ? FoldTempTableRenames(expanded->GetColumns(), project.GetBindings()) : std::nullopt;
    // Covers both a table that did not expand and bindings that could not be folded; the
    // projection is then cloned from the original, not from the attempt above.
    if (!folded) {
        QueryFunctionCloner::VisitProject(project);
        return;
    }
    RefCntPtr<TuplesQueryFunction> result(new TuplesQueryFunction(std::move(folded->columns), expanded->GetTuples(),
        new ProjectQueryFunction(expanded->GetTop0Query(), std::move(folded->bindings))));
    AddUserAttributes(*result, expanded->GetUserAttributes());
    QueryFunctionCloner::VisitTuples(*result);
}

void QFTempTableReferenceExpander::VisitRestrict(const RestrictQueryFunction &restrict)
{
    const QueryFunction *input = restrict.GetInput().get();
    // A table or a projection can come back as a tuples function from the methods above; other
    // inputs are left to the base class.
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
    // Columns and rows are carried over unchanged; only the top-0 query is restricted.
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
