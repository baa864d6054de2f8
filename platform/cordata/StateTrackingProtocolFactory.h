#pragma once

class SessionContext;

// The desktop's tracking of protocol states for its user interface. Nothing on this system shows
// those states, so setting a session up only records the call.
class StateTrackingProtocolFactory
{
public:
    static void SetupSessionContext(SessionContext &session);
};
