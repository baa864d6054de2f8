/*
 * Forwards version queries to a replaceable reader function guarded by a mutex.
 */
#include "platform/corcore/ClientVersion.h"

#include <mutex>

namespace {

std::mutex g_readerMutex;
ClientVersionReader g_reader;

} // namespace

void GetClientVersionFromPath(const TPath &directory, VersionNumber &version, int productCode)
{
    ClientVersionReader reader;
    {
        std::lock_guard<std::mutex> lock(g_readerMutex);
        reader = g_reader;
    }
    // The copy is called after the lock is released, so a reader may itself install another one
    // without deadlock.
    if (reader)
        reader(directory, version, productCode);
}

void SetClientVersionReaderForTesting(ClientVersionReader reader)
{
    std::lock_guard<std::mutex> lock(g_readerMutex);
    g_reader = std::move(reader);
}
