#pragma once

#include "platform/corsys/TPath.h"

#include <cstdint>
#include <cstdio>

namespace TLog {

class Event;

// Where a structured logger writes its events. Called from the logger's one writer thread.
class Channel
{
public:
    virtual ~Channel() = default;
    virtual void Write(const Event &event) = 0;
    virtual void Flush() = 0;
};

// One file, emptied when the channel opens it and readable by its owner only: the entries may
// carry whole network frames. An entry is its timestamp and name on one line, then one line per
// member, "name: value"; names have control characters and backslashes escaped, so each entry
// stays on its own lines whatever its name.
class TruncateFileChannel : public Channel
{
public:
    // mode and maxFiles are the platform's rotation settings; this channel keeps one file, so
    // they are recorded only. A file that cannot be opened raises CorvaneException.
    TruncateFileChannel(const TPath &path, int mode, uint64_t maxFiles);
    ~TruncateFileChannel() override;
    TruncateFileChannel(const TruncateFileChannel &) = delete;
    TruncateFileChannel &operator=(const TruncateFileChannel &) = delete;

    void Write(const Event &event) override;
    void Flush() override;

    const TPath &GetPath() const { return m_path; }
    int GetMode() const { return m_mode; }
    uint64_t GetMaxFiles() const { return m_maxFiles; }

private:
    TPath m_path;
    int m_mode;
    uint64_t m_maxFiles;
    std::FILE *m_file = nullptr;
};

} // namespace TLog
