/*
 * Works on one published data source by acquiring a service connection, downloading the definition
 * to a temporary file and running platform code on that file. A refresh downloads the definition
 * anew, looks up the data source's name and gives the extract action two callbacks, one for the
 * upload connection and one for the validator guard. A connection test loads the definition into a
 * throwaway workbook, sets the typed credentials on its leaf connections and connects the root.
 * Both rely on shared connection validators, which are overridden after a client task lock is
 * taken and restored before it is released.
 */
#include "sync/refresh/WorkgroupDataSourceHandler.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/FileUtils.h"
#include "platform/corcore/ThreadInteractionPreventer.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/DataConnection.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/DataSourceFactory.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordata/NetworkException.h"
#include "platform/cordata/Parameter.h"
#include "platform/cordata/ValidatingConnector.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordoc/AutoTempFile.h"
#include "platform/cordoc/ExtractAction.h"
#include "platform/cordoc/LoadFromRepository.h"
#include "platform/cordoc/WorkbookController.h"
#include "platform/cordoc/WorkbookDoc.h"
#include "platform/cordoc/WorkbookEditor.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"
#include "platform/corworkgroup/WorkgroupConnection.h"
#include "sync/config/DataConnectionID.h"
#include "sync/connection/Connection.h"
#include "sync/core/DataSyncException.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/refresh/ConnectionResources.h"
#include "sync/refresh/ConnectionValidators.h"
#include "sync/refresh/DataSourceHandler.h"
#include "sync/refresh/RefreshFailureMapping.h"
#include "sync/signin/ConnectionHandler.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace VizoRuze {
namespace {

// A null waitTime selects the handler's default timeout. The acquire calls report failure through
// an empty handle, which becomes an exception here, so callers can use the result without testing
// it.
ConnectionHandle AcquireOrRaise(ConnectionHandler &connectionHandler, const Duration *waitTime)
{
    ConnectionHandle handle;
    if (waitTime)
        connectionHandler.AcquireConnection(handle, *waitTime);
    else
        connectionHandler.AcquireConnectionWithDefaultTimeout(handle);
    if (!handle)
        throw DataSyncExceptions().CreateExceptionWithArgument(
            11, 86, TString(u"No connection to the service is available."));
    return handle;
}

// What the user is told of a refused connection test: the driver's own messages, which say what to
// change, one a line. The first message is the connection's own account of the attempt (for ODBC
// the whole connection string, one long token that pushed the reason out of the box): it goes to
// the log. A failure of one message is shown as it is.
TString TestRefusalText(const DataSourceException &exception)
{
    // With messages "driver string", "bad password", "" and "try again" the result is "bad
    // password", a line break, then "try again". With no messages, one message, or nothing but
    // empty ones after the first, the text stays empty and the concatenated form is returned
    // instead.
    const std::vector<TString> &messages = exception.GetMessages();
    TString text;
    for (std::size_t index = 1; index < messages.size(); ++index) {
        if (messages[index].empty())
            continue;
        if (!text.empty())
            text.push_back(u'\n');
        text += messages[index];
    }
    return text.empty() ? exception.GetConcatenatedMessages() : text;
}

// The types a connection test answers false for: the user typed something the database refused,
// and the dialog can ask again.
constexpr int kRejectedConnectionTypes[] = {0, 10, 16, 20, 22, 23, 24, 27, 28, 31, 33, 41, 53};

bool IsRejectedConnectionType(int type)
{
    return std::find(std::begin(kRejectedConnectionTypes), std::end(kRejectedConnectionTypes), type) !=
        std::end(kRejectedConnectionTypes);
}

// The empty "temp" workbook a refresh or a connection test runs in, with its parameters data source.
struct TempWorkbook
{
    TempWorkbook()
        : document(WorkbookUtils::MakeWorkbookDoc(TString(u"temp")))
        , editor(*document)
        , controller(WorkbookController::Create(TString(u"temp"), true))
    {
        // The data source is added and committed here, so the workbook already holds it when the
        // refresh or the test starts using the editor.
        AttributeMap attributes;
        attributes[DataConnectionAttrs::attrName] = Parameter::GetDataSourceName();
        editor.AddDataSource(DataSourceFactory(attributes));
        editor.Commit(HistoryOptions());
    }

