#include "platform/cordata/SQLRelation.h"

#include "platform/cordata/RelationCloner.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"

SQLRelation::SQLRelation(const AttributeMap &attributes, const Columns &columns)
    : m_attributes(attributes), m_columns(columns)
{ }

TString SQLRelation::GetName() const
{
    return LookupString(m_attributes, DataConnectionAttrs::attrName);
}

SQLTableRelation::SQLTableRelation(const TString &connectionName, const TString &relationType,
    const QualifiedName &table, const AttributeMap &attributes, const Columns &columns)
    : SQLRelation(attributes, columns), m_connectionName(connectionName), m_relationType(relationType), m_table(table)
{ }

SQLSubqueryRelation::SQLSubqueryRelation(
    const TString &connectionName, const TString &sql, const AttributeMap &attributes, const Columns &columns)
    : SQLRelation(attributes, columns), m_connectionName(connectionName), m_sql(sql)
{ }

SQLJoinRelation::SQLJoinRelation(
    const TString &joinType, std::vector<RefCntPtr<SQLRelation>> children, const AttributeMap &attributes)
    : SQLRelation(attributes, Columns()), m_joinType(joinType), m_children(std::move(children))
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
