/*
 * Keeps the push script, the connections, the recorded frames and the count of openings behind one
 * mutex, so the server thread and the test can both use them. A session copies the script, adds
 * itself once accepted, records what it reads and is swept out when it ends, while the test waits
 * for the counts to rise. Connections are held weakly, so the list does not keep any of them
 * alive.
 */
#include "tools/hosted-standin/PushChannel.h"

#include <algorithm>

namespace CorStandin {

void PushHub::SetScript(PushScript script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = std::move(script);
}

PushScript PushHub::Script() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script;
}

void PushHub::AddConnection(const std::shared_ptr<PushConnection> &connection)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.push_back(connection);
        ++m_openings;
    }
    // Waiters for frames and for openings share this variable, so waking just one could pick the
    // wrong one.
    m_changed.notify_all();
}

void PushHub::RemoveConnection(const PushConnection *connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                            [connection](const std::weak_ptr<PushConnection> &held) {
                                // A session calling this from its destructor has already expired
                                // here, so the first test drops it, along with other expired
                                // entries.
                                const auto live = held.lock();
                                return !live || live.get() == connection;
                            }),
        m_connections.end());
}

void PushHub::Record(PushFrame frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(std::move(frame));
    }
    m_changed.notify_all();
}

// Locks only while copying, so Send, Close and Abort run without the mutex, and the returned
// pointers keep their targets alive through the loop.
std::vector<std::shared_ptr<PushConnection>> PushHub::LiveConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<PushConnection>> live;
    for (const auto &held : m_connections) {
        if (auto connection = held.lock())
            live.push_back(std::move(connection));
    }
    return live;
}

void PushHub::SendToAll(const std::string &payload, bool binary)
{
    for (const auto &connection : LiveConnections())
        connection->Send(payload, binary);
}

void PushHub::CloseAll(std::uint16_t code, const std::string &reason)
{
    for (const auto &connection : LiveConnections())
        connection->Close(code, reason);
}

void PushHub::AbortAll()
{
    for (const auto &connection : LiveConnections())
        connection->Abort();
}

std::vector<PushFrame> PushHub::Frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

// The count is a total, not an increase: with 2 frames recorded, waiting for 3 waits for the next
// one. False means the time ran out first.
bool PushHub::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_frames.size() >= count; });
}

std::size_t PushHub::Openings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openings;
}

bool PushHub::WaitForOpenings(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_openings >= count; });
}

std::size_t PushHub::OpenConnectionCount() const
{
    return LiveConnections().size();
}

} // namespace CorStandin
