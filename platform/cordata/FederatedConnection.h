#pragma once

#include "platform/cordata/DataConnection.h"

#include <vector>

namespace FederatedConstants {
inline constexpr const char16_t *valueClassAttr = u"federated";
} // namespace FederatedConstants

// The root of a federated data source: connecting it connects every leaf. When some leaves fail,
// the others stay connected and a FederatedDataSourceException (type 48) carries each failure, in
// leaf order; a single failed leaf is rethrown as it is.
class FederatedConnection : public DataConnection
{
public:
    explicit FederatedConnection(std::vector<RefCntPtr<DataConnection>> leaves);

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
