/*
 * Keeps the tables and columns a query may name and looks them up by name. Columns sit in a vector
 * with a map from name to position beside it, and AddColumn must keep the two in step; tables are
 * a plain vector searched from the front. Lookups return pointers into these vectors, so adding a
 * new column or table may leave earlier pointers dangling.
 */
#include "platform/corquery/QueryTableSpace.h"

#include "platform/cordatamodel/DataSourceException.h"

QueryColumn::QueryColumn(
    FieldName name, Expression::Type type, int aggregation, Collation collation, bool isHidden, bool isParameter)
    : m_name(std::move(name))
    , m_type(type)
    , m_aggregation(aggregation)
    , m_collation(std::move(collation))
    , m_hidden(isHidden)
    , m_parameter(isParameter)
{ }

void QueryColumnSpace::AddColumn(const QueryColumn &column)
{
    const auto found = m_index.find(column.GetName());
    if (found != m_index.end()) {
        // Overwrites in place, so the column keeps its position and the index entry stays right.
        m_columns[found->second] = column;
        return;
    }
    m_index.emplace(column.GetName(), m_columns.size());
    m_columns.push_back(column);
}

const QueryColumn *QueryColumnSpace::FindColumn(const FieldName &name) const
{
    const auto found = m_index.find(name);
    return found == m_index.end() ? nullptr : &m_columns[found->second];
}

void QueryTableSpace::AddTable(const QueryTable &table)
{
    if (QueryTable *existing = FindTableMutable(table.GetName())) {
        *existing = table;
        return;
    }
    m_tables.push_back(table);
}

const QueryTable *QueryTableSpace::FindTable(const QualifiedName &name) const
{
    for (const QueryTable &table : m_tables) {
        if (table.GetName() == name)
            return &table;
    }
    return nullptr;
}

QueryTable *QueryTableSpace::FindTableMutable(const QualifiedName &name)
{
    // The cast takes away only the const that the lookup added; this object is itself not const
    // here.
    return const_cast<QueryTable *>(static_cast<const QueryTableSpace *>(this)->FindTable(name));
}

const QueryTable &QueryTableSpace::GetRequiredTable(const QualifiedName &name) const
{
    const QueryTable *table = FindTable(name);
    if (!table)
        throw DataSourceException(
            TString(u"The query names the table ") + name.GetFullValue() + u", which the data source does not have.",
            14);
    return *table;
}
