#pragma once

#include "platform/corcore/LogImpl.h"
#include "platform/corcore/TLogEvent.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TLog {

class Channel;

// How a text becomes a member value of a structured log object.
struct Literal
{
    static TString String(const TString &text) { return text; }
};

// A structured logger: events at or above its minimal severity go to every channel.
class Logger
{
public:
    explicit Logger(Severity minimalSeverity) : m_minimalSeverity(minimalSeverity) { }
    virtual ~Logger() = default;
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    virtual void AddChannel(std::shared_ptr<Channel> channel) = 0;
    virtual void Log(Severity severity, Event &&event) = 0;
    // Returns once every event logged before the call is written.
    virtual void Flush() = 0;

    Severity GetMinimalSeverity() const { return m_minimalSeverity; }
    void SetMinimalSeverity(Severity severity) { m_minimalSeverity = severity; }
    bool Accepts(Severity severity) const { return severity >= m_minimalSeverity; }

    // The process's structured logger; null until one is installed (nothing is then logged).
    static std::shared_ptr<Logger> Get();
    // Replaces the process's logger; an empty pointer removes it.
    static void Install(std::shared_ptr<Logger> logger);

private:
    Severity m_minimalSeverity;
};

// Events are queued by the caller and written by one thread of the logger's own, in the order
// they were logged, so a caller never waits for the file. Destruction writes what is queued.
class AsyncLogger : public Logger
{
public:
    explicit AsyncLogger(Severity minimalSeverity);
    ~AsyncLogger() override;

    void AddChannel(std::shared_ptr<Channel> channel) override;
    void Log(Severity severity, Event &&event) override;
    void Flush() override;

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_written;
    std::deque<Event> m_events;
    std::vector<std::shared_ptr<Channel>> m_channels;
    uint64_t m_loggedCount = 0;
    uint64_t m_writtenCount = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace TLog
