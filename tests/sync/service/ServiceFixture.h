/*
 * Gives service tests a manager, registry and log of their own, and helpers that look at services
 * from outside the controller. Environment variables set by the members point the code under test
 * and its children into one temporary folder. StartInstance starts a service, takes its process id
 * from the manager's table and waits for a file of that name, which the child leaves when it is
 * ready. The destructor asks the same table for children that are left and kills them, while the
 * folder and the variables are still in place.
 */
#pragma once

#include "tests/support/TempDir.h"
#include "tests/sync/core/LogCapture.h"

#include "platform/os/ServiceControl.h"
#include "platform/qtservice/QtService.h"
#include "sync/service/DataSyncSvcController.h"
#include "sync/service/ServiceManager.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace CorTest {

// A private service manager and registry, the stand-in service program beside the test program,
// quick stop polls, and every child killed at the end.
class ServiceFixture
{
public:
    ServiceFixture()
    {
        QtServiceController::setStopPollIntervalForTesting(std::chrono::milliseconds(50));
        VizoRuze::SetUninstallPauseForTesting(std::chrono::milliseconds(0));
        // The members are built before this body runs, so the folder's path and the variable that
        // names it already exist. A child reports by leaving a file here.
        std::filesystem::create_directories(ReadyFolder());
    }
    ~ServiceFixture()
    {
        // Cleared first, because the listing below opens the manager, and a hook still refusing
        // that would leave the children running.
        Os::SetServiceFailureForTesting(nullptr);
        for (const Os::ENUM_SERVICE_STATUS_PROCESS &service : AllServices()) {
            // Zero means the service has no process. It must not reach kill, where 0 addresses the
            // caller's whole process group and would end the test program.
            if (service.processId != 0)
                KillAndWait(service.processId);
        }
        QtServiceController::setStopPollIntervalForTesting(std::chrono::milliseconds(200));
        VizoRuze::SetUninstallPauseForTesting(std::chrono::milliseconds(500));
    }

    static TString InstanceName(const char16_t *suffix)
    {
        return TString(VizoRuze::kServiceDisplayName) + u"-" + suffix;
    }

    // Waits for a state for at most ten seconds.
    static bool WaitFor(const std::function<bool()> &condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the deadline, so a state that already holds returns at
        // once.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The state letter of /proc/<pid>/stat; 0 when the process is gone (or only a zombie).
    static char ProcessState(uint32_t processId)
    {
        std::ifstream file("/proc/" + std::to_string(processId) + "/stat");
        std::string line;
        if (!std::getline(file, line))
            return 0;
        // The program name stands in parentheses and may itself contain spaces or brackets, so the
        // last one is taken. In "42 (a) b) S 1" it is at index 8, and the state letter S two
        // places further on.
        const size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size())
            return 0;
        const char state = line[close + 2];
        // A child that has ended but was not yet collected by its parent keeps its entry in /proc,
        // so a zombie must count as gone or the waits would run to their limit.
        return state == 'Z' || state == 'X' ? 0 : state;
    }

    static bool IsGone(uint32_t processId) { return ProcessState(processId) == 0; }

    static void KillAndWait(uint32_t processId)
    {
        ::kill(static_cast<pid_t>(processId), SIGKILL);
        WaitFor([processId] { return IsGone(processId); });
    }

    static std::vector<Os::ENUM_SERVICE_STATUS_PROCESS> AllServices()
    {
        std::vector<Os::ENUM_SERVICE_STATUS_PROCESS> services;
        Os::SC_HANDLE manager = Os::OpenSCManager(nullptr, nullptr, Os::SC_MANAGER_ENUMERATE_SERVICE);
        Os::EnumServicesStatusEx(manager, Os::SERVICE_WIN32, Os::SERVICE_STATE_ALL, &services);
        Os::CloseServiceHandle(manager);
        return services;
    }

    static Os::ServiceConfiguration Configuration(const TString &instanceName)
    {
        Os::ServiceConfiguration configuration;
        Os::SC_HANDLE manager = Os::OpenSCManager(nullptr, nullptr, Os::SC_MANAGER_CONNECT);
        Os::SC_HANDLE service = Os::OpenService(manager, instanceName, Os::SERVICE_QUERY_CONFIG);
        Os::QueryServiceConfig(service, &configuration);
        Os::CloseServiceHandle(service);
        Os::CloseServiceHandle(manager);
        return configuration;
    }

    static uint32_t ProcessIdOf(const TString &instanceName)
    {
        for (const Os::ENUM_SERVICE_STATUS_PROCESS &service : AllServices()) {
            if (service.serviceName == instanceName)
                return service.processId;
        }
        // Zero stands for a stopped service as well as for one that is not listed.
        return 0;
    }

    // Installs at demand start under LocalSystem.
    static void InstallInstance(const TString &instanceName)
    {
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // the instance not installed.
        ASSERT_TRUE(VizoRuze::DataSyncSvcController(instanceName).Install(TString(), TString(), false));
    }

    // A service whose name is not one of the sync service's.
    static void InstallForeign(const TString &name)
    {
        // Goes past the controller to the layer below it, with the same program path, so the
        // service differs from the real instances by its name.
        QtServiceBasePrivate kit(name.toQString());
        ASSERT_TRUE(kit.install(VizoRuze::GetServiceBinaryPath().toQString(), QString(), TString()));
    }

    // Starts the instance and waits until its child is ready; its process id.
    uint32_t StartInstance(const TString &instanceName) const
    {
        VizoRuze::DataSyncSvcController controller(instanceName);
        // The ASSERT macros cannot be used in a function that returns a value, so failures are
        // recorded here and the caller checks the id for 0.
        EXPECT_TRUE(controller.Start()) << controller.GetLastErrorCode();
        const uint32_t processId = ProcessIdOf(instanceName);
        EXPECT_TRUE(WaitUntilReady(processId)) << processId;
        return processId;
    }

    // Waits until the child has set up its signals and said so.
    bool WaitUntilReady(uint32_t processId) const
    {
        // The test for 0 comes first, so a service that did not start fails at once and not after
        // ten seconds.
        return processId != 0 &&
            WaitFor([&] { return std::filesystem::exists(ReadyFolder() / std::to_string(processId)); });
    }

    std::filesystem::path ReadyFolder() const { return m_root / "ready"; }
    const TempDir &Root() const { return m_root; }
    const LogCapture &Log() const { return m_log; }

private:
    // Must stay the first member: the two variables below take their paths from it when they are
    // built, and members are destroyed in reverse order, so the folder outlives them.
    TempDir m_root;
    ScopedEnv m_registry{"CORSYNC_REGISTRY_DIR", (m_root.StdPath() / "registry").c_str()};
    ScopedEnv m_ready{"CORSYNC_TEST_SERVICE_READY_DIR", (m_root.StdPath() / "ready").c_str()};
    LogCapture m_log;
};

} // namespace CorTest
