/*
 * Keeps the list of data sources with their cached definitions and refresh errors, and links them
 * to the remote agent, the settings and secure storage. A list download runs under the
 * DataSourceList task: the proxy builds the collection and calls back for each definition, then
 * the result is sorted, swapped in and used to prune the settings. m_stateMutex guards short
 * accesses to the collection and the maps, while m_mutex covers longer work such as connection
 * tests. Code that needs both takes m_mutex first, and the task lock likewise comes before
 * m_stateMutex.
 */
#include "sync/refresh/DataSourceHandler.h"

#include "platform/cordoc/AutoTempFile.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/config/DataConnectionID.h"
#include "sync/config/DataConnectionSettings.h"
#include "sync/config/DataSourceRefreshSettings.h"
#include "sync/config/DataSourceSettings.h"
#include "sync/config/DataSyncConfiguration.h"
#include "sync/config/ServiceConnectionSettings.h"
#include "sync/core/DataSyncMessages.h"
#include "sync/core/ExceptionFactory.h"
#include "sync/core/Logger.h"
#include "sync/definitions/DataSourceConnection.h"
#include "sync/definitions/DataSourceDefinition.h"
#include "sync/hosted/UriBuilder.h"
#include "sync/hosted/UserCredentials.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ClientTask.h"
#include "sync/hub/ICredentialLookup.h"
#include "sync/records/ClientLoginInformation.h"
#include "sync/records/DataSource.h"
#include "sync/records/DataSourceCollection.h"
#include "sync/records/DataSourceRefreshError.h"
#include "sync/refresh/WorkgroupDataSourceHandler.h"
#include "sync/signin/ConnectionHandler.h"
#include "sync/storage/SecureStorage.h"

#include <QMetaObject>

#include <filesystem>
#include <functional>
#include <set>

namespace VizoRuze {
namespace {

// The queued call runs later from the event loop of the hub's thread, so a caller holding locks is
// not re-entered. Qt resolves the name at run time, so it must match an invokable member of the
// hub. Without a hub nothing is sent.
void EmitOnHub(const char *signal)
{
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        QMetaObject::invokeMethod(hub.get(), signal, Qt::QueuedConnection);
}

// Answers the definitions' credential questions straight from secure storage. It takes no lock of
// the handler: a definition computes its flags through it while GetFilePath's fall-back holds the
// handler mutex on the same thread.
class StoredCredentialLookup : public ICredentialLookup
{
public:
    explicit StoredCredentialLookup(std::shared_ptr<SecureStorage> storage) : m_storage(std::move(storage)) { }

