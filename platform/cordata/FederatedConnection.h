#pragma once

#include "platform/cordata/DataConnection.h"

#include <memory>
#include <vector>

class DataSourceException;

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

    // Nothing for no failures; one failure as it is; several as one FederatedDataSourceException
    // in their order.
    static void ThrowLeafFailures(const std::vector<std::unique_ptr<DataSourceException>> &failures);

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;

private:
    std::vector<RefCntPtr<DataConnection>> m_leaves;
};
