#pragma once

#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/SessionContext.h"

#include <atomic>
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

// A task that cannot poll its token: it blocks until its Cancel answers Broken (a break that ends
// the running call) or the test lets it go, and records each Cancel with the session context it
// ran in.
class BlockingTask : public IAsyncTask
{
public:
    explicit BlockingTask(TaskCancelResult answer) : m_answer(answer) { }

    Gate started;
    Gate release;
    Gate finished;
    std::atomic<int> cancels{0};
    RefCntPtr<SessionContext> cancelContext;

    void Execute() override { ExecuteImpl(); }
    TaskCancelResult Cancel() override
    {
        cancelContext = SessionContext::HasSessionContext() ? SessionContext::GetCurrent() : nullptr;
        ++cancels;
        if (m_answer == TaskCancelResult::Broken)
            release.Open();
        return m_answer;
    }
    bool ShouldOrphanOnCancel() const override { return false; }
    void CheckExceptions() override { }
    TString GetTaskName() const override { return TString(u"BlockingTask"); }

protected:
    void ExecuteImpl() override
    {
        started.Open();
        release.WaitAtMost(std::chrono::seconds(30));
        finished.Open();
    }

private:
    TaskCancelResult m_answer;
};

} // namespace TaskTest