    bool HasDataSourceCredentials(const TString &dataSourceUri) override
    {
        return m_storage->HasDataSourceCredentials(dataSourceUri);
    }
    bool HasConnectionCredentials(const TString &dataSourceUri, const DataConnectionID &connection) override
    {
        // Passing false for the last argument keeps a mere question from creating credentials.
        return m_storage->LoadDataConnectionCredentialsForConnection(dataSourceUri, connection, false) != nullptr;
    }

private:
    std::shared_ptr<SecureStorage> m_storage;
};

std::shared_ptr<DataSyncConfiguration> Configuration()
{
    return DataSyncConfiguration::GetInstance();
}

std::shared_ptr<DataSourceSettings> FindDataSourceSettings(const TString &uri)
{
    // The local pointer keeps the map alive while the iterator into it is used, even if a removal
    // elsewhere replaces the settings' map.
    const auto settings = Configuration()->GetDataSourceRefreshSettings()->GetDataSources();
    const auto found = settings->find(uri);
    return found == settings->end() ? nullptr : found->second;
}

// The settings record of the URI, created (with an empty path) and stored when missing.
std::shared_ptr<DataSourceSettings> ObtainDataSourceSettings(const TString &uri)
{
    if (std::shared_ptr<DataSourceSettings> existing = FindDataSourceSettings(uri))
        return existing;
    // The new record is only placed in the settings; the callers save the configuration after they
    // have changed it.
    auto created = std::make_shared<DataSourceSettings>(uri, TPath());
    Configuration()->GetDataSourceRefreshSettings()->SetDataSourceSettings(created);
    return created;
}

bool DefinitionFileExists(const DataSourceDefinition &definition)
{
    const std::shared_ptr<AutoTempFile> file = definition.GetDefinitionFile();
    // With an error code, exists() reports a failed check as false instead of throwing, and the
    // caller then downloads the definition again.
    std::error_code error;
    return file && !file->GetPath().IsEmpty() && std::filesystem::exists(file->GetPath().StdPath(), error);
}

} // namespace

// Secure storage is read from the member, because the parameter has already been moved from.
// Members are initialised in the order of their declaration, so m_connectionHandler must stay
// declared before m_secureStorage.
DataSourceHandler::DataSourceHandler(IDataSyncClient *owner, std::shared_ptr<ConnectionHandler> connectionHandler,
    std::shared_ptr<RemoteAgentProxy> remoteAgentProxy,
    std::shared_ptr<DataSyncNotificationManager> notificationManager)
    : m_connectionHandler(std::move(connectionHandler))
    , m_secureStorage(m_connectionHandler->GetSecureStorage())
    , m_remoteAgentProxy(std::move(remoteAgentProxy))
    , m_notificationManager(std::move(notificationManager))
    , m_collection(std::make_shared<DataSourceCollection>())
    , m_owner(owner)
{
    m_workgroupHandler = std::make_shared<WorkgroupDataSourceHandler>(this, m_connectionHandler);
    // The lookup shares ownership of the storage and holds no pointer to the handler, so it stays
    // usable independently of the handler's lifetime.
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance())
        hub->SetCredentialLookup(std::make_shared<StoredCredentialLookup>(m_secureStorage));
    // The lambda captures this, which is why the destructor has to take the provider back. It
    // copies the collection pointer under the lock and walks the collection without it.
    m_secureStorage->SetKnownDataSourceUriProvider([this] {
        std::set<TString> uris;
        CollectionPtr collection;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            collection = m_collection;
        }
        collection->ForEach([&uris](DataSource &dataSource) { uris.insert(dataSource.GetUri()); });
        return uris;
    });
}

DataSourceHandler::~DataSourceHandler()
{
    m_secureStorage->SetKnownDataSourceUriProvider(nullptr);
    if (const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance()) {
        // Only a lookup of the kind installed by the constructor is removed; one of another class
        // stays in place.
        if (dynamic_cast<StoredCredentialLookup *>(hub->GetCredentialLookup().get()))
            hub->SetCredentialLookup(nullptr);
    }
}

std::shared_ptr<DataSourceDefinition> DataSourceHandler::FindCachedDefinition(const TString &uri) const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const auto found = m_definitions.find(uri);
    // Null means either no entry or an entry that is still empty.
    return found == m_definitions.end() ? nullptr : found->second;
}

void DataSourceHandler::StoreDefinition(const TString &uri, std::shared_ptr<DataSourceDefinition> definition)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_definitions[uri] = std::move(definition);
}

std::shared_ptr<DataSourceDefinition> DataSourceHandler::TouchDefinitionEntry(const TString &uri)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Indexing creates an empty entry for an unknown URI, so m_definitions can hold null pointers
    // and code that walks it has to test for them.
    return m_definitions[uri];
}

void DataSourceHandler::ResetCachedFlags(const TString &uri)
{
    if (const std::shared_ptr<DataSourceDefinition> definition = TouchDefinitionEntry(uri))
        definition->ResetAuthenticationFlags();
}

