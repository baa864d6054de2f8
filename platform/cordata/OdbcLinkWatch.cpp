/*
 * Finds the socket behind a database link by its traffic and ends the link when it stays silent
 * while the server is idle. FindByProbe compares received byte counts around a query and keeps the
 * matching socket as descriptor plus inode, because a descriptor number can be reused for
 * something else. A Scope around a driver call enters the watch with one process-wide thread,
 * which polls the counters, runs the server check for quiet links and calls End. The watcher's
 * mutex guards its map and the watches' progress marks, but is not held during the server check.
 */
#include "platform/cordata/OdbcLinkWatch.h"

#include "platform/corcore/LogImpl.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kPollInterval{250};

std::optional<unsigned long> SocketInode(int descriptor)
{
    struct stat status
    { };
    if (::fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode))
        return std::nullopt;
    return static_cast<unsigned long>(status.st_ino);
}

// Local stream sockets are excluded by address family: TCP_INFO is read later, and only TCP over
// IPv4 or IPv6 answers it.
bool IsTcp(int descriptor)
{
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage address{};
    socklen_t addressLength = sizeof address;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &addressLength) != 0)
        return false;
    return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

// The open TCP sockets: descriptor by inode.
std::map<unsigned long, int> OpenTcpSockets()
{
    std::map<unsigned long, int> sockets;
    std::error_code error;
    // With the error code given, a directory that cannot be opened yields no entries, so
    // FindByProbe then finds no socket and returns null.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int descriptor = std::atoi(entry.path().filename().c_str());
        const std::optional<unsigned long> inode = SocketInode(descriptor);
        if (inode && IsTcp(descriptor))
            sockets.emplace(*inode, descriptor);
    }
    return sockets;
}

std::optional<unsigned long long> ReceivedBy(int descriptor)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    // The kernel writes only as much of tcp_info as it knows and returns that length, so the field
    // counts only when the length reaches its end.
    if (::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return std::nullopt;
    return info.tcpi_bytes_received;
}

} // namespace

// One thread follows every link whose statement is in the driver.
class OdbcLinkWatcher
{
public:
    static OdbcLinkWatcher &Get()
    {
        // Never destroyed: a watch may end after static destruction began.
        static OdbcLinkWatcher *watcher = new OdbcLinkWatcher;
        return *watcher;
    }

    void Add(const std::shared_ptr<OdbcLinkWatch> &watch)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Scopes on one watch may overlap: two Adds make the count 2, and the first Remove leaves
        // it at 1, still watched. Only the first Add resets the progress marks, so idle time
        // between statements is not held against the link.
        if (m_active[watch.get()].count++ == 0) {
            m_active[watch.get()].watch = watch;
            watch->m_lastBytes = watch->BytesReceived().value_or(0);
            watch->m_lastProgress = std::chrono::steady_clock::now();
        }
        // Started with the first watch and never joined, as Run does not return.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }

    void Remove(OdbcLinkWatch *watch)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_active.find(watch);
        if (found != m_active.end() && --found->second.count == 0)
            m_active.erase(found);
    }

