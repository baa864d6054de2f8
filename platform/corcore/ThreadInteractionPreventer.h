#pragma once

// While one is held on a thread, nothing on that thread may ask the user anything (a dialog, a
// prompt): work that runs unattended holds one, and code that would show a dialog checks
// IsInteractionPrevented and fails instead. Guards nest.
class ThreadInteractionPreventer
{
public:
    ThreadInteractionPreventer();
    ~ThreadInteractionPreventer();
    ThreadInteractionPreventer(const ThreadInteractionPreventer &) = delete;
    ThreadInteractionPreventer &operator=(const ThreadInteractionPreventer &) = delete;

    static bool IsInteractionPrevented();
};
