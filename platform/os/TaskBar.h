#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// Where the task bar is, as SHAppBarMessage(ABM_GETTASKBARPOS) tells it: the screen edge it sits on
// and its rectangle in screen pixels.
namespace Os {

constexpr uint32_t kAbmGetTaskbarPos = 5;
enum AppBarEdge : uint32_t { kAbeLeft = 0, kAbeTop = 1, kAbeRight = 2, kAbeBottom = 3 };

struct Rect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct AppBarData
{
    uint32_t edge = kAbeBottom;
    Rect rect;
};

// Only kAbmGetTaskbarPos: non-zero with the edge and rectangle filled when the task bar is known.
// Here it is known through the environment variable CORSYNC_TASKBAR ("edge,left,top,right,bottom",
// the panel the desktop's tray sits in) or the test seam; otherwise the answer is 0.
uintptr_t SHAppBarMessage(uint32_t message, AppBarData *data);

// Test seam: the task bar to report, or none; an empty source puts the environment's back.
using TaskBarSource = std::function<std::optional<AppBarData>()>;
void SetTaskBarSourceForTesting(TaskBarSource source);

} // namespace Os
