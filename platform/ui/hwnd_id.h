// Window handles that mean the same window in every process of the machine.
// Handles are 32-bit numbers handed out in blocks of 4096 from a table in POSIX shared
// memory ("/vestral_hwnd"), which also records the process that owns each block, so that a
// handle read from a shared block or a message names its owner process. Handle 0 is never
// given; blocks whose owner has died are reused once the table wraps.
#pragma once

#include <cstdint>
#include "platform/ui/winuser.h"

namespace ui {

// A new handle for a window of this process (never 0, never reused while this process lives).
HWND AllocHwnd();
// The process id that owns the block of a handle, 0 when unknown.
std::int32_t HwndOwnerPid(HWND h);
// True when the handle was handed out by this process.
bool IsOwnHwnd(HWND h);

}  // namespace ui