private:
    struct Active
    {
        std::shared_ptr<OdbcLinkWatch> watch;
        int count = 0;
    };

    OdbcLinkWatcher() = default;

    [[noreturn]] void Run()
    {
        for (;;) {
            std::this_thread::sleep_for(kPollInterval);
            for (const std::shared_ptr<OdbcLinkWatch> &watch : Quiet())
                Check(watch);
        }
    }

    // The watches whose link received nothing for their stall time.
    std::vector<std::shared_ptr<OdbcLinkWatch>> Quiet()
    {
        // Shared pointers are handed out so that Check can work after the lock is released: a slow
        // check then blocks neither Add nor Remove, and the watch lives on even if its last Scope
        // ends meanwhile.
        std::vector<std::shared_ptr<OdbcLinkWatch>> quiet;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        for (auto &[key, active] : m_active) {
            OdbcLinkWatch &watch = *active.watch;
            const std::optional<unsigned long long> bytes = watch.BytesReceived();
            if (!bytes || watch.m_stalled.load() || !watch.m_check)
                continue;
            if (*bytes != watch.m_lastBytes) {
                watch.m_lastBytes = *bytes;
                watch.m_lastProgress = now;
            } else if (now - watch.m_lastProgress >= std::chrono::seconds(watch.m_stallSeconds)) {
                quiet.push_back(active.watch);
            }
        }
        return quiet;
    }

    void Check(const std::shared_ptr<OdbcLinkWatch> &watch)
    {
        // Stays false when the check throws, so a failed check counts as a server that is not
        // working.
        bool working = false;
        try {
            working = (*watch->m_check)();
        } catch (...) {
            // A server that cannot be asked within the stall time cannot be waited for either.
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (working) {
            // The stall time starts over, so a long query is asked about once per stall time, not
            // at each poll.
            watch->m_lastProgress = std::chrono::steady_clock::now();
            return;
        }
        // The check may have ended the server's session: the link is done with either way.
        watch->End();
    }

    std::mutex m_mutex;
    std::map<OdbcLinkWatch *, Active> m_active;
    std::thread m_thread;
};

std::shared_ptr<OdbcLinkWatch> OdbcLinkWatch::FindByProbe(
    const std::function<void()> &probe, unsigned long long minimumBytes, int stallSeconds)
{
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // Only sockets open before the probe are candidates. With minimumBytes 1000, a socket that
        // stood at 5000 must reach 6000 to match.
        std::map<unsigned long, std::pair<int, unsigned long long>> before;
        for (const auto &[inode, descriptor] : OpenTcpSockets())
            before[inode] = {descriptor, ReceivedBy(descriptor).value_or(0)};
        probe();
        std::optional<std::pair<unsigned long, int>> found;
        bool ambiguous = false;
        for (const auto &[inode, socket] : before) {
            const std::optional<unsigned long long> bytes = ReceivedBy(socket.first);
            // The inode is compared again because the probe may have closed a socket and its
            // number may now belong to another.
            if (SocketInode(socket.first) != inode || !bytes || *bytes < socket.second + minimumBytes)
                continue;
            ambiguous = ambiguous || found.has_value();
            found = std::make_pair(inode, socket.first);
        }
        if (found && !ambiguous)
            return std::make_shared<OdbcLinkWatch>(found->second, found->first, stallSeconds);
    }
    return nullptr;
}

OdbcLinkWatch::OdbcLinkWatch(int socket, unsigned long inode, int stallSeconds)
    : m_socket(socket), m_inode(inode), m_stallSeconds(stallSeconds)
{ }

OdbcLinkWatch::~OdbcLinkWatch() = default;

void OdbcLinkWatch::SetServerCheck(ServerCheck check)
{
    // An empty function is stored as a null pointer, which is what Quiet tests to leave a watch
    // without a check alone.
    m_check = check ? std::make_shared<const ServerCheck>(std::move(check)) : nullptr;
}

std::optional<unsigned long long> OdbcLinkWatch::BytesReceived() const
{
    if (SocketInode(m_socket) != m_inode)
        return std::nullopt;
    return ReceivedBy(m_socket);
}

void OdbcLinkWatch::End()
{
    if (SocketInode(m_socket) != m_inode)
        return;
    // Set before the shutdown: the driver's read fails as soon as the socket is down, and
    // OdbcStatement::Check must then already see Stalled to report the stall.
    m_stalled.store(true);
    LogMessage(TLog::Warning,
        TString(u"Nothing came over the database link for ") + TString::number(m_stallSeconds) +
            u" s and the server was not working on the statement: the link is ended.");
    ::shutdown(m_socket, SHUT_RDWR);
}

// A null watch is accepted and makes the scope do nothing, so callers need not test whether the
// link has one.
OdbcLinkWatch::Scope::Scope(std::shared_ptr<OdbcLinkWatch> watch) : m_watch(std::move(watch))
{
    if (m_watch)
        OdbcLinkWatcher::Get().Add(m_watch);
}

OdbcLinkWatch::Scope::~Scope()
{
    if (m_watch)
        OdbcLinkWatcher::Get().Remove(m_watch.get());
}
