// Window handles that mean the same window in every process of the user.
// Handles are 32-bit numbers handed out in blocks of 4096 from a table in POSIX shared
// memory ("/vestral.<uid>.hwnd", the user's own with mode 0600, as the kernel's objects),
// which also records the process that owns each block, so that a handle read from a
// shared block or a message names its owner process. Messages cross only between
// processes of one user (wnd_xproc.h), so no other user's process has a say in the table.
// Handle 0 is never given; blocks whose owner has died are reused once the table wraps.
// Without the table (it cannot be made, or the name is held by an object of another user
// or one this user cannot make private), handles are unique within the process only.
#pragma once

#include <cstdint>
#include <string>
#include "platform/ui/winuser.h"

namespace ui {

// A new handle for a window of this process (never 0, never reused while this process lives).
HWND AllocHwnd();
// The process id that owns the block of a handle, 0 when unknown.
std::int32_t HwndOwnerPid(HWND h);
// True when the handle was handed out by this process.
bool IsOwnHwnd(HWND h);

// The shared-memory name of this user's table.
std::string HwndTableName();
// Opens (creating) a table object read-write: a descriptor only when the object is this
// user's and private to it (a looser mode is made 0600); -1 otherwise.
int OpenHwndTable(const char* name);

}  // namespace ui
