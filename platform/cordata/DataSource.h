#pragma once

#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/Column.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/SQLRelation.h"

#include <functional>
#include <unordered_map>
#include <vector>

class MetadataRecord;
class QueryContext;

// A data source: its root connection and the leaf connections that hold its data. A data source
// of one connection has that connection as root and only leaf; a federated one has a
// FederatedSQLConnection as root over named leaves.
class DataSource : public RefCntObject
{
public:
    DataSource(const TString &name, RefCntPtr<DataConnection> connection);
    // A federated data source over the leaves (each named by its "name" attribute).
    static RefCntPtr<DataSource> MakeFederated(const TString &name, std::vector<RefCntPtr<DataConnection>> leaves);

    const TString &GetName() const { return m_name; }
    // What the user sees the data source as; empty when none was given.
    const TString &GetCaption() const { return m_caption; }
    void SetCaption(const TString &caption) { m_caption = caption; }
    bool IsFederated() const;

    RefCntPtr<const DataConnection> GetRootConnection() const { return m_root; }
    const RefCntPtr<DataConnection> &GetMutableRootConnection() { return m_root; }

    void ForEachLeafConnection(const std::function<void(DataConnection &)> &action);
    void ForEachLeafConnection(const std::function<void(const DataConnection &)> &action) const;
    std::size_t GetLeafConnectionCount() const { return m_leaves.size(); }
    // Null when no leaf has that name.
    RefCntPtr<DataConnection> FindLeafConnection(const TString &name) const;

    // What a federated data source reads (a single SQL connection holds its own relation). The
    // federated root holds it, so that the connection reads and federates it alone.
    const RefCntPtr<SQLRelation> &GetRelation() const;
    void SetRelation(RefCntPtr<SQLRelation> relation);
    // The relation the data source reads: the root SQL connection's, else the data source's own.
    RefCntPtr<SQLRelation> GetEffectiveRelation() const;

    // Set when a connection's attributes changed after parsing (stored credentials, a file path).
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // The connection queries of the data source go to: its root.
    const RefCntPtr<DataConnection> &GetDataConnection() const { return m_root; }
    // The root connection with the relation the data source reads, for one query.
    RefCntPtr<QueryContext> GetQueryContext() const;
    // A cube data source: its root connection speaks a cube dialect rather than SQL.
    bool IsHierarchical() const;

    // The fields in the order the definition lists them (a field added later comes last).
    const std::vector<RefCntPtr<Column>> &GetColumns() const { return m_columns; }
    // Null when the data source has no field of that name.
    RefCntPtr<Column> GetColumn(const FieldName &name) const;
    bool HasField(const FieldName &name) const { return m_columnIndex.count(name) != 0; }
    // A field of the same name is replaced in its place.
    void AddColumn(RefCntPtr<Column> column);
    // Adds the database column a metadata record describes (its local name, type, caption and
    // collation); a field of that name is replaced.
    void InterpretMetadata(const MetadataRecord &record);
    // The record a client of the data source sees for one of its fields, coming through the
    // connection.
    MetadataRecord GetMetadataFromColumn(const DataConnection &connection, const Column &column) const;

    // The formulas of the data source's filters, in the definition's order: a row passes when
    // every one is true.
    const std::vector<TString> &GetFilters() const { return m_filters; }
    void AddFilter(const TString &formula) { m_filters.push_back(formula); }

    // An extract stands in for the live connections (the definition's extract element is enabled).
    bool HasActiveExtract() const { return m_activeExtract; }
    void SetActiveExtract(bool active) { m_activeExtract = active; }

    // A copy to change without touching this one: its connections are copies (a federated one over
    // copies of the leaves), its relation and fields copies too.
    RefCntPtr<DataSource> Clone() const;
    // Puts the connection in place of the one of its name: the root and only leaf of a data source
    // of one connection, else the leaf of that name (the federated root is made again over the
    // leaves, its relation kept). A federated data source without such a leaf is a logic error.
    void AttachConnection(RefCntPtr<DataConnection> connection);

    // The same definition as the other: the name, the connections' attributes as a document keeps
    // them (no secret attribute), the relations and the fields.
    bool HasSameDefinition(const DataSource &other) const;

private:
    DataSource(const TString &name, RefCntPtr<DataConnection> root, std::vector<RefCntPtr<DataConnection>> leaves);

    TString m_name;
    TString m_caption;
    RefCntPtr<DataConnection> m_root;
    std::vector<RefCntPtr<DataConnection>> m_leaves;
    RefCntPtr<SQLRelation> m_relation;
    bool m_modified = false;
    bool m_activeExtract = false;
    std::vector<RefCntPtr<Column>> m_columns;
    std::vector<TString> m_filters;
    std::unordered_map<FieldName, std::size_t> m_columnIndex;
};

// What one query of a data source runs against: the data source and its connection, with the
// connection's protocol while connected and the relation the data source reads.
class QueryContext : public RefCntObject
{
public:
    QueryContext(RefCntPtr<const DataSource> dataSource, RefCntPtr<DataConnection> connection);

    const RefCntPtr<const DataSource> &GetDataSource() const { return m_dataSource; }
    const RefCntPtr<DataConnection> &GetDataConnection() const { return m_connection; }
    // An empty reference while the connection is not connected.
    const ProtocolRef &GetProtocol() const { return m_connection->GetProtocol(); }
    RefCntPtr<SQLRelation> GetRelation() const { return m_dataSource->GetEffectiveRelation(); }
    // A context over a copy of the connection, for a query that changes the connection's state
    // (its variables' answers) without touching the data source's.
    RefCntPtr<QueryContext> Clone() const;

private:
    RefCntPtr<const DataSource> m_dataSource;
    RefCntPtr<DataConnection> m_connection;
};
