#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace CorTest {

// Runs the calling thread's Qt events until the condition holds; false when the time ran out.
inline bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace CorTest
