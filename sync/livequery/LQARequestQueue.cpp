/*
 * Hands requests between threads through a mutex-guarded deque: Push appends and signals, Pop
 * takes the oldest or returns null, and WaitForRequest sleeps until Push or Wake signals it or its
 * time is up.
 */
#include "sync/livequery/LQARequestQueue.h"

#include "sync/livequery/LQARequest.h"

namespace VizoRuze {

LQARequestQueue::LQARequestQueue() = default;
LQARequestQueue::~LQARequestQueue() = default;

void LQARequestQueue::Push(std::shared_ptr<LQARequest> request)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    // Notified after the lock is released, so a woken waiter need not block on the mutex at once.
    m_changed.notify_all();
}

std::shared_ptr<LQARequest> LQARequestQueue::Pop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_requests.empty())
        return nullptr;
    std::shared_ptr<LQARequest> request = std::move(m_requests.front());
    m_requests.pop_front();
    return request;
}

void LQARequestQueue::WaitForRequest(std::chrono::milliseconds wait, const std::atomic<bool> &running)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, wait, [&] { return !m_requests.empty() || !running.load(); });
}

void LQARequestQueue::Wake()
{
    // Taking the lock orders this after a waiter's check of running.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    m_changed.notify_all();
}

} // namespace VizoRuze
