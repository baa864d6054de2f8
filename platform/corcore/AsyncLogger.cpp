/*
 * Queues log events from any thread and lets one background thread write them to the channels in
 * batches. Log counts what enters the queue and Run counts what has been written, and Flush
 * compares the two.
 */
#include "platform/corcore/AsyncLogger.h"

#include "platform/corcore/TruncateFileChannel.h"

namespace TLog {

namespace {
std::mutex g_installedLoggerMutex;
std::shared_ptr<Logger> g_installedLogger;
} // namespace

std::shared_ptr<Logger> Logger::Get()
{
    // The caller shares ownership, so a logger replaced meanwhile stays alive until the caller
    // lets go.
    std::lock_guard<std::mutex> lock(g_installedLoggerMutex);
    return g_installedLogger;
}

void Logger::Install(std::shared_ptr<Logger> logger)
{
    std::lock_guard<std::mutex> lock(g_installedLoggerMutex);
    g_installedLogger = std::move(logger);
}

AsyncLogger::AsyncLogger(Severity minimalSeverity) : Logger(minimalSeverity), m_thread([this] { Run(); })
{ }

AsyncLogger::~AsyncLogger()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_one();
    // Run returns only once the queue is empty, so joining also waits for the remaining events.
    m_thread.join();
}

void AsyncLogger::AddChannel(std::shared_ptr<Channel> channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_channels.push_back(std::move(channel));
}

void AsyncLogger::Log(Severity severity, Event &&event)
{
    if (!Accepts(severity))
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(event));
        ++m_loggedCount;
    }
    m_queued.notify_one();
}

void AsyncLogger::Flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Events logged later do not lengthen the wait. A channel must not call this while writing:
    // the writer thread would wait for itself.
    const uint64_t target = m_loggedCount;
    m_written.wait(lock, [&] { return m_writtenCount >= target; });
}

void AsyncLogger::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [&] { return m_stopping || !m_events.empty(); });
        if (m_events.empty())
            return;
        std::deque<Event> batch;
        batch.swap(m_events);
        const std::vector<std::shared_ptr<Channel>> channels = m_channels;
        lock.unlock();
        for (const Event &event : batch) {
            for (const auto &channel : channels)
                channel->Write(event);
        }
        for (const auto &channel : channels)
            channel->Flush();
        lock.lock();
        // Counted after the channels are flushed, so Flush cannot return earlier.
        m_writtenCount += batch.size();
        m_written.notify_all();
    }
}

} // namespace TLog