    // Members are built in declaration order and the editor is constructed on *document, so
    // document must stay ahead of it. Destruction runs the other way, and the document goes last.
    std::unique_ptr<IWorkbookDoc> document;
    WorkbookEditor editor;
    std::unique_ptr<WorkbookController> controller;
};

// The value must be the ClientAdmin::Lock made in MakeGuard; it travels as a void pointer because
// that is the guard's value type, and the cast back is what lets delete run the lock's destructor.
// The validators are restored while the lock is still held, so the next holder of the task does
// not meet the overridden ones.
void RestoreValidatorsAndReleaseTask(void *value, bool logRestore)
{
    if (!value)
        return;
    ConnectionValidators::RestoreValidationMethods();
    if (logRestore)
        Logger::LogDebug(TString(u"RestoreValidationMethods"));
    delete static_cast<ClientAdmin::Lock *>(value);
}

std::unique_ptr<WorkgroupDataSourceHandler::ValidatorGuard> MakeGuard(bool logRestore)
{
    // The lock comes before the override, so the validators are not changed while another holder
    // has the task.
    auto *task = new ClientAdmin::Lock(ClientTask::DataServer);
    auto guard = std::make_unique<WorkgroupDataSourceHandler::ValidatorGuard>(
        nullptr, task, [logRestore](void *value) { RestoreValidatorsAndReleaseTask(value, logRestore); });
    // Done once the guard exists, so that an exception thrown here still restores the validators
    // and releases the lock as the guard unwinds.
    ConnectionValidators::OverrideValidationMethods();
    return guard;
}

// Puts the typed credentials of a connection test into the validators' record for the length of
// the test, and the record it found back afterwards, unless someone (a refresh registering its
// own under task 0) replaced the record in between.
class TestCredentialScope
{
public:
    // The snapshot is taken in the initializer list because the body then replaces the record;
    // taken any later, it would hold the test's own credentials.
    TestCredentialScope(std::unique_ptr<UserCredentials> credentials)
        : m_previous(ConnectionResourceRecord::TakeSnapshot())
    {
        ConnectionResourceRecord::SetDataSourceConnectionResources(std::move(credentials), TPath());
        // Read after the record is set, so it identifies this scope's own entry. If it is 7 here
        // and another caller's record has made it 8 by the end of the test, the versions differ
        // and the destructor leaves the newer record in place.
        m_ours = ConnectionResourceRecord::GetVersion();
    }
    ~TestCredentialScope() { ConnectionResourceRecord::RestoreSnapshotIfUnchanged(m_previous, m_ours); }
    // A copy would try to restore the same snapshot a second time.
    TestCredentialScope(const TestCredentialScope &) = delete;
    TestCredentialScope &operator=(const TestCredentialScope &) = delete;

private:
    ConnectionResourceRecord::Snapshot m_previous;
    uint64_t m_ours = 0;
};

// The validators' record takes ownership of what it is given, while the test still reads the
// caller's entry to fill in the connection attributes, so the record gets its own copy of both
// strings.
std::unique_ptr<UserCredentials> CopyCredentials(const UserCredentials &credentials)
{
    return UserCredentials::MakeUnique(SecureString::MakeFromCopy(credentials.GetUserName().Get()),
        SecureString::MakeFromCopy(credentials.GetPassword().Get()));
}

} // namespace

// The owner is held as a plain pointer and used without a null check during a refresh, so it must
// be valid and outlive this object.
WorkgroupDataSourceHandler::WorkgroupDataSourceHandler(
    DataSourceHandler *owner, std::shared_ptr<ConnectionHandler> connectionHandler)
    : m_owner(owner), m_connectionHandler(std::move(connectionHandler))
{ }

WorkgroupDataSourceHandler::~WorkgroupDataSourceHandler() = default;

