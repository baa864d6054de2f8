/*
 * Builds the nodes of a relation tree, walks them and copies them. Accept sends each node to the
 * visitor method for its kind; a cloner's method builds the copy and leaves it through SetResult,
 * where RelationCloner::Clone picks it up. The derived cloners reuse that path but alter the
 * tables or queries they copy: one moves them to another connection, the other adds database
 * variables to tables of a given name.
 */
#include "platform/cordata/SQLRelation.h"

#include "platform/cordata/RelationCloner.h"
#include "platform/cordata/SQLRelationFormatter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DatabaseVariables.h"

SQLRelation::SQLRelation(const TString &connectionName, const AttributeMap &attributes, const Columns &columns)
    : m_connectionName(connectionName), m_attributes(attributes), m_columns(columns)
{ }

// A nested join comes back here through Accept, so the walk is depth first and leaves are met left
// to right. Children must not be null.
void SQLRelationVisitorImpl::VisitSQLJoinRelation(const SQLJoinRelation &relation)
{
    for (const RefCntPtr<SQLRelation> &child : relation.GetChildren())
        child->Accept(*this);
}

// The local visitor inherits the descent into joins and passes on only the leaves. A subquery
// relation is handed over whole; the relation inside it is not visited. Holding the action by
// reference is enough because the walker lives only for this call.
void ForEachReadRelation(const SQLRelation &relation, const std::function<void(const SQLRelation &)> &action)
{
    class Walker : public SQLRelationVisitorImpl
    {
    public:
        explicit Walker(const std::function<void(const SQLRelation &)> &action) : m_action(action) { }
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

namespace {

// The map is taken by value, so the name is set on a copy and the caller's attributes stay as they
// were.
AttributeMap WithName(AttributeMap attributes, const TString &name)
{
    if (!name.isEmpty())
        attributes[DataConnectionAttrs::attrName] = name;
    return attributes;
}

// Gives one name per column element in the same order, so the names line up by index with the
// table's column attributes.
SQLRelation::Columns ColumnNames(const std::vector<AttributeMap> &columns)
{
    SQLRelation::Columns names;
    for (const AttributeMap &column : columns)
        names.push_back(LookupString(column, DataConnectionAttrs::attrName));
    return names;
}

} // namespace

SQLTableRelation::SQLTableRelation(const TString &connectionName, const TString &name, const QualifiedName &table,
    const AttributeMap &attributes, const std::vector<AttributeMap> &columns)
    : SQLRelation(connectionName, WithName(attributes, name), ColumnNames(columns))
    , m_table(table)
    , m_columnAttributes(columns)
{ }

SQLSubqueryRelation::SQLSubqueryRelation(
    const TString &connectionName, const TString &sql, const AttributeMap &attributes, const Columns &columns)
    : SQLRelation(connectionName, attributes, columns), m_sql(sql)
{ }

SQLSubquery::SQLSubquery(const QualifiedName &name, RefCntPtr<SQLRelation> from) : m_name(name), m_from(std::move(from))
{
    // Checks the member because the parameter has already been moved from. Code that reads
    // GetFrom() relies on this check and does not test for null.
    COR_CHECK(m_from);
}

SQLSubqueryRelation::SQLSubqueryRelation(
    RefCntPtr<SQLSubquery> subquery, const AttributeMap &attributes, const Columns &columns)
    : SQLRelation(subquery ? subquery->GetFrom()->GetConnectionName() : TString(), attributes, columns)
    , m_subquery(std::move(subquery))
{
    COR_CHECK(m_subquery);
}

SQLJoinRelation::SQLJoinRelation(
    const TString &joinType, std::vector<RefCntPtr<SQLRelation>> children, const AttributeMap &attributes)
    : SQLRelation(TString(), attributes, Columns()), m_joinType(joinType), m_children(std::move(children))
{ }

void RelationCloner::VisitSQLJoinRelation(const SQLJoinRelation &relation)
{
    // Cloning a child uses the same result slot as the join itself. The copies are therefore
    // gathered locally, and the join's result is set only after the last child.
    std::vector<RefCntPtr<SQLRelation>> children;
    for (const RefCntPtr<SQLRelation> &child : relation.GetChildren())
        children.push_back(Clone(child));
    SetResult(new SQLJoinRelation(relation.GetJoinType(), std::move(children), relation.GetAttributes()));
}

RefCntPtr<SQLSubquery> RelationCloner::CloneSubquery(const SQLSubquery &subquery)
{
    RefCntPtr<SQLSubquery> copy(new SQLSubquery(subquery.GetName(), Clone(subquery.GetFrom())));
    // A new subquery starts with the default weight 1.0 and level 1, so these two fields must be
    // carried over by hand; a field added to SQLSubquery later needs a line here too.
    copy->m_costWeight = subquery.m_costWeight;
    copy->m_optimizationLevel = subquery.m_optimizationLevel;
    return copy;
}

void RelationCloner::VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation)
{
    // The two forms need different constructors: rebuilding a subquery from its SQL would give a
    // relation with empty text and no subquery.
    if (const RefCntPtr<SQLSubquery> &subquery = relation.GetSubquery()) {
        SetResult(new SQLSubqueryRelation(CloneSubquery(*subquery), relation.GetAttributes(), relation.GetColumns()));
        return;
    }
    SetResult(new SQLSubqueryRelation(
        relation.GetConnectionName(), relation.GetSQL(), relation.GetAttributes(), relation.GetColumns()));
}

void RelationCloner::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    SetResult(new SQLTableRelation(relation.GetConnectionName(), relation.GetName(), relation.GetTableName(),
        relation.GetAttributes(), relation.GetColumnAttributes()));
}

