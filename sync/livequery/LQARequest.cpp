#include "sync/livequery/LQARequest.h"

#include "sync/core/JsonHelper.h"
#include "sync/core/Logger.h"
#include "sync/core/TextHelpers.h"
#include "sync/livequery/LiveQueryAttributes.h"

#include "platform/corsys/TFormatString.h"

namespace VizoRuze {

LQARequest::LQARequest(const TString &id, boost::json::object attributes, uint32_t frameSize)
    : m_id(id), m_frameSize(frameSize)
{
    Parse(attributes);
}

LQARequest::~LQARequest() = default;

void LQARequest::Parse(const boost::json::object &attributes)
{
    m_valid = false;
    if (!JsonHelper::TryGetString(attributes, LiveQueryAttributes::kDispatchAction, m_dispatchAction)) {
        Logger::LogError(TString(u"LQS request is missing dispatch-action"));
        return;
    }
    Logger::LogInfo(TFormatString(TString(u"LQSRequest: Processing request: %1")).arg(QuotedForLog(m_dispatchAction)));
    for (const auto &member : attributes) {
        if (!member.value().is_string())
            continue;
        const boost::json::string &text = member.value().get_string();
        m_attributes[TString::fromUtf8(member.key())] = TString::fromUtf8(std::string_view(text.data(), text.size()));
    }
    // A pushed path would make the data server open any local file; the inline form of a
    // definition needs the key present and empty, and only the proxy sets a path of its own.
    const auto dataSource = m_attributes.find(LiveQueryAttributes::kDataSource);
    if (dataSource != m_attributes.end())
        dataSource->second.clear();
    m_valid = true;
}

} // namespace VizoRuze
