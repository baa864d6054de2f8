#pragma once

#include "platform/corsys/TString.h"

#include <boost/json/fwd.hpp>

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

namespace VizoRuze {

class DataSourceDefinition;
class LQARequestQueue;
class RequestCapture;

// The live-query side's view of the push channel: it queues each dispatched request, and the
// data-server proxy answers through it. The base answers nothing and supplies no definitions.
class LQARequestDispatcher : public QObject
{
    Q_OBJECT

public:
    // Capture is on when the option "LQSCapture" is set; a capture that cannot be made raises.
    LQARequestDispatcher();
    ~LQARequestDispatcher() override;

    virtual void SendDispatchResponse(const TString &requestId, const TString &responseXml);
    virtual void SendQueryResultData(
        const TString &requestId, const TString &responseXml, const std::vector<char> &resultBytes);
    virtual std::shared_ptr<DataSourceDefinition> GetDataSourceDefinition(const TString &dataSourceUri);

    // Queues a request made from the "attrs" object; false, with nothing queued, for one without
    // "dispatch-action". The body is read by the caller only.
    bool Dispatch(const TString &frameId, const boost::json::object &body, const boost::json::object &attributes,
        uint32_t frameSize);

    std::shared_ptr<LQARequestQueue> GetRequestQueue() const { return m_requestQueue; }
    std::shared_ptr<RequestCapture> GetRequestCapture() const { return m_requestCapture; }

private:
    std::shared_ptr<RequestCapture> m_requestCapture;
    std::shared_ptr<LQARequestQueue> m_requestQueue;
};

} // namespace VizoRuze
