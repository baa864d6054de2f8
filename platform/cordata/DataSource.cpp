#include "platform/cordata/DataSource.h"

#include "platform/cordata/FederatedSQLConnection.h"
#include "platform/cordata/SQLConnection.h"

DataSource::DataSource(const TString &name, RefCntPtr<DataConnection> connection)
    : DataSource(name, connection, {connection})
{ }

DataSource::DataSource(
    const TString &name, RefCntPtr<DataConnection> root, std::vector<RefCntPtr<DataConnection>> leaves)
    : m_name(name), m_root(std::move(root)), m_leaves(std::move(leaves))
{
    COR_CHECK(m_root);
}

RefCntPtr<DataSource> DataSource::MakeFederated(const TString &name, std::vector<RefCntPtr<DataConnection>> leaves)
{
    RefCntPtr<DataConnection> root(new FederatedSQLConnection(leaves));
    return new DataSource(name, root, std::move(leaves));
}

bool DataSource::IsFederated() const
{
    return dynamic_cast<const FederatedSQLConnection *>(m_root.get()) != nullptr;
}

void DataSource::ForEachLeafConnection(const std::function<void(DataConnection &)> &action)
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        action(*leaf);
}

void DataSource::ForEachLeafConnection(const std::function<void(const DataConnection &)> &action) const
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        action(*leaf);
}

RefCntPtr<DataConnection> DataSource::FindLeafConnection(const TString &name) const
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves) {
        if (leaf->GetName() == name)
            return leaf;
    }
    return nullptr;
}

const RefCntPtr<SQLRelation> &DataSource::GetRelation() const
{
    if (const auto *federated = dynamic_cast<const FederatedSQLConnection *>(m_root.get()))
        return federated->GetRelation();
    return m_relation;
}

void DataSource::SetRelation(RefCntPtr<SQLRelation> relation)
{
    if (auto *federated = dynamic_cast<FederatedSQLConnection *>(m_root.get())) {
        federated->SetRelation(std::move(relation));
        return;
    }
    m_relation = std::move(relation);
}

RefCntPtr<SQLRelation> DataSource::GetEffectiveRelation() const
{
    if (const auto *sqlRoot = dynamic_cast<const SQLConnection *>(m_root.get()); sqlRoot && sqlRoot->GetRelation())
        return sqlRoot->GetRelation();
    return m_relation;
}
