#pragma once

#include "sync/core/IStartable.h"

namespace VizoRuze {

// Brings the platform libraries, the connector environments and the connector registration up for
// the engine and takes them down again. The tray program derives its start-up component from it.
// Platform failures leave Start and Stop as DataSyncException (13, 99) and (13, 141).
class WorkgroupStartable : public IStartable
{
public:
    ~WorkgroupStartable() override = 0;
    // Needs the Qt application object: (13, 189) without it.
    void Start() override;
    void Stop() override;
    virtual void InitializeProcess(bool staticRepositoryOwnedElsewhere);
    virtual void UninitializeProcess();
    virtual void OnProcessInitialized() { }
    virtual void OnProcessUninitializing() { }

    // (13, 77) or (13, 134) for Essbase, (13, 136) for Oracle, (13, 135) for Firebird.
    void SetupConnectorEnvironments();

protected:
    bool m_staticRepositoryOwnedElsewhere = false;
};

} // namespace VizoRuze
