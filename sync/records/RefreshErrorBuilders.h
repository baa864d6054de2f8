#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/DataSyncException.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DataSourceException;

namespace VizoRuze {

class DataSourceRefreshError;
class ExceptionFactory;

// The refresh error records of a failed extract refresh, with the catalogue text of code 110 from
// the factory's catalogue. They log nothing.
namespace RefreshErrorBuilders {

// Tells whether a failure is a connection file whose stored path is invalid; it must be set.
using InvalidFilePathPredicate = std::function<bool(const DataSourceException &)>;

std::shared_ptr<DataSourceRefreshError> CreateDataSourceRefreshError(const ExceptionFactory &factory,
    const DataSourceException &exception, const TString &dataSourceName, const TString &dataSourceUri,
    const TString &connectionName, const TString &dataSourceCaption, uint32_t refreshType,
    const InvalidFilePathPredicate &isInvalidFilePath);
std::shared_ptr<DataSourceRefreshError> CreateDataSourceRefreshErrorFromErrors(const ExceptionFactory &factory,
    const std::vector<DataSourceException> &exceptions, const TString &dataSourceName, const TString &dataSourceUri,
    uint32_t refreshType, const InvalidFilePathPredicate &isInvalidFilePath);
// (15, 110) with the URI and the error text, carrying a refresh error record built from the same.
DataSourceRefreshException CreateDataSourceRefreshExceptionWithError(const ExceptionFactory &factory,
    const TString &dataSourceName, const TString &dataSourceUri, uint32_t refreshType, uint32_t errorType,
    const TString &errorText);

} // namespace RefreshErrorBuilders

} // namespace VizoRuze
