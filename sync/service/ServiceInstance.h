#pragma once

#include "platform/corsys/TString.h"
#include "sync/core/JsonHelper.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VizoRuze {

// One installed instance of the sync service as the service manager lists it: its process id (0
// when it is not running) and its name. The installation file keeps these between the two halves
// of an upgrade.
class ServiceInstance
{
public:
    ServiceInstance(uint32_t processId, TString name) : m_processId(processId), m_name(std::move(name)) { }

    uint32_t GetProcessId() const { return m_processId; }
    const TString &GetName() const { return m_name; }

    // "pid", then "name".
    JsonHelper::Object ToJson() const;
    // Both members are optional: a missing or mistyped "pid" reads as 0 (only the name is ever used
    // again), a missing or mistyped "name" as the empty name.
    static std::shared_ptr<ServiceInstance> FromJson(const JsonHelper::Object &object);

private:
    uint32_t m_processId;
    TString m_name;
};

using ServiceInstanceList = std::vector<std::shared_ptr<ServiceInstance>>;

} // namespace VizoRuze
