// A process of another user at one of the tray's local sockets: run as root, it drops to the user
// nobody (65534), keeping CAP_DAC_OVERRIDE when its second argument is 1, connects to the socket
// named by its first argument and sends a URL. With a third argument "listen" it serves that socket
// instead: it accepts one connection, sends it a frame and keeps it until the other end closes.
// Exit 0: connected (or served); 2: could not connect (or listen); 1: could not become the other
// user. It dies with the test that started it.
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

constexpr uid_t kOtherUser = 65534;

bool KeepOnlyDacOverride(bool keep)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (keep) {
        data[0].effective = 1u << CAP_DAC_OVERRIDE;
        data[0].permitted = 1u << CAP_DAC_OVERRIDE;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 1;
    const bool serve = argc == 4 && std::strcmp(argv[3], "listen") == 0;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const bool keep = std::strcmp(argv[2], "1") == 0;
    if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
        return 1;
    if (!KeepOnlyDacOverride(keep) || ::geteuid() != kOtherUser)
        return 1;
    int connection = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof(address.sun_path) - 1);
    if (serve) {
        ::unlink(argv[1]);
        if (::bind(connection, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 ||
            ::listen(connection, 1) != 0)
            return 2;
        const int accepted = ::accept(connection, nullptr, nullptr);
        ::close(connection);
        if (accepted < 0)
            return 2;
        connection = accepted;
    } else if (::connect(connection, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        return 2;
    }
    // "URL=intruder" as the single-instance message.
    const std::u16string text = u"URL=intruder";
    std::string frame = {0, 0, 0, static_cast<char>(text.size() * 2)};
    for (const char16_t unit : text) {
        frame.push_back(static_cast<char>(unit >> 8));
        frame.push_back(static_cast<char>(unit & 0xFF));
    }
    // Either end may drop the connection before the frame goes out: a tray end drops a peer of
    // another user as soon as it has accepted it, so a failed send is no failure to connect.
    ::send(connection, frame.data(), frame.size(), MSG_NOSIGNAL);
    char byte = 0;
    // The other end drops the connection unread.
    while (::recv(connection, &byte, 1, 0) > 0) { }
    ::close(connection);
    return 0;
}
