#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace VizoRuze {

// A timed wait on a thread of its own: the quit it guards blocks the GUI thread, where a timer
// would never fire. Expired runs on the watchdog's thread unless Cancel came first.
class QuitWatchdog
{
public:
    QuitWatchdog(std::chrono::milliseconds wait, std::function<void()> expired);
    // Cancels and joins.
    ~QuitWatchdog();
    QuitWatchdog(const QuitWatchdog &) = delete;
    QuitWatchdog &operator=(const QuitWatchdog &) = delete;

    // Returns at once; the destructor waits for an expiry that already began.
    void Cancel();

private:
    std::mutex m_mutex;
    std::condition_variable m_cancelled;
    bool m_cancel = false;
    std::thread m_thread;
};

} // namespace VizoRuze
