#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace CorStandin {

class ServiceModel;

// How the push channel at "/ws/push" behaves for the connections opened after it is set.
struct PushScript
{
    std::optional<unsigned> refuseStatus; // answer the opening with this HTTP status
    bool refuseSilently = false; // read the opening and never answer it
    std::chrono::milliseconds pingInterval{0}; // 0: no pings
    bool halfOpen = false; // after the opening nothing is read or sent; the socket stays open
    bool answerConnect = true; // CONNECTED (or ERROR) for a CONNECT frame
    std::string connectedResponseTo; // when set, CONNECTED answers this id instead of the CONNECT's
};

// One frame the client sent.
struct PushFrame
{
    std::uint64_t connectionId = 0;
    bool binary = false;
    std::string payload;
};

// What a live push connection lets the test do; every call is carried to the server thread.
class PushConnection
{
public:
    virtual ~PushConnection() = default;
    virtual void Send(std::string payload, bool binary) = 0;
    virtual void Close(std::uint16_t code, std::string reason) = 0;
    virtual void Abort() = 0;
};

// The push side's state, shared by the server thread and the test.
class PushHub
{
public:
    explicit PushHub(ServiceModel &model) : m_model(model) { }

    void SetScript(PushScript script);
    PushScript Script() const;
    ServiceModel &Model() { return m_model; }

    void AddConnection(const std::shared_ptr<PushConnection> &connection);
    void RemoveConnection(const PushConnection *connection);
    void Record(PushFrame frame);

    // To every open connection.
    void SendToAll(const std::string &payload, bool binary);
    void CloseAll(std::uint16_t code, const std::string &reason);
    void AbortAll();

    std::vector<PushFrame> Frames() const;
    bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    // Openings accepted as WebSocket connections so far.
    std::size_t Openings() const;
    bool WaitForOpenings(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t OpenConnectionCount() const;

private:
    std::vector<std::shared_ptr<PushConnection>> LiveConnections() const;

    ServiceModel &m_model;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    PushScript m_script;
    std::vector<std::weak_ptr<PushConnection>> m_connections;
    std::vector<PushFrame> m_frames;
    std::size_t m_openings = 0;
};

} // namespace CorStandin
