/*
 * Turns the exception being handled into one refresh exception whose refresh error carries a
 * numeric type. ThrowMappedFailure rethrows the exception to sort it by class; for a general
 * platform failure, ErrorTypeFromText searches the message instead. The clauses log the failure
 * and build the mapped exception, then a shared tail hands its refresh error to the caller's
 * callback, clears the connection resources and throws. A connection failure with no data source
 * failure inside leaves early, without the log line or the callback.
 */
#include "sync/refresh/RefreshFailureMapping.h"

#include "platform/cordata/NetworkException.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"
#include "platform/corsys/TFormatString.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/ConnectionResources.h"
#include "sync/refresh/ConnectionValidatorException.h"

#include <vector>

namespace VizoRuze {
namespace RefreshFailureMapping {
namespace {

struct TextRule
{
    const char16_t *text;
    uint32_t errorType;
};

// Tested in this order: a text holding both is a permission failure.
constexpr TextRule kTextRules[] = {
    {u"Not enough permissions", 20},
    {u"Path does not exist", 47},
};
// Given to text that matches no rule, to sync failures other than a failure to connect, and to
// exceptions of unknown class.
constexpr uint32_t kUnrecognisedType = 4;

void LogFailed(const RefreshContext &context, const TString &message)
{
    Logger::LogInfo(TFormatString(TString(u"%1 refresh of data source %2 is failed: %3"))
                        .arg(context.refreshKind)
                        .arg(context.uri)
                        .arg(message));
}

DataSourceRefreshException WithType(const RefreshContext &context, uint32_t errorType, const TString &message)
{
    return RefreshErrorBuilders::CreateDataSourceRefreshExceptionWithError(
        DataSyncExceptions(), context.dataSourceName, context.uri, context.refreshType, errorType, message);
}

} // namespace

// The first matching rule wins. For example, "Path does not exist: not enough permissions" gives
// 20, since the permission rule stands first, and an empty text gives 4.
uint32_t ErrorTypeFromText(const TString &text)
{
    for (const TextRule &rule : kTextRules) {
        if (text.contains(rule.text, TString::CaseInsensitive))
            return rule.errorType;
    }
    return kUnrecognisedType;
}

// Clauses are tried from top to bottom, so the broad CorvaneException and catch-all ones must stay
// last for the specific ones to be reached. An exception thrown inside a clause leaves the
// function and isn't caught by its neighbours.
void ThrowMappedFailure(const RefreshContext &context,
    const std::function<void(const std::shared_ptr<DataSourceRefreshError> &)> &keepRefreshError)
{
    // A placeholder: the clauses that reach the tail assign it first.
    DataSourceRefreshException mapped(15, TString());
    try {
        // With no exception being handled, a bare throw would end the program through
        // std::terminate.
        throw;
    } catch (const DataSourceConnectionException &exception) {
        // The cast gives null both when there is no inner exception and when it is of another
        // class, so the two cases are told apart below.
        const auto *inner = dynamic_cast<const DataSourceException *>(exception.GetInnerException().get());
        if (!inner) {
            // This branch never reaches the clearing at the end, so it clears the resources
            // itself.
            ConnectionResourceRecord::ClearConnectionResources();
            if (exception.GetInnerException())
                exception.GetInnerException()->CorvaneException::Throw();
            throw CorvaneException(exception.GetMessage());
        }
        Logger::LogError(exception.GetMessage());
        const TString message = inner->GetConcatenatedMessages();
        LogFailed(context, message);
        auto refreshError = RefreshErrorBuilders::CreateDataSourceRefreshError(DataSyncExceptions(), *inner,
            context.dataSourceName, context.uri, exception.GetConnectionName(), exception.GetDataSourceCaption(),
            context.refreshType, context.isInvalidFilePath);
        mapped = DataSyncExceptions().CreateDataSourceRefreshException(context.uri, message, refreshError);
        mapped.SetInnerException(*inner);
    } catch (const ConnectionValidatorException &exception) {
        const TString message = exception.GetEmbeddedException().GetConcatenatedMessages();
        LogFailed(context, message);
        mapped = WithType(context, static_cast<uint32_t>(exception.GetEmbeddedException().GetType()), message);
        mapped.SetInnerException(exception);
    } catch (const FederatedDataSourceException &exception) {
        const TString message = exception.GetConcatenatedMessages();
        LogFailed(context, message);
        std::vector<DataSourceException> failures;
        for (const auto &failure : exception.GetFailedConnectionsException())
            failures.push_back(*failure);
        auto refreshError = RefreshErrorBuilders::CreateDataSourceRefreshErrorFromErrors(DataSyncExceptions(), failures,
            context.dataSourceName, context.uri, context.refreshType, context.isInvalidFilePath);
        mapped = DataSyncExceptions().CreateDataSourceRefreshException(context.uri, message, refreshError);
        mapped.SetInnerException(exception);
    } catch (const DataSourceException &exception) {
        const TString message = exception.GetConcatenatedMessages();
        LogFailed(context, message);
        // A missing file overrides the platform's type: an exception of type 3 whose path is found
        // invalid goes out as 47, the same number the text rule gives.
        const uint32_t errorType =
            context.isInvalidFilePath(exception) ? 47u : static_cast<uint32_t>(exception.GetType());
        mapped = WithType(context, errorType, message);
        mapped.SetInnerException(exception);
    } catch (const NetworkException &exception) {
        // The hosted service, not the database: no credential of the data source can mend it.
        const TString message = exception.GetConcatenatedMessages();
        LogFailed(context, message);
        mapped = WithType(context, kServiceUnreachableType, message);
        mapped.SetInnerException(exception);
    } catch (const DataSyncException &exception) {
        // Anything but a failure to connect is the service's own refusal: its words are the reason
        // the user is shown.
        LogFailed(context, exception.GetMessage());
        // Category 11 becomes type 58; any other category becomes 4.
        const bool unreachable = exception.GetCategory() == kCannotConnectCategory;
        mapped = WithType(context, unreachable ? kServiceUnreachableType : kUnrecognisedType, exception.GetMessage());
    } catch (const CorvaneException &exception) {
        const TString message = exception.GetConcatenatedMessages();
        LogFailed(context, message);
        mapped = WithType(context, ErrorTypeFromText(message), message);
        mapped.SetInnerException(exception);
    } catch (...) {
        LogFailed(context, TString(u"unknown error"));
        mapped = WithType(context, kUnrecognisedType, TString(u"Unexpected error"));
    }
    // The callback runs before the throw, so the caller can store the error even though this
    // function doesn't return.
    if (mapped.GetRefreshError())
        keepRefreshError(mapped.GetRefreshError());
    ConnectionResourceRecord::ClearConnectionResources();
    throw mapped;
}

} // namespace RefreshFailureMapping
} // namespace VizoRuze
