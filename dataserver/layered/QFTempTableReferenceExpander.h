#pragma once

#include "platform/corquery/QueryFunction.h"

class DataServerQFTempTableState;

// Rewrites a query function of a session so that every reference to one of the session's
// temporary tables becomes a tuples function with the table's rows, whose top-0 query computes the
// same columns from the definition's own query. Projections that only rename the "X_" columns of
// such a table are folded into it.
class QFTempTableReferenceExpander final : public QueryFunctionCloner
{
public:
    explicit QFTempTableReferenceExpander(TString sessionId);

    void VisitTable(const TableQueryFunction &table) override;
    void VisitProject(const ProjectQueryFunction &project) override;
    void VisitRestrict(const RestrictQueryFunction &restrict) override;
    void VisitWith(const WithQueryFunction &with) override;

private:
    DataServerQFTempTableState *m_state;
    TString m_sessionId;
};
