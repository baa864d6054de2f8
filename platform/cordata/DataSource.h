#pragma once

#include "platform/cordata/DataConnection.h"
#include "platform/cordata/SQLRelation.h"

#include <functional>
#include <vector>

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

private:
    DataSource(const TString &name, RefCntPtr<DataConnection> root, std::vector<RefCntPtr<DataConnection>> leaves);

    TString m_name;
    RefCntPtr<DataConnection> m_root;
    std::vector<RefCntPtr<DataConnection>> m_leaves;
    RefCntPtr<SQLRelation> m_relation;
    bool m_modified = false;
};