TString WorkgroupDataSourceHandler::RefreshKindText(bool scheduled)
{
    return TString(scheduled ? u"Scheduled" : u"Forced");
}

uint32_t WorkgroupDataSourceHandler::ExtractRefreshType(uint32_t refreshType)
{
    return refreshType == 0 ? 0u : 1u;
}

// Leaves out the debug line on restore that the connection test's guard writes.
std::unique_ptr<WorkgroupDataSourceHandler::ValidatorGuard> WorkgroupDataSourceHandler::MakeValidationMethodsGuard()
{
    return MakeGuard(false);
}

// Runs in two stages with separate failure handling. The first acquires a connection and loads the
// definition; the second finds the data source, runs the extract action and clears the old error.
// The cached definition is passed on but not reused, because the load is asked to reload.
uint64_t WorkgroupDataSourceHandler::RefreshDataSourceExtract(const TString &uri,
    const std::shared_ptr<DataSourceDefinition> &cached, uint32_t refreshType, const Duration &waitTime, bool scheduled)
{
    RefreshFailureMapping::RefreshContext context;
    context.uri = uri;
    context.refreshType = refreshType;
    context.refreshKind = RefreshKindText(scheduled);
    // Lets the mapping store the error with the owner under this uri before the exception leaves.
    const auto keepRefreshError = [this, &uri](const std::shared_ptr<DataSourceRefreshError> &refreshError) {
        m_owner->SetRefreshError(uri, refreshError);
    };
    // Declared outside the try block so that the connection stays held through the second stage,
    // where the look-up uses it.
    ConnectionHandle held;
    std::shared_ptr<DataSourceDefinition> definition;
    try {
        held = AcquireOrRaise(*m_connectionHandler, &waitTime);
        Logger::LogInfo(TFormatString(TString(u"Loading definition file for refresh of data source, uri %1")).arg(uri));
        definition = LoadDataSourceDefinition(cached, uri, true);
    } catch (const NetworkException &) {
        // A service that cannot be reached is told as such, with a record of its own type: without
        // one the windows read the failure as a database login to mend.
        context.isInvalidFilePath = [](const DataSourceException &) { return false; };
        RefreshFailureMapping::ThrowMappedFailure(context, keepRefreshError);
    } catch (const DataSyncException &exception) {
        // A DataSyncException of another category leaves unchanged, without going through the
        // mapping.
        if (exception.GetCategory() != RefreshFailureMapping::kCannotConnectCategory)
            throw;
        context.isInvalidFilePath = [](const DataSourceException &) { return false; };
        RefreshFailureMapping::ThrowMappedFailure(context, keepRefreshError);
    }

    TString dataSourceName;
    // The name is captured by reference because it is still empty here and is filled in by the
    // look-up below; the predicate then sees the value current at the time of the failure. It must
    // therefore not be called after this function has ended. The uri and the definition are
    // captured by value.
    context.isInvalidFilePath = [owner = m_owner, uri, &dataSourceName, definition](
                                    const DataSourceException &exception) {
        return DataSourceHandler::IsConnectionFilePathInvalid(exception, *owner, uri, dataSourceName, definition);
    };
    try {
        Logger::LogInfo(TFormatString(TString(u"Retrieving data source file for URI %1")).arg(uri));
        RefCntPtr<WorkgroupObject> published = FindPublishedDataSource(*held->GetWorkgroupConnection(), uri);
        dataSourceName = published->GetName();
        // Only the name is needed, so the reference to the published object is dropped before the
        // refresh runs.
        published = nullptr;
        context.dataSourceName = dataSourceName;
        Logger::LogInfo(TFormatString(TString(u"%1 refresh of data source %2 is started"))
                            .arg(RefreshKindText(scheduled))
                            .arg(uri));
        const uint64_t result = RunRemoteExtractRefresh(uri, definition, refreshType, waitTime, scheduled);
        Logger::LogInfo(
            TFormatString(TString(u"%1 refresh of data source %2 is done")).arg(RefreshKindText(scheduled)).arg(uri));
        // Reached on success only: a failed refresh does not clear the connection resources here,
        // and the error kept for this uri is replaced or left by the mapping.
        ConnectionResourceRecord::ClearConnectionResources();
        m_owner->ClearRefreshError(uri);
        return result;
    } catch (...) {
        // Copied again because the failure may come before or after the look-up; if the look-up
        // itself failed, the name is empty.
        context.dataSourceName = dataSourceName;
        RefreshFailureMapping::ThrowMappedFailure(context, keepRefreshError);
    }
}

