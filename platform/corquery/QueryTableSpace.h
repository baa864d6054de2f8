#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corquery/QueryExpression.h"

#include <map>
#include <optional>
#include <vector>

// A column a query may name, with its expression type and default aggregation.
class QueryColumn
{
public:
    QueryColumn(
        FieldName name, Expression::Type type, int aggregation, Collation collation, bool isHidden, bool isParameter);

    const FieldName &GetName() const { return m_name; }
    Expression::Type GetType() const { return m_type; }
    int GetAggregation() const { return m_aggregation; }
    const Collation &GetCollation() const { return m_collation; }
    bool IsHidden() const { return m_hidden; }
    bool IsParameter() const { return m_parameter; }

private:
    FieldName m_name;
    Expression::Type m_type;
    int m_aggregation;
    Collation m_collation;
    bool m_hidden;
    bool m_parameter;
};

// The columns of one table, in the order added; a name is added once (a later one replaces it).
class QueryColumnSpace
{
public:
    void AddColumn(const QueryColumn &column);
    const QueryColumn *FindColumn(const FieldName &name) const;
    const std::vector<QueryColumn> &GetColumns() const { return m_columns; }

private:
    std::vector<QueryColumn> m_columns;
    std::map<FieldName, size_t> m_index;
};

class QueryTable : public QueryColumnSpace
{
public:
    explicit QueryTable(QualifiedName name) : m_name(std::move(name)) { }
    const QualifiedName &GetName() const { return m_name; }

private:
    QualifiedName m_name;
};

// Every table and column a query may name: queries from outside are checked against it before
// anything of them reaches a connection.
class QueryTableSpace
{
public:
    explicit QueryTableSpace(TString name = TString()) : m_name(std::move(name)) { }

    const TString &GetName() const { return m_name; }
    // A later table of the same name replaces the earlier one.
    void AddTable(const QueryTable &table);
    const QueryTable *FindTable(const QualifiedName &name) const;
    // A name outside the space cannot be compiled (DataSourceException, type 14).
    const QueryTable &GetRequiredTable(const QualifiedName &name) const;
    QueryTable *FindTableMutable(const QualifiedName &name);
    const std::vector<QueryTable> &GetTables() const { return m_tables; }

private:
    TString m_name;
    std::vector<QueryTable> m_tables;
};
