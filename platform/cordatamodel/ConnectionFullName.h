#pragma once

#include "platform/corsys/TString.h"

// Names one connection the way messages and refresh errors show it: the data source, the leaf
// connection within it and, where the failure concerns one, the table.
class ConnectionFullName
{
public:
    ConnectionFullName() = default;
    // A leaf connection of a data source (table may be empty).
    static ConnectionFullName LeafConnection(
        const TString &dataSourceName, const TString &connectionName, const TString &tableName);
    // The data source's own (root) connection (table may be empty).
    static ConnectionFullName TopLevelConnection(const TString &dataSourceName, const TString &tableName);

    const TString &GetDataSourceName() const { return m_dataSourceName; }
    const TString &GetConnectionName() const { return m_connectionName; }
    const TString &GetTableName() const { return m_tableName; }
    // No connection is named: the data source's own (root) connection is meant.
    bool NamesRootConnection() const { return m_connectionName.isEmpty(); }
    bool operator==(const ConnectionFullName &other) const
    {
        return m_dataSourceName == other.m_dataSourceName && m_connectionName == other.m_connectionName &&
            m_tableName == other.m_tableName;
    }
    // "data source.connection[.table]", the parts that are not empty.
    TString ToString() const;

private:
    TString m_dataSourceName;
    TString m_connectionName;
    TString m_tableName;
};
