#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace TaskTest {

// A one-way gate: threads wait until a test opens it.
class Gate
{
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait(lock, [this] { return m_open; });
    }
    // For a task that must end by itself even when a failing test never opens the gate.
    void WaitAtMost(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_opened.wait_for(lock, bound, [this] { return m_open; });
    }
    bool IsOpen() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_open;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Waits for a state another thread brings about; false when it did not come within the limit,
// which only a broken build reaches.
template<typename Condition>
bool WaitUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace TaskTest
