/*
 * Runs the callback on a second thread unless a cancel comes within the wait; the flag under the
 * mutex makes a cancel count even before that thread starts waiting.
 */
#include "tray/shell/QuitWatchdog.h"

#include <utility>

namespace VizoRuze {

QuitWatchdog::QuitWatchdog(std::chrono::milliseconds wait, std::function<void()> expired)
{
    m_thread = std::thread([this, wait, expired = std::move(expired)] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_cancelled.wait_for(lock, wait, [this] { return m_cancel; }))
            return;
        // Unlocked first, so that Cancel never blocks behind the running callback.
        lock.unlock();
        expired();
    });
}

QuitWatchdog::~QuitWatchdog()
{
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void QuitWatchdog::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancel = true;
    }
    m_cancelled.notify_all();
}

} // namespace VizoRuze
