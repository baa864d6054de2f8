#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Bounds a driver call on a link that no longer carries its answer. Neither psqlodbc nor a middle
// box that holds a dead connection ends such a read (the box answers keep-alives; psqlodbc has no
// read time-out), and a read time-out alone would also cut a healthy long query, whose server
// sends nothing while it works. So while a statement runs in the driver, the watch follows the
// bytes the link's socket receives (TCP_INFO); when none came for the stall time it asks the
// server, on a link of its own, whether the statement's session is still working (the check).
// When it is not (it waits to send, or has finished and waits for the client), or cannot be
// asked, the watch shuts the socket down: the driver's read ends as a link failure, which the
// statement reports as the stall.
class OdbcLinkWatch
{
public:
    // True when the server still works on the statement: the link is sound and the wait goes on.
    // When it is not, the check may end the statement's session on the server, as the link ends.
    using ServerCheck = std::function<bool()>;

    // The watch of the link's socket, found as the one TCP socket of the process that received at
    // least minimumBytes while the probe (a query whose answer is that long) ran on the link. Empty
    // when none or more than one did (another link received as much meanwhile), after three tries.
    static std::shared_ptr<OdbcLinkWatch> FindByProbe(
        const std::function<void()> &probe, unsigned long long minimumBytes, int stallSeconds);

    ~OdbcLinkWatch();
    OdbcLinkWatch(const OdbcLinkWatch &) = delete;
    OdbcLinkWatch &operator=(const OdbcLinkWatch &) = delete;

    // Without a check the link is not watched: a quiet link cannot be told from a working server.
    void SetServerCheck(ServerCheck check);
    int StallSeconds() const { return m_stallSeconds; }
    // The watch ended the link.
    bool Stalled() const { return m_stalled.load(); }

    // Watches the link from construction to destruction (a driver call).
    class Scope
    {
    public:
        explicit Scope(std::shared_ptr<OdbcLinkWatch> watch);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::shared_ptr<OdbcLinkWatch> m_watch;
    };

    OdbcLinkWatch(int socket, unsigned long inode, int stallSeconds);

private:
    friend class OdbcLinkWatcher;

    // Bytes the socket has received; empty when the descriptor is no longer the link's socket.
    std::optional<unsigned long long> BytesReceived() const;
    // Shuts the link's socket down, if the descriptor still is it.
    void End();

    const int m_socket;
    const unsigned long m_inode;
    const int m_stallSeconds;
    std::shared_ptr<const ServerCheck> m_check;
    std::atomic<bool> m_stalled{false};
    // Guarded by the watcher's lock.
    unsigned long long m_lastBytes = 0;
    std::chrono::steady_clock::time_point m_lastProgress;
};
