/*
 * Drains the live-query queue on the base class's worker. A single Monitor call loops over pop and
 * process until Stop, so the base interval matters only when an exception has ended that loop
 * early.
 */
#include "sync/monitors/LQAMonitor.h"

#include "sync/livequery/ILQADataServerProxy.h"
#include "sync/livequery/LQARequest.h"
#include "sync/livequery/LQARequestDispatcher.h"
#include "sync/livequery/LQARequestQueue.h"

namespace VizoRuze {

LQAMonitor::LQAMonitor(const std::shared_ptr<LQARequestDispatcher> &dispatcher,
    std::shared_ptr<ILQADataServerProxy> proxy, std::shared_ptr<DataSyncNotificationManager> notificationManager,
    Interval idleWait)
    : DataSyncMonitor(Interval(1000), std::move(notificationManager))
    , m_proxy(std::move(proxy))
    , m_requestQueue(dispatcher->GetRequestQueue())
    , m_idleWait(idleWait)
{ }

LQAMonitor::~LQAMonitor()
{
    // Joins the worker first, so that it is no longer processing a request when the proxy shuts
    // down.
    Stop();
    m_proxy->Shutdown();
}

void LQAMonitor::Monitor()
{
    m_proxy->InitializeWorkerThread();
    TString response;
    TString resultId;
    while (m_running) {
        std::shared_ptr<LQARequest> request = m_requestQueue->Pop();
        if (!request) {
            // The flag is checked again after each wait.
            m_requestQueue->WaitForRequest(m_idleWait, m_running);
            continue;
        }
        m_proxy->ProcessRequest(request, response, resultId);
    }
}

void LQAMonitor::OnStopping()
{
    m_requestQueue->Wake();
}

} // namespace VizoRuze
