/*
 * Gathers the failures of single connections under one exception, each as its own copy.
 */
#include "platform/cordatamodel/FederatedDataSourceException.h"

FederatedDataSourceException::FederatedDataSourceException(const TString &message, int type)
    : DataSourceException(message, type)
{ }

void FederatedDataSourceException::AddFailedConnectionException(const DataSourceException &exception)
{
    std::unique_ptr<CorvaneException> copy(exception.Clone());
    auto *typed = dynamic_cast<DataSourceException *>(copy.get());
    // The clone is still owned by copy here, so a failed check frees it.
    COR_CHECK(typed != nullptr);
    copy.release();
    m_failedConnections.emplace_back(typed);
}
