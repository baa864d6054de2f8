/*
 * Holds the process-wide data server behind one mutex: Install sets it, GetInstance copies it out,
 * and ShutdownInstance empties it before notifying the server.
 */
#include "sync/livequery/IDataServer.h"

#include <mutex>

namespace VizoRuze {
namespace {

struct ServerState
{
    std::recursive_mutex mutex;
    std::shared_ptr<IDataServer> server;
};

ServerState &InstalledServer()
{
    static ServerState state;
    return state;
}

} // namespace

IDataServer::~IDataServer() = default;

std::shared_ptr<IDataServer> IDataServer::GetInstance()
{
    ServerState &state = InstalledServer();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    return state.server;
}

void IDataServer::Install(std::shared_ptr<IDataServer> server)
{
    ServerState &state = InstalledServer();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    state.server = std::move(server);
}

void IDataServer::ShutdownInstance()
{
    ServerState &state = InstalledServer();
    // Declared before the lock, so this reference is dropped after the unlock.
    std::shared_ptr<IDataServer> released;
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // Emptied first: OnShutdown runs under the recursive mutex, and a GetInstance call from it on
    // this thread answers empty, not a deadlock.
    released.swap(state.server);
    if (released)
        released->OnShutdown();
}

} // namespace VizoRuze
