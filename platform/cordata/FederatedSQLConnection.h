#pragma once

#include "platform/cordata/SQLConnection.h"

#include <exception>
#include <memory>
#include <vector>

class DataSourceException;
class FederatedSQLDialect;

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
// leaf order; a single failed leaf is rethrown as it is. Its relation is the data source's: each
// table and query in it is read through the leaf it names.
class FederatedSQLConnection : public SQLConnection
{
public:
    explicit FederatedSQLConnection(std::vector<RefCntPtr<DataConnection>> leaves);
    ~FederatedSQLConnection() override;

    const std::vector<RefCntPtr<DataConnection>> &GetLeaves() const { return m_leaves; }
    void Disconnect() override;
    bool IsAFederatedSQLConnection() const override { return true; }
    // Connected when every leaf is.
    bool IsConnected() const override;
    // Over the leaves; a federation without leaves has no capability.
    bool AnyHaveCapability(int capability) const override;
    bool AllHaveCapability(int capability) const override;

    // Once connected: the dialect a function must pass to run anywhere in the federation, the first
    // leaf's SQL dialect as primary and the other leaves' dialects as secondaries. Null before
    // connecting and when the first leaf has no SQL dialect.
    const BaseDialect *GetDialectForFunctionChecks() const;
    // The latest last-modified date-time the connected leaves' protocols report; a NULL date-time
    // when none reports one.
    DataValue GetLastModifiedDateTime() const;
    // The leaf the relation names (DataSourceException, type 4, when there is none or it reads no
    // SQL).
    const SQLConnection &GetReadingConnection(const SQLRelation &relation) const override;

protected:
    ProtocolRef ConnectImpl(bool reconnect) override;
    RefCntPtr<DataConnection> CloneImpl() const override;

private:
    std::vector<RefCntPtr<DataConnection>> m_leaves;
    std::unique_ptr<const FederatedSQLDialect> m_functionCheckDialect;
};
