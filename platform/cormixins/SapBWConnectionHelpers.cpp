#include "platform/cormixins/SapBWConnectionHelpers.h"

#include <mutex>

namespace {

std::mutex g_sourceMutex;
SapBWConnectionHelpers::DefinedConnectionsSource g_source;

} // namespace

namespace SapBWConnectionHelpers {

void GetDefinedConnections(std::vector<TString> &names, DefinedConnections &details)
{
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

} // namespace SapBWConnectionHelpers