RefCntPtr<SQLRelation> RelationCloner::Clone(const RefCntPtr<SQLRelation> &relation)
{
    if (!relation)
        return nullptr;
    // Clearing first means a visit that sets no result yields null, not the copy left by an
    // earlier call.
    m_result.reset();
    relation->Accept(*this);
    return std::move(m_result);
}

RefCntPtr<SQLRelation> ConnectionRelationCloner::Clone(
    const TString &connectionName, const RefCntPtr<SQLRelation> &relation)
{
    ConnectionRelationCloner cloner(connectionName);
    // The qualified name is needed because the Clone of this class hides the inherited one that
    // takes only a relation.
    return cloner.RelationCloner::Clone(relation);
}

AttributeMap ConnectionRelationCloner::Rehomed(const AttributeMap &attributes) const
{
    AttributeMap rehomed = attributes;
    // Only an existing connection attribute is rewritten; a relation without one does not gain it.
    const auto connection = rehomed.find(TString(SQLRelationFormatter::attrConnection));
    if (connection != rehomed.end())
        connection->second = m_connectionName;
    return rehomed;
}

void ConnectionRelationCloner::VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation)
{
    // No connection name is passed for this form, since the constructor takes it from the inner
    // relation. CloneSubquery visits that relation with this same cloner, so it already carries
    // the new name.
    if (const RefCntPtr<SQLSubquery> &subquery = relation.GetSubquery()) {
        SetResult(new SQLSubqueryRelation(
            CloneSubquery(*subquery), Rehomed(relation.GetAttributes()), relation.GetColumns()));
        return;
    }
    SetResult(new SQLSubqueryRelation(
        m_connectionName, relation.GetSQL(), Rehomed(relation.GetAttributes()), relation.GetColumns()));
}

void ConnectionRelationCloner::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    SetResult(new SQLTableRelation(m_connectionName, relation.GetName(), relation.GetTableName(),
        Rehomed(relation.GetAttributes()), relation.GetColumnAttributes()));
}

RefCntPtr<SQLRelation> DBVariableRelationCloner::Clone(const TString &relationName,
    const Database_VariablesCollection_DataModel &variables, const RefCntPtr<SQLRelation> &relation)
{
    DBVariableRelationCloner cloner(relationName, DBVariablesDataModelBuilder::ToXMLString(variables, false));
    // The variables are turned into text once, and every matching table in the tree gets that same
    // text.
    return cloner.RelationCloner::Clone(relation);
}

void DBVariableRelationCloner::VisitSQLTableRelation(const SQLTableRelation &relation)
{
    // Tables under other names are copied unchanged. The name compared is the relation's "name"
    // attribute, not the server's table name.
    if (relation.GetName() != m_relationName) {
        RelationCloner::VisitSQLTableRelation(relation);
        return;
    }
    AttributeMap attributes = relation.GetAttributes();
    attributes[TString(DataConnectionAttrs::attrDatabaseVariables)] = m_variablesText;
    SetResult(new SQLTableRelation(relation.GetConnectionName(), relation.GetName(), relation.GetTableName(),
        attributes, relation.GetColumnAttributes()));
}
