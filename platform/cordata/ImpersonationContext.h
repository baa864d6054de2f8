#pragma once

#include "platform/corsys/TString.h"

#include <vector>

// Runs the calling thread as another user (a Kerberos sign-in on behalf of the data's viewer) for
// the context's lifetime. This system cannot take on another user's Kerberos identity, so a
// context is refused: its constructor logs the refusal and throws a DataSourceException (type 10),
// and nothing runs under a wrong identity. Tests record what was asked, and may let contexts
// stand in order to see what runs inside one.
class ImpersonationContext
{
public:
    explicit ImpersonationContext(const TString &user);
    ~ImpersonationContext();
    ImpersonationContext(const ImpersonationContext &) = delete;
    ImpersonationContext &operator=(const ImpersonationContext &) = delete;

    // One step of a recording: a context begun for a user (refused or not), or one ended.
    struct Event
    {
        enum class Kind { Begin, End } kind;
        TString user;
        bool refused = false;
    };

    // Only for tests: starts a fresh recording; with standInForTesting, contexts are not refused
    // (they change nothing) so that a test sees what runs inside one.
    static void StartRecordingForTesting(bool standInForTesting = false);
    // Ends the recording and returns its events in order.
    static std::vector<Event> StopRecordingForTesting();

private:
    TString m_user;
};
