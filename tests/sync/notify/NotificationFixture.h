/*
 * Gives each notification test its own surroundings, so that tests meet neither a real client nor
 * each other. Environment variables point the event, registry and log folders into a temporary
 * directory, and the hub singleton is created anew. A test may register a program path to fix the
 * event name, then watches the signals of Hub().
 */
#pragma once

#include "tests/support/TempDir.h"
#include "tests/sync/core/LogCapture.h"
#include "tests/sync/hub/CoreApplication.h"

#include "platform/os/Registry.h"
#include "sync/hub/ClientAdmin.h"

#include <filesystem>
#include <memory>

namespace CorTest {

// A hub on the main thread, a private event folder and registry, and the log.
class NotificationFixture
{
public:
    // The members are initialized before this body runs, so the hub is created with the private
    // folders already in force.
    NotificationFixture()
    {
        CoreApplication();
        VizoRuze::ClientAdmin::ResetInstanceForTesting();
        m_hub = VizoRuze::ClientAdmin::CreateInstance(nullptr);
    }
    ~NotificationFixture() { VizoRuze::ClientAdmin::ResetInstanceForTesting(); }

    // Registers the client's program for automatic start, which names the event.
    static void RegisterAutoStartPath(const TString &path)
    {
        Os::HKEY key = nullptr;
        Os::RegCreateKey(Os::HKEY_CURRENT_USER, TString(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"), &key);
        // The size is in bytes and includes the terminator: 26 characters give (26 + 1) * 2 = 54.
        Os::RegSetValueEx(key, TString(u"Corvane Online Sync Client"), Os::REG_SZ,
            reinterpret_cast<const uint8_t *>(path.c_str()), static_cast<uint32_t>((path.size() + 1) * 2));
        Os::RegCloseKey(key);
    }

    const std::shared_ptr<VizoRuze::ClientAdmin> &Hub() const { return m_hub; }
    const TempDir &Root() const { return m_root; }

private:
    // Declared first because the variables below are built from its path; it is also destroyed
    // after them.
    TempDir m_root;
    ScopedEnv m_events{"CORSYNC_EVENT_DIR", (m_root.StdPath() / "events").c_str()};
    ScopedEnv m_registry{"CORSYNC_REGISTRY_DIR", (m_root.StdPath() / "registry").c_str()};
    ScopedEnv m_logs{"CORSYNC_LOG_DIR", (m_root.StdPath() / "logs").c_str()};
    std::shared_ptr<VizoRuze::ClientAdmin> m_hub;
};

} // namespace CorTest
