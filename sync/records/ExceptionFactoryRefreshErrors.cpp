// The exception factory's builders of refresh error records. They live with the records, which
// stand above the core: the core cannot link them.
#include "sync/core/ExceptionFactory.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/Time.h"
#include "sync/records/DataConnectionRefreshError.h"
#include "sync/records/DataSourceRefreshError.h"

namespace VizoRuze {

namespace {

// Serves both as the key of the message format and as the error id stored in each record built
// here.
constexpr int kRefreshFailedCode = 110;
constexpr int kInvalidFilePathType = 47;
constexpr int kMultipleErrorsType = 48;

// Builds the entry for one failed connection, identified by connection name and data source
// caption together. The caller passes the outcome of the file path test, which replaces the
// exception's own type name but leaves its messages as they are.
std::shared_ptr<DataConnectionRefreshError> MakeConnectionError(const DataSourceException &exception,
    const TString &connectionName, const TString &dataSourceCaption, bool invalidFilePath)
{
    const TString typeName =
        invalidFilePath ? DataSourceExceptionTypes::GetTypeName(kInvalidFilePathType) : exception.GetTypeName();
    return std::make_shared<DataConnectionRefreshError>(
        DataConnectionID(connectionName, dataSourceCaption), typeName, exception.GetConcatenatedMessages());
}

} // namespace

std::shared_ptr<DataSourceRefreshError> ExceptionFactory::CreateDataSourceRefreshError(
    const DataSourceException &exception, const TString &dataSourceName, const TString &dataSourceUri,
    const TString &connectionName, const TString &dataSourceCaption, uint32_t refreshType,
    const InvalidFilePathPredicate &isInvalidFilePath) const
{
    // Asked once and used twice, so the record's type and its connection entry's type name agree.
    // For an exception of type 5, a true answer gives 47 in both places and a false one keeps 5.
    const bool invalidFilePath = isInvalidFilePath(exception);
    const TString format = GetMessages()->GetMessageFormat(kRefreshFailedCode);
    const int errorType = invalidFilePath ? kInvalidFilePathType : exception.GetType();
    // The one format fills both format fields of the record. The arguments are ordered: the URI
    // first, then the error text.
    auto refreshError = std::make_shared<DataSourceRefreshError>(kRefreshFailedCode,
        Arguments{dataSourceUri, exception.GetConcatenatedMessages()}, format, format, dataSourceName, dataSourceUri,
        refreshType, static_cast<uint32_t>(errorType), GetUtcNow());
    refreshError->AddConnectionError(
        MakeConnectionError(exception, connectionName, dataSourceCaption, invalidFilePath));
    return refreshError;
}

// The type is 48 however many exceptions are passed, even one or none. The summary argument is a
// fixed text; the actual messages are found only in the connection entries.
std::shared_ptr<DataSourceRefreshError> ExceptionFactory::CreateDataSourceRefreshErrorFromErrors(
    const std::vector<DataSourceException> &exceptions, const TString &dataSourceName, const TString &dataSourceUri,
    uint32_t refreshType, const InvalidFilePathPredicate &isInvalidFilePath) const
{
    const TString format = GetMessages()->GetMessageFormat(kRefreshFailedCode);
    auto refreshError = std::make_shared<DataSourceRefreshError>(kRefreshFailedCode,
        Arguments{dataSourceUri, TString(u"multiple errors")}, format, format, dataSourceName, dataSourceUri,
        refreshType, static_cast<uint32_t>(kMultipleErrorsType), GetUtcNow());
    for (const DataSourceException &exception : exceptions) {
        // The file path test runs for each exception and affects that entry's type name alone.
        // Entries keep the order of the exceptions.
        refreshError->AddConnectionError(MakeConnectionError(
            exception, exception.GetConnectionName(), exception.GetDataSourceCaption(), isInvalidFilePath(exception)));
    }
    return refreshError;
}

DataSourceRefreshException ExceptionFactory::CreateDataSourceRefreshExceptionWithError(const TString &dataSourceName,
    const TString &dataSourceUri, uint32_t refreshType, uint32_t errorType, const TString &errorText) const
{
    const TString format = GetMessages()->GetMessageFormat(kRefreshFailedCode);
    // The caller's error type is stored unchanged, and no connection entry is added. The same
    // error text goes into the record's arguments and into the exception, which is handed the
    // record.
    auto refreshError =
        std::make_shared<DataSourceRefreshError>(kRefreshFailedCode, Arguments{dataSourceUri, errorText}, format,
            format, dataSourceName, dataSourceUri, refreshType, errorType, GetUtcNow());
    return CreateDataSourceRefreshException(dataSourceUri, errorText, std::move(refreshError));
}

} // namespace VizoRuze
