#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <map>
#include <memory>

namespace VizoRuze {

class AuthorizationData;
class DataConnectionID;
class UserCredentials;

// What the sync client knows of one connection before the platform opens it: the stored
// credentials (may be none) and the configured file path (empty when none is configured).
class ConnectionResources
{
public:
    ConnectionResources(std::unique_ptr<AuthorizationData> credentials, const TPath &path);
    virtual ~ConnectionResources();
    ConnectionResources(const ConnectionResources &) = delete;
    ConnectionResources &operator=(const ConnectionResources &) = delete;

    const TPath &GetPath() const { return m_path; }
    // The stored user credentials, or null when none were stored.
    const UserCredentials *GetUserCredentials() const;

private:
    TPath m_path;
    std::unique_ptr<AuthorizationData> m_credentials;
};

// The process-wide record the connection validators read: resources for the whole data source, or
// one set per connection name. A refresh fills it under task 0 and a connection test under task 5,
// the validators read it on the platform's threads; each access is one short locked step.
namespace ConnectionResourceRecord {

using ResourcesPtr = std::shared_ptr<const ConnectionResources>;

// A copy of the whole record, to be put back later.
struct Snapshot
{
    ResourcesPtr dataSource;
    std::map<TString, ResourcesPtr> byName;
    // Counts every change of the record, so that a holder can tell whether someone else changed it.
    uint64_t version = 0;
};

void ClearConnectionResources();
// Replaces the whole-data-source resources; the credentials are taken over.
void SetDataSourceConnectionResources(std::unique_ptr<UserCredentials> credentials, const TPath &path);
// Stores the resources under the connection's name, replacing an entry of that name.
void SetConnectionResources(
    const DataConnectionID &connection, std::unique_ptr<UserCredentials> credentials, const TPath &path);
// The whole-data-source resources when set, else those of the connection's leaf name; null when the
// leaf name is empty or has no entry.
ResourcesPtr FindConnectionResources(const AttributeMap &attributes);
// True with the stored path when resources exist for the connection.
bool GetConnectionFilePath(const AttributeMap &attributes, TPath &path);

Snapshot TakeSnapshot();
// Puts the snapshot's record back, but only while the record is still at the given version: a
// change made since by another holder (a refresh registering its own) is never undone.
bool RestoreSnapshotIfUnchanged(const Snapshot &snapshot, uint64_t expectedVersion);
uint64_t GetVersion();

} // namespace ConnectionResourceRecord

} // namespace VizoRuze
