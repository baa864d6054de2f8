#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/RefCntObject.h"

#include <functional>
#include <vector>

class SQLJoinRelation;
class SQLSubqueryRelation;
class SQLTableRelation;

// Visits the relation tree; the operations are in the order the cloner overrides them.
class SQLRelationVisitor
{
public:
    virtual ~SQLRelationVisitor() = default;
    virtual void VisitSQLJoinRelation(const SQLJoinRelation &relation) = 0;
    virtual void VisitSQLSubqueryRelation(const SQLSubqueryRelation &relation) = 0;
    virtual void VisitSQLTableRelation(const SQLTableRelation &relation) = 0;
};

// The visitor that walks the whole tree: a join visits its children in order, and tables and
// queries are leaves that a subclass visits as it needs.
class SQLRelationVisitorImpl : public SQLRelationVisitor
{
public:
    void VisitSQLJoinRelation(const SQLJoinRelation &relation) override;
    void VisitSQLSubqueryRelation(const SQLSubqueryRelation &) override { }
    void VisitSQLTableRelation(const SQLTableRelation &) override { }
};

// A relation a SQL connection reads: a table, a query of the connection's own SQL, or a join of
// them. Its attributes are those of the definition's relation element ("name" among them: the
// extract's table for the relation); its columns are the names the definition lists (may be empty).
class SQLRelation : public RefCntObject
{
public:
    using Columns = std::vector<TString>;

    ~SQLRelation() override = default;
    virtual void Accept(SQLRelationVisitor &visitor) const = 0;

    const AttributeMap &GetAttributes() const { return m_attributes; }
    const Columns &GetColumns() const { return m_columns; }
    // The relation's "name" attribute; empty when it has none.
    TString GetName() const;
    // The leaf connection a table or query belongs to; empty for a join and in a data source of
    // one connection.
    const TString &GetConnectionName() const { return m_connectionName; }

protected:
    SQLRelation(const TString &connectionName, const AttributeMap &attributes, const Columns &columns);

private:
    TString m_connectionName;
    AttributeMap m_attributes;
    Columns m_columns;
};

// The tables and queries of a relation tree, in order (a join's children left to right); the joins
// themselves are not handed to the action.
void ForEachReadRelation(const SQLRelation &relation, const std::function<void(const SQLRelation &)> &action);

// One table of one connection, under the name queries and the extract use for it (the "name"
// attribute; a non-empty name given here replaces the attributes' one). Each column is the
// attributes of one column element ("name" among them).
class SQLTableRelation : public SQLRelation
{
public:
    SQLTableRelation(const TString &connectionName, const TString &name, const QualifiedName &table,
        const AttributeMap &attributes, const std::vector<AttributeMap> &columns);
    void Accept(SQLRelationVisitor &visitor) const override { visitor.VisitSQLTableRelation(*this); }

    const QualifiedName &GetTableName() const { return m_table; }
    const std::vector<AttributeMap> &GetColumnAttributes() const { return m_columnAttributes; }

private:
    QualifiedName m_table;
    std::vector<AttributeMap> m_columnAttributes;
};

// A relation read as a derived table under a name: SELECT * FROM (<query>) <name>. Only a query of
// the connection's own SQL is read so.
class SQLSubquery : public RefCntObject
{
public:
    SQLSubquery(const QualifiedName &name, RefCntPtr<SQLRelation> from);

    const QualifiedName &GetName() const { return m_name; }
    const RefCntPtr<SQLRelation> &GetFrom() const { return m_from; }

    // How far queries over the subquery may be rewritten: a cost weight (0.0 where the server
    // plans the derived table itself) and the level of custom SQL optimisation (4 where the
    // connection optimises custom SQL, 1 where it does not).
    double m_costWeight = 1.0;
    int m_optimizationLevel = 1;

private:
    QualifiedName m_name;
    RefCntPtr<SQLRelation> m_from;
};

// A query written in the connection's SQL, read as a table; or, built by a reader for one visit,
// a subquery over such a query (its SQL is then empty).
class SQLSubqueryRelation : public SQLRelation
{
public:
    SQLSubqueryRelation(
        const TString &connectionName, const TString &sql, const AttributeMap &attributes, const Columns &columns);
    // Read through the connection of the subquery's relation.
    SQLSubqueryRelation(RefCntPtr<SQLSubquery> subquery, const AttributeMap &attributes, const Columns &columns);
    void Accept(SQLRelationVisitor &visitor) const override { visitor.VisitSQLSubqueryRelation(*this); }

    const TString &GetSQL() const { return m_sql; }
    // Null for a query.
    const RefCntPtr<SQLSubquery> &GetSubquery() const { return m_subquery; }

private:
    TString m_sql;
    RefCntPtr<SQLSubquery> m_subquery;
};

// A join of relations (its join kind as the definition writes it, "inner" for example).
class SQLJoinRelation : public SQLRelation
{
public:
    SQLJoinRelation(
        const TString &joinType, std::vector<RefCntPtr<SQLRelation>> children, const AttributeMap &attributes);
    void Accept(SQLRelationVisitor &visitor) const override { visitor.VisitSQLJoinRelation(*this); }

    const TString &GetJoinType() const { return m_joinType; }
    const std::vector<RefCntPtr<SQLRelation>> &GetChildren() const { return m_children; }

private:
    TString m_joinType;
    std::vector<RefCntPtr<SQLRelation>> m_children;
};
