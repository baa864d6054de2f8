#pragma once

#include "sync/startup/WorkgroupStartable.h"

namespace VizoRuze {

class DataSyncApplication;

// The tray program's start-up component: the engine starts and stops it with its others. It
// brings the platform up for a GUI process, and stopping it ends the program's event loop.
class DataSyncClientStartable : public WorkgroupStartable
{
public:
    explicit DataSyncClientStartable(DataSyncApplication *application);
    ~DataSyncClientStartable() override;

    // The program's entry owns the static repository, so the base is told so.
    void InitializeProcess(bool staticRepositoryOwnedElsewhere) override;
    void UninitializeProcess() override;
    void OnProcessInitialized() override;
    void OnProcessUninitializing() override;

private:
    [[maybe_unused]] DataSyncApplication *m_application;
};

} // namespace VizoRuze
