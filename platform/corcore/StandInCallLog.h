#pragma once

#include "platform/corsys/TString.h"

#include <functional>
#include <string>
#include <vector>

// The record of calls into the platform routines that have no meaning on this system (geocoding,
// fault reporting, metrics, the static repository, connector environments, TLS engine choice). Each
// such routine enters here, so that tests see the order of the calls and can make one of them fail
// the way the real routine reports failure.
class StandInCallLog
{
public:
    enum class Failure {
        None,
        // The routine answers false (routines that report failure through their result).
        ReturnFalse,
        // The routine raises a CorvaneException with the failure text.
        Throw,
        // The routine reports the failure text through its error callback.
        Callback,
    };

    // Records the call; raises the CorvaneException when the routine is told to throw. Returns false
    // when it is told to fail any other way.
    static bool Enter(const char *routine);
    // As Enter, but gives the failure (other than Throw) and its text for the routine to report.
    static Failure EnterWithFailure(const char *routine, TString *failureText);

    static void SetFailure(const std::string &routine, Failure failure, const TString &failureText = TString());
    // Test seam: called with each routine as it is entered (outside the log's lock), so that a test
    // can see what else was set up by then. Reset keeps it.
    using EnterObserver = std::function<void(const std::string &routine)>;
    static void SetEnterObserverForTesting(EnterObserver observer);
    static std::vector<std::string> GetCalls();
    // Forgets the calls and every failure.
    static void Reset();
};
