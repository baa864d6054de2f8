#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

namespace CorTest {

// Runs a call while a FIFO stands at the path. A call that opens it without O_NONBLOCK waits in
// open for a writer: after the grace time the FIFO is opened for writing so that the call ends, and
// false is returned. True when the call ended by itself.
template<typename Call>
bool EndsDespiteAFifo(const std::filesystem::path &path, Call call)
{
    std::filesystem::remove(path);
    if (::mkfifo(path.c_str(), 0600) != 0)
        return false;
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    result.wait();
    if (writer >= 0)
        ::close(writer);
    return false;
}

inline unsigned ModeOf(const std::filesystem::path &path)
{
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace CorTest
