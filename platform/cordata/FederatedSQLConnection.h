#pragma once

#include "platform/cordata/DataConnection.h"

#include <exception>
#include <memory>
#include <vector>

class DataSourceException;

namespace FederatedConstants {
inline constexpr const char16_t *valueClassAttr = u"federated";
} // namespace FederatedConstants

// The failures of a federated data source's leaves, in leaf order, raised as the data source
// raises them: a single failure as it was thrown (its own type kept), several as one
// FederatedDataSourceException (type 48) holding each.
class FederatedLeafFailures
{
public:
    // Called while the leaf's failure is handled; a failure that names no connection is given the
    // leaf's name.
    void AddCurrent(DataSourceException &failure, const TString &leafName);
    void RaiseIfAny() const;

private:
    std::exception_ptr m_first;
    std::vector<std::unique_ptr<DataSourceException>> m_copies;
};

// The root of a federated data source: connecting it connects every leaf. When some leaves fail,
// the others stay connected and a FederatedDataSourceException (type 48) carries each failure, in
// leaf order; a single failed leaf is rethrown as it is.
class FederatedSQLConnection : public DataConnection
{
public:
    explicit FederatedSQLConnection(std::vector<RefCntPtr<DataConnection>> leaves);

    const std::vector<RefCntPtr<DataConnection>> &GetLeaves() const { return m_leaves; }
    void Disconnect() override;
    // Connected when every leaf is.
    bool IsConnected() const override;
    // Over the leaves; a federation without leaves has no capability.
    bool AnyHaveCapability(int capability) const override;
    bool AllHaveCapability(int capability) const override;

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;

private:
    std::vector<RefCntPtr<DataConnection>> m_leaves;
};