// The scheduled flag comes by reference because the upload callback keeps its address. It refers
// to the parameter of RefreshDataSourceExtract, which stays alive while the action runs; a
// temporary passed here would last only until this call ends, so the callback must not be kept
// longer.
uint64_t WorkgroupDataSourceHandler::RunRemoteExtractRefresh(const TString &uri,
    const std::shared_ptr<DataSourceDefinition> &definition, uint32_t refreshType, const Duration &waitTime,
    const bool &scheduled)
{
    TempWorkbook workbook;
    const IExtractAction::UploadConnectionFactory upload = [this, waitTime, scheduledFlag = &scheduled, uri] {
        return GetUploadConnection(waitTime, scheduledFlag, uri);
    };
    // The action receives a factory and not a guard, so the client task is taken when the action
    // asks for it and released when the action drops the pointer. The conversion to
    // shared_ptr<void> keeps the original deleter, so the guard's destructor still runs.
    const IExtractAction::ValidatorGuardFactory guard = [] {
        return std::shared_ptr<void>(MakeValidationMethodsGuard());
    };
    ValidatingConnector::Authenticator *authenticator = ValidatingConnector::GetAuthenticator();
    // Stands in when no authenticator is registered, since the action takes one by reference. It
    // is a local declared before the call and so outlives it.
    ValidatingConnector::Authenticator unattended;
    ThreadInteractionPreventer preventer;
    // Refresh type 0 runs a full refresh and any other value, such as 3, an incremental one. The
    // signed result is cast unchanged, so a -1 from the action would reach the caller as
    // 18446744073709551615.
    const std::int64_t result = ExtractAction::GetInstance().RefreshRemoteExtract(upload, guard, workbook.editor,
        authenticator ? *authenticator : unattended, TPath(definition->GetDefinitionFilePath()), uri,
        ExtractRefreshType(refreshType) ? IExtractAction::RefreshIncremental : IExtractAction::RefreshFull);
    return static_cast<uint64_t>(result);
}

// Called back by the extract action when it is ready to upload. It acquires a connection afresh,
// with the full wait time again, instead of using the one the refresh already holds.
RefCntPtr<WorkgroupConnection> WorkgroupDataSourceHandler::GetUploadConnection(
    const Duration &waitTime, const bool *scheduled, const TString &uri)
{
    ConnectionHandle upload = AcquireOrRaise(*m_connectionHandler, &waitTime);
    Logger::LogInfo(TFormatString(TString(u"%1 refresh of data source %2 - extract is about to upload to server"))
                        .arg(RefreshKindText(*scheduled))
                        .arg(uri));
    return upload->GetWorkgroupConnection();
}

// The cached definition is returned only when there is one and no reload is asked for; a null one
// is downloaded even with reload false. The new definition is returned and not stored here, so
// keeping it is up to the caller. The wait uses the default timeout, even within a refresh that
// was given its own.
std::shared_ptr<DataSourceDefinition> WorkgroupDataSourceHandler::LoadDataSourceDefinition(
    const std::shared_ptr<DataSourceDefinition> &cached, const TString &uri, bool reload)
{
    std::shared_ptr<DataSourceDefinition> definition = cached;
    if (!reload && definition)
        return definition;
    ConnectionHandle handle = AcquireOrRaise(*m_connectionHandler, nullptr);
    std::shared_ptr<AutoTempFile> file = DownloadDefinitionFile(*handle->GetWorkgroupConnection(), uri);
    return std::make_shared<DataSourceDefinition>(uri, std::move(file), GetUtcNow());
}

