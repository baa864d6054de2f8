// The refresh run of the data source handler: the refresh task, the signals, the resources for the
// connection validators, the report and the failure path.
#include "sync/refresh/DataSourceHandler.h"

#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "sync/config/DataConnectionID.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/records/RefreshInformation.h"
#include "sync/refresh/ConnectionResources.h"
#include "sync/refresh/WorkgroupDataSourceHandler.h"
#include "sync/storage/SecureStorage.h"

#include <QMetaObject>

#include <filesystem>

namespace VizoRuze {
namespace {

// Queued delivery means the refresh thread doesn't wait for the signal to be handled. The time is
// taken when the call is queued, not when it is delivered. Without a hub instance the signal is
// dropped and the refresh goes on.
void EmitRefreshSignal(const char *signal, const TString &uri)
{
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(
            hub.get(), signal, Qt::QueuedConnection, Q_ARG(TString, uri), Q_ARG(VizoRuze::Time, GetUtcNow()));
}

// The category a failure of no sync category is told with: that of a failed extract refresh.
constexpr uint32_t kRefreshFailedCategory = 15;
// The service reads type 5 (a validator refusal) as a failed connection, type 3.
constexpr uint32_t kValidatorRefusalType = 5;
constexpr uint32_t kReportedValidatorRefusalType = 3;

// The error_code overload doesn't throw: a path that can't be examined, for example for lack of
// access, reads as absent.
bool PathExists(const TPath &path)
{
    std::error_code error;
    return std::filesystem::exists(path.StdPath(), error);
}

} // namespace

// Wraps ExecuteRefresh with the task lock, the signals and the report. A success sends the report
// and then the completed signal; a failure is announced and then rethrown, so the caller sees the
// same exception. The report's times enclose just the ExecuteRefresh call.
uint64_t DataSourceHandler::RefreshDataSource(
    const TString &uri, uint32_t refreshType, const Duration &waitTime, bool scheduled)
{
    Logger::LogInfo(
        TFormatString(TString(u"Starting to refresh data source uri %1, refresh type is %2, isSchedule is %3"))
            .arg(uri)
            .arg(TString::number(refreshType))
            .arg(TString::number(scheduled ? 1 : 0)));
    // The lock object lives to the end of the method, so the report and the closing signal are
    // still issued under it. A refused lock throws before the started signal, so no completed or
    // failed signal is owed.
    const std::shared_ptr<ClientAdmin::Lock> refreshTask = ClientAdmin::TryLock(ClientTask::Refresh);
    if (!refreshTask)
        throw DataSyncExceptions().CreateDataSourceRefreshNotAllowedException(28, 196, uri);
    EmitRefreshSignal("OnDataSourceRefreshStarted", uri);
    RefreshInformation report;
    report.SetStartTime(GetUtcNow());
    uint64_t result = 0;
    try {
        result = ExecuteRefresh(uri, refreshType, waitTime, scheduled);
    } catch (const DataSourceRefreshException &exception) {
        Logger::LogError(TFormatString(TString(u"DataSourceRefreshException thrown, error message is %1"))
                             .arg(exception.GetMessage()));
        report.SetEndTime(GetUtcNow());
        HandleRefreshFailure(uri, exception.GetCategory(), exception.GetMessage(), report, exception.GetRefreshError());
        throw;
    } catch (const DataSyncException &exception) {
        Logger::LogError(
            TFormatString(TString(u"DataSyncException thrown, error message is %1")).arg(exception.GetMessage()));
        report.SetEndTime(GetUtcNow());
        // No refresh error comes with this kind, so only the signal goes out and the report isn't
        // sent.
        NotifyRefreshFailed(uri, exception.GetCategory());
        throw;
    } catch (...) {
        // Any other failure (an unmapped platform failure, or one of no known kind) still ends the
        // run as failed for the windows: started is always followed by completed or failed.
        Logger::LogError(
            TFormatString(TString(u"Refresh of data source %1 failed: %2")).arg(uri).arg(DescribeCurrentException()));
        report.SetEndTime(GetUtcNow());
        NotifyRefreshFailed(uri, kRefreshFailedCategory);
        throw;
    }
    report.SetEndTime(GetUtcNow());
    SendRefreshReport(report, uri);
    EmitRefreshSignal("OnDataSourceRefreshCompleted", uri);
    return result;
}

// An empty connection id selects the credentials stored for the data source as a whole; any other
// id selects those of that one connection.
IDataSourceHandler::Credentials DataSourceHandler::LoadCredentialsForRefresh(
    const TString &uri, const DataConnectionID &connection) const
{
    if (connection.IsEmpty())
        return m_secureStorage->LoadDataSourceCredentials(uri, true);
    return m_secureStorage->LoadDataConnectionCredentialsForConnection(uri, connection, true);
}

// Fills ConnectionResourceRecord first and only then starts the extract. A throw from any step
// passes to RefreshDataSource, which announces the failure.
uint64_t DataSourceHandler::ExecuteRefresh(
    const TString &uri, uint32_t refreshType, const Duration &waitTime, bool scheduled)
{
    const std::shared_ptr<DataSourceDefinition> definition = GetDefinition(uri);
    if (!definition->IsSingleConnection()) {
        ConnectionResourceRecord::ClearConnectionResources();
        for (const auto &connection : definition->GetConnections()) {
            const DataConnectionID &id = connection->GetConnectionId();
            ConnectionResourceRecord::SetConnectionResources(
                id, LoadCredentialsForRefresh(uri, id), GetConfiguredFilePath(uri, id));
        }
    } else {
        // The id stays empty for a plain single connection, which makes LoadCredentialsForRefresh
        // read the data source's own credentials. A federated definition with a single connection
        // uses that connection's id instead.
        DataConnectionID id;
        if (definition->IsFederated() && !definition->GetConnections().empty())
            id = definition->GetConnections().front()->GetConnectionId();
        // Credentials and path are both read before the record is cleared, so a load that throws
        // leaves the record untouched.
        Credentials credentials = LoadCredentialsForRefresh(uri, id);
        const TPath path = GetConfiguredFilePath(uri, id);
        ConnectionResourceRecord::ClearConnectionResources();
        ConnectionResourceRecord::SetDataSourceConnectionResources(std::move(credentials), path);
    }
    const uint64_t result =
        m_workgroupHandler->RefreshDataSourceExtract(uri, TouchDefinitionEntry(uri), refreshType, waitTime, scheduled);
    Logger::LogInfo(TString(u"The Data Source: ") + uri + TString(u" was refreshed successfully."));
    return result;
}

// Marks the data source in the list, reports the error, sends the run's report and last queues the
// failed signal. Without a refresh error only the signal is sent. The caller must have set the
// report's end time.
void DataSourceHandler::HandleRefreshFailure(const TString &uri, uint32_t category, const TString &message,
    RefreshInformation &report, const std::shared_ptr<DataSourceRefreshError> &refreshError)
{
    Logger::LogError(message);
    if (!refreshError) {
        NotifyRefreshFailed(uri, category);
        return;
    }
    CollectionPtr collection;
    {
        // The mutex covers just the copy of the pointer; the copy keeps the collection alive even
        // if m_collection is replaced meanwhile, and the lookups below run without the lock.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        collection = m_collection;
    }
    if (collection->Contains(uri)) {
        auto errorData = std::make_shared<RefreshErrorData>();
        errorData->errorServerCode = refreshError->GetErrorType();
        errorData->errorAt = refreshError->GetErrorTime();
        collection->Get(uri)->SetRefreshErrorData(std::move(errorData));
    }
    std::shared_ptr<DataSourceRefreshError> reported = refreshError;
    if (refreshError->GetErrorType() == kValidatorRefusalType) {
        // The refresh error is shared, so the change is made on a copy: a refusal of type 5 goes
        // out as 3, while the list entry above and other holders of the error still read 5.
        reported = std::make_shared<DataSourceRefreshError>(*refreshError);
        reported->SetErrorType(kReportedValidatorRefusalType);
    }
    ReportRefreshError(*reported);
    report.SetError(reported);
    SendRefreshReport(report, uri);
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(hub.get(), "OnDataSourceRefreshFailed", Qt::QueuedConnection, Q_ARG(TString, uri),
            Q_ARG(VizoRuze::Time, GetUtcNow()), Q_ARG(int, static_cast<int>(category)));
}

void DataSourceHandler::NotifyRefreshFailed(const TString &uri, uint32_t category)
{
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(hub.get(), "OnDataSourceRefreshFailed", Qt::QueuedConnection, Q_ARG(TString, uri),
            Q_ARG(VizoRuze::Time, GetUtcNow()), Q_ARG(int, static_cast<int>(category)));
}

// A DataSyncException from the send is logged and dropped, so a lost report doesn't turn a
// finished refresh into a failed one. Exceptions of other kinds pass through.
void DataSourceHandler::SendRefreshReport(const RefreshInformation &report, const TString &uri)
{
    try {
        m_remoteAgentProxy->SendRefreshReport(report, uri);
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(exception.GetMessage());
    }
}

void DataSourceHandler::ReportRefreshError(const DataSourceRefreshError &refreshError)
{
    try {
        m_remoteAgentProxy->ReportError(refreshError);
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(exception.GetMessage());
    }
}

// Tells whether a connection failure goes with a missing file: true only for exception type 3 or
// 4, a file-based connection and a path that is known but not found. Without a definition or a
// path the answer is false.
bool DataSourceHandler::IsConnectionFilePathInvalid(const DataSourceException &exception, IDataSourceHandler &handler,
    const TString &uri, const TString &dataSourceName, const std::shared_ptr<DataSourceDefinition> &definition)
{
    if (exception.GetType() != 3 && exception.GetType() != 4)
        return false;
    if (!definition)
        return false;
    const DataConnectionID failingId(exception.GetConnectionName(), exception.GetDataSourceCaption());
    // If the exception's names match no connection, the definition as a whole decides whether a
    // file is involved.
    const std::shared_ptr<DataSourceConnection> failing = definition->FindConnection(failingId);
    const bool concernsFile = failing ? failing->IsFileBased() : definition->IsFileBased();
    if (!concernsFile)
        return false;
    TPath path;
    // A federated definition with one connection takes the configured path first and falls back on
    // the file name in the connection's attributes. Other single connections are looked up by uri
    // alone, and several connections by the failing id.
    if (definition->IsSingleConnection()) {
        if (definition->IsFederated() && !definition->GetConnections().empty()) {
            const std::shared_ptr<DataSourceConnection> &first = definition->GetConnections().front();
            path = handler.GetConfiguredFilePath(uri, first->GetConnectionId());
            if (path.IsEmpty())
                path = TPath(LookupString(first->GetAttributes(), DataConnectionAttrs::attrFilename));
        } else {
            path = handler.GetFilePath(uri);
        }
    } else {
        path = handler.GetFilePath(uri, failingId);
    }
    // An empty path gives nothing to test, so it isn't called invalid. With a path set, one that
    // PathExists can't examine counts as missing.
    if (path.IsEmpty() || PathExists(path))
        return false;
    Logger::LogError(TFormatString(TString(u"The data source '%1' connection file pathname '%2' is invalid"))
                         .arg(dataSourceName)
                         .arg(path.String()));
    return true;
}

} // namespace VizoRuze
