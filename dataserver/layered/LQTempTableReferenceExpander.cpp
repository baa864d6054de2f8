/*
 * Replaces references to a session's temporary tables while a logical query is cloned.
 * VisitRelation looks each relation up in the session's state and turns a hit into a tuples
 * operator; VisitProject builds on that result to merge a renaming projection into it. Whatever
 * does not match goes to the base cloner.
 */
#include "dataserver/layered/LQTempTableReferenceExpander.h"

#include "dataserver/layered/DataServerLQTempTableState.h"
#include "dataserver/layered/TempTableColumns.h"

// Names, not the whole namespace: the namespace's own class LogicalQuery would hide it in the
// files compiled after this one.
using LogicalQuery::LogicalOpCloner;
using LogicalQuery::LogicalOpRef;
using LogicalQuery::ProjectLogicalOp;
using LogicalQuery::RelationLogicalOp;
using LogicalQuery::TopNLogicalOp;
using LogicalQuery::TuplesLogicalOp;

LQTempTableReferenceExpander::LQTempTableReferenceExpander(TString sessionId)
    : m_state(DataServerLQTempTableState::GetInstance()), m_sessionId(std::move(sessionId))
{ }

void LQTempTableReferenceExpander::VisitRelation(const RelationLogicalOp &relation)
{
    const auto definition = m_state->GetTempTable(m_sessionId, relation.GetName());
    if (!definition) {
        LogicalOpCloner::VisitRelation(relation);
        return;
    }
    const LogicalOpRef &ttTop0 = definition->GetTop0();
    COR_CHECK(ttTop0);
    const auto *top = dynamic_cast<const TopNLogicalOp *>(ttTop0.get());
    // The refusal must not return: top is dereferenced below and is null when the definition is no
    // top-n operator.
    if (!top || !top->GetSorts().empty())
        RefuseOrderedTempTable(relation.GetName(), u"top0 logical op");

    // Columns and bindings come from one call and must stay a pair. The projection is put on the
    // input of the top-n, so the top 0 itself is left out of the expanded operator.
    TempTableColumns aliased = AliasTempTableColumns(*definition->GetColumns());
    const TuplesLogicalOp expanded(std::make_shared<const QueryColumns>(std::move(aliased.columns)),
        definition->GetRows(), std::make_shared<ProjectLogicalOp>(top->GetInput(), std::move(aliased.bindings)),
        definition->GetText());
    LogicalOpCloner::VisitTuples(expanded);
}

void LQTempTableReferenceExpander::VisitProject(const ProjectLogicalOp &project)
{
    // Only a projection directly above a relation can be folded.
    const auto *relation = dynamic_cast<const RelationLogicalOp *>(project.GetInput().get());
    if (!relation) {
        LogicalOpCloner::VisitProject(project);
        return;
    }
    // This runs VisitRelation, so a temporary table comes back as a tuples operator. For another
    // result the cast is null and nothing is folded.
    const LogicalOpRef expandedRef = Visit(*relation);
    const auto *expanded = dynamic_cast<const TuplesLogicalOp *>(expandedRef.get());
    std::optional<TempTableColumns> folded =
        expanded ? FoldTempTableRenames(*expanded->GetColumns(), project.GetBindings()) : std::nullopt;
    // The fallback clones the original projection, not the expansion made above.
    if (!folded) {
        LogicalOpCloner::VisitProject(project);
        return;
    }
    const TuplesLogicalOp result(std::make_shared<const QueryColumns>(std::move(folded->columns)), expanded->GetRows(),
        std::make_shared<ProjectLogicalOp>(expanded->GetTop0(), std::move(folded->bindings)), expanded->GetText());
    LogicalOpCloner::VisitTuples(result);
}
