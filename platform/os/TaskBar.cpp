/*
 * Answers a query for the task bar's screen edge and rectangle. The query takes a copy of the
 * installed test source and asks it; with none installed, it parses the environment variable
 * afresh on each call. The test source is shared by the whole process, so it is read and replaced
 * under one mutex.
 */
#include "platform/os/TaskBar.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace Os {

namespace {

std::mutex &SourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

TaskBarSource &TestSource()
{
    static TaskBarSource source;
    return source;
}

// "edge,left,top,right,bottom" with an edge of 0 to 3; anything else names no task bar.
std::optional<AppBarData> FromEnvironment()
{
    const char *text = std::getenv("CORSYNC_TASKBAR");
    if (!text)
        return std::nullopt;
    int32_t values[5] = {};
    const char *position = text;
    const char *end = text + std::strlen(text);
    for (int index = 0; index < 5; ++index) {
        // from_chars takes a minus sign but no leading blank, so "3, 0,..." fails at the second
        // number. "3,0,1040,1920,1080" gives edge 3 and the rectangle 0, 1040, 1920, 1080.
        const std::from_chars_result result = std::from_chars(position, end, values[index]);
        if (result.ec != std::errc())
            return std::nullopt;
        position = result.ptr;
        if (index < 4) {
            if (position == end || *position != ',')
                return std::nullopt;
            ++position;
        }
    }
    if (position != end || values[0] < 0 || values[0] > 3)
        return std::nullopt;
    AppBarData data;
    data.edge = static_cast<uint32_t>(values[0]);
    data.rect = Rect{values[1], values[2], values[3], values[4]};
    return data;
}

} // namespace

uintptr_t SHAppBarMessage(uint32_t message, AppBarData *data)
{
    if (message != kAbmGetTaskbarPos || !data)
        return 0;
    TaskBarSource source;
    {
        // The source is copied under the lock and called after its release, so it can itself
        // install another source without a deadlock.
        std::lock_guard<std::mutex> lock(SourceMutex());
        source = TestSource();
    }
    const std::optional<AppBarData> found = source ? source() : FromEnvironment();
    if (!found)
        return 0;
    *data = *found;
    return 1;
}

void SetTaskBarSourceForTesting(TaskBarSource source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    TestSource() = std::move(source);
}

} // namespace Os
