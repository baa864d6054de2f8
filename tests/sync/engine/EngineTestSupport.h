#pragma once

#include "sync/engine/DataSyncClient.h"
#include "sync/hub/IDataSyncNotificationHandler.h"
#include "sync/startup/WorkgroupStartable.h"

#include "tests/support/TempDir.h"
#include "tests/sync/connection/ConnectionTestSupport.h"

#include <memory>
#include <string>

namespace CorTest {

class NoNotifications : public VizoRuze::IDataSyncNotificationHandler
{ };

// The tray's start-up component at its least. It notes whether the engine's groups still ran
// when it was stopped.
class RecordingWorkgroup : public VizoRuze::WorkgroupStartable
{
public:
    ~RecordingWorkgroup() override = default;
    void Start() override;
    void Stop() override;

    int starts = 0;
    int stops = 0;
    bool firstGroupRanAtStop = false;
    bool secondGroupRanAtStop = false;
};

// The stand-in over TLS, the configuration naming it, the credential store, the event folder and
// the registry of the test, and the engine made over them in the mode given.
class EngineEnvironment
{
public:
    explicit EngineEnvironment(CorStandin::HostedStandinOptions options = {});
    ~EngineEnvironment();

    // Makes the process's engine (the hub made by the transport is dropped first).
    void Make(uint32_t clientMode, VizoRuze::DataSyncClient::Seams seams = {});
    // Destroys the engine and forgets the process's hub and shared configuration, as a new process
    // would start.
    void Destroy();

    // Signs the demo user in through the engine (tokens) and registers the client.
    void SignInAndRegister(const char16_t *clientName = u"client");
    // Publishes a data source in the demo site and assigns it to the client.
    void Publish(const std::string &uri, const std::string &definition, const char *clientName = "client");

    ServiceEnvironment service;
    std::shared_ptr<RecordingWorkgroup> workgroup = std::make_shared<RecordingWorkgroup>();
    std::shared_ptr<VizoRuze::DataSyncClient> engine;

private:
    TempDir m_root;
    ScopedEnv m_events{"CORSYNC_EVENT_DIR", (m_root.StdPath() / "events").c_str()};
    ScopedEnv m_registry{"CORSYNC_REGISTRY_DIR", (m_root.StdPath() / "registry").c_str()};
};

} // namespace CorTest
