#pragma once

#include "sync/core/Time.h"

#include <memory>
#include <optional>

class QTimer;

namespace VizoRuze {

class TSingleApplication;

// The tray program's periodic restart: a repeating timer whose 1000th timeout falls one restart
// interval after the start; then a task on a thread of its own takes the data source refresh lock
// (waiting for a running refresh), keeps it so that no refresh starts in this process any more,
// and restarts the program. A restart that could not start the new instance releases the lock and
// lets the next interval try again.
class PeriodicRestart
{
public:
    static constexpr int kTimeoutsPerRestart = 1000;

    explicit PeriodicRestart(TSingleApplication &application);
    ~PeriodicRestart();
    PeriodicRestart(const PeriodicRestart &) = delete;
    PeriodicRestart &operator=(const PeriodicRestart &) = delete;

    // The timer's interval in milliseconds, equal to the restart interval in seconds: the option
    // "Interval" when it was given, else the configured interval in whole seconds. None when the
    // configured interval is unbounded (any special value) and the option was not given.
    static std::optional<int> GetTimerInterval(bool optionGiven, int optionSeconds, const Duration &configured);

    // Starts the repeating timer for the application's option and the configured interval, or
    // leaves it stopped when there is none; the count of timeouts starts at 0.
    void StartTimer(QTimer &timer, const Duration &configured);

    // One timeout of the timer; on the main thread.
    void OnTimeout();

    int GetTimeouts() const { return m_timeouts; }
    bool IsTaskStarted() const;

    // Test seam: restarts nothing any more and lets go of the refresh lock a task keeps, so that a
    // test that failed with a second task waiting for that lock still ends (its thread returns).
    void ReleaseForTesting();

private:
    struct Shared;
    static void RunTask(const std::shared_ptr<Shared> &shared);

    int m_timeouts = 0;
    // Shared with the restart task, which may still wait for the refresh lock when this goes.
    std::shared_ptr<Shared> m_shared;
};

} // namespace VizoRuze
