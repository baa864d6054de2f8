#pragma once

#include "platform/cordoc/AutoTempFile.h"

// A new folder of the user's alone (0700) that goes with its holder: the destructor removes it with
// everything in it, unless it was detached, when it stays on disk (kept for a look after a failure).
class AutoTempDirectory
{
public:
    // Made under the properties' folder (the system's temporary folder when empty), named from the
    // prefix; a folder that cannot be made raises CorvaneException naming where.
    explicit AutoTempDirectory(const TempFileProperties &properties = TempFileProperties());
    ~AutoTempDirectory();
    AutoTempDirectory(const AutoTempDirectory &) = delete;
    AutoTempDirectory &operator=(const AutoTempDirectory &) = delete;

    const TPath &GetPath() const { return m_path; }
    void Detach() { m_detached = true; }
    bool IsDetached() const { return m_detached; }

private:
    TPath m_path;
    bool m_detached = false;
};
