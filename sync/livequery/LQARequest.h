#pragma once

#include "platform/corsys/TString.h"

#include <boost/json/object.hpp>

#include <cstdint>
#include <unordered_map>

namespace VizoRuze {

// One live query as the service pushed it: the frame's id, the data-server operation and every
// text attribute of the "attrs" object.
class LQARequest
{
public:
    using AttributeMap = std::unordered_map<TString, TString>;

    LQARequest(const TString &id, boost::json::object attributes, uint32_t frameSize);
    virtual ~LQARequest();

    const TString &GetId() const { return m_id; }
    AttributeMap &GetAttributes() { return m_attributes; }
    const AttributeMap &GetAttributes() const { return m_attributes; }
    const TString &GetDispatchAction() const { return m_dispatchAction; }
    bool IsValid() const { return m_valid; }
    uint32_t GetFrameSize() const { return m_frameSize; }

private:
    void Parse(const boost::json::object &attributes);

    TString m_id;
    AttributeMap m_attributes;
    TString m_dispatchAction;
    bool m_valid = false;
    uint32_t m_frameSize;
};

} // namespace VizoRuze
