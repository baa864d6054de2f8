/*
 * Records each routine that enters and answers with the failure a test has set for it, if there is
 * one. The calls, failures and observer sit in one process-wide state under one mutex. A test sets
 * failures first, runs the code, then reads GetCalls; Reset between tests keeps them apart.
 */
#include "platform/corcore/StandInCallLog.h"

#include "platform/corsys/CorvaneException.h"

#include <map>
#include <mutex>

namespace {

struct FailureEntry
{
    StandInCallLog::Failure failure = StandInCallLog::Failure::None;
    TString text;
};

struct CallLogState
{
    std::mutex mutex;
    std::vector<std::string> calls;
    std::map<std::string, FailureEntry> failures;
    StandInCallLog::EnterObserver observer;
};

// Created on first use, so routines may enter even during static initialization.
CallLogState &CallLog()
{
    static CallLogState state;
    return state;
}

} // namespace

StandInCallLog::Failure StandInCallLog::EnterWithFailure(const char *routine, TString *failureText)
{
    // Copies taken under the lock, used after it is released.
    FailureEntry entry;
    EnterObserver observer;
    {
        CallLogState &state = CallLog();
        std::lock_guard<std::mutex> lock(state.mutex);
        // Recorded before the failure is looked at, so failing calls are listed too.
        state.calls.emplace_back(routine);
        observer = state.observer;
        const auto found = state.failures.find(routine);
        if (found != state.failures.end())
            entry = found->second;
    }
    // The mutex is not recursive: an observer that calls GetCalls would deadlock if it ran under
    // the lock.
    if (observer)
        observer(routine);
    if (entry.failure == Failure::None)
        return Failure::None;
    if (entry.failure == Failure::Throw)
        throw CorvaneException(entry.text.empty() ? TString(routine) + u" failed." : entry.text);
    if (failureText)
        *failureText = entry.text;
    return entry.failure;
}

bool StandInCallLog::Enter(const char *routine)
{
    // Drops the failure text; a Throw failure still leaves as an exception.
    return EnterWithFailure(routine, nullptr) == Failure::None;
}

void StandInCallLog::SetFailure(const std::string &routine, Failure failure, const TString &failureText)
{
    CallLogState &state = CallLog();
    std::lock_guard<std::mutex> lock(state.mutex);
    // None removes the entry, so the routine succeeds again.
    if (failure == Failure::None) {
        state.failures.erase(routine);
        return;
    }
    state.failures[routine] = FailureEntry{failure, failureText};
}

void StandInCallLog::SetEnterObserverForTesting(EnterObserver observer)
{
    CallLogState &state = CallLog();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.observer = std::move(observer);
}

std::vector<std::string> StandInCallLog::GetCalls()
{
    CallLogState &state = CallLog();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.calls;
}

void StandInCallLog::Reset()
{
    CallLogState &state = CallLog();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.clear();
    state.failures.clear();
}
