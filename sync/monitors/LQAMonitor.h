#pragma once

#include "sync/monitors/DataSyncMonitor.h"

namespace VizoRuze {

class ILQADataServerProxy;
class LQARequestDispatcher;
class LQARequestQueue;

// Works off the live-query requests that the push channel queues, one at a time in arrival order,
// through the data-server proxy. Between requests the worker waits on the queue, which a new
// request or Stop ends at once, so an idle monitor costs no processor.
class LQAMonitor : public DataSyncMonitor
{
public:
    static constexpr Interval kDefaultIdleWait{500};

    LQAMonitor(const std::shared_ptr<LQARequestDispatcher> &dispatcher, std::shared_ptr<ILQADataServerProxy> proxy,
        std::shared_ptr<DataSyncNotificationManager> notificationManager, Interval idleWait = kDefaultIdleWait);
    // Shuts the data server down, once: the engine stops and starts the monitor with its component
    // group, and a data server shut down at a stop would be gone for the next start.
    ~LQAMonitor() override;

protected:
    void Monitor() override;
    void OnStopping() override;

private:
    std::shared_ptr<ILQADataServerProxy> m_proxy;
    std::shared_ptr<LQARequestQueue> m_requestQueue;
    Interval m_idleWait;
};

} // namespace VizoRuze
