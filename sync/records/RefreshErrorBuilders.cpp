/*
 * Builds refresh error records, and an exception that carries one, from platform data source
 * exceptions. These free functions follow the same steps as the ExceptionFactory members of the
 * same names, but take the factory as a parameter and use it for the message format and for
 * creating the exception. They keep no state between calls. Each record is stamped with the UTC
 * time at which it is built, before its connection entries are added.
 */
#include "sync/records/RefreshErrorBuilders.h"

#include "sync/core/ExceptionFactory.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/Time.h"
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSourceRefreshError.h"

namespace VizoRuze {

namespace {

// Looks up the message format and is also stored as the record's error id, so the two always
// belong together.
constexpr int kRefreshFailedCode = 110;
constexpr int kInvalidFilePathType = 47;
constexpr int kBuiltMultipleErrorsType = 48;

// The file path flag overrides only the type name: the entry then carries the name of type 47
// together with the exception's own messages.
std::shared_ptr<DataConnectionRefreshError> MakeConnectionError(const DataSourceException &exception,
    const TString &connectionName, const TString &dataSourceCaption, bool invalidFilePath)
{
    const TString typeName =
        invalidFilePath ? DataSourceExceptionTypes::GetTypeName(kInvalidFilePathType) : exception.GetTypeName();
    return std::make_shared<DataConnectionRefreshError>(
        DataConnectionID(connectionName, dataSourceCaption), typeName, exception.GetConcatenatedMessages());
}

} // namespace

namespace RefreshErrorBuilders {

std::shared_ptr<DataSourceRefreshError> CreateDataSourceRefreshError(const ExceptionFactory &factory,
    const DataSourceException &exception, const TString &dataSourceName, const TString &dataSourceUri,
    const TString &connectionName, const TString &dataSourceCaption, uint32_t refreshType,
    const InvalidFilePathPredicate &isInvalidFilePath)
{
    // Kept in a variable because two places depend on it: the record's numeric type and the type
    // name of its single connection entry. Deciding them separately could let them differ.
    const bool invalidFilePath = isInvalidFilePath(exception);
    const TString format = factory.GetMessages()->GetMessageFormat(kRefreshFailedCode);
    const int errorType = invalidFilePath ? kInvalidFilePathType : exception.GetType();
    auto refreshError = std::make_shared<DataSourceRefreshError>(kRefreshFailedCode,
        ExceptionFactory::Arguments{dataSourceUri, exception.GetConcatenatedMessages()}, format, format, dataSourceName,
        dataSourceUri, refreshType, static_cast<uint32_t>(errorType), GetUtcNow());
    refreshError->AddConnectionError(
        MakeConnectionError(exception, connectionName, dataSourceCaption, invalidFilePath));
    return refreshError;
}

std::shared_ptr<DataSourceRefreshError> CreateDataSourceRefreshErrorFromErrors(const ExceptionFactory &factory,
    const std::vector<DataSourceException> &exceptions, const TString &dataSourceName, const TString &dataSourceUri,
    uint32_t refreshType, const InvalidFilePathPredicate &isInvalidFilePath)
{
    const TString format = factory.GetMessages()->GetMessageFormat(kRefreshFailedCode);
    // Marked as several errors from the start, without looking at how many exceptions there are:
    // an empty vector gives a record of type 48 with no connection entries.
    auto refreshError = std::make_shared<DataSourceRefreshError>(kRefreshFailedCode,
        ExceptionFactory::Arguments{dataSourceUri, TString(u"multiple errors")}, format, format, dataSourceName,
        dataSourceUri, refreshType, static_cast<uint32_t>(kBuiltMultipleErrorsType), GetUtcNow());
    for (const DataSourceException &exception : exceptions) {
        // Name and caption come from the exception itself here, not from the caller. Two
        // exceptions with the same pair both stay in the list, and a lookup by connection finds
        // the later one.
        refreshError->AddConnectionError(MakeConnectionError(
            exception, exception.GetConnectionName(), exception.GetDataSourceCaption(), isInvalidFilePath(exception)));
    }
    return refreshError;
}

DataSourceRefreshException CreateDataSourceRefreshExceptionWithError(const ExceptionFactory &factory,
    const TString &dataSourceName, const TString &dataSourceUri, uint32_t refreshType, uint32_t errorType,
    const TString &errorText)
{
    const TString format = factory.GetMessages()->GetMessageFormat(kRefreshFailedCode);
    // Takes the error type as given, with no file path test, and leaves the connection list empty.
    // The record is then moved into the factory call, so it must not be used here afterwards.
    auto refreshError = std::make_shared<DataSourceRefreshError>(kRefreshFailedCode,
        ExceptionFactory::Arguments{dataSourceUri, errorText}, format, format, dataSourceName, dataSourceUri,
        refreshType, errorType, GetUtcNow());
    return factory.CreateDataSourceRefreshException(dataSourceUri, errorText, std::move(refreshError));
}

} // namespace RefreshErrorBuilders

} // namespace VizoRuze
