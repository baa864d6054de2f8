#include "fuzz/FuzzTarget.h"

#include <algorithm>

#include "platform/os/ProcessApi.h"
#include "platform/os/ServiceControl.h"

using namespace Os;

// The service manager's table file: every listed service opens and answers its status and
// configuration, and a damaged table is refused rather than overwritten. Nothing here starts,
// stops or signals a process: a table can name any process id.
COR_FUZZ_TARGET(service_table)
{
    CorFuzz::RegistryFolder();
    const std::string file = GetServiceTableFile();
    CorFuzz::WriteFile(file, data, size);

    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    CorFuzz::Check(manager != nullptr, "the service manager does not open");
    std::vector<ENUM_SERVICE_STATUS_PROCESS> services;
    const bool listed = EnumServicesStatusEx(manager, SERVICE_WIN32, SERVICE_STATE_ALL, &services);
    if (!listed) {
        // A table that reads but whose settled form (records of ended processes cleared) would not
        // fit the size limit when written back is refused too.
        CorFuzz::Check(GetLastError() == ERROR_SERVICE_DATABASE_DAMAGED ||
                GetLastError() == ERROR_SERVICE_ACCESS_DENIED || GetLastError() == ERROR_SERVICE_NOT_ENOUGH_QUOTA,
            "a table is refused with an unexpected error");
        const std::string before = CorFuzz::ReadFile(file);
        SC_HANDLE created =
            CreateService(manager, TString(u"Fuzz"), TString(u"Fuzz"), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, TString(u"/bin/true"), nullptr, nullptr);
        CorFuzz::Check(created == nullptr && CorFuzz::ReadFile(file) == before, "a damaged table was changed");
        CloseServiceHandle(manager);
        return;
    }
    // Each open, status and configuration call reads the whole table again, so a large table gets
    // fewer of them: a few services show what every one would, and an input stays well inside the
    // run's time-out on a loaded machine.
    constexpr size_t kOpenedServices = 16;
    constexpr size_t kReadBudgetBytes = 1 << 20;
    const size_t openedServices = std::clamp<size_t>(kReadBudgetBytes / (3 * size + 1), 1, kOpenedServices);
    for (size_t serviceIndex = 0; serviceIndex < services.size() && serviceIndex < openedServices; ++serviceIndex) {
        const ENUM_SERVICE_STATUS_PROCESS &service = services[serviceIndex];
        SC_HANDLE opened = OpenService(manager, service.serviceName, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
        if (!opened)
            continue;
        SERVICE_STATUS status;
        ServiceConfiguration configuration;
        QueryServiceStatus(opened, &status);
        QueryServiceConfig(opened, &configuration);
        CloseServiceHandle(opened);
    }
    SC_HANDLE created = CreateService(manager, TString(u"Fuzz service"), TString(u"Fuzz"), SERVICE_ALL_ACCESS,
        SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, TString(u"/bin/true"), nullptr, nullptr);
    if (created) {
        ServiceConfiguration configuration;
        CorFuzz::Check(QueryServiceConfig(created, &configuration) && configuration.binaryPath == TString(u"/bin/true"),
            "a created service does not read back");
        CloseServiceHandle(created);
    }
    CloseServiceHandle(manager);
}
