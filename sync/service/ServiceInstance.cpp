/*
 * Converts a service instance to and from the JSON object with its process id and name.
 */
#include "sync/service/ServiceInstance.h"

#include <boost/json/object.hpp>

namespace VizoRuze {

namespace {

const TString kProcessIdMember(u"pid");
const TString kNameMember(u"name");

} // namespace

JsonHelper::Object ServiceInstance::ToJson() const
{
    JsonHelper::Object object;
    // The JSON integer is signed, so a large id is stored as a negative number and the cast in
    // FromJson restores it: 4000000000 becomes -294967296 and then 4000000000 again.
    JsonHelper::AddInt(object, kProcessIdMember, static_cast<int32_t>(m_processId));
    JsonHelper::AddString(object, kNameMember, m_name);
    return object;
}

std::shared_ptr<ServiceInstance> ServiceInstance::FromJson(const JsonHelper::Object &object)
{
    int32_t processId = 0;
    JsonHelper::TryGetInt(object, kProcessIdMember, processId);
    TString name;
    JsonHelper::TryGetString(object, kNameMember, name);
    return std::make_shared<ServiceInstance>(static_cast<uint32_t>(processId), std::move(name));
}

} // namespace VizoRuze
