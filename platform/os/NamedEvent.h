#pragma once

#include "platform/corsys/TPath.h"
#include "platform/corsys/TString.h"

#include <memory>
#include <string>

namespace Os {

// A named automatic-reset event shared by the processes of one user, as the client expects of
// Windows' named events.
//
// Every name has its own folder inside a per-user folder of mode 0700, named by a hash of the name
// (socket paths are limited to 108 bytes; installation paths are long). Each open handle holds a
// locked marker file there, so an event exists while some handle has it open. A waiter listens on
// a UNIX-domain socket of its own in that folder; a set connects to one waiter after the other
// until one acknowledges, or leaves a "signaled" file that the next wait consumes. So one set
// releases one waiter, and a set made while nobody waits is kept. Both sides check that the peer
// runs as the same user. Sockets and markers left by a crashed process are recognised (nobody
// answers or holds the lock) and removed.
class NamedEvent
{
public:
    enum class WaitResult { Signaled, Woken, Failed };

    // Creates the event, or opens it when another handle has it already; it is not set. Null with the
    // last error set when the per-user folder cannot be made safe.
    static std::unique_ptr<NamedEvent> Create(const TString &name);
    // Opens an event that some handle has open; null with the last error ENOENT when none has.
    static std::unique_ptr<NamedEvent> Open(const TString &name);
    ~NamedEvent();
    NamedEvent(const NamedEvent &) = delete;
    NamedEvent &operator=(const NamedEvent &) = delete;

    // Releases one waiter (of any handle); with nobody waiting the event stays set for the next wait.
    bool Set();
    // Waits without a time limit until the event is set, consuming the set, or until Wake.
    WaitResult Wait();
    // Ends this handle's wait (or makes its next wait return at once) without touching the event, so
    // that a waiter of another process is never released by it.
    bool Wake();

    // The per-user folder ($CORSYNC_EVENT_DIR, else $XDG_RUNTIME_DIR/corvane-events, else
    // /tmp/corvane-events-<uid>) and the event's folder inside it.
    static std::string GetBaseFolder();
    static std::string GetEventFolder(const TString &name);

private:
    NamedEvent(std::string folder, std::string markerPath, int markerFile);

    std::string m_folder;
    std::string m_markerPath;
    int m_markerFile = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
};

} // namespace Os
