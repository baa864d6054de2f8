#pragma once

#include "platform/cordatamodel/DataSourceException.h"

#include <memory>
#include <vector>

// The failure of a data source that joins several connections, with the failure of each connection
// that failed. Copies share the (unchangeable) connection failures.
class FederatedDataSourceException : public DataSourceException
{
public:
    explicit FederatedDataSourceException(const TString &message, int type = DataSourceExceptionTypes::kGeneral);

    CorvaneException *Clone() const override { return new FederatedDataSourceException(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

    // Keeps a copy of the exception as its dynamic type.
    void AddFailedConnectionException(const DataSourceException &exception);
    const std::vector<std::shared_ptr<const DataSourceException>> &GetFailedConnectionsException() const
    {
        return m_failedConnections;
    }

private:
    std::vector<std::shared_ptr<const DataSourceException>> m_failedConnections;
};
