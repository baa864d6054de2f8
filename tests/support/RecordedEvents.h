#pragma once

#include "platform/corcore/AsyncLogger.h"
#include "platform/corcore/TruncateFileChannel.h"

#include <mutex>
#include <vector>

namespace CorTest {

// A structured logger's channel that keeps every event it is given, for a test to read after
// flushing the logger.
class RecordedEvents : public TLog::Channel
{
public:
    void Write(const TLog::Event &event) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    void Flush() override { }

    std::mutex mutex;
    std::vector<TLog::Event> events;
};

} // namespace CorTest
