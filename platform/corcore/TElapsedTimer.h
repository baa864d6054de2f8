#pragma once

#include <chrono>

// Measures the time since it was made (or restarted) on the monotonic clock, so a change of the
// wall clock never gives a negative or huge duration.
class TElapsedTimer
{
public:
    TElapsedTimer() : m_start(std::chrono::steady_clock::now()) { }

    void Restart() { m_start = std::chrono::steady_clock::now(); }
    double GetElapsedSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};