DataSourceHandler::CollectionPtr DataSourceHandler::DownloadAndApply(bool storeRefreshErrors)
{
    // Held until the list is swapped in and the settings are pruned, so GetDataSources, which
    // takes the same task, waits for the finished list.
    ClientAdmin::Lock lock(ClientTask::DataSourceList);
    try {
        CollectionPtr collection;
        // The callback reaches GetDataSourceDefinition, which locks m_stateMutex, so that mutex
        // must not be held across this call.
        m_remoteAgentProxy->GetDataSources(collection, GetTimeZoneId(),
            [this](const WorkgroupConnectionGetter &connection, const TString &uri, const Time &publishedAt) {
                return GetDataSourceDefinition(connection, uri, publishedAt);
            });
        if (storeRefreshErrors) {
            // Errors are gathered first and stored after the walk, so m_stateMutex is not taken
            // from inside the collection's ForEach.
            std::vector<std::pair<TString, std::shared_ptr<DataSourceRefreshError>>> errors;
            collection->ForEach([&errors](DataSource &dataSource) {
                if (std::shared_ptr<DataSourceRefreshError> error = dataSource.GetRefreshError())
                    errors.emplace_back(dataSource.GetUri(), std::move(error));
            });
            for (auto &error : errors)
                SetRefreshError(error.first, std::move(error.second));
        }
        // Sorted before it becomes m_collection, so other threads do not see the new list in its
        // old order.
        collection->SortByNextRefreshAt();
        {
            std::lock_guard<std::mutex> stateLock(m_stateMutex);
            m_collection = collection;
            // The stored credentials may have changed since the flags were read: a log-out deletes
            // them, the user's other engine stores them. Each definition reads them again when asked.
            for (const auto &entry : m_definitions) {
                if (entry.second)
                    entry.second->ResetAuthenticationFlags();
            }
        }
        // Runs after m_stateMutex is released, since it may save the configuration.
        PruneDataSourceSettings(*collection);
        return collection;
    } catch (const ClientIsUnauthorizedException &) {
        // An unauthorized client is only logged out, while one that is not found also loses all
        // its credentials. Both cases notify the hub and rethrow, so the caller still sees the
        // failure.
        m_connectionHandler->LogOut();
        EmitOnHub("OnClientGotUnauthorized");
        throw;
    } catch (const ClientIsNotFoundException &) {
        m_connectionHandler->LogOutAndDeleteAllCredentials();
        EmitOnHub("OnClientNotFound");
        throw;
    }
}

void DataSourceHandler::PruneDataSourceSettings(const DataSourceCollection &collection)
{
    const std::shared_ptr<DataSyncConfiguration> configuration = Configuration();
    const auto refreshSettings = configuration->GetDataSourceRefreshSettings();
    bool removed = false;
    // Held for the loop: every removal replaces the settings' map.
    const auto dataSources = refreshSettings->GetDataSources();
    for (const auto &entry : *dataSources) {
        if (collection.Contains(entry.first))
            continue;
        // Drops the settings of data sources that are no longer in the list. With settings for A,
        // B and C and a list of A and C, B goes and the configuration is saved once after the
        // loop; if nothing goes, it is not saved.
        refreshSettings->RemoveDataSourceSettings(entry.first);
        removed = true;
    }
    if (removed)
        configuration->Save();
}

void DataSourceHandler::DownloadDataSources(const DownloadCallback &callback)
{
    // Passing false leaves the refresh errors in the new list out of m_refreshErrors. The callback
    // runs after the task lock is released, and by the time an empty callback raises
    // bad_function_call the new list is already in place.
    const CollectionPtr collection = DownloadAndApply(false);
    if (!callback)
        throw std::bad_function_call();
    callback(collection);
}

DataSourceHandler::CollectionPtr DataSourceHandler::DownloadDataSources()
{
    // Unlike the callback version, this one stores the downloaded refresh errors and tells the hub
    // that the list is complete.
    const CollectionPtr collection = DownloadAndApply(true);
    EmitOnHub("OnDataSourcesDownloadCompleted");
    return collection;
}

DataSourceHandler::CollectionPtr DataSourceHandler::GetDataSources()
{
    ClientAdmin::Lock lock(ClientTask::DataSourceList);
    std::lock_guard<std::mutex> stateLock(m_stateMutex);
    // The caller shares the collection. A later download puts a new one in its place and leaves
    // this one alone, but RemoveDataSource edits it directly.
    return m_collection;
}

