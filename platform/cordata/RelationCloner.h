#pragma once

#include "platform/cordata/SQLRelation.h"

// Copies a relation tree; a derived cloner overrides the visits of the relations it rewrites and
// sets their copies with SetResult. A join's children are cloned through the same cloner.
class RelationCloner : public SQLRelationVisitor
{
public:
    ~RelationCloner() override = default;
    void VisitSQLJoinRelation(const SQLJoinRelation &relation) override;
    void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) override;
    void VisitSQLTableRelation(const SQLTableRelation &relation) override;

    // The copy of the relation (null for a null relation).
    RefCntPtr<SQLRelation> Clone(const RefCntPtr<SQLRelation> &relation);

protected:
    void SetResult(RefCntPtr<SQLRelation> result) { m_result = std::move(result); }

private:
    RefCntPtr<SQLRelation> m_result;
};
