/*
 * Gives the temporary-table store what it needs to handle logical tuples operators: the relations
 * a definition depends on, a copy of it and a cache key. The finder is a visitor that enters
 * through the tuples operator, follows its top-0 operator and descends through inputs until it
 * reaches relations. The store's single instance hangs off a process-wide slot.
 */
#include "dataserver/layered/DataServerLQTempTableState.h"

namespace {

// Names, not the whole namespace: the namespace's own class LogicalQuery would hide it in the
// files compiled after this one.
using LogicalQuery::AggregateLogicalOp;
using LogicalQuery::DensifyLogicalOp;
using LogicalQuery::DomainLogicalOp;
using LogicalQuery::JoinLogicalOp;
using LogicalQuery::LogicalOpClonerImpl;
using LogicalQuery::LogicalOpRef;
using LogicalQuery::LogicalOpVisitor;
using LogicalQuery::OrderLogicalOp;
using LogicalQuery::ProjectLogicalOp;
using LogicalQuery::RelationLogicalOp;
using LogicalQuery::SelectLogicalOp;
using LogicalQuery::TopNLogicalOp;
using LogicalQuery::TuplesLogicalOp;
using LogicalQuery::UnaryLogicalOp;
using LogicalQuery::UnionLogicalOp;
using LogicalQuery::UnpivotLogicalOp;

// Handed by address to GetProcessWideState. The constant null is in place before any dynamic
// initialisation runs, so even an early caller finds a defined slot.
void *g_lqState = nullptr;

} // namespace

// The relations a definition refers to, through its top-0 operator.
class LQTempTableDefinitions::TableFinder final : public LogicalOpVisitor
{
public:
    // Emptied first so that one finder can serve several calls. The result is a set: a join of
    // relation A with a select over A yields just A.
    std::set<QualifiedName> FindTables(const LogicalOpRef &op)
    {
        m_tables.clear();
        op->Accept(*this);
        return m_tables;
    }

    // The rows are not searched. A definition without a top-0 operator therefore depends on no
    // relation and yields an empty set.
    void VisitTuples(const TuplesLogicalOp &op) override
    {
        if (op.GetTop0())
            op.GetTop0()->Accept(*this);
    }
    void VisitRelation(const RelationLogicalOp &op) override { m_tables.insert(op.GetName()); }
    void VisitSelect(const SelectLogicalOp &op) override { VisitInput(op); }
    void VisitProject(const ProjectLogicalOp &op) override { VisitInput(op); }
    void VisitUnpivot(const UnpivotLogicalOp &op) override { VisitInput(op); }
    void VisitAggregate(const AggregateLogicalOp &op) override { VisitInput(op); }
    void VisitOrder(const OrderLogicalOp &op) override { VisitInput(op); }
    void VisitTopN(const TopNLogicalOp &op) override { VisitInput(op); }
    void VisitDomain(const DomainLogicalOp &op) override { VisitInput(op); }
    void VisitJoin(const JoinLogicalOp &op) override
    {
        op.GetLeft()->Accept(*this);
        op.GetRight()->Accept(*this);
    }
    void VisitUnion(const UnionLogicalOp &op) override
    {
        for (const LogicalOpRef &input : op.GetInputs())
            input->Accept(*this);
    }
    void VisitDensify(const DensifyLogicalOp &op) override { VisitInput(op); }

private:
    void VisitInput(const UnaryLogicalOp &op) { op.GetInput()->Accept(*this); }

    std::set<QualifiedName> m_tables;
};

std::set<QualifiedName> LQTempTableDefinitions::FindTables(const Definition &definition)
{
    return TableFinder().FindTables(definition);
}

LQTempTableDefinitions::Definition LQTempTableDefinitions::Clone(const Definition &definition)
{
    // The cloner returns a general operator reference, so the copy is cast back to the tuples
    // type. The check stops a copy of another kind from entering the store as a null definition.
    auto clonedTuplesLQ = std::dynamic_pointer_cast<const TuplesLogicalOp>(LogicalOpClonerImpl().Visit(*definition));
    COR_CHECK(clonedTuplesLQ);
    return clonedTuplesLQ;
}

RemoteSetCacheKey LQTempTableDefinitions::MakeCacheKey(const Definition &definition)
{
    // The key is made from columns and rows alone. Definitions that differ just in their top-0
    // operator or text are not told apart by it, so it cannot stand in for a full comparison.
    return RemoteSetCacheKey(*definition->GetColumns(), *definition->GetRows());
}

DataServerLQTempTableState *DataServerLQTempTableState::GetInstance()
{
    return GetProcessWideState<DataServerLQTempTableState>(&g_lqState);
}
