/*
 * Works out what a data source connection needs to authenticate. ComputeAuthenticationFlags asks
 * in a fixed order: the connection class first, then the attributes, then the credential lookup of
 * the client hub. The class test builds a throwaway connection config and keeps its answer in a
 * map that the whole process shares under one mutex, while the credential lookup is asked again
 * each time it is reached.
 */
#include "sync/definitions/ConnectionHelpers.h"

#include "platform/cordata/ConnectRegistry.h"
#include "platform/cordata/DSConnectionConfig.h"
#include "platform/cordata/DataConnectionAuthentication.h"
#include "platform/cordata/DataSource.h"
#include "platform/corsys/CorvaneException.h"
#include "sync/hub/ClientAdmin.h"
#include "sync/hub/ICredentialLookup.h"

#include <map>
#include <mutex>

namespace VizoRuze {

namespace {

const char16_t kSourceFile[] = u"modules/hosted/datasync/main/ConnectionHelpers";

// Definitions are read on the windows' thread and the refresh thread at once.
std::mutex &FileBasedClassesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<TString, bool> &FileBasedClasses()
{
    static std::map<TString, bool> classes;
    return classes;
}

bool HasStoredCredentials(const TString &dataSourceUri, const std::optional<DataConnectionID> &connectionId)
{
    // The local shared pointers keep the hub and its lookup alive until the question is answered.
    const std::shared_ptr<ClientAdmin> hub = ClientAdmin::GetInstance();
    const std::shared_ptr<ICredentialLookup> lookup = hub ? hub->GetCredentialLookup() : nullptr;
    if (!lookup)
        return false;
    if (connectionId)
        return lookup->HasConnectionCredentials(dataSourceUri, *connectionId);
    return lookup->HasDataSourceCredentials(dataSourceUri);
}

} // namespace

bool IsFileBasedConnectionClass(const TString &connectionClass)
{
    {
        std::lock_guard<std::mutex> lock(FileBasedClassesMutex());
        const auto cached = FileBasedClasses().find(connectionClass);
        if (cached != FileBasedClasses().end())
            return cached->second;
    }
    // Not cached: the registries may still be filled for this class.
    if (Connect::Registry::IsFederatedConnection(connectionClass))
        return false;
    const DSConnectionConfig::Factory factory = DSConnectionConfig::GetConnectionConfigFactory(connectionClass);
    if (!factory)
        return false;
    // The factory runs without the cache's lock, so two threads may both build one for a new
    // class; they reach the same answer.
    const RefCntPtr<DSConnectionConfig> config = factory(nullptr, nullptr, TString(u"tmp"));
    if (!config)
        ThrowLogicException(TString(kSourceFile), __LINE__, TString(u"m_ptr"));
    const bool fileBased = config->GetConnectionType() == DSConnectionConfig::ConnectionTypeFile;
    // The lock is taken anew only for the insert; emplace leaves an entry that another thread
    // added meanwhile as it is.
    std::lock_guard<std::mutex> lock(FileBasedClassesMutex());
    FileBasedClasses().emplace(connectionClass, fileBased);
    return fileBased;
}

DataSourceAuthenticationFlags ComputeAuthenticationFlags(const TString &dataSourceUri, const TString &connectionClass,
    const AttributeMap &attributes, const std::optional<DataConnectionID> &connectionId)
{
    // The first match decides. A file-based class gives 1 even if the attributes ask for
    // integrated authentication, which gives 2 without asking the lookup; otherwise the result is
    // 4, or 4 | 8 = 12 with stored credentials.
    if (IsFileBasedConnectionClass(connectionClass))
        return AuthenticationFlags::kFileBased;
    if (DataConnectionAuthentication::HasIntegratedAuth(attributes))
        return AuthenticationFlags::kIntegratedAuthentication;
    if (HasStoredCredentials(dataSourceUri, connectionId))
        return AuthenticationFlags::kCredentialsNeeded | AuthenticationFlags::kCredentialsStored;
    return AuthenticationFlags::kCredentialsNeeded;
}

} // namespace VizoRuze
