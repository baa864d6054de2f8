/*
 * Tells whether the machine has a network interface up with an IP address, by walking the system's
 * interface list, unless a test has installed a probe that answers instead.
 */
#include "platform/os/InternetState.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <mutex>

namespace Os {
namespace {

std::mutex g_probeMutex;
std::function<bool()> g_probe;

bool HasConnectedInterface()
{
    ifaddrs *interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool connected = false;
    for (const ifaddrs *entry = interfaces; entry != nullptr && !connected; entry = entry->ifa_next) {
        // The system lists interfaces without an address with a null ifa_addr, so this test must
        // come before sa_family is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const int family = entry->ifa_addr->sa_family;
        connected = family == AF_INET || family == AF_INET6;
    }
    ::freeifaddrs(interfaces);
    return connected;
}

} // namespace

bool InternetGetConnectedState(unsigned long *flags, unsigned long /*reserved*/)
{
    if (flags != nullptr)
        *flags = 0;
    std::function<bool()> probe;
    {
        std::lock_guard<std::mutex> lock(g_probeMutex);
        // Copied so that the probe runs outside the mutex and may call the setter without a
        // deadlock.
        probe = g_probe;
    }
    return probe ? probe() : HasConnectedInterface();
}

void SetInternetConnectedProbeForTesting(std::function<bool()> probe)
{
    std::lock_guard<std::mutex> lock(g_probeMutex);
    g_probe = std::move(probe);
}

} // namespace Os
