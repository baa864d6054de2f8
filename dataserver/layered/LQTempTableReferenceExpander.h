#pragma once

#include "platform/corquery/LogicalQuery.h"

class DataServerLQTempTableState;

// Rewrites a logical query of a session so that every relation naming one of the session's
// temporary tables becomes a tuples operator with the table's rows, whose top-0 operator computes
// the same columns from the definition's own input. Projections that only rename the "X_" columns
// of such a table are folded into it.
class LQTempTableReferenceExpander final : public LogicalQuery::LogicalOpCloner
{
public:
    explicit LQTempTableReferenceExpander(TString sessionId);

    void VisitRelation(const LogicalQuery::RelationLogicalOp &relation) override;
    void VisitProject(const LogicalQuery::ProjectLogicalOp &project) override;
    LogicalQuery::LogicalOpRef KeepOperator(const LogicalQuery::LogicalOpRef &op) override { return op; }
    LogicalQuery::LogicalOpRef Visit(const LogicalQuery::LogicalOp &op) override { return LogicalOpCloner::Visit(op); }

private:
    DataServerLQTempTableState *m_state;
    TString m_sessionId;
};
