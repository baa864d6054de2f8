#include "platform/cordata/FederatedSQLConnection.h"

#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"

#include <algorithm>

namespace {

constexpr int kMultipleErrors = 48;

AttributeMap FederatedAttributes()
{
    return AttributeMap{{TString(DataConnectionAttrs::attrClass), TString(FederatedConstants::valueClassAttr)}};
}

} // namespace

FederatedSQLConnection::FederatedSQLConnection(std::vector<RefCntPtr<DataConnection>> leaves)
    : DataConnection(FederatedAttributes()), m_leaves(std::move(leaves))
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        COR_CHECK(leaf);
}

void FederatedSQLConnection::Disconnect()
{
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        leaf->Disconnect();
}

bool FederatedSQLConnection::IsConnected() const
{
    return !m_leaves.empty() &&
        std::all_of(m_leaves.begin(), m_leaves.end(),
            [](const RefCntPtr<DataConnection> &leaf) { return leaf->IsConnected(); });
}

void FederatedLeafFailures::AddCurrent(DataSourceException &failure, const TString &leafName)
{
    if (failure.GetConnectionName().isEmpty())
        failure.SetConnectionName(leafName);
    if (!m_first)
        m_first = std::current_exception();
    m_copies.emplace_back(static_cast<DataSourceException *>(failure.Clone()));
}

void FederatedLeafFailures::RaiseIfAny() const
{
    if (m_copies.size() == 1)
        std::rethrow_exception(m_first);
    if (m_copies.size() > 1) {
        FederatedDataSourceException combined(
            TString(u"Several connections of the data source failed."), kMultipleErrors);
        for (const std::unique_ptr<DataSourceException> &failure : m_copies)
            combined.AddFailedConnectionException(*failure);
        throw combined;
    }
}

ProtocolRef FederatedSQLConnection::ConnectImpl(bool reconnect)
{
    FederatedLeafFailures failures;
    for (const RefCntPtr<DataConnection> &leaf : m_leaves) {
        try {
            leaf->Connect(reconnect);
        } catch (DataSourceException &failure) {
            failures.AddCurrent(failure, leaf->GetName());
        }
    }
    failures.RaiseIfAny();
    // The root reaches its data through the leaves' protocols; it holds none of its own.
    return ProtocolRef();
}

RefCntPtr<DataConnection> FederatedSQLConnection::CloneImpl() const
{
    std::vector<RefCntPtr<DataConnection>> leaves;
    for (const RefCntPtr<DataConnection> &leaf : m_leaves)
        leaves.push_back(leaf->Clone());
    return new FederatedSQLConnection(std::move(leaves));
}

bool FederatedSQLConnection::AnyHaveCapability(int capability) const
{
    return std::any_of(m_leaves.begin(), m_leaves.end(),
        [capability](const RefCntPtr<DataConnection> &leaf) { return leaf->AnyHaveCapability(capability); });
}

bool FederatedSQLConnection::AllHaveCapability(int capability) const
{
    return !m_leaves.empty() &&
        std::all_of(m_leaves.begin(), m_leaves.end(),
            [capability](const RefCntPtr<DataConnection> &leaf) { return leaf->AllHaveCapability(capability); });
}
