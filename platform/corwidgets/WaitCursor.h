#pragma once

// The busy cursor over the whole application for as long as the object lives, where the user waits
// for a call on the GUI thread. Nested objects stack: the cursor comes back with the last one.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
