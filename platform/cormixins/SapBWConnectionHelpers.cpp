/*
 * Holds two replaceable callbacks, one for the defined connections and one for the logon file,
 * behind a single mutex; each query copies its callback under the lock and calls the copy.
 */
#include "platform/cormixins/SapBWConnectionHelpers.h"

#include <mutex>

namespace {

std::mutex g_sourceMutex;
SapBWConnectionHelpers::DefinedConnectionsSource g_source;
SapBWConnectionHelpers::SapLogonIniLocator g_locator;

} // namespace

namespace SapBWConnectionHelpers {

void GetDefinedConnections(std::vector<TString> &names, DefinedConnections &details)
{
    // Called outside the lock, a source may install another one without deadlocking. The copy is
    // tested because calling an empty std::function throws.
    DefinedConnectionsSource source;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = g_source;
    }
    if (source)
        source(names, details);
}

void SetDefinedConnectionsSource(DefinedConnectionsSource source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_source = std::move(source);
}

TPath LocateSapLogonIniFile()
{
    SapLogonIniLocator locator;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        locator = g_locator;
    }
    return locator ? locator() : TPath();
}

void SetSapLogonIniLocator(SapLogonIniLocator locator)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_locator = std::move(locator);
}

} // namespace SapBWConnectionHelpers
