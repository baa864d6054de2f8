#pragma once

#include "platform/corsys/TString.h"
#include "sync/service/DataSyncSvcController.h"
#include "tests/support/StandinTrust.h"
#include "tests/support/TempDir.h"
#include "tools/hosted-standin/HostedStandin.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <string>

namespace CorTest {

// One user's temporary home for the tray and the real sync service as two processes: HOME and the
// CORSYNC_* folders (events and pipes, registry and service table, credentials, certificate
// stores, logs) point into it before anything reads them, so that the service started through the
// service controller finds the same configuration, registration and sockets as the test process.
// The hosted-service stand-in runs in the test process; a client "client" is signed in and
// registered with it, and the data source kTextDataSource (a text file of three rows in the home)
// is published and assigned to that client, due only in an hour. The service is installed under
// the user's own service name. Every service child is killed at the end.
class ServiceProcessHome
{
public:
    static constexpr char kTextDataSource[] = "sales-text";

    ServiceProcessHome();
    ~ServiceProcessHome();
    ServiceProcessHome(const ServiceProcessHome &) = delete;
    ServiceProcessHome &operator=(const ServiceProcessHome &) = delete;

    VizoRuze::DataSyncSvcController &Controller() { return *m_controller; }
    CorStandin::HostedStandin &Standin() { return m_standin; }
    // The running service's process id, 0 when it does not run.
    uint32_t ServicePid() const;
    // The service's log as written so far.
    std::string ServiceLog() const;
    const std::filesystem::path &Root() const { return m_root.StdPath(); }
    QString RequestPipeName() const;

private:
    void SignInAndRegister();

    TempDir m_root;
    CorStandin::HostedStandin m_standin;
    std::unique_ptr<StandinTrust> m_trust;
    TString m_serviceName;
    std::unique_ptr<VizoRuze::DataSyncSvcController> m_controller;
};

} // namespace CorTest
