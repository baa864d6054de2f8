#pragma once

#include "platform/corsys/TPath.h"

#include <mutex>
#include <optional>

// The platform's process configuration. Folders that tests must control are settable, so that a
// test never writes into the real user's folders.
class AppConfig
{
public:
    static AppConfig &GetInstance();

    // $CORSYNC_LOG_DIR, else $XDG_STATE_HOME/Corvane/Logs, else ~/.local/state/Corvane/Logs, unless set.
    TPath LogGetDefaultDir() const;
    void SetLogDefaultDir(const TPath &folder);
    void ResetLogDefaultDir();

private:
    AppConfig() = default;

    mutable std::mutex m_mutex;
    std::optional<TPath> m_logDefaultDir;
};
