#pragma once

namespace VizoRuze {

// A component that the engine brings up and takes down. Start reports failures as DataSyncException.
class IStartable
{
public:
    virtual ~IStartable() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

} // namespace VizoRuze