void DataSourceHandler::RemoveDataSource(const TString &uri)
{
    ClientAdmin::Lock lock(ClientTask::DataSourceList);
    // The remote removal comes first: if it throws, the local list, credentials and settings are
    // still untouched.
    m_remoteAgentProxy->RemoveDataSource(uri);
    CollectionPtr collection;
    {
        std::lock_guard<std::mutex> stateLock(m_stateMutex);
        collection = m_collection;
    }
    collection->Remove(uri);
    // Has to run while the definition is still cached, since the definition names the connections
    // whose credentials go too.
    DeleteDataSourceCredentials(uri);
    Configuration()->GetDataSourceRefreshSettings()->RemoveDataSourceSettings(uri);
    Configuration()->Save();
    ClearRefreshError(uri);
    // Locked only now because ClearRefreshError takes the same non-recursive mutex. The erase
    // comes last because deleting the credentials may load a definition and store it again.
    std::lock_guard<std::mutex> stateLock(m_stateMutex);
    m_definitions.erase(uri);
}

void DataSourceHandler::AddDataSource(const TString &uri)
{
    ClientAdmin::Lock lock(ClientTask::DataSourceList);
    // The local list does not change here; the new data source shows up with the next download.
    m_remoteAgentProxy->AddDataSource(uri);
}

void DataSourceHandler::SaveDataSourceCredentials(const TString &uri, Credentials credentials)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The definition's authentication flags depend on the stored credentials, so they are dropped
    // and worked out again when next asked for.
    ResetCachedFlags(uri);
    m_secureStorage->SaveDataSourceCredentials(uri, std::move(credentials));
}

IDataSourceHandler::Credentials DataSourceHandler::LoadDataSourceCredentials(const TString &uri, bool createIfMissing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_secureStorage->LoadDataSourceCredentials(uri, createIfMissing);
}

bool DataSourceHandler::HasDataSourceCredentials(const TString &uri)
{
    return m_secureStorage->HasDataSourceCredentials(uri);
}

void DataSourceHandler::DeleteDataSourceCredentials(const TString &uri)
{
    m_secureStorage->DeleteDataSourceCredentials(uri);
    // May download the definition when none is cached. Without a definition, or for one that is
    // not federated, only the data source's own credentials are deleted.
    const std::shared_ptr<DataSourceDefinition> definition = GetDefinition(uri);
    if (!definition || !definition->IsFederated())
        return;
    for (const auto &connection : definition->GetConnections())
        DeleteConnectionCredentials(uri, connection->GetConnectionId());
}

bool DataSourceHandler::TestConnection(const TString &uri, CredentialsByConnection credentials)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared before each test, so a refusal from an earlier test is not reported for this one.
    // The test writes the text through the pointer while m_mutex is held, so
    // GetConnectionTestRefusal waits for a running test.
    m_connectionTestRefusal.clear();
    return m_workgroupHandler->TestConnection(
        uri, TouchDefinitionEntry(uri), std::move(credentials), &m_connectionTestRefusal);
}

TString DataSourceHandler::GetConnectionTestRefusal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionTestRefusal;
}

bool DataSourceHandler::TestConnection(const TString &uri, Credentials credentials)
{
    CredentialsByConnection byConnection;
    // The empty connection name stands for the data source as a whole, as it does in
    // GetConfiguredFilePath.
    byConnection.emplace(TString(), std::move(credentials));
    return TestConnection(uri, std::move(byConnection));
}

TPath DataSourceHandler::GetFilePath(const TString &uri, const DataConnectionID &connection)
{
    // A configured path wins and is found without m_mutex; only the fall-back through the
    // workgroup handler takes the lock.
    const TPath configured = GetConfiguredFilePath(uri, connection);
    if (!configured.IsEmpty())
        return configured;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workgroupHandler->GetDataSourceFilePath(uri, TouchDefinitionEntry(uri), connection);
}

TPath DataSourceHandler::GetFilePath(const TString &uri)
{
    return GetFilePath(uri, DataConnectionID());
}

void DataSourceHandler::SetDataSourceFilePath(const TString &uri, const TPath &path)
{
    ObtainDataSourceSettings(uri)->SetConnectionFilePath(path);
    Configuration()->Save();
}

TString DataSourceHandler::GetDataSourceId(const TString &dataSourceName, const TString &projectName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workgroupHandler->GetDataSourceId(dataSourceName, projectName);
}

