#pragma once

#include "sync/hub/IDataSyncClient.h"
#include "tests/support/IdleRegistration.h"

#include <memory>
#include <utility>

namespace CorTest {

// An engine facade whose every operation does nothing, its own second group included: a test
// overrides only those it watches.
class IdleEngine : public IdleRegistration<VizoRuze::IDataSyncClient>
{
public:
    void Start() override { }
    void Stop() override { }
    void EnableAutoStart() override { }
    void DisableAutoStart() override { }
    void StartMonitoringWorkflow(const TString &) override { }
    void InitiateWorkflow(const TString &) override { }
    std::pair<uint32_t, VizoRuze::Duration> GetWorkflowStatus(const TString &) override
    {
        return {0, VizoRuze::Duration()};
    }
    std::shared_ptr<VizoRuze::DataSourceHandler> GetDataSourceHandler() override { return nullptr; }
    uint64_t RefreshDataSource(const TString &, uint32_t, const VizoRuze::Duration &) override { return 0; }
    void DownloadDataSources() override { }
    void Logout() override { }
    VizoRuze::IStartable &GetSecondComponentGroup() override { return *this; }
};

} // namespace CorTest