std::shared_ptr<AutoTempFile> WorkgroupDataSourceHandler::DownloadDefinitionFile(
    WorkgroupConnection &connection, const TString &uri, bool raiseRefusal)
{
    const RefCntPtr<WorkgroupObject> published = FindPublishedDataSource(connection, uri);
    // Into the program's own folder: the live-query sessions may delete only files there.
    TempFileProperties properties;
    properties.folder = MakeProgramTempFolder(kDefinitionFilesKind);
    auto file = std::make_shared<AutoTempFile>(properties);
    TPath written;
    try {
        written = connection.GetDataSourceCDSNoExtract(published->GetID(), file->GetPath());
    } catch (const CorvaneException &exception) {
        Logger::LogError(TFormatString(TString(u"Failed to get Data source %1 from server. Error: %2"))
                             .arg(uri)
                             .arg(exception.GetConcatenatedMessages()));
        // The failure is already logged at this point, so a refused reply is logged as well as
        // raised. A bare throw keeps the exception's own type for the caller.
        if (raiseRefusal && dynamic_cast<const HTTPException *>(&exception))
            throw;
        written = TPath();
    }
    // The file takes the path the download reports, which may differ from the one offered; after a
    // swallowed failure that path is empty.
    file->SetPath(written);
    return file;
}

RefCntPtr<WorkgroupObject> WorkgroupDataSourceHandler::FindPublishedDataSource(
    WorkgroupConnection &connection, const TString &uri)
{
    RefCntPtr<WorkgroupObject> published = connection.GetPublishedDataSourceByUri(uri);
    if (published)
        return published;
    Logger::LogError(TFormatString(TString(u"Failed to retrieve data source by URI %1")).arg(uri));
    throw DataSyncExceptions().CreateExceptionWithArgument(0, 121, uri);
}

// Credentials come in two forms. One entry under an empty name, for a definition with a single
// connection, applies to each leaf connection and also goes into the validators' record. Otherwise
// entries are matched by connection name, and a leaf without an entry keeps the attributes it was
// loaded with.
bool WorkgroupDataSourceHandler::TestConnection(const TString &uri, const std::shared_ptr<DataSourceDefinition> &cached,
    CredentialsByConnection credentials, TString *refusal)
{
    ThreadInteractionPreventer preventer;
    const std::shared_ptr<DataSourceDefinition> definition = LoadDataSourceDefinition(cached, uri, false);
    const bool singleTyped = definition->IsSingleConnection() && credentials.size() == 1 &&
        credentials.begin()->first.empty() && credentials.begin()->second;
    // Task 5 first, so that the typed credentials never meet a live query's or a refresh's
    // validators; the record goes back before the task is released.
    const std::unique_ptr<ValidatorGuard> guard = MakeGuard(true);
    std::unique_ptr<TestCredentialScope> typed;
    if (singleTyped)
        typed = std::make_unique<TestCredentialScope>(CopyCredentials(*credentials.begin()->second));

    // Declared after the guard and the credential scope, so the workbook and the data source are
    // destroyed while the test's validators and credentials are still in place.
    TempWorkbook workbook;
    ArchiveWorkbook archive;
    const RefCntPtr<::DataSource> dataSource =
        LoadFromRepository(workbook.editor, archive, TPath(definition->GetDefinitionFilePath()));
    // Gives false without touching refusal, so a caller cannot count on finding text there after
    // every false answer.
    if (!dataSource)
        return false;
    dataSource->ForEachLeafConnection([&](DataConnection &connection) {
        const UserCredentials *entry = nullptr;
        if (singleTyped) {
            entry = credentials.begin()->second.get();
        } else {
            const auto found = credentials.find(connection.GetName());
            if (found != credentials.end())
                entry = found->second.get();
        }
        if (!entry)
            return;
        connection.SetConnectionAttribute(DataConnectionAttrs::attrUsername, entry->GetUserName().Get());
        connection.SetConnectionAttribute(DataConnectionAttrs::attrPassword, entry->GetPassword().Get());
    });
    try {
        const RefCntPtr<DataConnection> &root = dataSource->GetMutableRootConnection();
        root->Connect(false);
        return root->IsConnected();
    } catch (const DataSourceException &exception) {
        // The exception type decides between an answer and an error: type 16 is in the list and
        // gives false with the refusal text, while type 17 is not and is raised as (8, 81).
        if (IsRejectedConnectionType(exception.GetType())) {
            Logger::LogInfo(TString(u"The connection test of data source ") + uri + u" was refused: " +
                exception.CollateMessagesForLog());
            if (refusal)
                *refusal = TestRefusalText(exception);
            return false;
        }
        throw DataSyncExceptions().CreateDataSourceConnectionException(8, 81, uri, exception.GetConcatenatedMessages());
    }
}