TString DataSourceHandler::GetWebUrl(const Duration &waitTime)
{
    return GetWebUrl(TString(), waitTime);
}

TString DataSourceHandler::GetWebUrl(const TString &uri, const Duration &waitTime)
{
    const std::shared_ptr<ClientLoginInformation> login = m_secureStorage->GetClientLoginInformation();
    UriBuilder builder(Configuration()->GetServiceConnectionSettings()->GetServiceUrl());
    // The address grows by fragment segments. For a site "sales" and a data source with id 42 they
    // are site, sales, datasources, 42, localExtractRefreshes; on the default site without a URI
    // only datasources remains.
    if (!login->IsDefaultSite())
        builder.AppendFragmentSegment(TString(u"site")).AppendFragmentSegment(login->GetSiteUri());
    builder.AppendFragmentSegment(TString(u"datasources"));
    if (!uri.empty()) {
        const CollectionPtr collection = GetDataSources();
        // An unknown URI raises (7, 69) with the URI as its argument before the collection is
        // asked for the entry.
        if (!collection->Contains(uri))
            throw DataSyncExceptions().CreateExceptionWithArgument(7, 69, uri);
        builder.AppendFragmentSegment(TString::number(collection->Get(uri)->GetUnifiedDatasourceId()));
        builder.AppendFragmentSegment(TString(u"localExtractRefreshes"));
    }
    const TString url = builder.ToString();
    try {
        // The ticket is optional: when the request fails with either exception type caught below,
        // a warning is logged and the plain address is returned.
        return m_workgroupHandler->GetTrustedTicketUrl(url, waitTime);
    } catch (const DataSyncException &exception) {
        Logger::LogWarning(DataSyncExceptions().GetMessages()->GetMessage(80, exception.GetMessage()));
    } catch (const CorvaneException &exception) {
        // The platform's own failure of the ticket request falls back the same way.
        Logger::LogWarning(DataSyncExceptions().GetMessages()->GetMessage(80, exception.GetConcatenatedMessages()));
    }
    return url;
}

TPath DataSourceHandler::GetConfiguredFilePath(const TString &uri, const DataConnectionID &connection)
{
    const std::shared_ptr<DataSourceSettings> settings = FindDataSourceSettings(uri);
    if (!settings)
        return TPath();
    if (connection.GetName().empty())
        return settings->GetConnectionFilePath();
    const std::shared_ptr<DataConnectionSettings> connectionSettings = settings->GetConnectionSettings(connection);
    // A connection without settings of its own yields an empty path; the data source's path is not
    // used in its place.
    return connectionSettings ? connectionSettings->GetConnectionFilePath() : TPath();
}

TPath DataSourceHandler::GetConfiguredFilePath(const TString &uri)
{
    return GetConfiguredFilePath(uri, DataConnectionID());
}

void DataSourceHandler::SetConnectionFilePath(const TString &uri, const DataConnectionID &connection, const TPath &path)
{
    // The new settings object replaces what was stored for this connection, and the change is
    // saved at once.
    ObtainDataSourceSettings(uri)->SetConnectionSettings(std::make_shared<DataConnectionSettings>(connection, path));
    Configuration()->Save();
}

IDataSourceHandler::Credentials DataSourceHandler::LoadConnectionCredentials(
    const TString &uri, const DataConnectionID &connection, bool createIfMissing)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_secureStorage->LoadDataConnectionCredentialsForConnection(uri, connection, createIfMissing);
}

void DataSourceHandler::SaveConnectionCredentials(
    const TString &uri, const DataConnectionID &connection, Credentials credentials)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ResetCachedFlags(uri);
    m_secureStorage->SaveDataConnectionCredentials(uri, connection, std::move(credentials));
}

bool DataSourceHandler::UsesWindowsAuthentication(const TString &uri)
{
    const std::shared_ptr<DataSourceDefinition> definition = FindCachedDefinition(uri);
    // Asks only the cache and never downloads, so false can also mean that no definition is known
    // yet. IsFileBased answers the same way.
    return definition && definition->UsesWindowsAuthentication();
}

