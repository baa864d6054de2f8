/*
 * Turns a pushed frame into a request and queues it, and gives the data-server proxy the interface
 * it answers through. The send methods and the definition lookup are empty defaults for a subclass
 * to override.
 */
#include "sync/livequery/LQARequestDispatcher.h"

#include "sync/core/Logger.h"
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestQueue.h"
#include "sync/livequery/RequestCapture.h"

#include "platform/corcore/AppConfig.h"

#include <boost/json/object.hpp>

namespace VizoRuze {

// The queue is always made, so Dispatch pushes without a null check. The capture stays null when
// the option is empty, and users of GetRequestCapture must test for that.
LQARequestDispatcher::LQARequestDispatcher() : m_requestQueue(std::make_shared<LQARequestQueue>())
{
    const TString captureName = AppConfig::GetInstance().GetAppOptions().GetOptionValue(TString(u"LQSCapture"));
    if (!captureName.isEmpty())
        m_requestCapture = std::make_shared<RequestCapture>(captureName);
}

LQARequestDispatcher::~LQARequestDispatcher() = default;

void LQARequestDispatcher::SendDispatchResponse(const TString & /*requestId*/, const TString & /*responseXml*/)
{ }

void LQARequestDispatcher::SendQueryResultData(
    const TString & /*requestId*/, const TString & /*responseXml*/, const std::vector<char> & /*resultBytes*/)
{ }

std::shared_ptr<DataSourceDefinition> LQARequestDispatcher::GetDataSourceDefinition(const TString & /*dataSourceUri*/)
{
    // The proxy treats null as a failed lookup and does not create the session.
    return nullptr;
}

bool LQARequestDispatcher::Dispatch(const TString &frameId, const boost::json::object & /*body*/,
    const boost::json::object &attributes, uint32_t frameSize)
{
    auto request = std::make_shared<LQARequest>(frameId, attributes, frameSize);
    if (!request->IsValid()) {
        Logger::LogError(TString(u"DataServerDispatch message is invalid"));
        return false;
    }
    // Ownership moves to the queue, so the request must not be used after this line.
    m_requestQueue->Push(std::move(request));
    return true;
}

} // namespace VizoRuze