// With a connection given, the path is that connection's file name attribute, or empty if it is
// not found or not file based. Without one, the path is built from the first connection element
// under the data source in the definition's XML.
TPath WorkgroupDataSourceHandler::GetDataSourceFilePath(
    const TString &uri, const std::shared_ptr<DataSourceDefinition> &cached, const DataConnectionID &connection)
{
    try {
        const std::shared_ptr<DataSourceDefinition> definition = LoadDataSourceDefinition(cached, uri, false);
        if (!connection.IsEmpty()) {
            const std::shared_ptr<DataSourceConnection> found = definition->FindConnection(connection);
            if (found && found->IsFileBased())
                return TPath(LookupString(found->GetAttributes(), DataConnectionAttrs::attrFilename));
            return TPath();
        }
        const DOMElement *dataSource = definition->GetDOM().GetElement(TString(XMLTokens::tagDatasource));
        const DOMElement *top = dataSource ? dataSource->GetChild(TString(XMLTokens::tagConnection)) : nullptr;
        if (!top)
            throw DataSyncExceptions().CreateException(0, 152);
        const TString directory = top->GetAttribute(TString(DataConnectionAttrs::attrDirectory));
        const TString fileName = top->GetAttribute(TString(DataConnectionAttrs::attrFilename));
        // A file name without a directory gives an empty path, not a relative one. Directory
        // "C:/data" with file "sales.csv" gives the two joined, and a directory alone is returned
        // as it is.
        if (directory.empty())
            return TPath();
        TPath path(directory);
        if (!fileName.empty())
            path.Append(TPath(fileName));
        return path;
    } catch (const CorvaneException &exception) {
        // Platform failures from the download or the parsing leave as (0, 118) with the uri and
        // the original text, and the original exception is attached as the inner one.
        DataSyncException failure =
            DataSyncExceptions().CreateExceptionWithTwoArguments(0, 118, uri, exception.GetConcatenatedMessages());
        failure.SetInnerException(exception);
        throw failure;
    }
}

TString WorkgroupDataSourceHandler::GetDataSourceId(const TString &dataSourceName, const TString &projectName)
{
    ConnectionHandle handle = AcquireOrRaise(*m_connectionHandler, nullptr);
    const RefCntPtr<WorkgroupConnection> connection = handle->GetWorkgroupConnection();
    // An empty project name means the default project. The exceptions below carry the name as it
    // was passed in, so for the default project that argument is empty.
    const RefCntPtr<WorkgroupObject> project =
        projectName.empty() ? connection->GetDefaultProject() : connection->GetProjectByName(projectName);
    if (!project)
        throw DataSyncExceptions().CreateExceptionWithArgument(0, 124, projectName);
    const RefCntPtr<WorkgroupObject> dataSource = connection->GetDataSourceByName(dataSourceName, *project);
    if (!dataSource)
        throw DataSyncExceptions().CreateExceptionWithTwoArguments(0, 122, dataSourceName, projectName);
    return dataSource->GetID();
}

// The url is turned into its ticket form by the service connection; the wait time covers acquiring
// that connection, not the request.
TString WorkgroupDataSourceHandler::GetTrustedTicketUrl(const TString &url, const Duration &waitTime)
{
    ConnectionHandle handle = AcquireOrRaise(*m_connectionHandler, &waitTime);
    return handle->GetWorkgroupConnection()->GetRedirectWithTrustedTicketUrl(url);
}

} // namespace VizoRuze