bool DataSourceHandler::IsFileBased(const TString &uri)
{
    const std::shared_ptr<DataSourceDefinition> definition = FindCachedDefinition(uri);
    return definition && definition->IsFileBased();
}

void DataSourceHandler::DeleteConnectionCredentials(const TString &uri, const DataConnectionID &connection)
{
    m_secureStorage->DeleteDataConnectionCredentials(uri, connection);
}

void DataSourceHandler::ClearRefreshError(const TString &uri)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_refreshErrors.erase(uri);
}

std::shared_ptr<DataSourceRefreshError> DataSourceHandler::GetRefreshError(const TString &uri)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    const auto found = m_refreshErrors.find(uri);
    return found == m_refreshErrors.end() ? nullptr : found->second;
}

void DataSourceHandler::SetRefreshError(const TString &uri, std::shared_ptr<DataSourceRefreshError> refreshError)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Overwrites the earlier error, so one URI keeps only its latest.
    m_refreshErrors[uri] = std::move(refreshError);
}

std::shared_ptr<DataSourceDefinition> DataSourceHandler::GetDefinition(const TString &uri)
{
    // m_stateMutex is held for the lookup and for the store, but not during the load, which may
    // take long. Two threads that both find an empty entry may therefore each load a definition,
    // and the later store stays.
    const std::shared_ptr<DataSourceDefinition> cached = FindCachedDefinition(uri);
    std::shared_ptr<DataSourceDefinition> definition = m_workgroupHandler->LoadDataSourceDefinition(cached, uri, false);
    // A download made for an empty entry is kept, so the next question does not download again.
    if (!cached && definition)
        StoreDefinition(uri, definition);
    return definition;
}

void DataSourceHandler::ResetDefinitionFlags(const TString &uri)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ResetCachedFlags(uri);
}

uint64_t DataSourceHandler::RefreshDataSourceForced(const TString &uri, uint32_t refreshType, const Duration &waitTime)
{
    // The forced and the scheduled refresh share one implementation and differ only in this last
    // flag.
    return RefreshDataSource(uri, refreshType, waitTime, false);
}

uint64_t DataSourceHandler::RefreshScheduledDataSource(
    const TString &uri, uint32_t refreshType, const Duration &waitTime)
{
    return RefreshDataSource(uri, refreshType, waitTime, true);
}

std::shared_ptr<DataSourceDefinition> DataSourceHandler::GetDataSourceDefinition(
    const WorkgroupConnectionGetter &connection, const TString &uri, const Time &publishedAt)
{
    if (const std::shared_ptr<DataSourceDefinition> cached = FindCachedDefinition(uri)) {
        // Reuse needs both a definition no older than the publication and a definition file still
        // on disk. One updated at 10:00 serves a publication of 10:00, while a publication of
        // 10:05 or a deleted file leads to a new download.
        if (!(cached->GetLastUpdateTime() < publishedAt) && DefinitionFileExists(*cached))
            return cached;
    }
    // One refused definition leaves the list whole: it shows as that data source's parse error.
    std::shared_ptr<DataSourceDefinition> definition = MakeDefinition(connection, uri, publishedAt, false);
    StoreDefinition(uri, definition);
    return definition;
}

std::shared_ptr<DataSourceDefinition> DataSourceHandler::DownloadDataSourceDefinition(
    const WorkgroupConnectionGetter &connection, const TString &uri, const Time &publishedAt)
{
    // Here a refused definition raises an exception, and the result is not put in the cache.
    return MakeDefinition(connection, uri, publishedAt, true);
}

std::shared_ptr<DataSourceDefinition> DataSourceHandler::MakeDefinition(
    const WorkgroupConnectionGetter &connection, const TString &uri, const Time &publishedAt, bool raiseRefusal)
{
    // The connection is asked for only at this point, so a definition served from the cache does
    // not need one. The local reference keeps it alive during the download.
    const RefCntPtr<WorkgroupConnection> workgroupConnection = connection();
    return std::make_shared<DataSourceDefinition>(
        uri, m_workgroupHandler->DownloadDefinitionFile(*workgroupConnection, uri, raiseRefusal), publishedAt);
}

} // namespace VizoRuze
