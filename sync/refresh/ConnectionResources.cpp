/*
 * Keeps one process-wide record of connection resources behind a function-local static and a
 * mutex. The setters build an immutable shared object, swap it in under the lock and raise the
 * version. Readers get a shared pointer, so an entry replaced meanwhile stays alive for whoever
 * still holds it. For a temporary change, a holder takes a snapshot, makes its changes, notes
 * GetVersion and passes that number to RestoreSnapshotIfUnchanged.
 */
#include "sync/refresh/ConnectionResources.h"

#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "sync/config/DataConnectionID.h"
#include "sync/hosted/UserCredentials.h"

#include <mutex>

namespace VizoRuze {

ConnectionResources::ConnectionResources(std::unique_ptr<AuthorizationData> credentials, const TPath &path)
    : m_path(path), m_credentials(std::move(credentials))
{ }

ConnectionResources::~ConnectionResources() = default;

const UserCredentials *ConnectionResources::GetUserCredentials() const
{
    // The cast gives null both for a null pointer and for authorization data of another kind.
    return dynamic_cast<const UserCredentials *>(m_credentials.get());
}

namespace ConnectionResourceRecord {
namespace {

struct Record
{
    std::mutex mutex;
    Snapshot state;
};

Record &TheRecord()
{
    static Record record;
    return record;
}

ResourcesPtr MakeResources(std::unique_ptr<UserCredentials> credentials, const TPath &path)
{
    return std::make_shared<const ConnectionResources>(std::move(credentials), path);
}

} // namespace

void ClearConnectionResources()
{
    Record &record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.state.dataSource.reset();
    record.state.byName.clear();
    ++record.state.version;
}

void SetDataSourceConnectionResources(std::unique_ptr<UserCredentials> credentials, const TPath &path)
{
    // Built before the lock is taken, so the allocation does not lengthen the locked step.
    ResourcesPtr resources = MakeResources(std::move(credentials), path);
    Record &record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.state.dataSource = std::move(resources);
    ++record.state.version;
}

void SetConnectionResources(
    const DataConnectionID &connection, std::unique_ptr<UserCredentials> credentials, const TPath &path)
{
    ResourcesPtr resources = MakeResources(std::move(credentials), path);
    Record &record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.state.byName[connection.GetName()] = std::move(resources);
    ++record.state.version;
}

ResourcesPtr FindConnectionResources(const AttributeMap &attributes)
{
    const auto leafName = attributes.find(DataConnectionAttrs::attrLeafConnectionName);
    Record &record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    // Whole-data-source resources win over an entry by name, even when both are set.
    if (record.state.dataSource)
        return record.state.dataSource;
    if (leafName == attributes.end() || leafName->second.empty())
        return nullptr;
    const auto found = record.state.byName.find(leafName->second);
    return found == record.state.byName.end() ? nullptr : found->second;
}

bool GetConnectionFilePath(const AttributeMap &attributes, TPath &path)
{
    // On false the caller's path stays untouched; on true it may still be empty, when the
    // resources carry no path.
    const ResourcesPtr resources = FindConnectionResources(attributes);
    if (!resources)
        return false;
    path = resources->GetPath();
    return true;
}

Snapshot TakeSnapshot()
{
    Record &record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.state;
}

bool RestoreSnapshotIfUnchanged(const Snapshot &snapshot, uint64_t expectedVersion)
{
    Record &record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.state.version != expectedVersion)
        return false;
    record.state.dataSource = snapshot.dataSource;
    record.state.byName = snapshot.byName;
    // The counter moves on instead of going back to the snapshot's number. With a snapshot at 4
    // and one change to 5, a restore expecting 5 leaves 6, and a second restore expecting 5 is
    // refused.
    ++record.state.version;
    return true;
}

uint64_t GetVersion()
{
    Record &record = TheRecord();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.state.version;
}

} // namespace ConnectionResourceRecord

} // namespace VizoRuze
