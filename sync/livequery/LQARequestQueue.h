#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace VizoRuze {

class LQARequest;

// Carries requests from the push channel's thread to the live-query worker, first in, first out.
// Pop never waits; a worker that found nothing waits on WaitForRequest, which Push ends at once.
class LQARequestQueue : public QObject
{
    Q_OBJECT

public:
    LQARequestQueue();
    ~LQARequestQueue() override;

    void Push(std::shared_ptr<LQARequest> request);
    std::shared_ptr<LQARequest> Pop();
    // Returns when a request is queued, running is false or the wait has passed, whichever is
    // first. running is read under the queue's lock, so a Wake after clearing it is never missed.
    void WaitForRequest(std::chrono::milliseconds wait, const std::atomic<bool> &running);
    // Ends every current wait, so a worker sees at once that it is to stop.
    void Wake();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<LQARequest>> m_requests;
};

} // namespace VizoRuze
