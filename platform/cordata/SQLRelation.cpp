#include "platform/cordata/SQLRelation.h"

#include "platform/cordata/RelationCloner.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

SQLRelation::SQLRelation(const TString &connectionName, const AttributeMap &attributes, const Columns &columns)
    : m_connectionName(connectionName), m_attributes(attributes), m_columns(columns)
{ }

void ForEachReadRelation(const SQLRelation &relation, const std::function<void(const SQLRelation &)> &action)
{
    class Walker : public SQLRelationVisitor
    {
    public:
        explicit Walker(const std::function<void(const SQLRelation &)> &action) : m_action(action) { }
        void VisitSQLJoinRelation(const SQLJoinRelation &join) override
        {
            for (const RefCntPtr<SQLRelation> &child : join.GetChildren())
                child->Accept(*this);
        }
        void VisitSQLSubqueryRelation(const SQLSubqueryRelation &query) override { m_action(query); }
        void VisitSQLTableRelation(const SQLTableRelation &table) override { m_action(table); }

    private:
        const std::function<void(const SQLRelation &)> &m_action;
    } walker(action);
    relation.Accept(walker);
}

TString SQLRelation::GetName() const
{
    return LookupString(m_attributes, DataConnectionAttrs::attrName);
}

SQLTableRelation::SQLTableRelation(const TString &connectionName, const TString &relationType,
    const QualifiedName &table, const AttributeMap &attributes, const Columns &columns)
    : SQLRelation(connectionName, attributes, columns), m_relationType(relationType), m_table(table)
{ }

SQLSubqueryRelation::SQLSubqueryRelation(
    const TString &connectionName, const TString &sql, const AttributeMap &attributes, const Columns &columns)
    : SQLRelation(connectionName, attributes, columns), m_sql(sql)
{ }

SQLJoinRelation::SQLJoinRelation(
    const TString &joinType, std::vector<RefCntPtr<SQLRelation>> children, const AttributeMap &attributes)
    : SQLRelation(TString(), attributes, Columns()), m_joinType(joinType), m_children(std::move(children))
{ }

void RelationCloner::VisitSQLJoinRelation(const SQLJoinRelation &relation)
{
    std::vector<RefCntPtr<SQLRelation>> children;
    for (const RefCntPtr<SQLRelation> &child : relation.GetChildren())
        children.push_back(Clone(child));
    SetResult(new SQLJoinRelation(relation.GetJoinType(), std::move(children), relation.GetAttributes()));
}

void RelationCloner::VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation)
{
    SetResult(new SQLSubqueryRelation(
        relation.GetConnectionName(), relation.GetSQL(), relation.GetAttributes(), relation.GetColumns()));
}

void RelationCloner::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    SetResult(new SQLTableRelation(relation.GetConnectionName(), relation.GetRelationType(), relation.GetTable(),
        relation.GetAttributes(), relation.GetColumns()));
}

RefCntPtr<SQLRelation> RelationCloner::Clone(const RefCntPtr<SQLRelation> &relation)
{
    if (!relation)
        return nullptr;
    m_result.reset();
    relation->Accept(*this);
    return std::move(m_result);
}
